#include "flow/flow_state.h"

#include "base/file_io.h"
#include "base/framework_thread.h"

namespace flow {

std::atomic<int>& PatchSuffixFlag() {
  static std::atomic<int> flag{0};
  return flag;
}

const char* PatchSuffix() {
  return PatchSuffixFlag().load() ? ".ztdiff" : ".patch";
}

model::LauncherModel& Model() {
  return model::LauncherModel::Instance();
}
download::DownloadManager& Engine() {
  return download::DownloadManager::Instance();
}

download::FileDoneCallback FileDoneDispatcher() {
  return [](int user, int code, const std::string& url, const std::string& message) {
    model::State* state = Model().CurrentState();
    if (state && state->Id() == user) state->OnFileDone(code, url, message);
  };
}

download::ProgressCallback SpeedDispatcher() {
  return [](int user, double bytes_per_second) {
    model::State* state = Model().CurrentState();
    if (state && state->Id() == user && user == kDownloadFilesState)
      Engine().AddSpeedSample(bytes_per_second);
  };
}

download::MemoryCallback RequestDispatcher() {
  return [](int user, int code, const std::string& request, const char* data, size_t length,
            const std::string& error) {
    model::State* state = Model().CurrentState();
    if (state && state->Id() == user) state->OnRequestDone(code, request, data, length, error);
  };
}

download::ProbeCallback ProbeDispatcher() {
  return [](int user, int code, const std::string& request, bool found, const std::string& error) {
    model::State* state = Model().CurrentState();
    if (state && state->Id() == user) state->OnProbeDone(code, request, found, error);
  };
}

version::VersionMap& FlowState::Var(const char* name) {
  return Model().VersionVariable(name);
}

std::string FlowState::TargetFolder() const {
  return mode ? Model().GameFolder() : Model().LauncherFolder();
}

std::string FlowState::MapPath() const {
  return base::JoinPath(TargetFolder(), mode ? "version_map.txt" : "launcher_version_map.txt");
}

std::string FlowState::TempMapPath() const {
  return base::JoinPath(TargetFolder(),
                        mode ? "tmp_version_map.txt" : "tmp_launcher_version_map.txt");
}

std::string FlowState::PatchPath(const std::string& file) const {
  std::string from = mode ? Model().localGameVersion : Model().localLauncherVersion;
  if (!mode) {
    for (char& c : from)
      if (c == '_') c = '.';
  }
  return "patchs/" + from + "/" + file;
}

void FlowState::Notify(uint32_t message, int64_t wparam, int64_t lparam) {
  Model().PostToMainWindow(message, wparam, lparam);
}

void FlowState::Fail(int code, std::string text, std::string detail) {
  result = -1;
  errorCode = code;
  errorText = std::move(text);
  errorDetail = std::move(detail);
}

void FlowState::SwitchOnFailure() {
  if (mode)
    SwitchTo(MakeExceptionState(*this, true));
  else
    SwitchTo(MakeEnterGameState());
}

void FlowState::SwitchTo(std::unique_ptr<model::State> next) {
  Model().SetState(std::move(next));
}

void FlowState::SwitchToIdle() {
  auto& m = Model();
  if (m.resourcePackageChanged != 0) {
    result = 0;
    m.ReloadResources(
        [] { base::PostTask(base::kWorkerThread, [] { SwitchTo(MakeEnterGameState()); }); });
    return;
  }
  SwitchTo(MakeEnterGameState());
}

void FlowState::RequestMemory(const std::string& path) {
  if (!Engine().DownloadMemory(path, "", RequestDispatcher(), Id()))
    OnRequestDone(-1, path, nullptr, 0, "DownloadFile URL is empty");
}

void RegisterFlow(model::LauncherModel& model) {
  model.SetPrepareStateFactory([](int32_t mode) { return MakePrepareState(mode); });
  model.SetPreDownloadFactory([] { return MakePreDownloadState(); });
}

}  // namespace flow
