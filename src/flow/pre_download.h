// The flow's side of the pre-download slot.
#pragma once

#include "flow/flow_context.h"

namespace flow {

// Ends a pre-download in the model's second slot before a new check starts: a downloading one
// is reported as paused, its transfers cancelled, and it is asked for again at the next
// background check unless the player paused it.
void InterruptPreDownload(FlowContext& ctx);

}  // namespace flow
