#include "app/telemetry_connection.h"

#include "telemetry/reports.h"

namespace app {

model::LauncherModel::TelemetryHooks ModelReportHooks() {
  model::LauncherModel::TelemetryHooks hooks;
  hooks.launcher_event = telemetry::ReportLauncherEvent;
  hooks.launcher_detail = telemetry::ReportLauncherDetail;
  hooks.attribution = telemetry::ReportAttribution;
  hooks.settings_change = telemetry::ReportSettingsChange;
  return hooks;
}

}  // namespace app
