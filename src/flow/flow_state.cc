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

namespace {

// The state of `slot` when it is the object with `token`; null otherwise.
model::State* Addressee(Slot slot, uint64_t token) {
  model::State* state =
      slot == Slot::kCurrent ? Model().CurrentState() : Model().PreDownloadState();
  return state && state->token() == token ? state : nullptr;
}

}  // namespace

download::FileDoneCallback FileDoneDispatcher(Slot slot, uint64_t token) {
  return [slot, token](int, int code, const std::string& url, const std::string& message) {
    if (model::State* state = Addressee(slot, token)) state->OnFileDone(code, url, message);
  };
}

download::ProgressCallback SpeedDispatcher(Slot slot, uint64_t token) {
  return [slot, token](int, double bytes_per_second) {
    if (model::State* state = Addressee(slot, token)) state->OnSpeedSample(bytes_per_second);
  };
}

download::MemoryCallback RequestDispatcher(Slot slot, uint64_t token) {
  return [slot, token](int, int code, const std::string& request, const char* data, size_t length,
                       const std::string& error) {
    if (model::State* state = Addressee(slot, token))
      state->OnRequestDone(code, request, data, length, error);
  };
}

download::ProbeCallback ProbeDispatcher(Slot slot, uint64_t token) {
  return [slot, token](int, int code, const std::string& request, bool found,
                       const std::string& error) {
    if (model::State* state = Addressee(slot, token))
      state->OnProbeDone(code, request, found, error);
  };
}

const char* TracedStep::name(int step) const {
  return step >= 0 && step < count_ ? names_[step] : "unknown";
}

void TracedStep::Set(int next, const std::string& reason) {
  if (next == value_) return;
  Model().TraceFlow(std::string("flow: ") + owner_ + " " + name(value_) + " -> " + name(next) +
                    " (" + reason + ")");
  value_ = next;
}

FlowState::FlowState(int32_t mode_value) : model::State(mode_value) {
  Model().errorShown = false;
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
  std::string reason = "failed: " + errorText;
  if (mode)
    SwitchTo(MakeExceptionState(*this, true), reason);
  else
    SwitchTo(MakeEnterGameState(), reason + ", the launcher flow ends quietly");
}

void FlowState::SwitchTo(std::unique_ptr<model::State> next, const std::string& reason) {
  Model().SetState(std::move(next), reason);
}

void FlowState::SwitchToIdle(const std::string& reason) {
  auto& m = Model();
  if (m.resourcePackageChanged != 0) {
    result = 0;
    m.ReloadResources([reason] {
      base::PostTask(base::kWorkerThread,
                     [reason] { SwitchTo(MakeEnterGameState(), reason + ", resources reloaded"); });
    });
    return;
  }
  SwitchTo(MakeEnterGameState(), reason);
}

void FlowState::RequestMemory(const std::string& path) {
  // Without a mirror the engine has already answered -1 through the dispatcher; a second answer
  // here would reach a state that the first one may have replaced.
  Engine().DownloadMemory(path, "", RequestDispatcher(), Id());
}

void FlowState::Probe(const std::string& path) {
  // The engine's probe gives no answer without a mirror: answer once, as a failure.
  if (!Engine().ProbeUrl(path, "", ProbeDispatcher(), Id()))
    ProbeDispatcher()(Id(), -1, path, false, "ProbeUrl URL is empty");
}

void RegisterFlow(model::LauncherModel& model) {
  model.SetPrepareStateFactory([](int32_t mode) { return MakePrepareState(mode); });
  model.SetPreDownloadFactory([] { return MakePreDownloadState(); });
}

}  // namespace flow
