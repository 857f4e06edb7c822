// Built only while the download engine library does not exist yet: the model runs without an
// engine (no transfers). Removed once every build has the engine.
#include "model/download_engine.h"

namespace model::engine {

void Init(download::DownloadHost*, const download::DownloadConfig&) {}
void Shutdown() {}
void ApplySpeedLimit(int) {}

}  // namespace model::engine
