// The launcher's reports: user-interface clicks, launcher milestones, the attribution query,
// launcher events and settings changes.
//
// Callers on any thread hand over the raw values: each operation copies its arguments and posts
// the report to the worker (thread 1), which reads the machine and launcher values afresh,
// builds the report and hands it to the report sender: sent at once (blocking the worker for
// at most the post time limits) or queued for the idle flow, which sends one per tick. Nothing
// is sent when the player turned reports off (`Telemetry: false` in setting.json), when the
// endpoint is not configured, or when no worker or sender is there. Answers are not looked at; a
// failed report is lost, never retried or written anywhere.
#pragma once

#include <string>
#include <vector>

namespace download {
class DownloadManager;
}
namespace model {
class LauncherModel;
}

namespace telemetry {

class ReportSender;

void ReportUiClick(const std::string& element_kind, const std::string& action);
void ReportLauncherDetail(const std::string& action_code, const std::string& speed,
                          const std::string& size, const std::string& time);
void ReportAttribution(const std::string& event_name, const std::string& value1,
                       const std::string& value2, const std::string& value3);
void ReportLauncherEvent(const std::string& print_info, const std::string& speed,
                         const std::string& size, const std::string& action_type,
                         const std::string& step, bool send_now);
void ReportSettingsChange(const std::string& autostart, const std::string& close_behaviour,
                          int game_limit, int pre_download_limit);

// What the reports read and send through, named by their owner (the launcher object, or a test)
// before reports are raised and taken back (null) before they go: the model (null: the reports
// are recorded but not sent), the transfer engine's speed figures (null: none) and the sender
// (null: nothing is sent).
void UseSources(model::LauncherModel* model, const download::DownloadManager* engine,
                ReportSender* sender);

// Every call of the operations above with its raw arguments, in call order, recorded on the
// caller's thread whether or not anything is sent: tests check which moments report what
// without a collector.
struct RecordedReport {
  std::string kind;  // the function's name without "Report"
  std::vector<std::string> values;
};
std::vector<RecordedReport> RecordedReports();
void ClearRecordedReports();

}  // namespace telemetry
