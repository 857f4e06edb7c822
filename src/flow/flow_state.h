// Common ground of the update-flow states: the context they work through, the dispatchers that
// route engine answers to the state that asked, and the helpers several states share.
//
// Every state runs on the worker thread only. A state that switches to another (SwitchTo) is
// deleted before SwitchTo returns, so callers return right after it without touching members.
#pragma once

#include <memory>
#include <string>

#include "flow/flow_context.h"
#include "flow/gate_protocol.h"
#include "flow/release_lookup.h"
#include "model/launcher_events.h"
#include "model/state.h"
#include "version/version_map.h"

namespace flow {

// Kind numbers of the states (declared beside the state base, where the front ends see them).
using enum model::StateId;

// Names of the version variables.
namespace vars {
inline constexpr char kLauncherPatch[] = "_launcher_patch_version_";
inline constexpr char kLocalLauncher[] = "_local_launcher_version_";
inline constexpr char kRemoteLauncher[] = "_remote_launcher_version_";
inline constexpr char kUpdateLauncher[] = "_update_launcher_version_";
inline constexpr char kGamePatch[] = "_game_patch_version_";
inline constexpr char kLocalGame[] = "_local_game_version_";
inline constexpr char kRemoteGame[] = "_remote_game_version_";
inline constexpr char kUpdateGame[] = "_update_game_version_";
inline constexpr char kPreDownloadPatch[] = "_predownload_patch_version_";
inline constexpr char kLocalPreDownload[] = "_local_predownload_version_";
inline constexpr char kRemotePreDownload[] = "_remote_predownload_version_";
inline constexpr char kUpdatePreDownload[] = "_update_predownload_version_";
}  // namespace vars

// The update's take-over of pre-downloaded files, per worker tick: about this many bytes read
// for their md5 check (or copied), and at most this many files; its progress notice at most
// every kTakeOverProgressMs.
inline constexpr int64_t kTakeOverBytesPerTick = int64_t{4} << 20;
inline constexpr int kTakeOverFilesPerTick = 32;
inline constexpr uint32_t kTakeOverProgressMs = 250;

// ".ztdiff" when the game flow's probe found no "KELP.exe.patch", else ".patch".
const char* PatchSuffix(const FlowMemory& memory);

// Which slot of the model a state lives in.
enum class Slot { kCurrent, kPreDownload };

// Engine callbacks that hand an answer to the state of `slot` only when it is the very object
// that asked: its token equals the token the callback carries. Answers for a replaced state are
// dropped, even when its successor is of the same kind.
download::FileDoneCallback FileDoneDispatcher(FlowContext& ctx, Slot slot, uint64_t token);
download::ProgressCallback SpeedDispatcher(FlowContext& ctx, Slot slot, uint64_t token);
download::FetchCallback RequestDispatcher(FlowContext& ctx, Slot slot, uint64_t token);
download::FetchCallback ProbeDispatcher(FlowContext& ctx, Slot slot, uint64_t token);

// A step inside a state (the pre-download's phase, the idle state's background check). It
// changes only through Set, which writes "flow: <owner> <old> -> <new> (<reason>)" to the flow
// trace, so the hidden steps show up beside the state changes.
class TracedStep {
 public:
  // `names[i]` names step i; the array must outlive the object.
  TracedStep(FlowContext& ctx, const char* owner, const char* const* names, int count)
      : ctx_(ctx), owner_(owner), names_(names), count_(count) {}
  int value() const { return value_; }
  const char* name(int step) const;
  void Set(int next, const std::string& reason);

 private:
  FlowContext& ctx_;
  const char* owner_;
  const char* const* names_;
  int count_;
  int value_ = 0;
};

class FlowState : public model::State {
 public:
  // Constructing any state clears the model's `errorShown`: a new state means the flow is no
  // longer parked on an error.
  FlowState(FlowContext& ctx, int32_t mode);

 protected:
  FlowContext& ctx() const { return ctx_; }
  model::LauncherModel& Model() const { return ctx_.Model(); }
  download::FileTransfers& Transfers() const { return ctx_.Transfers(); }
  download::Fetcher& Requests() const { return ctx_.Requests(); }
  download::MirrorSelection& Mirrors() const { return ctx_.Mirrors(); }
  const char* PatchSuffix() const { return flow::PatchSuffix(ctx_.Memory()); }

