#include "app/misc_thread.h"

#include "download/download_manager.h"
#include "model/launcher_model.h"

namespace app {

MiscThread::MiscThread(model::LauncherModel& model)
    : FrameworkThread("MiscThread"), model_(model) {}

void MiscThread::Init() {
  base::RegisterCurrentThread(base::kWorkerThread, loop());
  model_.InitWorker();
  // The first tick starts the flow, without any request from the window side.
  model_.flowStarted = false;
  tick_ = std::make_unique<base::LoopTick>(
      loop(), kTickDelayUs, [this] { Tick(); }, [this] { return IdleForUs(); });
  tick_->Start();
}

int64_t MiscThread::IdleForUs() {
  // Anything moving keeps the short tick; otherwise the worker sleeps until the states' next
  // timer or until a task (an answer, a request from the window side) arrives.
  if (download::DownloadManager::Instance().HasWork()) return 0;
  return model_.StatesIdleForUs();
}

void MiscThread::Tick() {
  // Flow start on the first run, the current state, the pre-download state; then the engine.
  model_.TickStates();
  download::DownloadManager::Instance().Tick();
}

void MiscThread::Cleanup() {
  tick_.reset();
  model_.ShutdownWorker();
  base::UnregisterThread(base::kWorkerThread);
}

}  // namespace app
