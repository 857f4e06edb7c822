// The one place where a front end learns where the flow stands and acts as the game button:
// facts read together on the worker thread, the button's view and the flow's outcome decided from
// them by the shared rules (game_button.h, flow_outcome.h), and the click that starts a flow.
// The console and the windows both go through here; neither decides these on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frontend/flow_outcome.h"
#include "frontend/game_button.h"

namespace model {
class LauncherModel;
}

namespace frontend {

struct Facts {
  // Number of state switches so far: a later read with the same serial saw the same state.
  uint64_t serial = 0;
  ButtonFacts button;
  FlowFacts flow;
  // Version texts in their display form ("1.0.1"); empty when unknown.
  std::string launcherVersion;
  std::string installedGameVersion;
  std::string availableGameVersion;
  // The game flow's pending update: files to fetch and how many of them come as patches.
  int updateFiles = 0;
  int updatePatches = 0;
  // Bytes the download step queued (meaningful while it runs and after).
  int64_t downloadBytes = 0;
  std::string gameFolder;
  // The pre-download slot: whether it holds a pre-download (one that failed waits there for its
  // error dialog), its error fields, and the version it is after.
  bool preDownloadSlot = false;
  int32_t preDownloadErrorCode = 0;
  std::string preDownloadErrorText;
  std::string preDownloadErrorDetail;
  std::string preDownloadVersion;
  // The idle state's background check has looked for a pre-download at least once (or never
  // will: no game is installed), so the latest game version is as known as it gets.
  bool preDownloadChecked = false;
  // A pre-download of the announced version was begun and not finished.
  bool preDownloadUnfinished = false;
  // Pre-download requests the worker refused so far (the game flow held the downloads).
  uint64_t preDownloadRefusals = 0;
  // Failed updates of the launcher's own files so far in this run, and why the last one failed:
  // a front end tells the player of each once, without stopping anything (the launcher flow
  // goes on with the launcher it has).
  uint64_t launcherUpdateFailures = 0;
  std::string launcherUpdateFailure;

  GameButtonView Button() const { return DecideGameButton(button); }
  FlowOutcome Outcome() const { return DescribeFlow(flow); }
};

// Thread 1 only (the worker owns the states and the version texts).
Facts ReadFacts(model::LauncherModel& model);
// Any thread, at once: the flow's facts that need no worker (state, flow mode, open box), for a
// display that must not wait behind a long step of the worker.
FlowFacts ReadFlowFactsNow(const model::LauncherModel& model);
// Any thread: reads the facts on the worker, then runs `done` with them on thread 0. Requests
// are answered in the order they were made; nothing runs without a worker.
void RequestFacts(model::LauncherModel& model, std::function<void(const Facts&)> done);

enum class ClickResult {
  // A game flow was started.
  kStarted,
  // The action starts nothing (kNone, a paused button).
  kIgnored,
  // The game runs already: the instance-limit box was opened, nothing started.
  kGameRunning,
  // A first install found too little free disk space: its box was opened, nothing started.
  kNoDiskSpace,
};

// Thread 0: what a click on the game button showing `action` starts, with its reports. The game
// is entered at the flow's end when `enter_game` is set (the install page's own button passes
// false), subject to the server's veto where the click table says so. An automatic start
// (GameButtonView::autoStart) goes through here as well.
ClickResult ClickGameButton(model::LauncherModel& model, ButtonAction action, bool enter_game);

// Thread 0: the player closes the launcher while it may be applying an update: a patch being
// applied stops at its next block, so the exit does not wait for it (what was staged is completed
// or done again at the next start).
void StopForExit();

}  // namespace frontend
