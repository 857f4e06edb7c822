/*
 * Carries out the settings window's actions on the model, each paired with its telemetry report.
 * HandOverToRunningGame only tests for a running game and raises its window; its result tells the
 * caller whether to skip the action asked for.
 */
#include "frontend/settings_actions.h"

#include <string>

#include "frontend/game_button.h"
#include "model/launcher_model.h"
#include "telemetry/reports.h"

namespace frontend {

bool HandOverToRunningGame(model::LauncherModel& model) {
  // Short-circuit: activation is tried only when a game runs, and the window hides only after
  // activation succeeded.
  if (!model.IsGameRunning() || !model.ActivateGameWindow()) return false;
  model.PostEvent(model::event::HideWindow{});
  return true;
}

void RepairGame(model::LauncherModel& model) {
  model.Repair();
  telemetry::ReportUiClick("setting_button", "click_repair");
}

void UpdateLauncherNow(model::LauncherModel& model) {
  telemetry::ReportLauncherDetail("21", "", "", "");
  telemetry::ReportAttribution("click_launch_update_launcher", "", "", "");
  // The reports are sent before the restart.
  model.RestartUpdateFlow();
}

void UpdateGameNow(model::LauncherModel& model) {
  // The same step and attribution as the game button's update.
  const ClickRule* rule = ClickRuleFor(ButtonAction::kUpdate);
  telemetry::ReportLauncherDetail(std::string(rule->step), "", "", "");
  telemetry::ReportAttribution(std::string(rule->attributionEvent), "", "", "");
  model.RestartUpdateFlowAndPlay(true, true);
}

}  // namespace frontend
