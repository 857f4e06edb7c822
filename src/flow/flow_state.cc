/*
 * Implements the shared ground of flow states: token-checked dispatchers that route engine
 * callbacks, the traced step, and FlowState helpers for paths, notices, boxes, failures and state
 * switches. Each dispatcher looks up the current or pre-download slot when the callback fires and
 * forwards only if that state still carries the captured token, so answers for a replaced state
 * are dropped. Switching goes through the model's SetState, which deletes the calling state.
 * SwitchToIdle may defer that switch until a resource reload finishes. RegisterFlow gives the
 * model factories that capture the context by reference.
 */
#include "flow/flow_state.h"

#include "base/file_io.h"

namespace flow {

const char* PatchSuffix(const FlowMemory& memory) {
  return memory.ztdiffPatches ? ".ztdiff" : ".patch";
}

namespace {

// The state of `slot` when it is the object with `token`; null otherwise.
model::State* Addressee(FlowContext& ctx, Slot slot, uint64_t token) {
  // The slot is read at callback time, never cached, so a state replaced since the request is not
  // found.
  model::State* state =
      slot == Slot::kCurrent ? ctx.Model().CurrentState() : ctx.Model().PreDownloadState();
  return state && state->token() == token ? state : nullptr;
}

}  // namespace

download::FileDoneCallback FileDoneDispatcher(FlowContext& ctx, Slot slot, uint64_t token) {
  // The context is captured by reference, so it must outlive every pending engine callback. The
  // leading int argument is ignored.
  return [&ctx, slot, token](int, int code, const std::string& url, const std::string& message) {
    if (model::State* state = Addressee(ctx, slot, token)) state->OnFileDone(code, url, message);
  };
}

download::ProgressCallback SpeedDispatcher(FlowContext& ctx, Slot slot, uint64_t token) {
  return [&ctx, slot, token](int, double bytes_per_second) {
    if (model::State* state = Addressee(ctx, slot, token)) state->OnSpeedSample(bytes_per_second);
  };
}

download::FetchCallback RequestDispatcher(FlowContext& ctx, Slot slot, uint64_t token) {
  return [&ctx, slot, token](int, const download::FetchAnswer& a) {
    if (model::State* state = Addressee(ctx, slot, token))
      state->OnRequestDone(a.code, a.request, a.data, a.length, a.error);
  };
}

download::FetchCallback ProbeDispatcher(FlowContext& ctx, Slot slot, uint64_t token) {
  return [&ctx, slot, token](int, const download::FetchAnswer& a) {
    if (model::State* state = Addressee(ctx, slot, token))
      state->OnProbeDone(a.code, a.request, a.found, a.error);
  };
}

const char* TracedStep::name(int step) const {
  // Out-of-range steps, including negative ones, are named "unknown" rather than indexing past the
  // array.
  return step >= 0 && step < count_ ? names_[step] : "unknown";
}

void TracedStep::Set(int next, const std::string& reason) {
  // Setting the same step again writes no trace line.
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
  // A nonzero mode targets the game folder; zero targets the launcher folder.
  return mode ? Model().GameFolder() : Model().LauncherFolder();
}

std::string FlowState::MapPath() const {
  // For example, game mode gives <game folder>/version_map.txt.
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
  return CurrentGateFacts(ctx_, mode);
}

void FlowState::ProbePatchNames() {
  GateRequest request = BuildGateRequest(GateQuestion::kPatchProbe, Facts());
  // The resource list is selected before the fetch, so the probe never goes to the gate list.
  Mirrors().UseResourceUrls();
  // The engine's probe gives no answer without a mirror: answer once, as a failure.
  if (!Requests().Fetch(
          {download::FetchPurpose::kProbe, request.path, "", Id(), ProbeDispatcher()})) {
    // The made-up failure answer goes through the same token-checked dispatcher, so OnProbeDone
    // runs exactly once whether or not a mirror existed.
    download::FetchAnswer none;
    none.code = -1;
    none.request = download::JoinUrl(request.path, "");
    none.error = "ProbeUrl URL is empty";
    ProbeDispatcher()(Id(), none);
  }
}

void FlowState::Notify(model::LauncherEvent event) {
  // The state that began travels with its notice (its kind, and the flow it belongs to): a front
  // end reading the model when the notice arrives may find a later state already, and would
  // name the wrong step or skip one.
  if (auto* began = std::get_if<model::event::StateBegan>(&event);
      began && began->kind == 0 && began->mode == 0) {
    began->kind = Id();
    began->mode = Model().flags().flowMode();
  }
  ctx_.Notify(event);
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
  // Fail only records the error. The caller still has to switch, typically through
  // SwitchOnFailure.
  result = -1;
  errorCode = code;
  errorText = std::move(text);
  errorDetail = std::move(detail);
}

void FlowState::SwitchOnFailure() {
  std::string reason = "failed: " + errorText;
  // In game mode the successor is ExceptionState with its dialog shown; in launcher mode it is the
  // idle state.
  if (mode)
    SwitchTo(MakeExceptionState(ctx_, *this, true), reason);
  else
    SwitchTo(MakeEnterGameState(ctx_), reason + ", the launcher flow ends quietly");
}

void FlowState::ReportLauncherUpdateFailure(const std::string& why, bool worth_telling) {
  auto& m = Model();
  m.TraceFlow("flow: launcher update failed: " + why);
  // Failures not worth telling reach only the trace.
  if (!worth_telling) return;
  m.flags().RecordLauncherUpdateFailure(why);
}

void FlowState::SwitchTo(std::unique_ptr<model::State> next, const std::string& reason) {
  Model().SetState(std::move(next), reason);
}

void FlowState::SwitchToIdle(const std::string& reason) {
  // A changed resource package delays the switch until ReloadResources calls back on the worker.
  if (Model().flags().resourcePackageChanged() != 0) {
    result = 0;
    FlowContext* ctx = &ctx_;
    // The token is captured so that only this very state is moved on, even if another state of the
    // same kind has replaced it.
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

void RegisterFlow(FlowContext& ctx) {
  // Both factories capture `ctx` by reference, which is why it must outlive the worker.
  ctx.Model().SetPrepareStateFactory([&ctx](int32_t mode) { return MakePrepareState(ctx, mode); });
  ctx.Model().SetPreDownloadFactory([&ctx] { return MakePreDownloadState(ctx); });
}

}  // namespace flow
