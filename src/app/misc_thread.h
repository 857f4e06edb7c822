// The worker thread (identifier 1): runs the update flow and drives the download engine.
#pragma once

#include <memory>

#include "base/framework_thread.h"
#include "base/loop_tick.h"

namespace model {
class LauncherModel;
}
namespace telemetry {
class ReportSender;
}

namespace app {

class MiscThread : public base::FrameworkThread {
 public:
  // Period of the worker tick in microseconds while anything moves: as often as the loop can run
  // a timed task. With nothing to do the tick sleeps (see IdleForUs).
  static constexpr int64_t kTickDelayUs = 2000;

  // How long the exit may wait for the reports still on their way.
  static constexpr int64_t kExitReportBudgetMs = 3000;

  MiscThread(model::LauncherModel& model, telemetry::ReportSender& reports);

  // Any other thread, once the engine is stopped (its flow requests end at once) and its reports
  // are limited to kExitReportBudgetMs: lets the worker build and send every report raised so
  // far (those sent at once and the queued ones). Returns when they are sent or the time is up.
  void SendReportsBeforeExit();

 protected:
  // Registers thread 1, starts the worker side of the model, and posts the repeating tick.
  void Init() override;
  // After the loop ended: stops the engine and the states, then leaves the registry.
  void Cleanup() override;

 private:
  void Tick();
  // How long the tick has nothing to do (base::LoopTick's contract).
  int64_t IdleForUs();

  std::unique_ptr<base::LoopTick> tick_;
  model::LauncherModel& model_;
  telemetry::ReportSender& reports_;
};

}  // namespace app