  // Callbacks for requests of this state object (see the dispatchers above).
  virtual Slot slot() const { return Slot::kCurrent; }
  download::FileDoneCallback FileDoneDispatcher() const {
    return flow::FileDoneDispatcher(ctx_, slot(), token());
  }
  download::ProgressCallback SpeedDispatcher() const {
    return flow::SpeedDispatcher(ctx_, slot(), token());
  }
  download::FetchCallback RequestDispatcher() const {
    return flow::RequestDispatcher(ctx_, slot(), token());
  }
  download::FetchCallback ProbeDispatcher() const {
    return flow::ProbeDispatcher(ctx_, slot(), token());
  }

  // The version-variable names of this state's mode.
  const char* LocalVar() const { return mode ? vars::kLocalGame : vars::kLocalLauncher; }
  const char* RemoteVar() const { return mode ? vars::kRemoteGame : vars::kRemoteLauncher; }
  const char* UpdateVar() const { return mode ? vars::kUpdateGame : vars::kUpdateLauncher; }
  const char* PatchVar() const { return mode ? vars::kGamePatch : vars::kLauncherPatch; }
  version::VersionMap& Var(const char* name);
  // The folder the mode installs into, and its map files.
  std::string TargetFolder() const;
  std::string MapPath() const;
  std::string TempMapPath() const;
  // "patchs/<version the patches start from>/<file>" (a launcher version with "." for "_").
  std::string PatchPath(const std::string& file) const;

  void Notify(model::LauncherEvent event);
  // A message box of language keys; an empty cancel key gives the confirm button only.
  void ShowMessageBox(std::string title_key, std::string content_key, std::string cancel_key,
                      std::string confirm_key, std::function<void(bool)> on_result);
  void Fail(int code, std::string text, std::string detail);
  // The failure successor: the error dialog in the game flow, the quiet idle state in the
  // launcher flow. Deletes this state.
  void SwitchOnFailure();
  // The launcher flow found an update of the launcher's own files and could not bring it in:
  // "flow: launcher update failed: <why>" goes to the trace, and a failure `worth_telling` is
  // recorded in the model for the front ends (each tells a failure once, quietly); the flow then
  // ends as before, with the launcher it has.
  void ReportLauncherUpdateFailure(const std::string& why, bool worth_telling);
  // The model's SetState; `reason` goes to the trace line. Deletes this state when it switches.
  void SwitchTo(std::unique_ptr<model::State> next, const std::string& reason);
  // The end of a check or an update: EnterGameState, after the resource package was reloaded
  // when an update replaced or removed it (the state then waits with `result` 0).
  void SwitchToIdle(const std::string& reason);
  // What the gate protocol's requests of this state's mode are built from.
  GateFacts Facts() const;
  // The release lookup (gate, map, patch list) in this state's mode, its requests tagged with
  // this state's kind.
  ReleaseLookup Lookup() const { return ReleaseLookup(ctx_, mode, Id()); }
  // Asks the patch probe of the resource URLs, synchronously: the answer arrives in
  // OnProbeDone before the call returns, exactly once, through the dispatcher (dropped when
  // this state was replaced meanwhile). An empty mirror list is a failed answer with code -1.
  void ProbePatchNames();

 private:
  FlowContext& ctx_;
};

std::unique_ptr<model::State> MakePrepareState(FlowContext& ctx, int mode);
std::unique_ptr<model::State> MakeRequestRemoteState(FlowContext& ctx, int mode);
std::unique_ptr<model::State> MakeCheckVersionState(FlowContext& ctx, int mode);
std::unique_ptr<model::State> MakeRequestPatchState(FlowContext& ctx, int mode);
std::unique_ptr<model::State> MakeDownloadFilesState(FlowContext& ctx, int mode);
std::unique_ptr<model::State> MakeApplyUpdateState(FlowContext& ctx, int mode);
std::unique_ptr<model::State> MakeEnterGameState(FlowContext& ctx);
std::unique_ptr<model::State> MakeExceptionState(FlowContext& ctx, const model::State& failed,
                                                 bool show_dialog);
std::unique_ptr<model::State> MakePreDownloadState(FlowContext& ctx);

// Makes the context's model create the flow's states (PrepareState and PreDownloadState).
// `ctx` must outlive the worker.
void RegisterFlow(FlowContext& ctx);

}  // namespace flow
