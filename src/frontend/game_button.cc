/*
 * Decides the game button's text key, asset page, click action and automatic start from
 * ButtonFacts, and holds the click table that ties each action to its text key and report strings.
 * DecideGameButton first checks whether the flow is busy, then whether nothing is installed. After
 * that it tries, in order, an unfinished download, a pending update and finally play. The lookups
 * search the table by action or by text key.
 */
#include "frontend/game_button.h"

#include <array>

#include "model/state.h"

namespace frontend {
namespace {

// The columns follow ClickRule: action, text key, step, attribution event, report action,
// honoursVeto, checksInstallSpace. STRING_DLC_PAUSED has no row, so a click on the paused text
// finds no rule.
constexpr std::array<ClickRule, 4> kClickRules = {{
    {ButtonAction::kInstall, "STRING_GET_GAME", "14", "click_launch_download_game", "install",
     false, true},
    {ButtonAction::kPlay, "STRING_START_GAME", "18", "click_launch_play_game", "play", false,
     false},
    {ButtonAction::kContinue, "STRING_DOWNLOAD_CONTINUE", "16",
     "click_launch_continue_download_game", "continue", true, false},
    {ButtonAction::kUpdate, "STRING_UPDATE_GAME", "20", "click_launch_update_game", "update", true,
     false},
}};

}  // namespace

bool IsFlowBusy(int state_id, int state_mode) {
  // Busy when there is no state yet, in the launcher flow (mode 0), or on any game state from
  // prepare to apply; this relies on those state ids being numbered in that order.
  return state_id == model::kNoState || state_mode == 0 ||
         (state_id >= model::kPrepareState && state_id <= model::kApplyUpdateState);
}

bool IsCheckingStep(int state_id) {
  return state_id >= model::kPrepareState && state_id <= model::kCheckVersionState;
}

GameButtonView DecideGameButton(const ButtonFacts& f) {
  GameButtonView view;
  if (IsFlowBusy(f.stateId, f.stateMode)) {
    // A busy button is always disabled and its click stays kNone, even when it shows
    // STRING_START_GAME.
    view.textKey = f.downloadPaused ? "STRING_DLC_PAUSED" : "STRING_START_GAME";
    view.enabled = false;
    // Any busy state outside the checking range, including no state and the launcher flow, shows
    // the download page.
    view.page = IsCheckingStep(f.stateId) ? AssetPage::kCheck : AssetPage::kDownload;
    return view;
  }
  view.enabled = true;
  // An unfinished download counts even when the executable is missing, so it leads to continue
  // rather than install.
  if (!f.gameInstalled && !f.unfinishedDownload) {
    view.textKey = "STRING_GET_GAME";
    view.page = AssetPage::kSetup;
    view.click = ButtonAction::kInstall;
    return view;
  }
  view.page = AssetPage::kNone;
  // The player has not been interrupted: no error shown, no game running.
  const bool undisturbed = !f.errorShown && !f.gameRunning;
  if (f.unfinishedDownload) {
    view.textKey = "STRING_DOWNLOAD_CONTINUE";
    view.click = ButtonAction::kContinue;
    // Any box opened since the start means the player has been asked something: a continue
    // then waits for the click.
    if (undisturbed && !f.boxShownSinceStart) view.autoStart = ButtonAction::kContinue;
  } else if (!f.latestVersion.empty() && f.latestVersion != f.localVersion) {
    view.textKey = "STRING_UPDATE_GAME";
    view.click = ButtonAction::kUpdate;
    // An automatic update also needs no box open right now, while an automatic continue needs that
    // no box was opened since the start.
    if (f.autoUpdate && undisturbed && !f.boxOpen) view.autoStart = ButtonAction::kUpdate;
  } else {
    view.textKey = "STRING_START_GAME";
    view.click = ButtonAction::kPlay;
  }
  return view;
}

// Linear search over the four rows; the first matching row wins.
const ClickRule* ClickRuleForKey(std::string_view text_key) {
  for (const ClickRule& rule : kClickRules)
    if (rule.textKey == text_key) return &rule;
  return nullptr;
}

const ClickRule* ClickRuleFor(ButtonAction action) {
  for (const ClickRule& rule : kClickRules)
    if (rule.action == action) return &rule;
  return nullptr;
}

std::string_view ActionName(ButtonAction action) {
  const ClickRule* rule = ClickRuleFor(action);
  // Actions without a row (kNone) report as "none".
  return rule ? rule->reportAction : "none";
}

}  // namespace frontend
