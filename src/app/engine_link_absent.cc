// Built while no download engine is linked: the worker tick has no transfers to drive.
#include "app/engine_link.h"

namespace app::engine {

void Tick() {}

void StopRunning() {}

}  // namespace app::engine
