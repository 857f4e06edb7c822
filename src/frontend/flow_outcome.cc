/*
 * Turns the facts read about the update flow into the phase and step a front end shows, and gives
 * the player's wording for steps and failures. DescribeFlow looks only at the state id, the flow
 * mode, the enter-game flag, the open-box flag and the error fields. StepOf maps a state id to a
 * step separately for the launcher flow (mode 0) and the game flow. StepName and FailureMessage
 * supply the English text.
 */
#include "frontend/flow_outcome.h"

#include "model/state.h"

namespace frontend {
namespace {

// In the launcher flow, every state other than download and apply reads as checking the launcher,
// including the enter-game state, which DescribeFlow then turns into kIdle; in the game flow, an
// unknown id gives kNone.
FlowStep StepOf(int id, int flow_mode, bool enter_game) {
  if (flow_mode == 0) {
    switch (id) {
      case model::kDownloadFilesState:
        return FlowStep::kUpdatingLauncher;
      case model::kApplyUpdateState:
        return FlowStep::kApplyingLauncher;
      default:
        return FlowStep::kCheckingLauncher;
    }
  }
  switch (id) {
    case model::kPrepareState:
      return FlowStep::kCheckingGame;
    case model::kRequestRemoteState:
      return FlowStep::kFetchingVersionMap;
    case model::kCheckVersionState:
      return FlowStep::kComparingVersions;
    case model::kRequestPatchState:
      return FlowStep::kFetchingPatchList;
    case model::kDownloadFilesState:
      return FlowStep::kDownloading;
    case model::kApplyUpdateState:
      return FlowStep::kApplying;
    case model::kEnterGameState:
      // The enter-game state counts as starting the game only when the flow was asked to enter it;
      // otherwise it reads as idle.
      return enter_game ? FlowStep::kStartingGame : FlowStep::kIdle;
    case model::kExceptionState:
      return FlowStep::kStopped;
    default:
      return FlowStep::kNone;
  }
}

}  // namespace

FlowOutcome DescribeFlow(const FlowFacts& f) {
  FlowOutcome out;
  // Set before the early returns, so an open box is reported even with no state yet or on a
  // failure.
  out.asking = f.boxOpen;
  // No state yet: the phase stays kStarting and the step stays kNone.
  if (f.stateId == model::kNoState) return out;
  // Checked before the flow mode, so the error state always gives kFailed whatever flowMode holds.
  if (f.stateId == model::kExceptionState) {
    // Only the game flow parks on an error; the launcher flow ends quietly in the idle state.
    out.phase = FlowPhase::kFailed;
    out.step = FlowStep::kStopped;
    out.code = f.errorCode;
    out.message = FailureMessage(f.errorText, f.errorDetail);
    return out;
  }
  out.step = StepOf(f.stateId, f.flowMode, f.enterGame);
  // Launcher flow: reaching the enter-game state means the launcher check ended (kReady, step
  // kIdle); any other state is still kCheckingLauncher.
  if (f.flowMode == 0) {
    out.phase =
        f.stateId == model::kEnterGameState ? FlowPhase::kReady : FlowPhase::kCheckingLauncher;
    if (f.stateId == model::kEnterGameState) out.step = FlowStep::kIdle;
    return out;
  }
  // Game flow: the enter-game state is the end (kDone); every other state is a working step.
  out.phase = f.stateId == model::kEnterGameState ? FlowPhase::kDone : FlowPhase::kWorking;
  return out;
}

std::string_view StepName(FlowStep step, bool uses_patches) {
  switch (step) {
    case FlowStep::kNone:
      return "";
    case FlowStep::kCheckingLauncher:
      return "checking the launcher";
    case FlowStep::kUpdatingLauncher:
      return "downloading the launcher update";
    case FlowStep::kApplyingLauncher:
      return "applying the launcher update";
    case FlowStep::kCheckingGame:
      return "checking the game";
    case FlowStep::kFetchingVersionMap:
      return "fetching the version map";
    case FlowStep::kComparingVersions:
      return "comparing the installed files";
    case FlowStep::kFetchingPatchList:
      return "fetching the patch list";
    case FlowStep::kDownloading:
      return "downloading";
    case FlowStep::kApplying:
      return uses_patches ? "applying patches" : "installing the files";
    case FlowStep::kStartingGame:
      return "starting the game";
    case FlowStep::kIdle:
      return "ready";
    case FlowStep::kStopped:
      return "stopped on an error";
  }
  return "";
}

std::string FailureMessage(const std::string& text, const std::string& detail) {
  // For example, text "download failed" with detail "disk full" gives "download failed (disk
  // full)", while empty text with empty detail gives "the update stopped".
  std::string message = text.empty() ? "the update stopped" : text;
  if (!detail.empty()) message += " (" + detail + ")";
  return message;
}

}  // namespace frontend
