// Common ground of the update-flow states: the model and engine they work with, the dispatchers
// that route engine answers to the state that asked, and the helpers several states share.
//
// Every state runs on the worker thread only. A state that switches to another (SwitchTo) is
// deleted before SwitchTo returns, so callers return right after it without touching members.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "download/download_manager.h"
#include "model/launcher_model.h"
#include "model/state.h"
#include "model/window_messages.h"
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

// 0: patch files are named file + ".patch"; 1: file + ".ztdiff". Set by the game flow's probe.
std::atomic<int>& PatchSuffixFlag();
const char* PatchSuffix();

model::LauncherModel& Model();
download::DownloadManager& Engine();

// Engine callbacks that hand an answer to the state of one slot (the current state, or the
// pre-download state) only when it is the very object that asked: its token equals the token the
// callback carries. Answers for a replaced state are dropped, even when its successor is of the
// same kind.
enum class Slot { kCurrent, kPreDownload };
download::FileDoneCallback FileDoneDispatcher(Slot slot, uint64_t token);
download::ProgressCallback SpeedDispatcher(Slot slot, uint64_t token);
download::MemoryCallback RequestDispatcher(Slot slot, uint64_t token);
download::ProbeCallback ProbeDispatcher(Slot slot, uint64_t token);

// A step inside a state (the pre-download's phase, the idle state's background check). It
// changes only through Set, which writes "flow: <owner> <old> -> <new> (<reason>)" to the flow
// trace, so the hidden steps show up beside the state changes.
class TracedStep {
 public:
  // `names[i]` names step i; the array must outlive the object.
  TracedStep(const char* owner, const char* const* names, int count)
      : owner_(owner), names_(names), count_(count) {}
  int value() const { return value_; }
  const char* name(int step) const;
  void Set(int next, const std::string& reason);

 private:
  const char* owner_;
  const char* const* names_;
  int count_;
  int value_ = 0;
};

class FlowState : public model::State {
 public:
  // Constructing any state clears the model's `errorShown`: a new state means the flow is no
  // longer parked on an error.
  explicit FlowState(int32_t mode = 1);

 protected:
  // Callbacks for requests of this state object (see the dispatchers above).
  virtual Slot slot() const { return Slot::kCurrent; }
  download::FileDoneCallback FileDoneDispatcher() const {
    return flow::FileDoneDispatcher(slot(), token());
  }
  download::ProgressCallback SpeedDispatcher() const {
    return flow::SpeedDispatcher(slot(), token());
  }
  download::MemoryCallback RequestDispatcher() const {
    return flow::RequestDispatcher(slot(), token());
  }
  download::ProbeCallback ProbeDispatcher() const { return flow::ProbeDispatcher(slot(), token()); }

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

  void Notify(uint32_t message, int64_t wparam = 0, int64_t lparam = 0);
  void Fail(int code, std::string text, std::string detail);
  // The failure successor: the error dialog in the game flow, the quiet idle state in the
  // launcher flow. Deletes this state.
  void SwitchOnFailure();
  // The model's SetState; `reason` goes to the trace line.
  static void SwitchTo(std::unique_ptr<model::State> next, const std::string& reason);
  // The end of a check or an update: EnterGameState, after the resource package was reloaded
  // when an update replaced or removed it (the state then waits with `result` 0).
  void SwitchToIdle(const std::string& reason);
  // Synchronous requests for this state. Each answers exactly once, through the dispatcher
  // (dropped when this state was replaced meanwhile); an empty mirror list is a failed answer
  // with code -1.
  void RequestMemory(const std::string& path);
  void Probe(const std::string& path);
};

std::unique_ptr<model::State> MakePrepareState(int mode);
std::unique_ptr<model::State> MakeRequestRemoteState(int mode);
std::unique_ptr<model::State> MakeCheckVersionState(int mode);
std::unique_ptr<model::State> MakeRequestPatchState(int mode);
std::unique_ptr<model::State> MakeDownloadFilesState(int mode);
std::unique_ptr<model::State> MakeApplyUpdateState(int mode);
std::unique_ptr<model::State> MakeEnterGameState();
std::unique_ptr<model::State> MakeExceptionState(const model::State& failed, bool show_dialog);
std::unique_ptr<model::State> MakePreDownloadState();

// Makes the model create the flow's states (PrepareState and PreDownloadState).
void RegisterFlow(model::LauncherModel& model);

}  // namespace flow
