// The console's game button: after the launcher check it installs, continues, updates or starts
// the game the way a player clicking the main window's button would, then ends the launcher with
// the outcome. Runs on thread 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/main_window.h"

namespace model {
class LauncherModel;
}

namespace console {

class ConsolePlayer {
 public:
  // `finish(code, why)` ends the launcher; `print` writes one line; `boxes_pending` tells whether
  // a message box is still waiting for its answer.
  ConsolePlayer(model::LauncherModel& model, bool play,
                std::function<void(int, std::string)> finish,
                std::function<void(const std::string&)> print, std::function<bool()> boxes_pending);

  // Repair the installation instead of playing (the settings window's repair button).
  void SetRepair(bool repair) { repair_ = repair; }

  // A state began or the periodic upkeep ran: look at the flow and act when it is idle.
  void Refresh();
  // A message box was answered (thread 0, before its result callback runs).
  void OnBoxAnswered(const model::MessageBoxRequest& box, bool confirmed);

 private:
  enum class Phase { kLauncherCheck, kClicked, kGameFlow, kConfirming, kDone };

  // `version_changed`: the installed and the latest game version differ (read on the worker).
  void Click(bool version_changed);
  void StartGameFlow(const char* action, bool honour_veto);
  void ConfirmGameFlowEnd();
  void Finish(int code, const std::string& why);

  model::LauncherModel& model_;
  bool play_;
  bool repair_ = false;
  std::function<void(int, std::string)> finish_;
  std::function<void(const std::string&)> print_;
  Phase phase_ = Phase::kLauncherCheck;
  uint64_t clickSerial_ = 0;
  std::function<bool()> boxesPending_;
  bool errorSeen_ = false;
  // A round trip through the worker is under way before the click.
  bool settling_ = false;
};

}  // namespace console
