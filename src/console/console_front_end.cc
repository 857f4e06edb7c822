/*
 * Connects the launcher model to a terminal: model events arrive through OnEvent and are sent by
 * type to handlers that print step and version lines or redraw the progress line, while
 * ConsolePlayer reports facts, clicks, offers and its ending through the listener callbacks
 * installed in Show. Message and options boxes wait in a queue and are answered one at a time,
 * from the options (--yes, --retries), by cancelling, or by a line read from standard input. Two
 * reader threads take turns on stdin: a single-key reader while no box is asked and a line reader
 * while one is. Both only post tasks to the UI thread, which owns all other state.
 */
#include "console/console_front_end.h"

#include <optional>
#include <type_traits>
#include <variant>

#include "base/framework_thread.h"
#include "base/text.h"
#include "base/tick.h"
#include "frontend/english_texts.h"
#include "frontend/units.h"
#include "model/launcher_model.h"
#include "platform/platform.h"

namespace console {
namespace {

using frontend::FormatByteCount;
using frontend::FormatDuration;
using frontend::FormatSpeed;

// Longest wait of either reader for input before it looks at its stop flag again, so a stop
// request joins within about this many milliseconds.
constexpr int kReaderPollMs = 200;

// Display units are padded to a width; inside a sentence the padding goes.
std::string Trimmed(const std::string& text) {
  // Only leading spaces go: "  1.5 MB" becomes "1.5 MB", and a text of nothing but spaces becomes
  // empty.
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// Lower-casing first makes "Y" and "YES" confirm too; anything else, the empty line included,
// counts as no, which matches the [y/N] prompt's default.
bool IsYes(const std::string& line) {
  std::string answer = base::ToLowerAscii(line);
  return answer == "y" || answer == "yes";
}

}  // namespace

// The progress line gets its clock as a callable that returns TickCount milliseconds.
ConsoleFrontEnd::ConsoleFrontEnd(model::LauncherModel& model, ConsoleOptions options,
                                 std::function<void()> end_loop, std::FILE* out, std::FILE* err,
                                 bool interactive, bool out_is_terminal)
    : model_(model),
      options_(options),
      endLoop_(std::move(end_loop)),
      out_(out),
      err_(err),
      interactive_(interactive),
      progress_(out, out_is_terminal, [] { return base::TickCount(); }) {}

// Both reader threads capture this object, so they are joined here before it goes away.
ConsoleFrontEnd::~ConsoleFrontEnd() {
  StopReader();
  StopKeyReader();
}

bool ConsoleFrontEnd::StdinIsInteractive() {
  return platform::StdinIsTerminal();
}

bool ConsoleFrontEnd::StdoutIsTerminal() {
  return platform::StdoutIsTerminal();
}

// Break ends a progress line being redrawn in place before the line is written; the flush makes
// the line appear at once when the output is piped.
void ConsoleFrontEnd::Print(const std::string& line) {
  progress_.Break();
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

// Same order as Print, but on the error stream.
void ConsoleFrontEnd::PrintError(const std::string& line) {
  progress_.Break();
  std::fputs(line.c_str(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
}

// Registers this object as the model's main window, sets up the player and prints the start line.
// The key reader starts last, so no key can arrive before the player exists.
void ConsoleFrontEnd::Show() {
  model_.SetMainWindow(this);
  model_.SetErrorTextReader(&frontend::EnglishErrorText);
  retriesLeft_ = options_.retries;
  // --no-play is the player's own veto on entering the game, the same one the server
  // configuration can set: every restart that honours it, the error dialog's retry included
  // (which asks to play), then leaves the game alone.
  if (options_.noPlay) model_.config().editServer().disableAutoEnterGame = true;
  // Every callback leads back into this object; boxesPending lets the player know whether a
  // question is still waiting in the queue.
  ConsolePlayer::Listener listener;
  listener.observe = [this](const frontend::Facts& facts) {
    if (!facts.preDownloadVersion.empty()) preDownloadVersion_ = facts.preDownloadVersion;
    OnFacts(facts);
  };
  listener.clicked = [this](const std::string& action, const frontend::Facts& facts) {
    OnClicked(action, facts);
  };
  listener.finish = [this](const ConsolePlayer::Ending& ending) { OnEnding(ending); };
  listener.boxesPending = [this] { return !boxes_.empty(); };
  listener.offer = [this](const frontend::PreDownloadOffer& offer) { PrintOffer(offer); };
  player_ = std::make_unique<ConsolePlayer>(model_, !options_.noPlay, std::move(listener));
  player_->SetRepair(options_.repair);
  player_->SetWatchOnly(options_.watch);
  player_->SetPreDownload(options_.preDownload);
  // Each option adds ", " and its words, and substr(2) drops the first separator: repair and watch
  // give " (repairing, watching)".
  std::string how;
  if (options_.assumeYes) how += ", questions confirmed";
  if (options_.noPlay) how += ", the game will not be started";
  if (options_.repair) how += ", repairing";
  if (options_.watch) how += ", watching";
  if (options_.preDownload) how += ", pre-downloading the next game version";
  Print("launcher started in " + platform::CurrentDirectory() +
        (how.empty() ? "" : " (" + how.substr(2) + ")"));
  StartKeyReader();
}

void ConsoleFrontEnd::BringToFront() {
  Print("another start of the launcher was sent here");
}

// The closed_ flag lets only the first call act. Later events, boxes and keys return early on
// their own closed_ checks.
void ConsoleFrontEnd::Close(int exit_code) {
  if (closed_) return;
  closed_ = true;
  exitCode_ = exit_code;
  // Boxes still waiting die with the window, as modal boxes do with their owner.
  boxes_.clear();
  asking_ = false;
  // Readers are joined before the loop ends; tasks they already posted find closed_ set or no box
  // being asked and do nothing.
  StopReader();
  StopKeyReader();
  model_.SetMainWindow(nullptr);
  Print("launcher closed");
  if (endLoop_) endLoop_();
}

// Events are dispatched by their alternative's type at compile time; any alternative not named
// below falls through and prints nothing.
void ConsoleFrontEnd::OnEvent(const model::LauncherEvent& event) {
  if (closed_) return;
  namespace ev = model::event;
  std::visit(
      [this](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::ExitLauncher>) {
          Close(0);
        } else if constexpr (std::is_same_v<E, ev::StateBegan>) {
          // The step line comes first, then the player reads the flow again.
          OnStateBegan(e.kind, e.mode);
          if (player_) player_->Refresh();
        } else if constexpr (std::is_same_v<E, ev::GameVersionChanged> ||
                             std::is_same_v<E, ev::PreDownloadUpkeep>) {
          if (player_) player_->Refresh();
        } else if constexpr (std::is_same_v<E, ev::StageProgress>) {
          OnStageProgress(e);
        } else if constexpr (std::is_same_v<E, ev::DownloadSpeed>) {
          OnSpeed(e.secondsLeft, e.bytesPerSecond);
        } else if constexpr (std::is_same_v<E, ev::DownloadBytes>) {
          OnBytes(e.total, e.done);
        } else if constexpr (std::is_same_v<E, ev::DownloadPaused>) {
          // The panel records the pause before the line is built, so EnginePaused already gives
          // the new state.
          panel_.OnEnginePaused(e.paused);
          Print(panel_.EnginePaused()
                    ? frontend::KeyText(model_.texts(), "STRING_DLC_PAUSED") + " (download paused" +
                          (interactive_ ? ", p to go on)" : ")")
                    : std::string("download resumed"));
        } else if constexpr (std::is_same_v<E, ev::PreDownload>) {
          OnPreDownloadStatus(e.notice);
        } else if constexpr (std::is_same_v<E, ev::GameAsked>) {
          // Answered at once from the panel; busy tells it whether the current game flow state
          // holds the downloads.
          const bool busy = frontend::GameFlowOccupiesDownloads(model_.CurrentStateSnapshot().id);
          model_.PostToGames(frontend::GameRecordOf(panel_.Answer(e.query, busy)));
        }
        // Showing and hiding a window, page reloads and language changes have nothing to show
        // on a terminal.
      },
      event);
}

// ---- Steps, versions, summary ---------------------------------------------------------------

void ConsoleFrontEnd::OnStateBegan(int64_t state_id, int64_t flow_mode) {
  // Reads the flow facts of the moment and turns them into a step through DescribeFlow.
  frontend::FlowFacts now = frontend::ReadFlowFactsNow(model_);
  // The notice names the state that began; without one (an answered box) the model's current
  // state is what there is to show.
  if (state_id > 0) {
    now.stateId = static_cast<int>(state_id);
    now.flowMode = static_cast<int>(flow_mode);
  }
  const frontend::FlowOutcome outcome = frontend::DescribeFlow(now);
  AnnounceStep(outcome.step, usesPatches_);
}

// Prints a step once, on the first report of it. Repeats and the kNone, kIdle and kStopped steps
// print nothing and leave step_ as it was.
void ConsoleFrontEnd::AnnounceStep(frontend::FlowStep step, bool uses_patches) {
  using frontend::FlowStep;
  if (step == step_ || step == FlowStep::kNone || step == FlowStep::kIdle ||
      step == FlowStep::kStopped)
    return;
  // Leaving the download measures its length once. With downloadStartMs_ at 1000 and a tick of
  // 61,500, downloadMs_ becomes 60,500; the unsigned difference stays right across a counter wrap.
  if (step_ == FlowStep::kDownloading && !downloadEnded_) {
    downloadEnded_ = true;
    downloadMs_ = base::TicksSince(downloadStartMs_);
  }
  step_ = step;
  // The download is named once its files are counted (OnFacts); the game's start only once the
  // game was asked for and so has a chance.
  if (step == FlowStep::kDownloading) return;
  Print(StepLine(step, uses_patches));
}

// A step without a language key gives an empty text rather than a lookup.
std::string ConsoleFrontEnd::StepText(frontend::FlowStep step, const std::string& value) const {
  std::string_view key = frontend::StepKey(step);
  return key.empty() ? std::string() : frontend::FormatKeyText(model_.texts(), key, value);
}

std::string ConsoleFrontEnd::StepLine(frontend::FlowStep step, bool uses_patches) const {
  // The player's text of the state in the launcher's language, then the console's exact step
  // (several steps share one text; scripts read the step).
  const std::string step_name(frontend::StepName(step, uses_patches));
  const std::string text = StepText(step, "");
  // With a text T and a step name N the line is "T (N)"; without a text it is N alone.
  return text.empty() ? step_name : text + " (" + step_name + ")";
}

// Facts from a flow mode of 0 only lead to the launcher line, once, when the phase is ready. Any
// other mode feeds the game's version and download lines.
void ConsoleFrontEnd::OnFacts(const frontend::Facts& facts) {
  using frontend::FlowStep;
  const frontend::FlowOutcome outcome = facts.Outcome();
  if (facts.flow.flowMode == 0) {
    if (outcome.phase == frontend::FlowPhase::kReady && !launcherShown_) {
      launcherShown_ = true;
      // A failed update is told instead: the launcher goes on as it is, and the run with it.
      if (facts.launcherUpdateFailures > 0) {
        PrintError("the launcher update failed: " + facts.launcherUpdateFailure +
                   "; the launcher " + facts.launcherVersion + " stays in use");
      } else {
        Print("the launcher " + facts.launcherVersion + " is checked");
      }
    }
    return;
  }
  // Taken from every fact, so later step names and progress labels follow the current flow.
  usesPatches_ = facts.flow.usesPatches;
  if (!facts.availableGameVersion.empty()) availableVersion_ = facts.availableGameVersion;
  // The versions once the game flow knows the release it is after: the installed one as it was
  // when the flow started.
  const bool compared = outcome.phase == frontend::FlowPhase::kDone ||
                        (outcome.phase == frontend::FlowPhase::kWorking &&
                         outcome.step >= FlowStep::kComparingVersions);
  if (!versionsShown_ && !availableVersion_.empty() && compared) {
    versionsShown_ = true;
    // An install, or no version at the click, reads "not installed"; otherwise the installed
    // version recorded at the click.
    std::string installed = installing_ || installedAtClick_.empty()
                                ? std::string("not installed")
                                : "installed " + installedAtClick_;
    if (!installing_ && installedAtClick_ == availableVersion_)
      Print("game " + availableVersion_ + " is installed and current");
    else
      Print("game: " + installed + " -> available " + availableVersion_);
  }
  // The download is announced only once; its file counts, size and start time are taken from this
  // first fact.
  if (outcome.step == FlowStep::kDownloading && !downloadAnnounced_) {
    downloadAnnounced_ = true;
    downloadFiles_ = facts.updateFiles;
    downloadPatches_ = facts.updatePatches;
    downloadTotal_ = facts.downloadBytes;
    downloadStartMs_ = base::TickCount();
    std::string what;
    // Whole files are the files that are not patches: 5 files with 2 patches give "2 patches and 3
    // files", and 1 file without patches gives "1 file".
    int whole = downloadFiles_ - downloadPatches_;
    if (downloadPatches_ > 0)
      what = std::to_string(downloadPatches_) + (downloadPatches_ == 1 ? " patch" : " patches") +
             (whole > 0 ? " and " + std::to_string(whole) + (whole == 1 ? " file" : " files") : "");
    else
      what = std::to_string(whole) + (whole == 1 ? " file" : " files");
    const std::string size =
        Trimmed(frontend::FormatByteCount(static_cast<uint64_t>(downloadTotal_)));
    // The same trimmed size fills the step text's placeholder and the parentheses.
    Print(StepText(FlowStep::kDownloading, size) + " (downloading " + what + ", " + size + ")");
    // Draws the first progress line at once, before any byte or speed event arrives.
    ShowDownload();
  }
}

// Resets what has been said of the run, so the versions and the next step print again. With step_
// at kNone, stage progress stays silent until a step is announced.
void ConsoleFrontEnd::OnClicked(const std::string& action, const frontend::Facts& facts) {
  installedAtClick_ = facts.installedGameVersion;
  installing_ = action == "install";
  versionsShown_ = false;
  step_ = frontend::FlowStep::kNone;
  if (action == "install")
    Print("installing the game into " + facts.gameFolder);
  else if (action == "continue")
    Print("continuing the unfinished download of the game");
  else if (action == "update")
    Print("updating the game");
  else if (action == "play")
    Print("looking for a game update");
  else if (action == "repair")
    Print("repairing the game in " + facts.gameFolder);
}

// Three endings, each of which closes the front end: a failure with its exit code, a finished
// pre-download, or the run's summary.
void ConsoleFrontEnd::OnEnding(const ConsolePlayer::Ending& ending) {
  if (ending.exitCode != 0) {
    PrintError(ending.errorCode != 0
                   ? "error " + std::to_string(ending.errorCode) + ": " + ending.message
                   : "error: " + ending.message);
    Print("summary: stopped without finishing (exit code " + std::to_string(ending.exitCode) + ")");
    // Close stores the exit code, so exit_code() reports the failure.
    Close(ending.exitCode);
    return;
  }
  if (ending.preDownloadComplete) {
    Print(
        "summary: the pre-download of game " +
        (preDownloadVersion_.empty() ? std::string("(unknown)") : preDownloadVersion_) +
        " is complete" +
        (panel_.View(false).total > 0
             ? ", " + Trimmed(frontend::FormatByteCount(panel_.View(false).total)) + " in its files"
             : std::string()));
    Close(0);
    return;
  }
  std::string summary = "summary: game " + availableVersion_;
  summary += options_.repair ? " repaired" : " installed";
  if (downloadAnnounced_) {
    // A download that never left its step is measured up to now.
    if (!downloadEnded_) downloadMs_ = base::TicksSince(downloadStartMs_);
    int files = downloadFiles_;
    summary += ", " + std::to_string(files) + (files == 1 ? " file" : " files") + " (" +
               Trimmed(frontend::FormatByteCount(static_cast<uint64_t>(downloadTotal_))) +
               ") downloaded in " + frontend::FormatDuration((downloadMs_ + 500) / 1000);
  } else {
    summary += ", nothing to download";
  }
  summary += ending.gameStarted ? ", the game was started" : ", the game was not started";
  Print(summary);
  Close(0);
}

// ---- Progress -------------------------------------------------------------------------------

void ConsoleFrontEnd::OnStageProgress(const model::event::StageProgress& progress) {
  // Stage progress is dropped until a step has been announced for the run.
  if (step_ == frontend::FlowStep::kNone) return;
  // Clamped into 0 to 100 so the line never shows an impossible percentage.
  int percent = progress.percent;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  std::string figures;
  // Step 2 of 5 at 40 percent gives "(2/5)  40%"; without steps only the padded percentage.
  if (progress.steps != 0) figures = base::StringPrintf("(%d/%d) ", progress.step, progress.steps);
  figures += base::StringPrintf("%3d%%", percent);
  std::string label = StepText(step_, "");
  if (label.empty()) label = std::string(frontend::StepName(step_, usesPatches_));
  // Reaching 100 percent finishes the progress line instead of leaving it open for redraws.
  progress_.Show("  " + label, figures, percent == 100);
}

// The panel returns true when the figures belong to the pre-download, which then takes its own
// line.
void ConsoleFrontEnd::OnSpeed(int64_t seconds, int64_t bytes_per_second) {
  // While the pre-download downloads, the engine's figures are the pre-download's.
  if (panel_.OnSpeed(seconds, bytes_per_second)) {
    ShowPreDownload();
    return;
  }
  // Negative figures are shown as 0.
  remaining_ = seconds < 0 ? 0 : seconds;
  speed_ = bytes_per_second < 0 ? 0 : bytes_per_second;
  ShowDownload();
}

void ConsoleFrontEnd::OnBytes(int64_t total, int64_t done) {
  if (panel_.OnBytes(total, done)) {
    ShowPreDownload();
    return;
  }
  // Inconsistent counts are dropped, and the last good figures stay on the line.
  if (total < 0 || done < 0 || done > total) return;
  downloadTotal_ = total;
  downloadDone_ = done;
  ShowDownload();
}

void ConsoleFrontEnd::ShowDownload() {
  // The launcher's own update is small and silent; the game's waits for its announcement.
  if (!downloadAnnounced_ || step_ != frontend::FlowStep::kDownloading) return;
  // Complete once done reaches total; a total of 0 shows 100 percent without dividing by it.
  const bool complete = downloadDone_ >= downloadTotal_;
  double percent = downloadTotal_ == 0 ? 100.0
                                       : static_cast<double>(downloadDone_) * 100.0 /
                                             static_cast<double>(downloadTotal_);
  // 512 MiB done of 2048 MiB gives "25.00%" with both byte counts.
  std::string figures =
      base::StringPrintf("%6.2f%% (%s of %s)", percent,
                         frontend::FormatByteCount(static_cast<uint64_t>(downloadDone_)).c_str(),
                         frontend::FormatByteCount(static_cast<uint64_t>(downloadTotal_)).c_str());
  if (!complete) {
    // The speed text appends its own "/S".
    figures +=
        "  " +
        frontend::FormatKeyText(model_.texts(), "STRING_DOWNLOAD_SPEED",
                                Trimmed(frontend::FormatByteCount(static_cast<uint64_t>(speed_)))) +
        "  " +
        frontend::FormatKeyText(model_.texts(), "STRING_DOWNLOAD_TIME",
                                frontend::FormatDuration(remaining_)) +
        KeyHint();
  }
  progress_.Show("  download", figures, complete);
}

// A true `complete` forces done up to the total, so the last line reads 100 percent; otherwise
// completeness is worked out again from the figures. Nothing is drawn unless the panel is
// downloading.
void ConsoleFrontEnd::ShowPreDownload(bool complete) {
  if (!panel_.Downloading()) return;
  const frontend::PreDownloadPanelView view = panel_.View(false);
  // Done is taken as the whole total when `complete` is passed in.
  const uint64_t done = complete ? view.total : view.done;
  complete = done >= view.total;
  double percent =
      view.total == 0 ? 100.0 : static_cast<double>(done) * 100.0 / static_cast<double>(view.total);
  std::string figures =
      base::StringPrintf("%6.2f%% (%s of %s)", percent, frontend::FormatByteCount(done).c_str(),
                         frontend::FormatByteCount(view.total).c_str());
  if (!complete) {
    figures +=
        "  " +
        frontend::FormatSpeed(static_cast<uint64_t>(view.hasSpeed ? view.bytesPerSecond : 0)) +
        "  " + frontend::FormatDuration(view.secondsLeft) + " left" + KeyHint();
  }
  progress_.Show("  pre-download", figures, complete);
}

// Prints the offer's title, information, size and free space, then how the console answers it.
void ConsoleFrontEnd::PrintOffer(const frontend::PreDownloadOffer& offer) {
  using Offer = frontend::PreDownloadOffer;
  const resources::LanguageTexts& texts = model_.texts();
  Print(frontend::ButtonText(texts, Offer::kTitleKey, "PRE-DOWNLOAD") + ": " +
        frontend::KeyText(texts, Offer::kInfoKey));
  Print("    " + frontend::KeyText(texts, Offer::kSizeKey) + " " + Trimmed(offer.SizeText()));
  // The window leaves the value empty when the system cannot tell; a line without it says
  // nothing.
  if (!offer.SpaceText().empty())
    Print("    " + frontend::KeyText(texts, Offer::kSpaceKey) + " " + Trimmed(offer.SpaceText()));
  Print("  answer: " + frontend::ButtonText(texts, Offer::kConfirmKey, "CONFIRM") +
        " (--predownload)");
}

void ConsoleFrontEnd::OnPreDownloadStatus(model::PreDownloadNotice notice) {
  using frontend::PreDownloadStatus;
  const PreDownloadStatus page = frontend::StatusOfNotice(notice);
  // The line's last figures before the page changes.
  if (page == PreDownloadStatus::kComplete) ShowPreDownload(true);
  // The panel takes the notice before the switch, so the sizes and views read below are the new
  // ones.
  panel_.OnNotice(notice);
  const auto size = [](uint64_t bytes) { return Trimmed(frontend::FormatByteCount(bytes)); };
  switch (page) {
    case PreDownloadStatus::kChecking:
      Print("pre-download: looking for the next game version");
      break;
    case PreDownloadStatus::kDownloading:
      Print("pre-download: downloading " + size(panel_.View(false).total) +
            (preDownloadVersion_.empty() ? "" : " of game " + preDownloadVersion_));
      ShowPreDownload();
      break;
    case PreDownloadStatus::kPausedByCheck:
      Print(model_.preDownload().pausedByUser()
                ? "pre-download stopped by an update check; it stays paused" +
                      std::string(interactive_ ? " (p to go on)" : "")
                : "pre-download paused by an update check; it goes on after the check");
      break;
    case PreDownloadStatus::kComplete:
      Print("pre-download complete: the next game version is stored");
      break;
    case PreDownloadStatus::kAvailable:
      Print("a pre-download of the next game version is offered, " +
            size(model_.preDownload().totalSize()));
      break;
    case PreDownloadStatus::kNone:
    case PreDownloadStatus::kUnknown:
      break;
  }
  // The player hears of the status last, after its lines are printed.
  if (player_) player_->OnPreDownloadNotice(page);
}

// Hints appear only while the key reader runs, so never during a question or without a terminal.
std::string ConsoleFrontEnd::KeyHint() const {
  if (!keyReader_.joinable()) return "";
  return panel_.EnginePaused() ? "  (p: go on)" : "  (p: pause, u: check for updates)";
}

void ConsoleFrontEnd::StartKeyReader() {
  // Runs only on an interactive, open front end without a reader already; when the terminal
  // refuses key mode, no reader starts and no hint is shown.
  if (!interactive_ || closed_ || keyReader_.joinable()) return;
  if (!platform::SetStdinKeyMode(true)) return;
  stopKeyReader_ = false;
  // Each key is posted to the UI thread; the end of input ends the thread.
  keyReader_ = std::thread([this] {
    while (!stopKeyReader_) {
      char key = 0;
      auto result = platform::ReadStdinKey(kReaderPollMs, &key);
      if (result == platform::KeyReadResult::kTimeout) continue;
      if (result == platform::KeyReadResult::kEnd) return;
      base::PostTask(base::kUiThread, [this, key] { OnKey(key); });
    }
  });
}

// Joins first, then returns the terminal to line mode; the mode is reset even when no reader was
// running.
void ConsoleFrontEnd::StopKeyReader() {
  stopKeyReader_ = true;
  if (keyReader_.joinable()) keyReader_.join();
  platform::SetStdinKeyMode(false);
}

void ConsoleFrontEnd::OnKey(char key) {
  // Keys are ignored while a box is asked, since the line reader owns standard input then.
  if (closed_ || asking_) return;
  switch (key) {
    case 'p':
    case 'P': {
      // What the key does is the front-end API's decision, as for the windows' buttons.
      switch (frontend::PressPauseKey(model_)) {
        case frontend::PauseAction::kRestartPreDownload:
          Print("pre-download: going on");
          break;
        case frontend::PauseAction::kNone:
          Print("no download to pause");
          break;
        default:
          break;
      }
      break;
    }
    case 'u':
    case 'U':
      Print(frontend::CheckForUpdatesNow(model_)
                ? "checking for updates"
                : "the launcher is busy; check for updates once it is idle");
      break;
    default:
      break;
  }
}

// ---- Boxes ----------------------------------------------------------------------------------

void ConsoleFrontEnd::ShowMessageBox(model::MessageBoxRequest request) {
  // Closed before the box could be asked: the result is posted as cancelled.
  if (closed_) {
    // Never shown: the model still gets its answer.
    auto on_result = std::move(request.on_result);
    if (on_result) base::PostTask(base::kUiThread, [on_result] { on_result(false); });
    return;
  }
  QueueBox(std::move(request));
}

// Unlike a message box, an options box arriving after close is dropped without calling its
// callback.
void ConsoleFrontEnd::ShowOptionsBox(model::OptionsBoxRequest request) {
  if (closed_) return;
  QueueBox(std::move(request));
}

// Asked at once only when no other box is being asked; otherwise it waits its turn in the queue.
void ConsoleFrontEnd::QueueBox(Box box) {
  boxes_.push_back(std::move(box));
  if (!asking_) AskNextBox();
}

void ConsoleFrontEnd::PrintBox(const Box& box) {
  if (const auto* message = std::get_if<model::MessageBoxRequest>(&box)) {
    std::string line = frontend::ButtonText(model_.texts(), message->title_key, "NOTICE") + ": " +
                       frontend::BoxContent(model_.texts(), *message);
    Print(line);
    // The detail (the error dialog's code, text and address) line by line, indented; a line
    // that is a language key (the pre-download's version refusals) shows its text.
    const std::string detail = frontend::BoxDetail(model_.texts(), message->detail);
    // Each newline-separated piece becomes an indented line: "a\nb" prints "    a" and "    b". A
    // trailing newline adds no empty line, and an empty detail prints nothing.
    size_t at = 0;
    while (at < detail.size()) {
      size_t end = detail.find('\n', at);
      if (end == std::string::npos) end = detail.size();
      Print("    " + detail.substr(at, end - at));
      at = end + 1;
    }
    return;
  }
  // Not a message box, so the variant holds an options box.
  const auto& options = std::get<model::OptionsBoxRequest>(box);
  Print(frontend::ButtonText(model_.texts(), options.prompt_key, "Choose one:"));
  for (size_t i = 0; i < options.option_keys.size(); ++i) {
    std::string option = frontend::ButtonText(model_.texts(), options.option_keys[i],
                                              "option " + std::to_string(i + 1));
    // Options are numbered from 1 for typing, while initial_choice counts from 0.
    Print(base::StringPrintf("  %zu) %s%s", i + 1, option.c_str(),
                             static_cast<int>(i) == options.initial_choice ? " (chosen)" : ""));
  }
}

// Asks the box at the front of the queue, or, when none is left, goes back from the line reader to
// the key reader.
void ConsoleFrontEnd::AskNextBox() {
  if (closed_) return;
  if (boxes_.empty()) {
    // Back to single keys once no question waits for a line.
    if (reader_.joinable()) StopReader();
    StartKeyReader();
    return;
  }
  asking_ = true;
  PrintBox(boxes_.front());
  const auto* message = std::get_if<model::MessageBoxRequest>(&boxes_.front());
  // Options boxes have no confirm key; the label names the choice an empty line keeps.
  const std::string confirm =
      message ? frontend::ButtonText(model_.texts(), message->confirm_key, "CONFIRM")
              : "the chosen one";
  // A message box without a cancel key has one button, so cancelling shows the confirm label too.
  const std::string cancel =
      message && message->cancel_key.empty()
          ? confirm
          : frontend::ButtonText(model_.texts(), message ? message->cancel_key : "", "CANCEL");
  // Retry boxes follow the budget even with --yes: with --retries 2 the first two are confirmed
  // and the third is cancelled.
  if (message && message->purpose == model::BoxPurpose::kRetry) {
    // The retry of a failed flow: a bounded number of times, so a lasting failure ends.
    bool retry = retriesLeft_ > 0;
    if (retry) --retriesLeft_;
    Print("  answer: " + (retry ? confirm + " (--retries)" : cancel));
    AnswerBox(retry ? std::optional<std::string>("y") : std::nullopt);
    return;
  }
  if (options_.assumeYes) {
    Print("  answer: " + confirm + " (--yes)");
    AnswerBox(std::string("y"));
    return;
  }
  // Without a terminal every remaining box is cancelled.
  if (!interactive_) {
    Print("  answer: " + cancel + " (no terminal to ask)");
    AnswerBox(std::nullopt);
    return;
  }
  // Ends the progress line and hands standard input from the key reader to the line reader; the
  // prompt is written without a newline so the answer follows it.
  progress_.Break();
  StopKeyReader();
  if (message) {
    std::string prompt = message->cancel_key.empty()
                             ? "  [press Enter] "
                             : "  y = " + confirm + ", n = " + cancel + " [y/N] ";
    std::fputs(prompt.c_str(), out_);
  } else {
    std::fputs("  number to choose, empty line for the chosen one, \"q\" to close: ", out_);
  }
  std::fflush(out_);
  StartReader();
}

// Takes the front box off the queue before posting its results and clears asking_, so AskNextBox
// can go on to the next one.
void ConsoleFrontEnd::AnswerBox(const std::optional<std::string>& answer) {
  if (!asking_ || boxes_.empty()) return;
  Box box = std::move(boxes_.front());
  boxes_.pop_front();
  asking_ = false;
  // Results run as tasks after the box has closed, as the windowed boxes do.
  if (auto* message = std::get_if<model::MessageBoxRequest>(&box)) {
    if (player_) player_->OnBoxAnswered();
    // A missing answer, which is a cancel, is never a confirmation.
    bool confirmed = answer && IsYes(*answer);
    if (message->on_result) {
      base::PostTask(base::kUiThread, [on_result = std::move(message->on_result), confirmed] {
        on_result(confirmed);
      });
    }
    // After the result has run, so that the flow it restarts is what the player reads.
    base::PostTask(base::kUiThread, [this] {
      if (player_ && !closed_) player_->OnBoxResultRan();
    });
  } else {
    auto& options = std::get<model::OptionsBoxRequest>(box);
    std::optional<int> choice;
    // With --yes an options box keeps its initial choice.
    if (answer && options_.assumeYes) {
      choice = options.initial_choice;
    } else if (answer && *answer != "q") {
      choice = options.initial_choice;
      if (!answer->empty()) {
        auto number = base::ParseInt(*answer);
        if (number && *number >= 1 && *number <= static_cast<int64_t>(options.option_keys.size())) {
          choice = static_cast<int>(*number - 1);
        }
      }
    }
    if (choice && options.on_choice) {
      base::PostTask(base::kUiThread, [on_choice = std::move(options.on_choice), index = *choice] {
        on_choice(index);
      });
    }
  }
  AskNextBox();
}

void ConsoleFrontEnd::StartReader() {
  if (reader_.joinable()) return;
  stopReader_ = false;
  // Every line, and the end of input, is posted to the UI thread, so AnswerBox only runs there.
  reader_ = std::thread([this] {
    while (!stopReader_) {
      std::string line;
      auto result = platform::ReadStdinLine(kReaderPollMs, &line);
      if (result == platform::LineReadResult::kTimeout) continue;
      bool closed_input = result == platform::LineReadResult::kEnd;
      // The line is copied into the task, since the loop's string goes out of scope.
      base::PostTask(base::kUiThread, [this, line, closed_input] {
        if (closed_input) {
          // Nobody can answer any more: this and every later box is cancelled.
          interactive_ = false;
          AnswerBox(std::nullopt);
        } else {
          AnswerBox(line);
        }
      });
      // After the end of input nothing more can be read, so the thread ends after posting that
      // once.
      if (closed_input) return;
    }
  });
}

void ConsoleFrontEnd::StopReader() {
  // Joining waits at most about one poll interval, because the thread checks the flag between
  // reads.
  stopReader_ = true;
  if (reader_.joinable()) reader_.join();
}

}  // namespace console
