// Where the model's and the download engine's reports go. Telemetry assembles its reports from the
// model's values, so the model and the engine below it cannot call it; they raise their reports
// through the model's one set of telemetry hooks, which the launcher object gives the model at
// construction, pointed at the telemetry operations here. The flow, the front ends and the
// windows sit above telemetry and call it directly: every report ends in the same five
// operations.
#pragma once

#include "model/launcher_model.h"

namespace app {

// The model's hooks, each pointed at its telemetry operation.
model::LauncherModel::TelemetryHooks ModelReportHooks();

}  // namespace app
