// The game button's rules as a table: the flow's state and the install's facts in, the button's
// text key, page, click and automatic start out.
#include "frontend/game_button.h"

#include <array>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace frontend {

// Found by the test framework next to the type.
void PrintTo(const GameButtonView& v, std::ostream* out) {
  *out << "{" << v.textKey << ", enabled " << v.enabled << ", page " << static_cast<int>(v.page)
       << ", click " << ActionName(v.click) << ", auto " << ActionName(v.autoStart) << "}";
}

namespace {

// Facts of an idle launcher with the game installed and current; each case changes a few.
ButtonFacts Idle() {
  // Baseline every row starts from: state 7 in mode 1, installed, local equal to latest, automatic
  // update on; the "current" row expects this to give an enabled play button with no automatic
  // start.
  ButtonFacts f;
  f.stateId = 7;
  f.stateMode = 1;
  f.gameInstalled = true;
  f.localVersion = "10077_1_0";
  f.latestVersion = "10077_1_0";
  f.autoUpdate = true;
  return f;
}

// One row: the facts after a change to Idle, and the whole view DecideGameButton must return for
// them, printed through PrintTo on a mismatch.
struct ButtonCase {
  const char* name;
  ButtonFacts facts;
  GameButtonView expected;
};

// Copies Idle and lets the lambda edit the copy; the lambdas use the comma operator to set several
// fields in one statement.
template <typename Change>
ButtonFacts With(Change change) {
  ButtonFacts f = Idle();
  change(f);
  return f;
}

// Shorthand so the many rows with no click or no automatic start stay short.
constexpr auto kNone = ButtonAction::kNone;

// The busy rows show the page switch by state id: 1 and 3 give kCheck, 4, 5 and 6 give kDownload,
// and a paused download changes only the text key; "launcher flow idle state" differs from
// "current" only in mode 0, yet it is disabled, because mode 0 is busy at every id.
const std::array<ButtonCase, 22> kCases = {{
    // Busy flow: disabled, the check page during the first three steps, the download page after.
    {"no state yet",
     With([](ButtonFacts& f) { f.stateId = -1, f.stateMode = 0; }),
     {"STRING_START_GAME", false, AssetPage::kDownload, kNone, kNone}},
    {"launcher flow idle state",
     With([](ButtonFacts& f) { f.stateMode = 0; }),
     {"STRING_START_GAME", false, AssetPage::kDownload, kNone, kNone}},
    {"launcher flow prepare",
     With([](ButtonFacts& f) { f.stateId = 1, f.stateMode = 0; }),
     {"STRING_START_GAME", false, AssetPage::kCheck, kNone, kNone}},
    {"game prepare",
     With([](ButtonFacts& f) { f.stateId = 1; }),
     {"STRING_START_GAME", false, AssetPage::kCheck, kNone, kNone}},
    {"game version check",
     With([](ButtonFacts& f) { f.stateId = 3; }),
     {"STRING_START_GAME", false, AssetPage::kCheck, kNone, kNone}},
    {"game patch list",
     With([](ButtonFacts& f) { f.stateId = 4; }),
     {"STRING_START_GAME", false, AssetPage::kDownload, kNone, kNone}},
    {"game download",
     With([](ButtonFacts& f) { f.stateId = 5; }),
     {"STRING_START_GAME", false, AssetPage::kDownload, kNone, kNone}},
    {"game download paused",
     With([](ButtonFacts& f) { f.stateId = 5, f.downloadPaused = true; }),
     {"STRING_DLC_PAUSED", false, AssetPage::kDownload, kNone, kNone}},
    {"game apply",
     With([](ButtonFacts& f) { f.stateId = 6; }),
     {"STRING_START_GAME", false, AssetPage::kDownload, kNone, kNone}},
    // Idle: nothing installed.
    {"nothing installed",
     With([](ButtonFacts& f) { f.gameInstalled = false, f.localVersion.clear(); }),
     {"STRING_GET_GAME", true, AssetPage::kSetup, ButtonAction::kInstall, kNone}},
    {"nothing installed, parked on an error",
     With([](ButtonFacts& f) { f.stateId = 8, f.gameInstalled = false, f.errorShown = true; }),
     {"STRING_GET_GAME", true, AssetPage::kSetup, ButtonAction::kInstall, kNone}},
    // Idle: an unfinished download continues by itself unless the player was interrupted.
    {"unfinished, undisturbed",
     With([](ButtonFacts& f) { f.unfinishedDownload = true; }),
     {"STRING_DOWNLOAD_CONTINUE", true, AssetPage::kNone, ButtonAction::kContinue,
      ButtonAction::kContinue}},
    {"unfinished, no executable yet",
     With([](ButtonFacts& f) { f.unfinishedDownload = true, f.gameInstalled = false; }),
     {"STRING_DOWNLOAD_CONTINUE", true, AssetPage::kNone, ButtonAction::kContinue,
      ButtonAction::kContinue}},
    {"unfinished, error shown",
     With([](ButtonFacts& f) { f.unfinishedDownload = true, f.errorShown = true; }),
     {"STRING_DOWNLOAD_CONTINUE", true, AssetPage::kNone, ButtonAction::kContinue, kNone}},
    {"unfinished, a box was shown earlier",
     With([](ButtonFacts& f) { f.unfinishedDownload = true, f.boxShownSinceStart = true; }),
     {"STRING_DOWNLOAD_CONTINUE", true, AssetPage::kNone, ButtonAction::kContinue, kNone}},
    {"unfinished, game running",
     With([](ButtonFacts& f) { f.unfinishedDownload = true, f.gameRunning = true; }),
     {"STRING_DOWNLOAD_CONTINUE", true, AssetPage::kNone, ButtonAction::kContinue, kNone}},
    // Idle: a newer release updates by itself when the player allows it.
    {"update, automatic",
     With([](ButtonFacts& f) { f.latestVersion = "10077_1_1"; }),
     {"STRING_UPDATE_GAME", true, AssetPage::kNone, ButtonAction::kUpdate, ButtonAction::kUpdate}},
    {"update, automatic off",
     With([](ButtonFacts& f) { f.latestVersion = "10077_1_1", f.autoUpdate = false; }),
     {"STRING_UPDATE_GAME", true, AssetPage::kNone, ButtonAction::kUpdate, kNone}},
    {"update, a box is open",
     With([](ButtonFacts& f) { f.latestVersion = "10077_1_1", f.boxOpen = true; }),
     {"STRING_UPDATE_GAME", true, AssetPage::kNone, ButtonAction::kUpdate, kNone}},
    // An earlier box does not hold an update back, only an open one.
    {"update, a box was shown earlier",
     With([](ButtonFacts& f) { f.latestVersion = "10077_1_1", f.boxShownSinceStart = true; }),
     {"STRING_UPDATE_GAME", true, AssetPage::kNone, ButtonAction::kUpdate, ButtonAction::kUpdate}},
    // The latest version unknown (no answer yet): nothing to update to.
    {"latest unknown",
     With([](ButtonFacts& f) { f.latestVersion.clear(); }),
     {"STRING_START_GAME", true, AssetPage::kNone, ButtonAction::kPlay, kNone}},
    {"current", Idle(), {"STRING_START_GAME", true, AssetPage::kNone, ButtonAction::kPlay, kNone}},
}};

// Checks every row of kCases against the whole view at once; a failure names the row and prints
// both views.
TEST(GameButtonTest, FollowsTheRulesTable) {
  for (const ButtonCase& c : kCases) {
    EXPECT_EQ(DecideGameButton(c.facts), c.expected) << c.name;
  }
}

// In mode 0 every id from -1 to 9 is busy; in mode 1 only -1 and 1 to 6 are, so 0, 7, 8 and 9 are
// idle, which is why Idle's state 7 in mode 1 gives an enabled button.
TEST(GameButtonTest, BusyInTheLauncherFlowAndTheGameFlowUpToTheApply) {
  for (int id = -1; id <= 9; ++id) {
    EXPECT_TRUE(IsFlowBusy(id, 0)) << id;
    bool busy = id == -1 || (id >= 1 && id <= 6);
    EXPECT_EQ(IsFlowBusy(id, 1), busy) << id;
  }
}

// Expected values for each field of a ClickRule, one row per text key the button can click.
struct ClickCase {
  const char* key;
  ButtonAction action;
  const char* step;
  const char* event;
  const char* report;
  bool honours_veto;
  bool checks_space;
};

// Only the install key checks the install space and only continue and update honour the veto,
// matching the click table in the front-end API test.
TEST(GameButtonTest, ClickTableByTextKey) {
  constexpr std::array<ClickCase, 4> kClicks = {{
      {"STRING_GET_GAME", ButtonAction::kInstall, "14", "click_launch_download_game", "install",
       false, true},
      {"STRING_START_GAME", ButtonAction::kPlay, "18", "click_launch_play_game", "play", false,
       false},
      {"STRING_DOWNLOAD_CONTINUE", ButtonAction::kContinue, "16",
       "click_launch_continue_download_game", "continue", true, false},
      {"STRING_UPDATE_GAME", ButtonAction::kUpdate, "20", "click_launch_update_game", "update",
       true, false},
  }};
  // Each key is looked up, its fields compared, and then the lookup by action must return the very
  // same pointer, so both lookups must reach one shared entry; the action's name must equal the
  // report word.
  for (const ClickCase& c : kClicks) {
    const ClickRule* rule = ClickRuleForKey(c.key);
    ASSERT_NE(rule, nullptr) << c.key;
    EXPECT_EQ(rule->action, c.action) << c.key;
    EXPECT_EQ(rule->step, c.step) << c.key;
    EXPECT_EQ(rule->attributionEvent, c.event) << c.key;
    EXPECT_EQ(rule->reportAction, c.report) << c.key;
    EXPECT_EQ(rule->honoursVeto, c.honours_veto) << c.key;
    EXPECT_EQ(rule->checksInstallSpace, c.checks_space) << c.key;
    EXPECT_EQ(ClickRuleFor(c.action), rule) << c.key;
    EXPECT_EQ(ActionName(c.action), c.report);
  }
  // Keys that never give an enabled button, the paused text and an empty key, have no rule, and
  // neither has kNone.
  EXPECT_EQ(ClickRuleForKey("STRING_DLC_PAUSED"), nullptr);
  EXPECT_EQ(ClickRuleForKey(""), nullptr);
  EXPECT_EQ(ClickRuleFor(ButtonAction::kNone), nullptr);
}

// Whatever the button shows, its click is the table's action for that text.
TEST(GameButtonTest, EveryViewClicksWhatItsTextSays) {
  // Ties the two tables together: a disabled view must click nothing, and an enabled one must
  // carry a text key whose rule's action is the view's click.
  for (const ButtonCase& c : kCases) {
    GameButtonView view = DecideGameButton(c.facts);
    const ClickRule* rule = ClickRuleForKey(view.textKey);
    if (!view.enabled) {
      EXPECT_EQ(view.click, ButtonAction::kNone) << c.name;
      continue;
    }
    // ASSERT ends the whole test at the first enabled view whose key has no rule, so rows after it
    // go unchecked until that key gets a rule.
    ASSERT_NE(rule, nullptr) << c.name;
    EXPECT_EQ(rule->action, view.click) << c.name;
  }
}

}  // namespace
}  // namespace frontend
