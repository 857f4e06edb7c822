// The model's only contact with the download engine: start, stop and limit changes. The
// implementation is chosen by CMake (download_engine.cc when the engine library exists).
#pragma once

#include "download/download_host.h"

namespace model::engine {

void Init(download::DownloadHost* host, const download::DownloadConfig& config);
void Shutdown();
void ApplySpeedLimit(int mode);

}  // namespace model::engine
