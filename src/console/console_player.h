// The console's game button: after the launcher check it clicks the game button the way a player
// would (install, continue, update or start, by the shared button rules), follows the game flow
// to its outcome and ends the launcher with it. Runs on thread 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frontend/front_end_api.h"
#include "frontend/pre_download.h"
#include "frontend/questions.h"

namespace model {
class LauncherModel;
}

namespace console {

class ConsolePlayer {
 public:
  // How the player's run ended: `code` 0 on success; a failure carries the flow's error code
  // (0 when it had none) and a message.
  struct Ending {
    int exitCode = 0;
    int32_t errorCode = 0;
    std::string message;
    // The game flow started the game.
    bool gameStarted = false;
    // A pre-download run: every file of the next release is stored.
    bool preDownloadComplete = false;
  };
  // What the player tells its front end.
  struct Listener {
    // Every fresh set of facts, before the player acts on it.
    std::function<void(const frontend::Facts&)> observe;
    // The button was clicked: "install", "play", "continue", "update", "repair", or
    // "predownload" (the pre-download button).
    std::function<void(const std::string& action, const frontend::Facts&)> clicked;
    // The run ended; the launcher closes with `exitCode`.
    std::function<void(const Ending&)> finish;
    // Whether a message box still waits for its answer.
    std::function<bool()> boxesPending;
    // The pre-download offer the windows ask with their dialog; --predownload is its answer.
    std::function<void(const frontend::PreDownloadOffer&)> offer;
  };
  ConsolePlayer(model::LauncherModel& model, bool play, Listener listener);

  // Repair the installation instead of playing (the settings window's repair button).
  void SetRepair(bool repair) { repair_ = repair; }
  // Only follow the flow: never click, never end the launcher.
  void SetWatchOnly(bool watch) { watch_ = watch; }
  // After the launcher check, start the offered pre-download instead of clicking the game
  // button, and end with its outcome.
  void SetPreDownload(bool pre_download) { preDownload_ = pre_download; }
  // The flow's pre-download notice, decoded.
  void OnPreDownloadNotice(frontend::PreDownloadStatus status);

  // Something changed (a state began, a box was answered, the periodic upkeep): read the facts
  // on the worker and act on them.
  void Refresh();
  // A message box was answered: called at once, and again once its result has run (which may
  // have restarted the flow). Facts read in between may predate what the result started, so
  // nothing is decided on them; the second call reads afresh.
  void OnBoxAnswered() {
    ++answers_;
    ++resultsPending_;
  }
  void OnBoxResultRan() {
    ++answers_;
    --resultsPending_;
    Refresh();
  }

 private:
  enum class Phase { kLauncherCheck, kClicked, kGameFlow, kPreDownload, kDone };

  // `current`: read after the last box answer (older facts may predate what it started).
  void OnFacts(const frontend::Facts& facts, bool current);
  void Click(const frontend::Facts& facts);
  void Finish(int exit_code, int32_t error_code, std::string message, bool game_started = false);

  model::LauncherModel& model_;
  bool play_;
  bool repair_ = false;
  bool watch_ = false;
  bool preDownload_ = false;
  // What the pre-download run showed so far; its error fields are kept once read, since the
  // slot empties when its dialog is answered.
  frontend::PreDownloadRunFacts run_;
  Listener listener_;
  Phase phase_ = Phase::kLauncherCheck;
  // Counts both calls per box answer and each click; a read is current when none came since it
  // was asked.
  uint64_t answers_ = 0;
  int resultsPending_ = 0;
  // The state serial and the game-start count when the game flow was started.
  uint64_t clickSerial_ = 0;
  uint64_t startsAtClick_ = 0;
  // The worker's pre-download refusals when the pre-download was clicked.
  uint64_t refusalsAtClick_ = 0;
  // Why a click started nothing (kClicked): the launcher ends once its box is answered.
  std::string refusal_;
  // Facts answered after the player is gone (the front end closed while a read was on its way
  // through the worker) find this expired and are dropped.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace console
