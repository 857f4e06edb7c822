#include "flow/flow_state.h"

#include "base/file_io.h"

namespace flow {

const char* PatchSuffix(const FlowMemory& memory) {
  return memory.ztdiffPatches ? ".ztdiff" : ".patch";
}

namespace {

// The state of `slot` when it is the object with `token`; null otherwise.
model::State* Addressee(FlowContext& ctx, Slot slot, uint64_t token) {
  model::State* state =
      slot == Slot::kCurrent ? ctx.Model().CurrentState() : ctx.Model().PreDownloadState();
  return state && state->token() == token ? state : nullptr;
}

}  // namespace

download::FileDoneCallback FileDoneDispatcher(FlowContext& ctx, Slot slot, uint64_t token) {
  return [&ctx, slot, token](int, int code, const std::string& url, const std::string& message) {
    if (model::State* state = Addressee(ctx, slot, token)) state->OnFileDone(code, url, message);
  };
}

download::ProgressCallback SpeedDispatcher(FlowContext& ctx, Slot slot, uint64_t token) {
  return [&ctx, slot, token](int, double bytes_per_second) {
    if (model::State* state = Addressee(ctx, slot, token)) state->OnSpeedSample(bytes_per_second);
  };
}

download::MemoryCallback RequestDispatcher(FlowContext& ctx, Slot slot, uint64_t token) {
  return [&ctx, slot, token](int, int code, const std::string& request, const char* data,
                             size_t length, const std::string& error) {
    if (model::State* state = Addressee(ctx, slot, token))
      state->OnRequestDone(code, request, data, length, error);
  };
}

download::ProbeCallback ProbeDispatcher(FlowContext& ctx, Slot slot, uint64_t token) {
  return [&ctx, slot, token](int, int code, const std::string& request, bool found,
                             const std::string& error) {
    if (model::State* state = Addressee(ctx, slot, token))
      state->OnProbeDone(code, request, found, error);
  };
}

const char* TracedStep::name(int step) const {
  return step >= 0 && step < count_ ? names_[step] : "unknown";
}

void TracedStep::Set(int next, const std::string& reason) {
  if (next == value_) return;
  ctx_.Model().TraceFlow(std::string("flow: ") + owner_ + " " + name(value_) + " -> " + name(next) +
                         " (" + reason + ")");
  value_ = next;
}

FlowState::FlowState(FlowContext& ctx, int32_t mode_value) : model::State(mode_value), ctx_(ctx) {
  ctx_.Model().boxes().SetErrorShown(false);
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
  return flow::PatchPath(Facts(), file);
}

GateFacts FlowState::Facts() const {
  GateFacts facts;
  facts.mode = mode;
  facts.gate_key = Model().config().server().gateKey;
  facts.local_game_version = Model().versions().localGameVersion();
  facts.local_launcher_version = Model().versions().localLauncherVersion();
  facts.device_id = ctx_.DeviceId();
  facts.qa_gate = Model().config().server().qaGate;
  return facts;
}

void FlowState::Ask(GateQuestion question) {
  GateRequest request = BuildGateRequest(question, Facts());
  if (request.gate_urls)
    Engine().UseGateUrls();
  else
    Engine().UseResourceUrls();
  if (question == GateQuestion::kPatchProbe)
    Probe(request.path);
  else
    RequestMemory(request.path);
}

void FlowState::Notify(uint32_t message, int64_t wparam, int64_t lparam) {
  // The state that began travels with its notice (its kind, and the flow it belongs to): a front
  // end reading the model when the notice arrives may find a later state already, and would
  // name the wrong step or skip one.
  if (message == model::kMsgStateBegan && wparam == 0 && lparam == 0) {
    wparam = Id();
    lparam = Model().flags().flowMode();
  }
  ctx_.Notify(message, wparam, lparam);
}

void FlowState::ShowMessageBox(std::string title_key, std::string content_key,
                               std::string cancel_key, std::string confirm_key,
                               std::function<void(bool)> on_result) {
  model::MessageBoxRequest box;
  box.title_key = std::move(title_key);
  box.content_key = std::move(content_key);
  box.cancel_key = std::move(cancel_key);
  box.confirm_key = std::move(confirm_key);
  box.on_result = std::move(on_result);
  ctx_.ShowMessageBox(std::move(box));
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
    SwitchTo(MakeExceptionState(ctx_, *this, true), reason);
  else
    SwitchTo(MakeEnterGameState(ctx_), reason + ", the launcher flow ends quietly");
}

void FlowState::ReportLauncherUpdateFailure(const std::string& why, bool worth_telling) {
  auto& m = Model();
  m.TraceFlow("flow: launcher update failed: " + why);
  if (!worth_telling) return;
  m.flags().RecordLauncherUpdateFailure(why);
}

void FlowState::SwitchTo(std::unique_ptr<model::State> next, const std::string& reason) {
  Model().SetState(std::move(next), reason);
}

void FlowState::SwitchToIdle(const std::string& reason) {
  if (Model().flags().resourcePackageChanged() != 0) {
    result = 0;
    FlowContext* ctx = &ctx_;
    uint64_t waiting = token();
    ctx_.ReloadResources([ctx, waiting, reason] {
      // Only the state that asked moves on; a flow restarted meanwhile keeps its course.
      model::State* current = ctx->Model().CurrentState();
      if (!current || current->token() != waiting) return;
      ctx->Model().SetState(MakeEnterGameState(*ctx), reason + ", resources reloaded");
    });
    return;
  }
  SwitchTo(MakeEnterGameState(ctx_), reason);
}

void FlowState::RequestMemory(const std::string& path) {
  // Without a mirror the engine has already answered -1 through the dispatcher; a second answer
  // here would reach a state that the first one may have replaced.
  Engine().DownloadMemory(path, "", RequestDispatcher(), Id());
}

void FlowState::Probe(const std::string& path) {
  // The engine's probe gives no answer without a mirror: answer once, as a failure.
  if (!Engine().ProbeUrl(path, "", ProbeDispatcher(), Id()))
    ProbeDispatcher()(Id(), -1, download::JoinUrl(path, ""), false, "ProbeUrl URL is empty");
}

void RegisterFlow(FlowContext& ctx) {
  ctx.Model().SetPrepareStateFactory([&ctx](int32_t mode) { return MakePrepareState(ctx, mode); });
  ctx.Model().SetPreDownloadFactory([&ctx] { return MakePreDownloadState(ctx); });
}

}  // namespace flow
