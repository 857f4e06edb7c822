/*
 * Forwards the model's engine calls to the download manager's single instance, so the model
 * depends only on these three functions.
 */
#include "model/download_engine.h"

#include "download/download_manager.h"

namespace model::engine {

void Init(download::DownloadHost* host, const download::DownloadConfig& config) {
  download::DownloadManager::Instance().Init(host, config);
}

void Shutdown() {
  download::DownloadManager::Instance().Shutdown();
}

void ApplySpeedLimit(int mode) {
  download::DownloadManager::Instance().ApplySpeedLimit(mode);
}

}  // namespace model::engine
