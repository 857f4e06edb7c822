/*
 * Forwards the engine's tick and stop calls to the download manager singleton.
 */
#include "app/engine_link.h"

#include "download/download_manager.h"

namespace app::engine {

void Tick() {
  download::DownloadManager::Instance().Tick();
}

void StopRunning() {
  download::DownloadManager::Instance().Stop();
}

}  // namespace app::engine
