#include "console/console_player.h"

#include <filesystem>

#include "base/file_io.h"
#include "base/framework_thread.h"
#include "model/launcher_model.h"
#include "telemetry/reports.h"
#include "version/file_utils.h"

namespace console {
namespace {

// The flow is busy in the launcher flow and in the game flow's steps up to the apply; idle in
// the enter-game and error states (and before the first state exists it has not started).
bool IsBusy(const model::LauncherModel::StateSnapshot& s) {
  return s.id < 0 || s.mode == 0 || (s.id >= 1 && s.id <= 6);
}

constexpr int kEnterGameStateId = 7;

}  // namespace

ConsolePlayer::ConsolePlayer(model::LauncherModel& model, bool play,
                             std::function<void(int, std::string)> finish,
                             std::function<void(const std::string&)> print,
                             std::function<bool()> boxes_pending)
    : model_(model),
      play_(play),
      finish_(std::move(finish)),
      print_(std::move(print)),
      boxesPending_(std::move(boxes_pending)) {}

void ConsolePlayer::Refresh() {
  bool boxes_pending = boxesPending_();
  auto snapshot = model_.CurrentStateSnapshot();
  switch (phase_) {
    case Phase::kLauncherCheck:
      if (IsBusy(snapshot) || boxes_pending || settling_) return;
      // The snapshot names a state before its entry has run, and the launcher flow's enter-game
      // entry reads autoEnterGame: clicking now would race it (it would try to start a game that
      // is not installed yet). A round trip through the worker's queue comes back after that
      // entry; click only if the flow stayed where it was.
      settling_ = true;
      base::PostTask(base::kWorkerThread, [this, serial = snapshot.serial] {
        // The version texts belong to the worker (its idle state's background check updates
        // them): read them here, not on thread 0.
        bool version_changed = model_.GameVersionChanged();
        base::PostTask(base::kUiThread, [this, serial, version_changed] {
          settling_ = false;
          if (phase_ != Phase::kLauncherCheck) return;
          auto now = model_.CurrentStateSnapshot();
          if (now.serial == serial && !IsBusy(now) && !boxesPending_())
            Click(version_changed);
          else
            Refresh();
        });
      });
      return;
    case Phase::kGameFlow:
      if (snapshot.serial > clickSerial_ && snapshot.id == kEnterGameStateId) ConfirmGameFlowEnd();
      return;
    case Phase::kConfirming:
      // Waiting for the last boxes of the game start to be answered.
      if (!boxes_pending && snapshot.id == kEnterGameStateId)
        Finish(errorSeen_ ? 1 : 0, errorSeen_ ? "the game could not be started" : "");
      return;
    default:
      return;
  }
}

void ConsolePlayer::OnBoxAnswered(const model::MessageBoxRequest& box, bool confirmed) {
  if (phase_ == Phase::kDone) return;
  if (box.content_key == "STRING_ERROR_UPDATE" && !confirmed) {
    Finish(1, "the update stopped on an error");
  } else if (box.content_key == "STRING_ERROR_NEED_DISKSPACE_R" && !confirmed) {
    Finish(1, "the disk-space question was refused");
  } else if (box.title_key == "STRING_ERROR_NOTICE" && box.content_key != "STRING_ERROR_UPDATE" &&
             box.content_key != "STRING_ERROR_NEED_DISKSPACE_R" &&
             box.content_key != "STRING_ERROR_INVALID_DISKSPACE") {
    errorSeen_ = true;
    if (phase_ == Phase::kClicked || phase_ == Phase::kLauncherCheck)
      Finish(1, "the game could not be installed or started");
  }
  if (phase_ == Phase::kConfirming) Refresh();
}

void ConsolePlayer::Click(bool version_changed) {
  phase_ = Phase::kClicked;
  std::vector<int> free_slots;
  if (model_.CountFreeGameSlots(&free_slots) > 0) {
    print_("[game] the game is already running");
    model_.ShowMessageBox("STRING_ERROR_NOTICE", "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE", "",
                          "STRING_CONFIRM", nullptr);
    return;
  }
  std::string game = model_.GameFolder();
  if (repair_) {
    // Repair removes what a fresh check must rebuild and restarts the game flow itself, without
    // entering the game.
    print_("[game] repairing " + game);
    clickSerial_ = model_.CurrentStateSnapshot().serial;
    phase_ = Phase::kGameFlow;
    model_.Repair();
    return;
  }
  std::error_code ec;
  bool unfinished = std::filesystem::exists(base::JoinPath(game, "tmp_version_map.txt"), ec);
  if (model_.GameExeExists() || unfinished) {
    if (unfinished) {
      StartGameFlow("continue", true);
    } else if (version_changed) {
      StartGameFlow("update", true);
    } else {
      StartGameFlow("play", false);
    }
    return;
  }
  print_("[game] installing into " + game);
  bool enough = model_.CheckDiskSpaceForInstall(
      [this](bool) { Finish(1, "not enough free disk space to install"); });
  if (!enough) return;
  version::CreateDirectoryChain(game);
  StartGameFlow("install", false);
}

void ConsolePlayer::StartGameFlow(const char* action, bool honour_veto) {
  struct Report {
    const char* action;
    const char* step;
    const char* event;
  };
  static constexpr Report kReports[] = {
      {"install", "14", "click_launch_download_game"},
      {"play", "18", "click_launch_play_game"},
      {"continue", "16", "click_launch_continue_download_game"},
      {"update", "20", "click_launch_update_game"},
  };
  for (const Report& r : kReports) {
    if (std::string(r.action) != action) continue;
    telemetry::ReportLauncherDetail(r.step, "", "", "");
    telemetry::ReportAttribution(r.event, "", "", "");
    telemetry::ReportUiClick("click_button", action);
    telemetry::ReportLauncherEvent("", "", "", action, "", false);
  }
  print_(std::string("[game] ") + action + (play_ ? "" : " (without starting the game)"));
  clickSerial_ = model_.CurrentStateSnapshot().serial;
  phase_ = Phase::kGameFlow;
  model_.RestartUpdateFlowAndPlay(play_, honour_veto);
}

void ConsolePlayer::ConfirmGameFlowEnd() {
  phase_ = Phase::kConfirming;
  // The enter-game step starts the game inside its entry on the worker; a round trip through the
  // worker's queue comes back only after that entry, and after any box it asked for.
  base::PostTask(base::kWorkerThread,
                 [this] { base::PostTask(base::kUiThread, [this] { Refresh(); }); });
}

void ConsolePlayer::Finish(int code, const std::string& why) {
  if (phase_ == Phase::kDone) return;
  phase_ = Phase::kDone;
  if (code == 0)
    print_(repair_ ? "[game] repaired" : play_ ? "[game] started" : "[game] up to date");
  else
    print_("[launcher] stopping: " + why);
  finish_(code, why);
}

}  // namespace console
