// The front-end API against a real model: the facts it reads on the worker and what a click of
// the game button starts (or refuses to start).
#include "frontend/front_end_api.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/model_fixture.h"
#include "model/parked_state.h"
#include "platform/platform.h"
#include "telemetry/taken_reports.h"

namespace frontend {
namespace {

using model::ParkedState;
using telemetry::TakeReports;

class FrontEndApiTest : public model::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Write("save/EnvConfig.json", R"({"gamePath": ")" + Path("game") + R"("})");
    model_->Startup();
    model_->SetMainWindow(&window_);
    model_->SetFlowTraceSink([](const std::string&) {});
    model_->SetPrepareStateFactory([this](int32_t mode) {
      requested_modes_.push_back(mode);
      return std::make_unique<ParkedState>(model::kPrepareState, mode);
    });
    model_->SetFreeSpaceQuery(
        [this](const std::string&) -> std::optional<uint64_t> { return free_space_; });
  }
  void TearDown() override {
    model_->SetMainWindow(nullptr);
    ModelTest::TearDown();
  }

  model::FakeMainWindow window_;
  std::vector<int32_t> requested_modes_;
  uint64_t free_space_ = model::kMinFreeDiskSpace;
};

TEST_F(FrontEndApiTest, ClickStartsTheGameFlowByTheClickTable) {
  struct Case {
    ButtonAction action;
    // The server vetoes automatic entry into the game.
    bool veto;
    bool enter_game;
    ClickResult result;
    bool enters_game;
  };
  constexpr std::array<Case, 8> kCases = {{
      // Install and play enter the game whatever the veto; continue and update honour it.
      {ButtonAction::kInstall, true, true, ClickResult::kStarted, true},
      {ButtonAction::kPlay, true, true, ClickResult::kStarted, true},
      {ButtonAction::kContinue, true, true, ClickResult::kStarted, false},
      {ButtonAction::kUpdate, true, true, ClickResult::kStarted, false},
      {ButtonAction::kUpdate, false, true, ClickResult::kStarted, true},
      // The install page's own button installs without entering the game.
      {ButtonAction::kInstall, false, false, ClickResult::kStarted, false},
      {ButtonAction::kPlay, false, false, ClickResult::kStarted, false},
      {ButtonAction::kNone, false, true, ClickResult::kIgnored, false},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(ActionName(c.action)) + (c.veto ? " vetoed" : ""));
    requested_modes_.clear();
    model_->config().editServer().disableAutoEnterGame = c.veto;
    model_->flags().SetAutoEnterGame(!c.enters_game);
    EXPECT_EQ(ClickGameButton(*model_, c.action, c.enter_game), c.result);
    RunWorker();
    if (c.result == ClickResult::kStarted) {
      EXPECT_EQ(requested_modes_, std::vector<int32_t>{1});
      EXPECT_EQ(model_->flags().autoEnterGame(), c.enters_game);
      EXPECT_EQ(model_->flags().flowMode(), 1);
    } else {
      EXPECT_TRUE(requested_modes_.empty());
    }
  }
  EXPECT_TRUE(window_.boxes.empty());
  // The install made the game folder.
  EXPECT_TRUE(Exists("game"));
}

