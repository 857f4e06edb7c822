/*
 * Builds the telemetry payloads from a ReportValues snapshot. Each JSON report starts from
 * Report's shared members (log type, game id, package type, UTC date and time), adds its own, and
 * is rendered by base::ToCompactJson. The attribution report is instead an '&'-joined query string
 * escaped as a whole by EscapeForUrl. Download figures and event values are attached only for the
 * codes and names the two Carries predicates accept.
 */
#include "telemetry/report_builder.h"

#include <chrono>

#include <json/value.h>

#include "base/json.h"
#include "base/text.h"
#include "version/version_text.h"

namespace telemetry {

namespace {

// Calendar fields of one UTC second; the time-of-day parts keep the 64-bit count type of the
// duration.
struct UtcParts {
  int year = 0;
  unsigned month = 0, day = 0;
  int64_t hours = 0, minutes = 0, seconds = 0;
};

UtcParts SplitUtc(int64_t unix_seconds) {
  using namespace std::chrono;
  // floor to days rounds toward negative infinity, so -1 lands on 1969-12-31 at 23:59:59 rather
  // than a negative time of day.
  const sys_seconds point{seconds(unix_seconds)};
  const sys_days day = floor<days>(point);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock{point - day};
  return {static_cast<int>(date.year()),     static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()), clock.hours().count(),
          clock.minutes().count(),           clock.seconds().count()};
}

// The members every JSON report starts from.
Json::Value Report(const char* log_type, const ReportValues& values) {
  Json::Value report(Json::objectValue);
  report["log_type"] = log_type;
  report["game_id"] = kGameIdConstant;
  report["install_package_type"] = values.install_package_type;
  // Both members come from the same second; event_time repeats the date before the clock.
  report["event_date"] = DateText(values.unix_seconds);
  report["event_time"] = TimeText(values.unix_seconds);
  return report;
}

void AddSpeedSamples(const ReportValues& values, Json::Value* report) {
  (*report)["lowest_speed"] = MibPerSecond(values.lowest_speed);
  (*report)["highest_speed"] = MibPerSecond(values.highest_speed);
  (*report)["lowest_speed_location"] = values.lowest_speed_location;
}

}  // namespace

