// What the flow, the download engine and the launcher's own services tell the front end, as typed
// events posted to thread 0. Numbers exist only where another process speaks them (the game's
// status protocol, the instance socket); each of those modules turns its records into these
// events and back.
#pragma once

#include <cstdint>
#include <variant>

namespace model {

// What the pre-download says of itself; it selects the pre-download panel's page.
enum class PreDownloadNotice {
  kNone,            // none offered, not applicable, or the pre-download ended
  kAvailable,       // offered, not started
  kChecking,        // it asks where and what to fetch
  kDownloading,     // its files are queued
  kComplete,        // every file is stored
  kStoppedByCheck,  // a new update check stopped it; the next background check resumes it
};

// The running game's questions about the pre-download.
enum class GameQuery { kPreDownloadStatus, kPreDownloadSize, kPreDownloadSpeed };

namespace event {

// A flow state began: its kind (model::StateId) and the flow it belongs to (0 launcher, 1 game).
struct StateBegan {
  int kind = 0;
  int mode = 0;
};
// The current step's own progress, in percent; `steps` not 0: it is step `step` of `steps`.
struct StageProgress {
  int percent = 0;
  int step = 0;
  int steps = 0;
};
// The download set's speed and the time it still needs.
struct DownloadSpeed {
  int64_t secondsLeft = 0;
  int64_t bytesPerSecond = 0;
};
// The download set's totals.
struct DownloadBytes {
  int64_t total = 0;
  int64_t done = 0;
};
// The download engine paused or went on.
struct DownloadPaused {
  bool paused = false;
};
// The language texts were reloaded: texts set from code are read again.
struct TextsReloaded {};
// The activity page's address may have changed.
struct ActivityPageChanged {};
// The installed or the latest game version changed.
struct GameVersionChanged {};
struct PreDownload {
  PreDownloadNotice notice = PreDownloadNotice::kNone;
};
// The periodic upkeep of the pre-download panel (its hover card).
struct PreDownloadUpkeep {};
// Come to the front; a second start or the game may ask for a flow run with it.
enum class ShowReason { kShow, kRestartAndPlay, kRestart };
struct ShowWindow {
  ShowReason reason = ShowReason::kShow;
  // kRestartAndPlay: enter the game at the flow's end.
  bool enterGame = false;
};
struct HideWindow {};
struct ExitLauncher {};
// The running game asked about the pre-download; the front end answers through the game channel.
struct GameAsked {
  GameQuery query = GameQuery::kPreDownloadStatus;
};

}  // namespace event

using LauncherEvent =
    std::variant<event::StateBegan, event::StageProgress, event::DownloadSpeed,
                 event::DownloadBytes, event::DownloadPaused, event::TextsReloaded,
                 event::ActivityPageChanged, event::GameVersionChanged, event::PreDownload,
                 event::PreDownloadUpkeep, event::ShowWindow, event::HideWindow,
                 event::ExitLauncher, event::GameAsked>;

}  // namespace model
