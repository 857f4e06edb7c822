// The console front end: a terminal stand-in for the main window. It tells the player each step
// by name, the versions, one progress line per phase and the questions with their texts, writes
// failures to the error stream, ends with a summary, and closes through the launcher's normal exit
// order. Everything runs on thread 0, except the stdin reader.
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
#include "console/progress_line.h"
#include "frontend/pre_download.h"
#include "frontend/pre_download_panel.h"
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
  // After the launcher check, start the offered pre-download of the next game version and wait
  // for it instead of playing.
  bool preDownload = false;
};

class ConsoleFrontEnd : public model::FrontEnd {
 public:
  // `end_loop` ends the user-interface loop. The player's lines go to `out`, failures to `err`.
  // Without --yes, boxes are asked on standard input when it is a terminal (`interactive`),
  // otherwise they are cancelled. On a terminal `out` (`out_is_terminal`) progress redraws in
  // place.
  ConsoleFrontEnd(model::LauncherModel& model, ConsoleOptions options,
                  std::function<void()> end_loop, std::FILE* out = stdout, std::FILE* err = stderr,
                  bool interactive = StdinIsInteractive(),
                  bool out_is_terminal = StdoutIsTerminal());
  ~ConsoleFrontEnd() override;

  void Show() override;
  // The console is always on screen.
  bool IsHidden() const override { return false; }
  void BringToFront() override;
  void Close(int exit_code) override;
  int exit_code() const override { return exitCode_; }

  void OnEvent(const model::LauncherEvent& event) override;
  void ShowMessageBox(model::MessageBoxRequest request) override;
  void ShowOptionsBox(model::OptionsBoxRequest request) override;

  static bool StdinIsInteractive();
  static bool StdoutIsTerminal();

 private:
  using Box = std::variant<model::MessageBoxRequest, model::OptionsBoxRequest>;

  void Print(const std::string& line);
  void PrintError(const std::string& line);

  // The flow's step as the state snapshot tells it at once (a long step keeps the worker busy).
  void OnStateBegan(int64_t state_id, int64_t flow_mode);
  void AnnounceStep(frontend::FlowStep step, bool uses_patches);
  // The player's text of a step in the launcher's language, its placeholder filled with
  // `value`; empty for steps without one.
  std::string StepText(frontend::FlowStep step, const std::string& value) const;
  // The line that announces a step: its text and the console's exact step name.
  std::string StepLine(frontend::FlowStep step, bool uses_patches) const;
  // Facts read on the worker: versions, the download's size.
  void OnFacts(const frontend::Facts& facts);
  void OnClicked(const std::string& action, const frontend::Facts& facts);
  void OnEnding(const ConsolePlayer::Ending& ending);

  void OnStageProgress(const model::event::StageProgress& progress);
  void OnSpeed(int64_t seconds, int64_t bytes_per_second);
  void OnBytes(int64_t total, int64_t done);
  void ShowDownload();

  // Boxes are modal: one is asked at a time, later ones wait in order.
  void QueueBox(Box box);
  void AskNextBox();
  void PrintBox(const Box& box);
  // Settles the box being asked: `answer` is the typed line, or nullopt for cancel.
  void AnswerBox(const std::optional<std::string>& answer);
  void StartReader();
  void StopReader();

  // The pre-download's notices, its progress and the game's questions about it.
  void OnPreDownloadStatus(model::PreDownloadNotice notice);
  // The pre-download's progress line (`complete`: its last figures, all of it stored).
  void ShowPreDownload(bool complete = false);
  // The pre-download offer with its size and free space, answered by --predownload.
  void PrintOffer(const frontend::PreDownloadOffer& offer);
  // Keys while no box is asked, on a terminal only: p pauses or continues the download running,
  // u checks for updates now.
  void StartKeyReader();
  void StopKeyReader();
  void OnKey(char key);
  // The keys a progress line offers, when a terminal can press them.
  std::string KeyHint() const;

  model::LauncherModel& model_;
  ConsoleOptions options_;
  std::function<void()> endLoop_;
  std::FILE* out_;
  std::FILE* err_;
  bool interactive_;
  bool closed_ = false;
  int exitCode_ = 0;
  ProgressLine progress_;

  std::unique_ptr<ConsolePlayer> player_;
  int retriesLeft_ = 0;

  // What has been said of the current run, so that each step and version line comes once.
  frontend::FlowStep step_ = frontend::FlowStep::kNone;
  uint64_t stepSerial_ = 0;
  bool usesPatches_ = false;
  bool versionsShown_ = false;
  bool launcherShown_ = false;
  std::string installedAtClick_;
  bool installing_ = false;

  // The download of the game flow: announced once its size is known; figures wait until then.
  bool downloadAnnounced_ = false;
  int downloadFiles_ = 0;
  int downloadPatches_ = 0;
  int64_t downloadTotal_ = 0;
  int64_t downloadDone_ = 0;
  int64_t remaining_ = 0;
  int64_t speed_ = 0;
  uint32_t downloadStartMs_ = 0;
  uint32_t downloadMs_ = 0;
  bool downloadEnded_ = false;
  std::string availableVersion_;

  std::deque<Box> boxes_;
  bool asking_ = false;
  std::thread reader_;
  std::atomic<bool> stopReader_{false};
  std::thread keyReader_;
  std::atomic<bool> stopKeyReader_{false};

  // The pre-download panel as the flow and the engine last reported it, and the engine's pause.
  frontend::PreDownloadPanel panel_{&model_};
  std::string preDownloadVersion_;
};

}  // namespace console
