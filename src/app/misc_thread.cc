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
  PostTask([this] { Tick(); }, kTickDelayUs, base::kRepeatForever);
}

void MiscThread::Tick() {
  // Flow start on the first run, the current state, the pre-download state; then the engine.
  model_.TickStates();
  download::DownloadManager::Instance().Tick();
}

void MiscThread::Cleanup() {
  model_.ShutdownWorker();
  base::UnregisterThread(base::kWorkerThread);
}

}  // namespace app
