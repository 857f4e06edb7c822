// The pre-download as every front end presents and drives it: what the pre-download's notice
// says, what the pre-download button and the pause key do, what the running game is told
// when it asks, and how a run the player started ends. Pure rules over facts, plus the thread-0
// actions that carry them out; neither front end decides these on its own.
#pragma once

#include <cstdint>
#include <string>

#include "model/launcher_events.h"

namespace model {
class LauncherModel;
}

namespace frontend {

// The pre-download panel's page, as the pre-download's notices select it.
enum class PreDownloadStatus {
  kNone,           // none offered, not applicable, or the pre-download ended
  kAvailable,      // offered, not started (its size in the pre-download's status)
  kChecking,       // the pre-download asks where and what to fetch
  kDownloading,    // its files are queued
  kComplete,       // every file is stored
  kPausedByCheck,  // a new update check stopped it; the next background check resumes it
  kUnknown,        // nothing said yet
};
PreDownloadStatus StatusOfNotice(model::PreDownloadNotice notice);

// The game flow holds the download engine: a pre-download started now would end its transfers
// (prepare, remote map, check, download and apply steps of either mode).
bool GameFlowOccupiesDownloads(int state_id);

// What the pause key (the download page's pause/continue button, or the pre-download page's) does.
enum class PauseAction {
  kNone,                // nothing downloads and nothing waits to go on
  kToggleDownload,      // the flow's own download: pause or continue the engine
  kTogglePreDownload,   // the pre-download downloads: pause or continue the engine
  kRestartPreDownload,  // a pre-download the player paused was stopped by an update check
  kOccupied,            // the game flow is busy: the pre-download must wait
};
struct PauseFacts {
  int stateId = -1;
  // The pre-download slot's phase (0 none or idle, 5 downloading).
  int preDownloadPhase = 0;
  bool preDownloadPausedByUser = false;
};
PauseAction DecidePauseKey(const PauseFacts& facts);

// The answer to the game's pre-download status query: 0 none, 1 available,
// 2 paused or blocked, 3 downloading, 4 finished.
int PreDownloadGameStatus(PreDownloadStatus page, bool engine_paused, bool game_flow_busy);

// How a pre-download the player started ends, judged from what the front end saw.
struct PreDownloadRunFacts {
  // A notice of this run arrived (checking or downloading): notices before it belong to the
  // background check, not to the player's pre-download.
  bool started = false;
  PreDownloadStatus last = PreDownloadStatus::kUnknown;
  // Read on the worker after the last notice: the slot still holds the pre-download (waiting on
  // its error dialog), with its error fields.
  bool slotHolds = false;
  int32_t errorCode = 0;
  std::string errorText;
  std::string errorDetail;
};
struct PreDownloadEnding {
  bool ended = false;
  bool complete = false;
  int32_t code = 0;
  std::string message;
};
PreDownloadEnding DescribePreDownloadRun(const PreDownloadRunFacts& facts);

// Thread 0: starts the pre-download on the worker: the player's pause is forgotten and the
// pre-download marked as asked for. `first_request` (the player confirmed the offer of a
// pre-download not begun yet) also reports the request.
void StartPreDownload(model::LauncherModel& model, bool first_request);
// Thread 0: the pre-download button. Refused (false, with the "occupied" box) while the game
// flow holds the downloads; otherwise StartPreDownload.
bool ClickPreDownload(model::LauncherModel& model, bool first_request);
// Thread 0: the pause key; the action taken.
PauseAction PressPauseKey(model::LauncherModel& model);
// Thread 0: the engine paused or went on. While the pre-download downloads, the
// player's pause is recorded, so that an update check does not resume what the player paused.
void RecordPauseNotice(model::LauncherModel& model, bool paused);
// Thread 0: the settings window's update check (restart the flow), only while the flow is idle;
// false when it is busy.
bool CheckForUpdatesNow(model::LauncherModel& model);

}  // namespace frontend
