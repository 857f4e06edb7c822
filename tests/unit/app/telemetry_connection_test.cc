// The reports the model and the download engine raise reach the telemetry operations once the
// model has the launcher's hooks: each moment below, raised on a real model (and the real engine on
// the model's host), records exactly its report.
#include "app/telemetry_connection.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/model_fixture.h"
#include "telemetry/report_sender.h"
#include "telemetry/reports.h"

namespace {

using Reports = std::vector<std::vector<std::string>>;

class TelemetryConnectionTest : public model::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    model_->Startup();
    model_->InitWorker();
    telemetry::ClearRecordedReports();
  }
  void TearDown() override {
    model_->SetTelemetryHooks({});
    telemetry::UseSources(nullptr, nullptr, nullptr);
    model_->ShutdownWorker();
    telemetry::ClearRecordedReports();
    ModelTest::TearDown();
  }
};

struct Moment {
  const char* name;
  std::function<void(model::LauncherModel&)> raise;
  Reports expected;
};

// Each report as its kind followed by its values.
Reports Recorded() {
  Reports out;
  for (const telemetry::RecordedReport& r : telemetry::RecordedReports()) {
    out.push_back({r.kind});
    out.back().insert(out.back().end(), r.values.begin(), r.values.end());
  }
  return out;
}

TEST_F(TelemetryConnectionTest, ModelAndEngineReportsReachTelemetry) {
  const std::array<Moment, 4> moments = {{
      {"settings saved with a change",
       [](model::LauncherModel& m) {
         model::EnvSettings edited = m.SettingsSnapshot();
         edited.autoUpdate = !edited.autoUpdate;
         edited.predlcLimit = true;
         edited.predlcSpeed = 512;
         m.ApplySettings(edited);
       },
       {{"SettingsChange", "", "", "0", "512"}}},
      {"settings saved without a change",
       [](model::LauncherModel& m) { m.ApplySettings(m.SettingsSnapshot()); },
       {}},
      // The start fails (there is no game here); the report is sent all the same.
      {"game started",
       [](model::LauncherModel& m) { m.LaunchGame("", 0); },
       {{"LauncherEvent", "rungame", "", "", "", "pre_install", "0"}}},
      // Pause without received bytes reports nothing; the resume reports code 16.
      {"download paused and resumed",
       [](model::LauncherModel& m) {
         m.ToggleDownloadPause();
         m.ToggleDownloadPause();
       },
       {{"LauncherDetail", "16", "", "", ""},
        {"Attribution", "click_launch_continue_download_game", "", "", ""}}},
  }};

  // Before the connection nothing arrives.
  for (const Moment& moment : moments) moment.raise(*model_);
  EXPECT_EQ(Recorded(), Reports{});

  telemetry::ReportSender sender(model_->Network(), model_->DownloadTrace());
  telemetry::UseSources(model_.get(), &model_->Transfers(), &sender);
  model_->SetTelemetryHooks(app::ModelReportHooks(*model_));
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    telemetry::ClearRecordedReports();
    moment.raise(*model_);
    EXPECT_EQ(Recorded(), moment.expected);
  }
}

}  // namespace
