/*
 * Turns the model's pre-download notices, the flow state and the pre-download slot's fields into
 * the decisions every front end acts on, and carries those decisions out on thread 0. The rule
 * functions take plain facts and return an enum, a number or an ending, so they hold no state and
 * need no model. The action functions read the facts from the model, apply the matching rule, then
 * post work to the worker or show a box. ClickPreDownload puts the occupied test in front of
 * StartPreDownload, and the pause key's restart goes through ClickPreDownload, so both buttons
 * share the same refusal box and request path.
 */
#include "frontend/pre_download.h"

#include "base/framework_thread.h"
#include "frontend/english_texts.h"
#include "frontend/flow_outcome.h"
#include "frontend/questions.h"
#include "model/launcher_model.h"
#include "model/state.h"
#include "telemetry/reports.h"

namespace frontend {
namespace {

// The pre-download's phase in which its files are queued.
constexpr int kPreDownloadDownloading = 5;

// The flow is busy (the idle test of the windows): any launcher-flow state, or a game-flow step
// up to the apply; the idle and error states are not.
bool FlowBusy(int state_id, int state_mode) {
  // Having no state at all counts as busy, and mode 0 (the launcher flow) is busy in every state.
  if (state_id == model::kNoState) return true;
  if (state_mode == 0) return true;
  // Relies on the game-flow states from prepare to apply being numbered as one unbroken range.
  return state_id >= model::kPrepareState && state_id <= model::kApplyUpdateState;
}

}  // namespace

PreDownloadStatus StatusOfNotice(model::PreDownloadNotice notice) {
  switch (notice) {
    case model::PreDownloadNotice::kNone:
      return PreDownloadStatus::kNone;
    case model::PreDownloadNotice::kAvailable:
      return PreDownloadStatus::kAvailable;
    case model::PreDownloadNotice::kChecking:
      return PreDownloadStatus::kChecking;
    case model::PreDownloadNotice::kDownloading:
      return PreDownloadStatus::kDownloading;
    case model::PreDownloadNotice::kComplete:
      return PreDownloadStatus::kComplete;
    case model::PreDownloadNotice::kStoppedByCheck:
      return PreDownloadStatus::kPausedByCheck;
  }
  // Reached only when `notice` holds a value outside the enumerators, such as a cast integer.
  return PreDownloadStatus::kUnknown;
}

bool GameFlowOccupiesDownloads(int state_id) {
  return model::StateOccupiesDownloads(state_id);
}

PauseAction DecidePauseKey(const PauseFacts& facts) {
  // The order decides ties: the flow's own download wins over a running pre-download, and both win
  // over restarting a paused one; state kDownloadFilesState with phase 5 gives kToggleDownload.
  if (facts.stateId == model::kDownloadFilesState) return PauseAction::kToggleDownload;
  if (facts.preDownloadPhase == kPreDownloadDownloading) return PauseAction::kTogglePreDownload;
  // Phase 0 with the player's pause still recorded means an update check stopped a pre-download
  // the player had paused; it is restarted unless the game flow holds the engine.
  if (facts.preDownloadPhase == 0 && facts.preDownloadPausedByUser) {
    return GameFlowOccupiesDownloads(facts.stateId) ? PauseAction::kOccupied
                                                    : PauseAction::kRestartPreDownload;
  }
  return PauseAction::kNone;
}

int PreDownloadGameStatus(PreDownloadStatus page, bool engine_paused, bool game_flow_busy) {
  switch (page) {
    case PreDownloadStatus::kAvailable:
      return 1;
    case PreDownloadStatus::kChecking:
    case PreDownloadStatus::kDownloading:
      // Checking and downloading both answer 2 when paused or blocked, else 3; for example
      // downloading with the engine paused gives 2, checking with neither gives 3.
      return engine_paused || game_flow_busy ? 2 : 3;
    case PreDownloadStatus::kPausedByCheck:
      return 2;
    case PreDownloadStatus::kComplete:
      return 4;
    case PreDownloadStatus::kNone:
    case PreDownloadStatus::kUnknown:
      return 0;
  }
  // Only for values outside the enumerators.
  return 0;
}

PreDownloadEnding DescribePreDownloadRun(const PreDownloadRunFacts& facts) {
  PreDownloadEnding ending;
  // Without a notice of this run, the ending stays empty (not ended), whatever `last` holds.
  if (!facts.started) return ending;
  if (facts.last == PreDownloadStatus::kComplete) {
    ending.ended = true;
    ending.complete = true;
    return ending;
  }
  // Any status other than complete or none means the run is still going, so `ended` stays false.
  if (facts.last != PreDownloadStatus::kNone) return ending;
  ending.ended = true;
  // kNone ends the run: if the slot still holds an error, its code and text are reported;
  // otherwise code stays 0 and the message says nothing newer is offered.
  if (facts.slotHolds && !facts.errorText.empty()) {
    ending.code = facts.errorCode;
    // The version refusals carry a language key as their text.
    ending.message = FailureMessage(EnglishErrorText(facts.errorText), facts.errorDetail);
  } else {
    ending.message = "no pre-download of a newer game version is offered";
  }
  return ending;
}

void StartPreDownload(model::LauncherModel& model, bool first_request) {
  model.RequestPreDownload();
  // Only the player's confirmed first request is reported; a restart from the pause key passes
  // false, so the request is not reported twice.
  if (first_request) telemetry::ReportLauncherEvent("", "", "", "", "pre_install", false);
}

bool ClickPreDownload(model::LauncherModel& model, bool first_request) {
  // Reads a fresh state snapshot, so the refusal reflects the flow at the moment of the click.
  if (GameFlowOccupiesDownloads(model.CurrentStateSnapshot().id)) {
    model.ShowMessageBox(PreDownloadOccupiedNotice());
    return false;
  }
  StartPreDownload(model, first_request);
  return true;
}

PauseAction PressPauseKey(model::LauncherModel& model) {
  PauseFacts facts;
  facts.stateId = model.CurrentStateSnapshot().id;
  facts.preDownloadPhase = model.preDownload().phase();
  facts.preDownloadPausedByUser = model.preDownload().pausedByUser();
  PauseAction action = DecidePauseKey(facts);
  switch (action) {
    case PauseAction::kToggleDownload:
    case PauseAction::kTogglePreDownload:
      // The toggle runs on the worker and captures `model` by reference, so the model must outlive
      // the posted task.
      base::PostTask(base::kWorkerThread, [&model] { model.ToggleDownloadPause(); });
      break;
    case PauseAction::kRestartPreDownload:
      // ClickPreDownload takes its own snapshot; if the flow turned busy since DecidePauseKey, it
      // shows the occupied box itself.
      ClickPreDownload(model, false);
      break;
    case PauseAction::kOccupied:
      model.ShowMessageBox(PreDownloadOccupiedNotice());
      break;
    case PauseAction::kNone:
      break;
  }
  return action;
}

void RecordPauseNotice(model::LauncherModel& model, bool paused) {
  model.preDownload().RecordPlayerPause(paused);
}

bool CheckForUpdatesNow(model::LauncherModel& model) {
  auto snapshot = model.CurrentStateSnapshot();
  // A restart happens only from idle or error; a busy flow is left alone and the caller learns it
  // from false.
  if (FlowBusy(snapshot.id, snapshot.mode)) return false;
  model.RestartUpdateFlow();
  return true;
}

}  // namespace frontend
