#include "telemetry/reports.h"

#include <mutex>

namespace telemetry {
namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<RecordedReport>& Records() {
  static std::vector<RecordedReport> records;
  return records;
}

void Record(std::string kind, std::vector<std::string> values) {
  std::lock_guard<std::mutex> lock(Mutex());
  // Bounded, so a launcher idling for days does not grow without limit.
  if (Records().size() >= 1000) Records().erase(Records().begin());
  Records().push_back({std::move(kind), std::move(values)});
}

}  // namespace

void ReportUiClick(const std::string& element_kind, const std::string& action) {
  Record("UiClick", {element_kind, action});
}

void ReportLauncherDetail(const std::string& action_code, const std::string& speed,
                          const std::string& size, const std::string& time) {
  Record("LauncherDetail", {action_code, speed, size, time});
}

void ReportAttribution(const std::string& event_name, const std::string& value1,
                       const std::string& value2, const std::string& value3) {
  Record("Attribution", {event_name, value1, value2, value3});
}

void ReportLauncherEvent(const std::string& print_info, const std::string& speed,
                         const std::string& size, const std::string& action_type,
                         const std::string& step, bool send_now) {
  Record("LauncherEvent", {print_info, speed, size, action_type, step, send_now ? "1" : "0"});
}

void ReportSettingsChange(const std::string& autostart, const std::string& close_behaviour,
                          int game_limit, int pre_download_limit) {
  Record("SettingsChange", {autostart, close_behaviour, std::to_string(game_limit),
                            std::to_string(pre_download_limit)});
}

std::vector<RecordedReport> RecordedReports() {
  std::lock_guard<std::mutex> lock(Mutex());
  return Records();
}

void ClearRecordedReports() {
  std::lock_guard<std::mutex> lock(Mutex());
  Records().clear();
}

}  // namespace telemetry
