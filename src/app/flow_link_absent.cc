// Built while no flow library is linked: no factory is registered, so the worker's first tick
// finds no state to create and the launcher idles.
#include "app/flow_link.h"

namespace app {

void RegisterFlowStates(model::LauncherModel&) {}

}  // namespace app
