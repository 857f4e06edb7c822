// Where the model's and the download engine's reports go. Telemetry assembles its reports from the
// model's values, so the model and the engine below it cannot call it; they raise their reports
// through the model's one set of telemetry hooks, which the launcher object gives the model at
// construction, pointed at the telemetry operations here. The flow, the front ends and the
// windows sit above telemetry and call it directly: every report ends in the same five
// operations, which read the model and its transfer engine and send through the launcher's
// report sender.
#pragma once

#include "model/launcher_model.h"

namespace app {

// The model's hooks, each pointed at its telemetry operation. `model` is only used when a report
// is raised, so the hooks may be made for a model under construction.
model::LauncherModel::TelemetryHooks ModelReportHooks(model::LauncherModel& model);

}  // namespace app
