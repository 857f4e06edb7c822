#include "console/console_front_end.h"

#include <optional>

#include "base/framework_thread.h"
#include "base/text.h"
#include "base/tick.h"
#include "frontend/units.h"
#include "model/launcher_model.h"
#include "model/window_messages.h"
#include "platform/platform.h"

namespace console {
namespace {

using frontend::FormatByteCount;
using frontend::FormatDuration;
using frontend::FormatSpeed;

constexpr uint32_t kFigureIntervalMs = 1000;
constexpr int kReaderPollMs = 200;

bool IsYes(const std::string& line) {
  std::string answer = base::ToLowerAscii(line);
  return answer == "y" || answer == "yes";
}

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd(model::LauncherModel& model, ConsoleOptions options,
                                 std::function<void()> end_loop, std::FILE* out, bool interactive)
    : model_(model),
      options_(options),
      endLoop_(std::move(end_loop)),
      out_(out),
      interactive_(interactive) {}

ConsoleFrontEnd::~ConsoleFrontEnd() {
  StopReader();
}

bool ConsoleFrontEnd::StdinIsInteractive() {
  return platform::StdinIsTerminal();
}

void ConsoleFrontEnd::Print(const std::string& line) {
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void ConsoleFrontEnd::Show() {
  model_.SetMainWindow(this);
  retriesLeft_ = options_.retries;
  // --no-play is the player's own veto on entering the game, the same one the server
  // configuration can set: every restart that honours it, the error dialog's retry included
  // (which asks to play), then leaves the game alone.
  if (options_.noPlay) model_.serverConfig.disableAutoEnterGame = true;
  if (!options_.watch) {
    ConsolePlayer::Listener listener;
    listener.clicked = [this](const std::string& action, const frontend::Facts&) {
      if (action == "repair") {
        Print("[game] repairing " + model_.GameFolder());
      } else {
        Print("[game] " + action + (options_.noPlay ? " (without starting the game)" : ""));
      }
    };
    listener.finish = [this](const ConsolePlayer::Ending& ending) {
      if (ending.exitCode == 0)
        Print(options_.repair   ? "[game] repaired"
              : options_.noPlay ? "[game] up to date"
                                : "[game] started");
      else
        Print("[launcher] stopping: " + ending.message);
      Close(ending.exitCode);
    };
    listener.boxesPending = [this] { return !boxes_.empty(); };
    player_ = std::make_unique<ConsolePlayer>(model_, !options_.noPlay, std::move(listener));
  }
  if (player_) player_->SetRepair(options_.repair);
  Print("[launcher] console ready in " + platform::CurrentDirectory() +
        (options_.assumeYes ? " (boxes confirmed)" : "") +
        (options_.noPlay ? " (the game is not started)" : "") +
        (options_.watch ? " (watching)" : ""));
}

void ConsoleFrontEnd::BringToFront() {
  Print("[window] another start asked the launcher to come forward");
}

void ConsoleFrontEnd::Close(int exit_code) {
  if (closed_) return;
  closed_ = true;
  exitCode_ = exit_code;
  // Boxes still waiting die with the window, as modal boxes do with their owner.
  boxes_.clear();
  asking_ = false;
  StopReader();
  model_.SetMainWindow(nullptr);
  Print("[launcher] closing");
  if (endLoop_) endLoop_();
}

void ConsoleFrontEnd::HandleMessage(uint32_t message, int64_t wparam, int64_t lparam) {
  if (closed_) return;
  switch (message) {
    case model::kMsgShowWindow:
      OnShowWindow(wparam, lparam);
      break;
    case model::kMsgHideWindow:
      Print("[window] hide requested; the console stays");
      break;
    case model::kMsgExit:
      Close(0);
      break;
    case model::kMsgStateBegan:
      // The game-button behaviour (install, continue, update or start, then exit) hooks in here:
      // this is where the windowed front end refreshes its button.
      lastPercent_ = -1;
      lastStage_ = -1;
      Print("[state] a step began");
      if (player_) player_->Refresh();
      break;
    case model::kMsgGameVersionChanged:
    case model::kMsgPreDownloadUpkeep:
      if (player_) player_->Refresh();
      break;
    case model::kMsgProgress:
      OnProgress(wparam, lparam);
      break;
    case model::kMsgSpeed:
      OnSpeed(wparam, lparam);
      break;
    case model::kMsgBytes:
      OnBytes(wparam, lparam);
      break;
    case model::kMsgPaused:
      Print(lparam == 1 ? "[download] paused" : "[download] running");
      break;
    case model::kMsgReloadTexts:
      Print("[texts] language changed");
      break;
    // The game's pre-download questions: the console has no pre-download panel, so the answers
    // are those of a launcher without one.
    case model::kMsgGamePreDownloadStatusQuery:
      model_.PostToGameWindows(model::kMsgGamePreDownloadStatus, 0, 0);
      break;
    case model::kMsgGamePreDownloadSizeQuery:
      model_.PostToGameWindows(model::kMsgGamePreDownloadSize, 0, 0);
      break;
    case model::kMsgGamePreDownloadSpeedQuery:
      model_.PostToGameWindows(model::kMsgGamePreDownloadSpeed, 0, 0);
      break;
    case model::kMsgGameEcho:
      model_.PostToGameWindows(model::kMsgGameEcho, wparam, lparam);
      break;
    default:
      // Upkeep ticks, page reloads and panel refreshes have nothing to show on a terminal.
      break;
  }
}

void ConsoleFrontEnd::OnShowWindow(int64_t wparam, int64_t) {
  const char* what = wparam == 1   ? " (restart the game flow and play)"
                     : wparam == 2 ? " (restart the flow)"
                                   : "";
  Print(std::string("[window] show requested") + what);
}

void ConsoleFrontEnd::OnProgress(int64_t wparam, int64_t lparam) {
  int percent = static_cast<int>(lparam);
  if (percent == lastPercent_ && wparam == lastStage_) return;
  lastPercent_ = percent;
  lastStage_ = wparam;
  std::string stage;
  if (wparam != 0) {
    stage = base::StringPrintf("(%d/%d) ", static_cast<int>(wparam & 0xffff),
                               static_cast<int>((wparam >> 16) & 0xffff));
  }
  Print("[progress] " + stage + std::to_string(percent) + "%");
}

bool ConsoleFrontEnd::ThrottleFigures(uint32_t* last_tick, const std::string& line,
                                      std::string* last_line) {
  if (line == *last_line) return false;
  if (!last_line->empty() && base::TicksSince(*last_tick) < kFigureIntervalMs) return false;
  *last_tick = base::TickCount();
  *last_line = line;
  return true;
}

void ConsoleFrontEnd::OnSpeed(int64_t seconds, int64_t bytes_per_second) {
  lastRemaining_ = seconds;
  lastSpeed_ = bytes_per_second;
  std::string line =
      "[speed] " + FormatSpeed(static_cast<uint64_t>(bytes_per_second < 0 ? 0 : bytes_per_second)) +
      ", " + FormatDuration(seconds) + " left";
  if (ThrottleFigures(&lastSpeedTick_, line, &lastSpeedLine_)) Print(line);
}

void ConsoleFrontEnd::OnBytes(int64_t total, int64_t done) {
  if (total < 0 || done < 0 || done > total) return;
  double percent =
      total == 0 ? 100.0 : static_cast<double>(done) * 100.0 / static_cast<double>(total);
  constexpr int kBarWidth = 30;
  int filled = static_cast<int>(percent * kBarWidth / 100.0);
  std::string bar = std::string(static_cast<size_t>(filled), '#') +
                    std::string(static_cast<size_t>(kBarWidth - filled), '.');
  std::string line =
      base::StringPrintf("[bytes] [%s] %s of %s (%.2f%%)", bar.c_str(),
                         FormatByteCount(static_cast<uint64_t>(done)).c_str(),
                         FormatByteCount(static_cast<uint64_t>(total)).c_str(), percent);
  if (lastSpeed_ > 0 && done < total) {
    line += ", " + FormatSpeed(static_cast<uint64_t>(lastSpeed_)) + ", " +
            FormatDuration(lastRemaining_) + " left";
  }
  // The last figure of a download is always shown.
  if (done == total) lastBytesLine_.clear();
  if (ThrottleFigures(&lastBytesTick_, line, &lastBytesLine_)) Print(line);
}

// ---- Boxes ----------------------------------------------------------------------------------

void ConsoleFrontEnd::ShowMessageBox(model::MessageBoxRequest request) {
  if (closed_) {
    // Never shown: the model still gets its answer.
    auto on_result = std::move(request.on_result);
    if (on_result) base::PostTask(base::kUiThread, [on_result] { on_result(false); });
    return;
  }
  QueueBox(std::move(request));
}

void ConsoleFrontEnd::ShowOptionsBox(model::OptionsBoxRequest request) {
  if (closed_) return;
  QueueBox(std::move(request));
}

void ConsoleFrontEnd::QueueBox(Box box) {
  boxes_.push_back(std::move(box));
  if (!asking_) AskNextBox();
}

void ConsoleFrontEnd::PrintBox(const Box& box) {
  if (const auto* message = std::get_if<model::MessageBoxRequest>(&box)) {
    std::string line = "[box] " + message->title_key + ": " + message->content_key;
    for (const auto& [from, to] : message->content_replacements) {
      line += " " + from + "=" + to;
    }
    line += " [confirm: " + message->confirm_key + "]";
    if (!message->cancel_key.empty()) line += " [cancel: " + message->cancel_key + "]";
    Print(line);
    if (!message->detail.empty()) Print("[box] " + message->detail);
    return;
  }
  const auto& options = std::get<model::OptionsBoxRequest>(box);
  Print("[box] " + options.prompt_key + " [confirm: " + options.button_key + "]");
  for (size_t i = 0; i < options.option_keys.size(); ++i) {
    Print(base::StringPrintf("[box]   %zu) %s%s", i + 1, options.option_keys[i].c_str(),
                             static_cast<int>(i) == options.initial_choice ? " (chosen)" : ""));
  }
}

void ConsoleFrontEnd::AskNextBox() {
  if (boxes_.empty() || closed_) return;
  asking_ = true;
  PrintBox(boxes_.front());
  const auto* message = std::get_if<model::MessageBoxRequest>(&boxes_.front());
  if (message && message->purpose == model::BoxPurpose::kRetry) {
    // The retry of a failed flow: a bounded number of times, so a lasting failure ends.
    bool retry = retriesLeft_ > 0;
    if (retry) --retriesLeft_;
    Print(retry ? "[box] answer: retry (--retries)" : "[box] answer: cancel");
    AnswerBox(retry ? std::optional<std::string>("y") : std::nullopt);
    return;
  }
  if (options_.assumeYes) {
    Print("[box] answer: confirm (--yes)");
    AnswerBox(std::string("y"));
    return;
  }
  if (!interactive_) {
    Print("[box] answer: cancel (no terminal)");
    AnswerBox(std::nullopt);
    return;
  }
  if (std::holds_alternative<model::MessageBoxRequest>(boxes_.front())) {
    std::fputs("[box] confirm? [y/N] ", out_);
  } else {
    std::fputs("[box] number to choose, empty line for the chosen one, \"q\" to close: ", out_);
  }
  std::fflush(out_);
  StartReader();
}

void ConsoleFrontEnd::AnswerBox(const std::optional<std::string>& answer) {
  if (!asking_ || boxes_.empty()) return;
  Box box = std::move(boxes_.front());
  boxes_.pop_front();
  asking_ = false;
  if (player_) player_->OnBoxAnswered();
  // Results run as tasks after the box has closed, as the windowed boxes do.
  if (auto* message = std::get_if<model::MessageBoxRequest>(&box)) {
    bool confirmed = answer && IsYes(*answer);
    if (message->on_result) {
      base::PostTask(base::kUiThread, [on_result = std::move(message->on_result), confirmed] {
        on_result(confirmed);
      });
    }
    // After the result has run, so that the flow it restarts is what the player reads.
    base::PostTask(base::kUiThread, [this] {
      if (player_ && !closed_) player_->Refresh();
    });
  } else {
    auto& options = std::get<model::OptionsBoxRequest>(box);
    std::optional<int> choice;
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
  reader_ = std::thread([this] {
    while (!stopReader_) {
      std::string line;
      auto result = platform::ReadStdinLine(kReaderPollMs, &line);
      if (result == platform::LineReadResult::kTimeout) continue;
      bool closed_input = result == platform::LineReadResult::kEnd;
      base::PostTask(base::kUiThread, [this, line, closed_input] {
        if (closed_input) {
          // Nobody can answer any more: this and every later box is cancelled.
          interactive_ = false;
          AnswerBox(std::nullopt);
        } else {
          AnswerBox(line);
        }
      });
      if (closed_input) return;
    }
  });
}

void ConsoleFrontEnd::StopReader() {
  stopReader_ = true;
  if (reader_.joinable()) reader_.join();
}

}  // namespace console
