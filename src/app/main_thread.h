// The user-interface thread (identifier 0): owns the front end and the worker thread, and keeps
// the start-up and exit order of the launcher.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/misc_thread.h"
#include "app/self_update.h"
#include "base/framework_thread.h"
#include "model/front_end.h"

namespace model {
class LauncherModel;
}
namespace telemetry {
class ReportSender;
}

namespace app {

class MainThread : public base::FrameworkThread {
 public:
  // Period of the pre-download upkeep message in microseconds.
  static constexpr int64_t kUpkeepDelayUs = 500000;

  // Makes the front end on thread 0; `close` ends the user-interface loop.
  using FrontEndFactory =
      std::function<std::unique_ptr<model::FrontEnd>(std::function<void()> close)>;

  // Thread 0's loop; the plain task loop when empty (the windows bring the window system's).
  using LoopFactory = std::function<std::shared_ptr<base::MessageLoop>()>;

  MainThread(model::LauncherModel& model, telemetry::ReportSender& reports,
             FrontEndFactory make_front_end, LoopFactory make_loop = {});
  ~MainThread() override;

  // Any thread (the termination handler's too): closes the front end through the normal exit
  // order. A request before the loop runs is kept and honoured once the front end exists.
  void RequestQuit();
  // A second start asked this launcher to come forward (thread 0).
  void BringForward();
  // Thread 0: the player confirmed the restart into a staged launcher update. The front end
  // closes; the exit order hands over to the finisher, which starts the new launcher.
  // `replace_executable`: a new launcher.exe is staged.
  void RestartIntoUpdate(bool replace_executable);
  // The process exit code the front end chose; 0 unless it said otherwise.
  int exit_code() const { return exit_code_; }
  // The front-end flags of this run: a restart after a self-update is given them again.
  void SetRunFlags(std::vector<std::string> flags) { run_flags_ = std::move(flags); }

 protected:
  void Init() override;
  void Cleanup() override;
  std::shared_ptr<base::MessageLoop> CreateLoop() override;

 private:
  model::LauncherModel& model_;
  telemetry::ReportSender& reports_;
  FrontEndFactory make_front_end_;
  LoopFactory make_loop_;
  std::unique_ptr<MiscThread> misc_;
  std::unique_ptr<model::FrontEnd> front_end_;
  std::atomic<bool> quit_requested_{false};
  RestartRequest restart_;
  int exit_code_ = 0;
  std::vector<std::string> run_flags_;
};

}  // namespace app
