#include "console/console_player.h"

#include <vector>

#include "base/framework_thread.h"
#include "frontend/questions.h"
#include "frontend/settings_actions.h"
#include "model/launcher_model.h"

namespace console {

ConsolePlayer::ConsolePlayer(model::LauncherModel& model, bool play, Listener listener)
    : model_(model), play_(play), listener_(std::move(listener)) {}

void ConsolePlayer::Refresh() {
  if (phase_ == Phase::kDone) return;
  // Reads are answered in the order asked; each acts on the flow as it was when read.
  std::weak_ptr<const bool> alive = alive_;
  frontend::RequestFacts(model_, [this, alive, answers = answers_](const frontend::Facts& facts) {
    if (alive.expired()) return;
    OnFacts(facts, answers == answers_);
  });
}

void ConsolePlayer::OnPreDownloadNotice(frontend::PreDownloadStatus status) {
  if (phase_ != Phase::kPreDownload) return;
  using frontend::PreDownloadStatus;
  // Notices before this run's own first one come from the idle state's background check.
  if (status == PreDownloadStatus::kChecking || status == PreDownloadStatus::kDownloading)
    run_.started = true;
  if (!run_.started || status == PreDownloadStatus::kUnknown) return;
  run_.last = status;
  Refresh();
}

void ConsolePlayer::OnFacts(const frontend::Facts& facts, bool current) {
  if (phase_ == Phase::kDone) return;
  if (listener_.observe) listener_.observe(facts);
  if (phase_ == Phase::kPreDownload && facts.preDownloadSlot &&
      !facts.preDownloadErrorText.empty()) {
    run_.slotHolds = true;
    run_.errorCode = facts.preDownloadErrorCode;
    run_.errorText = facts.preDownloadErrorText;
    run_.errorDetail = facts.preDownloadErrorDetail;
  }
  // Read before a box answer's result ran: what the result started comes with a later read.
  if (!current || resultsPending_ > 0) return;
  if (watch_) return;
  const frontend::FlowOutcome outcome = facts.Outcome();
  // Nothing is decided while a question waits: its answer may change the flow.
  if (outcome.asking || listener_.boxesPending()) return;
  switch (phase_) {
    case Phase::kLauncherCheck:
      // The pre-download waits for the idle state's first look: it judges the next version
      // against the latest game version, which that look learns.
      if (preDownload_ && !facts.preDownloadChecked) return;
      if (outcome.phase == frontend::FlowPhase::kReady) Click(facts);
      return;
    case Phase::kClicked:
      // The click started nothing and its box has been answered.
      Finish(1, 0, refusal_);
      return;
    case Phase::kGameFlow:
      // Facts from before the restart describe the flow that ran before the click.
      if (facts.serial <= clickSerial_) return;
      if (outcome.phase == frontend::FlowPhase::kFailed) {
        Finish(1, outcome.code, outcome.message);
      } else if (outcome.phase == frontend::FlowPhase::kDone) {
        bool started = facts.flow.gameStarts != startsAtClick_;
        if (facts.flow.enterGame && !started)
          Finish(1, 0, "the game could not be started");
        else
          Finish(0, 0, "", started);
      }
      return;
    case Phase::kPreDownload: {
      // The worker refused the request (an update check had begun after the click was
      // decided); its notice has been answered.
      if (!run_.started && facts.preDownloadRefusals != refusalsAtClick_) {
        Finish(1, 0, "the game is being updated");
        return;
      }
      const frontend::PreDownloadEnding ending = frontend::DescribePreDownloadRun(run_);
      if (!ending.ended) return;
      if (ending.complete) {
        phase_ = Phase::kDone;
        listener_.finish(Ending{0, 0, "", false, true});
      } else {
        Finish(1, ending.code, ending.message);
      }
      return;
    }
    case Phase::kDone:
      return;
  }
}

void ConsolePlayer::Click(const frontend::Facts& facts) {
  clickSerial_ = facts.serial;
  startsAtClick_ = facts.flow.gameStarts;
  // A read asked before the click knows nothing of the box the click may open (it reaches the
  // front end as a task), so it would end the run with the box unseen: only reads asked after
  // the click decide, and one is asked now.
  ++answers_;
  struct ReadAfterClick {
    ConsolePlayer* player;
    ~ReadAfterClick() { player->Refresh(); }
  } read_after_click{this};
  if (repair_) {
    // Repair removes what a fresh check must rebuild and restarts the game flow itself, without
    // entering the game; never under a running game.
    if (model_.IsGameRunning()) {
      phase_ = Phase::kClicked;
      refusal_ = "the game is running";
      model_.ShowMessageBox(frontend::GameRunningNotice());
      return;
    }
    phase_ = Phase::kGameFlow;
    listener_.clicked("repair", facts);
    frontend::RepairGame(model_);
    return;
  }
  if (preDownload_) {
    // The next version is judged against the installed one: without an installed game there is
    // nothing to pre-download for (the windows show no pre-download button then), and nothing
    // is started or written.
    if (facts.button.localVersion.empty()) {
      Finish(1, 0, "no game is installed to pre-download the next version for");
      return;
    }
    // The pre-download button, as the player would press it once the launcher is checked.
    listener_.clicked("predownload", facts);
    // As the windows' button: a pre-download not begun yet is offered first (and the player's
    // request reported once confirmed); an unfinished one goes on without asking.
    // Without an announced version there is nothing to offer; the run then finds none.
    const bool fresh = !facts.preDownloadUnfinished && !facts.preDownloadVersion.empty();
    if (fresh && listener_.offer &&
        !frontend::GameFlowOccupiesDownloads(model_.CurrentStateSnapshot().id)) {
      listener_.offer(frontend::ReadPreDownloadOffer(model_));
    }
    refusalsAtClick_ = facts.preDownloadRefusals;
    if (frontend::ClickPreDownload(model_, fresh)) {
      phase_ = Phase::kPreDownload;
    } else {
      phase_ = Phase::kClicked;
      refusal_ = "the game is being updated";
    }
    return;
  }
  const frontend::GameButtonView button = facts.Button();
  // Told first: the click's own box (a running game, a full disk) comes after it.
  listener_.clicked(std::string(frontend::ActionName(button.click)), facts);
  switch (frontend::ClickGameButton(model_, button.click, play_)) {
    case frontend::ClickResult::kStarted:
      phase_ = Phase::kGameFlow;
      return;
    case frontend::ClickResult::kGameRunning:
      phase_ = Phase::kClicked;
      refusal_ = "the game is already running";
      return;
    case frontend::ClickResult::kNoDiskSpace:
      phase_ = Phase::kClicked;
      refusal_ = "not enough free disk space to install";
      return;
    case frontend::ClickResult::kIgnored:
      Finish(1, 0, "the game button does nothing now");
      return;
  }
}

void ConsolePlayer::Finish(int exit_code, int32_t error_code, std::string message,
                           bool game_started) {
  if (phase_ == Phase::kDone) return;
  phase_ = Phase::kDone;
  listener_.finish(Ending{exit_code, error_code, std::move(message), game_started});
}

}  // namespace console
