// Where the model's and the download engine's reports go. Telemetry assembles its reports from the
// model's values, so the model and the engine below it cannot call it; they raise their reports
// through the model's one set of telemetry hooks, which the launcher points at the telemetry
// operations here, once, before the worker starts. The flow, the front ends and the windows sit
// above telemetry and call it directly: every report ends in the same five operations, which
// read the model and its transfer engine and send through `sender`.
#pragma once

namespace model {
class LauncherModel;
}

namespace telemetry {
class ReportSender;
}

namespace app {

// `model` and `sender` must outlive the reports: DisconnectTelemetry before they end.
void ConnectTelemetry(model::LauncherModel& model, telemetry::ReportSender& sender);
void DisconnectTelemetry(model::LauncherModel& model);

}  // namespace app
