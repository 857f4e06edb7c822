#include "app/misc_thread.h"

#include <chrono>
#include <memory>
#include <thread>

#include "base/tick.h"
#include "download/download_manager.h"
#include "model/launcher_model.h"
#include "telemetry/report_sender.h"

namespace app {

MiscThread::MiscThread(model::LauncherModel& model, telemetry::ReportSender& reports)
    : FrameworkThread("MiscThread"), model_(model), reports_(reports) {}

void MiscThread::Init() {
  base::RegisterCurrentThread(base::kWorkerThread, loop());
  model_.InitWorker();
  // The first tick starts the flow, without any request from the window side.
  model_.flags().SetFlowStarted(false);
  tick_ = std::make_unique<base::LoopTick>(
      loop(), kTickDelayUs, [this] { Tick(); }, [this] { return IdleForUs(); });
  tick_->Start();
}

int64_t MiscThread::IdleForUs() {
  // Anything moving keeps the short tick; otherwise the worker sleeps until the states' next
  // timer or until a task (an answer, a request from the window side) arrives.
  if (model_.Transfers().HasWork()) return 0;
  return model_.StatesIdleForUs();
}

void MiscThread::Tick() {
  // Flow start on the first run, the current state, the pre-download state; then the engine.
  model_.TickStates();
  model_.Transfers().Tick();
}

void MiscThread::SendReportsBeforeExit() {
  telemetry::ReportSender& reports = reports_;
  // A report is built by a task on this thread: the tasks posted before this one build them, and
  // this one sends what they queued. A collector that does not answer costs the budget, once.
  // The task owns the token and the loop destroys the task once it has run or been dropped, so
  // the token's end is the one signal the wait needs.
  auto token = std::make_shared<bool>(true);
  std::weak_ptr<bool> pending = token;
  PostTask([&reports, token = std::move(token)] { reports.SendAllQueuedPosts(); });
  // Polled against the launcher's own tick clock, which also bounds the reports. The margin
  // covers the task that runs when the budget ends (a flow step, a last report giving up).
  const uint64_t end = base::TickCountUs() + (kExitReportBudgetMs + 500) * 1000;
  while (!pending.expired() && base::TickCountUs() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void MiscThread::Cleanup() {
  tick_.reset();
  model_.ShutdownWorker();
  reports_.Shutdown();
  base::UnregisterThread(base::kWorkerThread);
}

}  // namespace app
