#include "app/telemetry_connection.h"

#include <utility>

#include "model/launcher_model.h"
#include "telemetry/reports.h"

namespace app {

void ConnectTelemetry(model::LauncherModel& model) {
  model::LauncherModel::TelemetryHooks hooks;
  hooks.launcher_event = telemetry::ReportLauncherEvent;
  hooks.launcher_detail = telemetry::ReportLauncherDetail;
  hooks.attribution = telemetry::ReportAttribution;
  hooks.settings_change = telemetry::ReportSettingsChange;
  model.SetTelemetryHooks(std::move(hooks));
}

}  // namespace app