std::string EscapeForUrl(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Unsafe bytes are the space and controls up to 0x20, DEL and every byte from 0x80 up (each
    // byte of a multibyte UTF-8 character), and the listed punctuation; '&', '=' and '?' pass
    // through.
    const bool unsafe = byte <= 0x20 || byte >= 0x7F ||
                        std::string_view("\"#%<>[\\]^`{|}").find(c) != std::string_view::npos;
    if (!unsafe) {
      out += c;
      continue;
    }
    out += '%';
    // Two upper-case hex digits of the unsigned byte: a space gives %20, the UTF-8 byte 0xC3 gives
    // %C3.
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

std::string DateText(int64_t unix_seconds) {
  const UtcParts t = SplitUtc(unix_seconds);
  // Month and day are unsigned, hence %02u; the year is padded to width 4 with spaces, not zeros.
  return base::StringPrintf("%4d-%02u-%02u", t.year, t.month, t.day);
}

std::string TimeText(int64_t unix_seconds) {
  const UtcParts t = SplitUtc(unix_seconds);
  return DateText(unix_seconds) + base::StringPrintf(" %02d:%02d:%02d", static_cast<int>(t.hours),
                                                     static_cast<int>(t.minutes),
                                                     static_cast<int>(t.seconds));
}

std::string MibPerSecond(int64_t bytes_per_second) {
  return base::StringPrintf("%.3f", static_cast<double>(bytes_per_second) / 1048576.0);
}

bool CarriesDownloadFigures(const std::string& action_code) {
  return action_code == "15" || action_code == "17" || action_code == "22";
}

bool CarriesEventValues(const std::string& event_name) {
  return event_name == "click_launch_pause_game" || event_name == "download_game_finish" ||
         event_name == "update_game_finish";
}

std::string BuildUiClick(const ReportValues& values, const std::string& element_kind,
                         const std::string& action) {
  Json::Value report = Report("ztrolepcstarteruiclick", values);
  report["pc_id"] = values.device_id;
  report["uitype"] = element_kind;
  // Only the action is lowered; the element kind is sent as given.
  report["action"] = base::ToLowerAscii(action);
  return base::ToCompactJson(report);
}

std::string BuildLauncherDetail(const ReportValues& values, const std::string& action_code,
                                const std::string& speed, const std::string& size,
                                const std::string& time) {
  Json::Value report = Report("ztrolepclauncherdetail", values);
  report["idfa"] = values.installation_id;
  report["machine_guid"] = values.installation_id;
  report["channel"] = values.game_identifier;
  report["game_version"] = values.local_game_version;
  report["download_game_version"] = values.latest_game_version;
  report["language"] = values.language;
  report["cpu"] = values.processor_name;
  report["system_type"] = "win";
  report["system_ver"] = values.system_version;
  report["action_id"] = action_code;
  report["pkg"] = kPackageName;
  report["ip"] = values.public_address;
  // Without a country the member is absent rather than empty.
  if (values.country) report["country"] = *values.country;
  // Only codes "15", "17" and "22" get these members; for others the caller's figures are dropped.
  if (CarriesDownloadFigures(action_code)) {
    report["speed"] = speed;
    report["size"] = size;
    report["download_time"] = time;
    AddSpeedSamples(values, &report);
  }
  return base::ToCompactJson(report);
}

std::string BuildAttributionQuery(const ReportValues& values, const std::string& event_name,
                                  const std::string& value1, const std::string& value2,
                                  const std::string& value3) {
  std::string query = "activity_kind=pc_starter&";
  query += "install_package_type=" + values.install_package_type + "&";
  query += "uuid=" + values.installation_id + "&";
  query += "gid=" + values.game_identifier + "&";
  query += "app_version=" + values.local_game_version + "&";
  query += std::string("app_id=") + kPackageName + "&";
  query += std::string("app_name=") + kPackageName + "&";
  query += std::string("package_name=") + kPackageName + "&";
  query += "created_at=" + std::to_string(values.unix_seconds) + "&";
  query += "store=pc&";
  query += "game_id=_KVA_GAME_JAPAN&";
  query += "ip_address=" + values.public_address + "&";
  query += "language=" + values.language + "&";
  query += "os_version=" + values.system_version + "&";
  query += "event_name=" + event_name + "&";
  // Other events drop the three values even when given.
  if (CarriesEventValues(event_name)) {
    query += "event_value1=" + value1 + "&";
    query += "event_value2=" + value2 + "&";
    query += "event_value3=" + value3 + "&";
  }
  // Last member, with no trailing '&'; the joined string is escaped once, so '&' and '=' inside
  // values pass through.
  query += "cpu_type=" + values.processor_name;
  return EscapeForUrl(query);
}

std::string BuildLauncherEvent(const ReportValues& values, const std::string& print_info,
                               const std::string& speed, const std::string& size,
                               const std::string& action_type, const std::string& step) {
  Json::Value report = Report("ztrolepclauncher", values);
  const std::string lower_step = base::ToLowerAscii(step);
  std::string print = print_info;
  // Compared after lowering, so "PRE_INSTALL" also applies the rule.
  if (lower_step == kPreInstallStep) {
    // A game start counts as playing even before the probe can see the game's lock.
    const bool played = print == kRunGamePrint;
    if (played) print.clear();
    // if_install_play is "1" when no pre-download version is known, when CompareVersions of the
    // pre-download, local and latest versions gives anything but kXAboveY, when this report is a
    // game start, or when the game is running.
    const bool no_next_release =
        values.pre_download_version.empty() ||
        version::CompareVersions(values.pre_download_version, values.local_game_version,
                                 values.latest_game_version) != version::kXAboveY;
    report["if_install_play"] = no_next_release || played || values.game_running ? "1" : "0";
  }
  report["machine_guid"] = values.installation_id;
  report["pc_id"] = values.device_id;
  report["action_type"] = base::ToLowerAscii(action_type);
  report["step"] = lower_step;
  report["language"] = values.language;
  report["install_game_path"] = values.game_folder;
  report["install_launcher_path"] = values.launcher_folder;
  report["speed"] = speed;
  // The limit is a plain decimal integer, not formatted like the speed.
  report["limit_speed"] = std::to_string(values.download_speed_setting);
  report["size"] = size;
  report["ip"] = values.public_address;
  report["system_language"] = values.toolkit_language;
  report["system"] = values.system_name;
  AddSpeedSamples(values, &report);
  report["game_version"] = values.local_game_version;
  report["download_game_version"] = values.remote_map_id;
  // GiB with three decimals; 5368709120 bytes gives "5.000", and an unknown amount gives "0.000".
  report["left_capacity"] = base::StringPrintf(
      "%.3f", static_cast<double>(values.game_folder_free_bytes.value_or(0)) / 1073741824.0);
  report["print_info"] = print;
  return base::ToCompactJson(report);
}

std::string BuildSettingsChange(const ReportValues& values, const std::string& autostart,
                                const std::string& close_behaviour, int game_limit,
                                int pre_download_limit) {
  Json::Value report = Report("ztrolepcstartersetting", values);
  report["pc_id"] = values.device_id;
  report["language"] = values.language;
  report["machine_guid"] = values.installation_id;
  // An empty text omits its member; both limits are always sent.
  if (!autostart.empty()) report["if_autostart"] = autostart;
  if (!close_behaviour.empty()) report["close_set"] = close_behaviour;
  report["install_speed_limit"] = std::to_string(game_limit);
  report["pre_install_speed_limit"] = std::to_string(pre_download_limit);
  return base::ToCompactJson(report);
}

}  // namespace telemetry