// A click that starts a flow (also an automatic start) reports the launcher detail with its code,
// the attribution event, the UI click and the launcher event whose step is the action, queued.
TEST_F(FrontEndApiTest, StartedClickSendsItsFourReports) {
  struct Case {
    ButtonAction action;
    const char* code;
    const char* attribution;
    const char* name;
  };
  constexpr std::array<Case, 4> kCases = {{
      {ButtonAction::kInstall, "14", "click_launch_download_game", "install"},
      {ButtonAction::kPlay, "18", "click_launch_play_game", "play"},
      {ButtonAction::kContinue, "16", "click_launch_continue_download_game", "continue"},
      {ButtonAction::kUpdate, "20", "click_launch_update_game", "update"},
  }};
  TakeReports();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ClickGameButton(*model_, c.action, true), ClickResult::kStarted);
    const std::vector<std::vector<std::string>> expected = {
        {"LauncherDetail", c.code, "", "", ""},
        {"Attribution", c.attribution, "", "", ""},
        {"UiClick", "click_button", c.name},
        {"LauncherEvent", "", "", "", "", c.name, "0"},
    };
    EXPECT_EQ(TakeReports(), expected);
  }
  EXPECT_EQ(ClickGameButton(*model_, ButtonAction::kNone, true), ClickResult::kIgnored);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(FrontEndApiTest, ClickStartsNothingUnderARunningGameOrOnAFullDisk) {
  TakeReports();
  free_space_ = model::kMinFreeDiskSpace - 1;
  EXPECT_EQ(ClickGameButton(*model_, ButtonAction::kInstall, true), ClickResult::kNoDiskSpace);
  EXPECT_FALSE(Exists("game"));
  free_space_ = model::kMinFreeDiskSpace;

  auto game_lock = platform::TryTakeNamedLock(model::kGameInstanceLockName);
  ASSERT_NE(game_lock, nullptr);
  for (ButtonAction action : {ButtonAction::kInstall, ButtonAction::kPlay, ButtonAction::kContinue,
                              ButtonAction::kUpdate})
    EXPECT_EQ(ClickGameButton(*model_, action, true), ClickResult::kGameRunning);
  RunWorker();
  RunUi();
  EXPECT_TRUE(requested_modes_.empty());
  EXPECT_TRUE(TakeReports().empty()) << "a refused click reports nothing";
  ASSERT_EQ(window_.boxes.size(), 5u);
  EXPECT_EQ(window_.boxes.front().content_key, "STRING_ERROR_NEED_DISKSPACE");
  EXPECT_EQ(window_.boxes.back().content_key, "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE");
  EXPECT_EQ(window_.boxes.back().purpose, model::BoxPurpose::kNotice);
}

TEST_F(FrontEndApiTest, FactsTellTheFlowsOutcomeAndTheButton) {
  // The launcher check ended: ready, and nothing installed asks for an install.
  model_->SetState(std::make_unique<ParkedState>(model::kEnterGameState, 1), "test");
  Facts facts = ReadFacts(*model_);
  EXPECT_EQ(facts.Outcome().phase, FlowPhase::kReady);
  EXPECT_EQ(facts.Button().click, ButtonAction::kInstall);

  // The game flow parked on an error: failed, with the state's code and message.
  model_->flags().SetFlowMode(1);
  auto failed = std::make_unique<ParkedState>(model::kExceptionState, 1);
  failed->errorCode = -2;
  failed->errorText = "Request Failed:500";
  failed->errorDetail = "get/urls";
  model_->SetState(std::move(failed), "test");
  facts = ReadFacts(*model_);
  EXPECT_GT(facts.serial, 0u);
  FlowOutcome outcome = facts.Outcome();
  EXPECT_EQ(outcome.phase, FlowPhase::kFailed);
  EXPECT_EQ(outcome.code, -2);
  EXPECT_EQ(outcome.message, "Request Failed:500 (get/urls)");

  // An unfinished download continues; a release with files and patches is counted.
  Write("game/tmp_version_map.txt", "{}");
  model_->VersionVariable("_update_game_version_") = {
      {"a", {"0123", 1}}, {"b", {"4567", 2}}, {"version", {"10077_1_1", 0}}};
  model_->VersionVariable("_game_patch_version_") = {{"a", {"89ab", 1}}};
  model_->gate().SetPatchOption(2);
  model_->versions().SetLocalGameVersion("10077_1_0");
  model_->versions().SetLatestGameVersion("10077_1_1");
  model_->SetState(std::make_unique<ParkedState>(model::kEnterGameState, 1), "test");
  facts = ReadFacts(*model_);
  EXPECT_EQ(facts.Outcome().phase, FlowPhase::kDone);
  EXPECT_EQ(facts.Button().textKey, "STRING_DOWNLOAD_CONTINUE");
  EXPECT_EQ(facts.updateFiles, 2);
  EXPECT_EQ(facts.updatePatches, 1);
  EXPECT_TRUE(facts.flow.usesPatches);
  EXPECT_EQ(facts.installedGameVersion, *model::LauncherModel::DisplayGameVersion("10077_1_0"));
  EXPECT_EQ(facts.availableGameVersion, *model::LauncherModel::DisplayGameVersion("10077_1_1"));
}

}  // namespace
}  // namespace frontend
