// The game button's rules, shared by every front end: which text key it shows, which page of the
// asset panel goes with it, what a click on it starts and what starts by itself. Pure functions
// of the facts a front end gathers (frontend/front_end_api.h), so that the console and the
// windows cannot disagree and the table is tested without a model.
#pragma once

#include <string>
#include <string_view>

namespace frontend {

// Pages of the asset panel.
enum class AssetPage : int { kNone = 0, kSetup = 1, kDownload = 2, kCheck = 3 };

// What a click on the game button starts (kNone: nothing).
enum class ButtonAction { kNone, kInstall, kPlay, kContinue, kUpdate };

// The flow is busy in the launcher flow and in the game flow's steps up to the apply. Before the
// first state exists the launcher check has not even begun, which counts as busy too: a game flow
// started then would race it.
bool IsFlowBusy(int state_id, int state_mode);
// The steps of the game flow before the download, shown on the check page.
bool IsCheckingStep(int state_id);

// What the button rules look at. Everything here is read together on the worker thread
// (frontend::ReadFacts), so one decision never mixes two moments of the flow.
struct ButtonFacts {
  int stateId = -1;
  int stateMode = 0;
  bool downloadPaused = false;
  // The game executable is in the game folder.
  bool gameInstalled = false;
  // "tmp_version_map.txt" is in the game folder: a download or apply did not finish.
  bool unfinishedDownload = false;
  // Game versions as the flow knows them; empty when unknown.
  std::string localVersion;
  std::string latestVersion;
  // The player's "update automatically" setting.
  bool autoUpdate = false;
  // The flow is parked on an error the player has seen.
  bool errorShown = false;
  // Some message box was opened since the launcher started / one is open now.
  bool boxShownSinceStart = false;
  bool boxOpen = false;
  bool gameRunning = false;
};

struct GameButtonView {
  // The language key of the button's text.
  std::string_view textKey;
  bool enabled = false;
  AssetPage page = AssetPage::kNone;
  // What a click starts; kNone while the button is disabled or paused.
  ButtonAction click = ButtonAction::kNone;
  // What the front end starts at once without a click (kNone, kContinue or kUpdate).
  ButtonAction autoStart = ButtonAction::kNone;

  bool operator==(const GameButtonView&) const = default;
};

GameButtonView DecideGameButton(const ButtonFacts& facts);

// One row of the click table: what a click with a given text key starts and how it is reported.
struct ClickRule {
  ButtonAction action;
  std::string_view textKey;
  // Telemetry: action code of the launcher detail report, attribution event, and the action of
  // the UI click report ("click_button"), which is also the step of the launcher event.
  std::string_view step;
  std::string_view attributionEvent;
  std::string_view reportAction;
  // The flow started enters the game unless the server configuration vetoes automatic entry.
  bool honoursVeto;
  // A first install checks the free disk space and creates the game folder before it starts.
  bool checksInstallSpace;
};

// The rule of a text key; null for keys a click ignores ("STRING_DLC_PAUSED").
const ClickRule* ClickRuleForKey(std::string_view text_key);
// The rule of an action; null for kNone.
const ClickRule* ClickRuleFor(ButtonAction action);

// "install", "play", "continue", "update"; "none".
std::string_view ActionName(ButtonAction action);

}  // namespace frontend
