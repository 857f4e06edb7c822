#include "app/telemetry_connection.h"

#include <utility>

#include "model/launcher_model.h"
#include "telemetry/download_reports.h"
#include "telemetry/report_sender.h"
#include "telemetry/reports.h"

namespace app {

void ConnectTelemetry(model::LauncherModel& model, telemetry::ReportSender& sender) {
  telemetry::UseSources(&model, &model.Transfers(), &sender);
  model::LauncherModel::TelemetryHooks hooks;
  hooks.launcher_event = telemetry::ReportLauncherEvent;
  hooks.launcher_detail = telemetry::ReportLauncherDetail;
  hooks.attribution = telemetry::ReportAttribution;
  hooks.settings_change = telemetry::ReportSettingsChange;
  hooks.download_pause = [&model](bool paused) {
    telemetry::ReportDownloadPause(model.Transfers(), model.EngineHost(), paused);
  };
  model.SetTelemetryHooks(std::move(hooks));
}

void DisconnectTelemetry(model::LauncherModel& model) {
  model.SetTelemetryHooks({});
  telemetry::UseSources(nullptr, nullptr, nullptr);
}

}  // namespace app
