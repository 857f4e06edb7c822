// The reports of the download's figures at the pause and continue clicks, read from a real
// transfer engine and raised through its host.
#include "telemetry/download_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tick.h"
#include "download/download_manager.h"
#include "recording_host.h"
#include "test_process.h"

namespace telemetry {
namespace {

class DownloadReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport_.Init({});
    engine_.Init(&host_);
  }
  // The engine's TogglePause followed by the click's reports, as the model does it.
  void TogglePause() {
    engine_.TogglePause();
    ReportDownloadPause(engine_, host_, engine_.IsPaused());
  }
  test_fixtures::ScratchDir dir_;
  test_fixtures::RecordingHost host_{dir_.path()};
  download::Transport transport_;
  download::TraceLog trace_;
  download::DownloadManager engine_{transport_, trace_};
};

TEST_F(DownloadReportsTest, PauseAndContinueReportTheFiguresOfTheMoment) {
  engine_.SetStartTime(base::TickCount());
  engine_.OverrideTickTimeForTesting(3000);
  engine_.AddSpeedSample(2097152);
  TogglePause();
  engine_.OverrideTickTimeForTesting(9000);
  engine_.AddSpeedSample(1);  // ignored while paused
  TogglePause();
  auto reports = host_.Reports();
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0][0], "LauncherEvent");
  EXPECT_EQ(reports[0][4], "pause");
  EXPECT_EQ(reports[0][2], "2.000");  // no whole second elapsed: the current speed, MiB/s
  EXPECT_EQ((std::vector<std::string>{reports[1][0], reports[1][1]}),
            (std::vector<std::string>{"LauncherDetail", "15"}));
  EXPECT_EQ(reports[2][1], "click_launch_pause_game");
  EXPECT_EQ(reports[3], (std::vector<std::string>{"LauncherDetail", "16", "", "", ""}));
  EXPECT_EQ(reports[4][1], "click_launch_continue_download_game");
  // Nothing moves now: the "only when moving" snapshot is skipped.
  ReportDownloadStats(engine_, host_, "22", "update_game_finish", true);
  EXPECT_EQ(host_.Reports().size(), 5u);
}

}  // namespace
}  // namespace telemetry
