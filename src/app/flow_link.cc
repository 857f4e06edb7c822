/*
 * Links the update flow into the launcher by handing the model to the flow library's own
 * registration.
 */
#include "app/flow_link.h"

#include "flow/flow_state.h"

namespace app {

void RegisterFlowStates(model::LauncherModel& model) {
  flow::RegisterFlow(model);
}

}  // namespace app
