/*
 * Builds the model's telemetry hooks: four point straight at report functions, and the pause hook
 * is a lambda that reads the model's transfers and engine host.
 */
#include "app/telemetry_connection.h"

#include "telemetry/download_reports.h"
#include "telemetry/reports.h"

namespace app {

model::LauncherModel::TelemetryHooks ModelReportHooks(model::LauncherModel& model) {
  model::LauncherModel::TelemetryHooks hooks;
  hooks.launcher_event = telemetry::ReportLauncherEvent;
  hooks.launcher_detail = telemetry::ReportLauncherDetail;
  hooks.attribution = telemetry::ReportAttribution;
  hooks.settings_change = telemetry::ReportSettingsChange;
  // The model is captured by reference and read only when a pause is reported, so it must outlive
  // the hooks.
  hooks.download_pause = [&model](bool paused) {
    telemetry::ReportDownloadPause(model.Transfers(), model.EngineHost(), paused);
  };
  return hooks;
}

}  // namespace app
