// The launcher's reports: user-interface clicks, launcher milestones, the attribution query,
// launcher events and settings changes. Callers on any thread hand over the raw values; the
// reports are assembled and sent on the worker.
//
// For now the reports are recorded in memory only (the sending side arrives with the telemetry
// work); the recorded calls let tests check which moments report what.
#pragma once

#include <string>
#include <vector>

namespace telemetry {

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

struct RecordedReport {
  std::string kind;  // the function's name without "Report"
  std::vector<std::string> values;
};
std::vector<RecordedReport> RecordedReports();
void ClearRecordedReports();

}  // namespace telemetry
