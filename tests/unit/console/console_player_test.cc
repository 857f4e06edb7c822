// The console player's own reports: standing in for the settings window's repair button, it
// reports what that button reports.
#include "console/console_player.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/model_fixture.h"
#include "platform/platform.h"
#include "telemetry/reports.h"

namespace console {
namespace {

// A state of a chosen kind that does nothing.
class ParkedState : public model::State {
 public:
  ParkedState(int id, int32_t mode_value) : State(mode_value), id_(id) {}
  int Id() const override { return id_; }
  void Enter(State*) override {}
  void Tick() override {}
  void Exit(State*) override {}

 private:
  int id_;
};

// The reports recorded since the last call, each as its kind followed by its values.
std::vector<std::vector<std::string>> TakeReports() {
  std::vector<std::vector<std::string>> out;
  for (const telemetry::RecordedReport& r : telemetry::RecordedReports()) {
    out.push_back({r.kind});
    out.back().insert(out.back().end(), r.values.begin(), r.values.end());
  }
  telemetry::ClearRecordedReports();
  return out;
}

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
    model_->flowMode = 0;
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

}  // namespace
}  // namespace console
