// The reports as the collectors receive them: four kinds of compact JSON object whose members
// are sorted by name, and the attribution query. Pure functions of the values and the caller's
// arguments, so every member rule is checked without a network or a worker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "telemetry/report_values.h"

namespace telemetry {

// "%4d-%02d-%02d" of the UTC date.
std::string DateText(int64_t unix_seconds);
// The date text, a space and "%02d:%02d:%02d" of the UTC time.
std::string TimeText(int64_t unix_seconds);
// "%.3f" of bytes per second in MiB/s.
std::string MibPerSecond(int64_t bytes_per_second);

// Percent-encodes the bytes a URL cannot carry (see BuildAttributionQuery); everything else,
// '%' excepted, stays as it is.
std::string EscapeForUrl(std::string_view text);

// Action codes whose detail report carries the download figures and speed members.
bool CarriesDownloadFigures(const std::string& action_code);
// Attribution events that carry the three event values.
bool CarriesEventValues(const std::string& event_name);

// "ztrolepcstarteruiclick"; the action in lower case.
std::string BuildUiClick(const ReportValues& values, const std::string& element_kind,
                         const std::string& action);
// "ztrolepclauncherdetail".
std::string BuildLauncherDetail(const ReportValues& values, const std::string& action_code,
                                const std::string& speed, const std::string& size,
                                const std::string& time);
// The attribution query: the values as they are, '&' and '=' included, except that bytes a URL
// cannot carry (spaces, controls, non-ASCII, and `"#%<>[\]^`{|}`) are percent-encoded: a
// processor name such as "Intel(R) Core(TM) i5 CPU" would otherwise make the whole address
// malformed and the request would never leave. A collector that decodes the query reads
// exactly the values.
std::string BuildAttributionQuery(const ReportValues& values, const std::string& event_name,
                                  const std::string& value1, const std::string& value2,
                                  const std::string& value3);
// "ztrolepclauncher"; action type and step in lower case, the "pre_install" rule applied.
std::string BuildLauncherEvent(const ReportValues& values, const std::string& print_info,
                               const std::string& speed, const std::string& size,
                               const std::string& action_type, const std::string& step);
// "ztrolepcstartersetting"; an empty autostart or close text means that setting did not change.
std::string BuildSettingsChange(const ReportValues& values, const std::string& autostart,
                                const std::string& close_behaviour, int game_limit,
                                int pre_download_limit);

// The step whose reports say whether the player can play while the next release downloads.
inline constexpr char kPreInstallStep[] = "pre_install";
// The print text of the report of a game start; cleared in the report.
inline constexpr char kRunGamePrint[] = "rungame";

}  // namespace telemetry
