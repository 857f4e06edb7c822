// The console front end: a terminal stand-in for the main window. It prints state changes and
// progress as short lines, answers message boxes on the terminal, and closes through the
// launcher's normal exit order. Everything runs on thread 0, except the stdin reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "console/console_player.h"
#include "model/front_end.h"

namespace model {
class LauncherModel;
}

namespace console {

struct ConsoleOptions {
  // Every message box is confirmed (options boxes keep their initial choice).
  bool assumeYes = false;
  // Stop before the game would start.
  bool noPlay = false;
  // How often the update error dialog is answered with its retry; after that it is cancelled
  // and the launcher ends with a failure.
  int retries = 0;
  // Repair the installation (and check it against the server) instead of playing.
  bool repair = false;
  // Only report the flow and keep running until asked to stop; never click the game button.
  bool watch = false;
};

class ConsoleFrontEnd : public model::FrontEnd {
 public:
  // `end_loop` ends the user-interface loop; lines go to `out`. Without --yes, boxes are asked
  // on standard input when it is a terminal (`interactive`), otherwise they are cancelled.
  ConsoleFrontEnd(model::LauncherModel& model, ConsoleOptions options,
                  std::function<void()> end_loop, std::FILE* out = stdout,
                  bool interactive = StdinIsInteractive());
  ~ConsoleFrontEnd() override;

  void Show() override;
  // The console is always on screen.
  bool IsHidden() const override { return false; }
  void BringToFront() override;
  void Close(int exit_code) override;
  int exit_code() const override { return exitCode_; }

  void HandleMessage(uint32_t message, int64_t wparam, int64_t lparam) override;
  void ShowMessageBox(model::MessageBoxRequest request) override;
  void ShowOptionsBox(model::OptionsBoxRequest request) override;

  static bool StdinIsInteractive();

 private:
  using Box = std::variant<model::MessageBoxRequest, model::OptionsBoxRequest>;

  void Print(const std::string& line);
  void OnShowWindow(int64_t wparam, int64_t lparam);
  void OnProgress(int64_t wparam, int64_t lparam);
  void OnSpeed(int64_t seconds, int64_t bytes_per_second);
  void OnBytes(int64_t total, int64_t done);
  // A figure line at most once a second, and only when it changed.
  bool ThrottleFigures(uint32_t* last_tick, const std::string& line, std::string* last_line);

  // Boxes are modal: one is asked at a time, later ones wait in order.
  void QueueBox(Box box);
  void AskNextBox();
  void PrintBox(const Box& box);
  // Settles the box being asked: `answer` is the typed line, or nullopt for cancel.
  void AnswerBox(const std::optional<std::string>& answer);
  void StartReader();
  void StopReader();

  model::LauncherModel& model_;
  ConsoleOptions options_;
  std::function<void()> endLoop_;
  std::FILE* out_;
  bool interactive_;
  bool closed_ = false;
  int exitCode_ = 0;

  std::unique_ptr<ConsolePlayer> player_;
  int retriesLeft_ = 0;
  int64_t lastRemaining_ = 0;
  int64_t lastSpeed_ = 0;

  int lastPercent_ = -1;
  int64_t lastStage_ = -1;
  uint32_t lastSpeedTick_ = 0;
  std::string lastSpeedLine_;
  uint32_t lastBytesTick_ = 0;
  std::string lastBytesLine_;

  std::deque<Box> boxes_;
  bool asking_ = false;
  std::thread reader_;
  std::atomic<bool> stopReader_{false};
};

}  // namespace console
