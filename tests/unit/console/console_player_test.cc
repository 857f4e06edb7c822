// The console player's own reports: standing in for the settings window's repair button, it
// reports what that button reports.
#include "console/console_player.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/model_fixture.h"
#include "model/parked_state.h"
#include "platform/platform.h"
#include "telemetry/taken_reports.h"

namespace console {
namespace {

using model::ParkedState;
using telemetry::TakeReports;

using ConsolePlayerTest = model::ModelTest;

// --repair reports the repair click once, when it repairs; a repair refused under a running game
// reports nothing.
TEST_F(ConsolePlayerTest, RepairReportsAsTheSettingsButton) {
  struct Case {
    const char* name;
    bool game_running;
    std::vector<std::vector<std::string>> reports;
  };
  const std::array<Case, 2> cases = {{
      {"repairs", false, {{"UiClick", "setting_button", "click_repair"}}},
      {"refused under a running game", true, {}},
  }};
  // Repair clears a cache below the home folder: the sandbox's.
  model::ScopedEnv home("HOME", Path("home").c_str());
  Write("save/EnvConfig.json", R"({"gamePath": ")" + Path("game") + R"("})");
  model_->Startup();
  model_->SetPrepareStateFactory(
      [](int32_t mode) { return std::make_unique<ParkedState>(model::kPrepareState, mode); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<platform::NamedLock> game_lock;
    if (c.game_running) {
      game_lock = platform::TryTakeNamedLock(model::kGameInstanceLockName);
      ASSERT_NE(game_lock, nullptr);
    }
    // The launcher check is over and nothing else runs.
    model_->SetState(std::make_unique<ParkedState>(model::kEnterGameState, 0), "test");
    model_->flags().SetFlowMode(0);
    RunWorker();
    TakeReports();
    std::vector<std::string> clicked;
    ConsolePlayer::Listener listener;
    listener.clicked = [&](const std::string& action, const frontend::Facts&) {
      clicked.push_back(action);
    };
    listener.finish = [](const ConsolePlayer::Ending&) {};
    listener.boxesPending = [] { return false; };
    ConsolePlayer player(*model_, false, listener);
    player.SetRepair(true);
    player.Refresh();
    RunWorker();
    RunUi();
    EXPECT_EQ(TakeReports(), c.reports);
    RunWorker();
    RunUi();
  }
}

// --predownload after the launcher check: the pre-download starts when the worker accepts it; a
// request the worker refuses (an update check began between the front end's test and the
// worker) ends the run with the refusal once its notice is answered; without an installed game
// nothing is asked of the worker and the run ends saying so.
TEST_F(ConsolePlayerTest, PreDownloadRunStartsOrEndsWithItsRefusal) {
  struct Case {
    const char* name;
    const char* installed;      // the local game version ("" none)
    bool check_begins_between;  // an update check begins before the worker takes the request
    bool started;
    int exit_code;  // -1: the run goes on
    const char* message;
  };
  const std::array<Case, 3> cases = {{
      {"accepted", "10077_1_0", false, true, -1, ""},
      {"refused on the worker", "10077_1_0", true, false, 1, "the game is being updated"},
      {"no game installed", "", false, false, 1,
       "no game is installed to pre-download the next version for"},
  }};
  model_->Startup();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int created = 0;
    model_->SetPreDownloadFactory([&] {
      ++created;
      return std::make_unique<ParkedState>(model::kPreDownloadState, 1);
    });
    model_->SetState(std::make_unique<ParkedState>(model::kEnterGameState, 0), "test");
    model_->flags().SetFlowMode(0);
    model_->versions().SetLocalGameVersion(c.installed);
    model_->preDownload().MarkChecked();
    RunWorker();
    std::vector<std::string> clicked;
    std::optional<ConsolePlayer::Ending> ending;
    ConsolePlayer::Listener listener;
    listener.clicked = [&](const std::string& action, const frontend::Facts&) {
      clicked.push_back(action);
    };
    listener.finish = [&](const ConsolePlayer::Ending& e) { ending = e; };
    listener.boxesPending = [] { return false; };
    ConsolePlayer player(*model_, false, listener);
    player.SetPreDownload(true);
    player.Refresh();
    RunWorker();
    RunUi();  // the facts arrive: the player clicks
    if (c.check_begins_between)
      model_->SetState(std::make_unique<ParkedState>(model::kPrepareState, 1), "update check");
    for (int round = 0; round < 3 && !ending; ++round) {
      RunWorker();
      RunUi();
      player.Refresh();  // as the notice of the answered box does
    }
    EXPECT_EQ(created, c.started ? 1 : 0);
    EXPECT_EQ(model_->PreDownloadState() != nullptr, c.started);
    EXPECT_EQ(model_->preDownload().requested(), c.started);
    EXPECT_EQ(clicked,
              *c.installed ? std::vector<std::string>{"predownload"} : std::vector<std::string>{});
    if (c.exit_code < 0) {
      EXPECT_FALSE(ending.has_value());
    } else {
      ASSERT_TRUE(ending.has_value());
      EXPECT_EQ(ending->exitCode, c.exit_code);
      EXPECT_EQ(ending->message, c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(model_->PreDownloadFolder()));
    model_->StopPreDownload(true, "clean up");
    model_->preDownload().SetRequested(false);
    model_->SetState(nullptr, "clean up");
    RunWorker();
    RunUi();
  }
}

}  // namespace
}  // namespace console
