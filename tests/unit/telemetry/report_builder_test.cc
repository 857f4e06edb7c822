// The reports as built from fixed values: members of each kind, the compact sorted form, the
// download figures of some action codes, the "pre_install" rule, lower-cased actions and the
// order of the attribution query.
#include "telemetry/report_builder.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"

namespace telemetry {
namespace {

// 2026-03-04 05:06:07 UTC.
constexpr int64_t kWhen = 1772600767;

// Sets every field the tests read, so each expected member value below traces back to one field.
// Tests copy the result and change a single field (country, free bytes, game folder, pre-download
// version, game running) to isolate one rule. The free bytes are 5368709120 + 536870912 =
// 5905580032, which is 5.5 when divided by 1073741824. The speeds are 524288 / 1048576 = 0.5 and
// 3145728 / 1048576 = 3.
ReportValues Values() {
  ReportValues v;
  v.installation_id = "0123abcd";
  v.device_id = "PLAYER-PC12345";
  v.processor_name = "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz";
  v.system_version = "6.1.0-18-amd64";
  v.system_name = "Debian GNU/Linux 12 (bookworm)";
  v.country = "JP";
  v.game_folder_free_bytes = 5368709120ull + 536870912ull;  // 5.5 GiB
  v.unix_seconds = kWhen;
  v.install_package_type = "full";
  v.game_identifier = "gid-77";
  v.language = "ja";
  v.toolkit_language = "ja";
  v.public_address = "203.0.113.9";
  v.local_game_version = "10080_1_0";
  v.latest_game_version = "10081_1_0";
  v.remote_map_id = "map-81";
  v.game_folder = "/games/Saltmarch Game";
  v.launcher_folder = "/opt/launcher";
  v.download_speed_setting = 2048;
  v.lowest_speed = 524288;    // 0.5 MiB/s
  v.highest_speed = 3145728;  // 3 MiB/s
  v.lowest_speed_location = "data/big.bin";
  return v;
}

// A text that is not valid JSON adds a failure that prints the text, and the test keeps going with
// whatever value the parser left.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(base::ParseJson(text, &value)) << text;
  return value;
}

// Collects names into a set, so comparisons ignore order and the expected member lists can be
// written in any order.
std::set<std::string> Members(const Json::Value& value) {
  std::set<std::string> names;
  for (const auto& name : value.getMemberNames()) names.insert(name);
  return names;
}

// The names in the order the text carries them.
std::vector<std::string> NamesInTextOrder(const std::string& text) {
  std::vector<std::string> names;
  const Json::Value value = Parse(text);
  size_t from = 0;
  // Each round looks up every member as "name": from the current position and keeps the earliest
  // hit. Requiring the trailing colon stops a string value that equals a name from counting as a
  // name. The loop ends when no name appears after the position. For {"a":"1","b":"2"}, "a" is
  // found at 1, the position moves to 5, and then "b" is found.
  while (true) {
    size_t best = std::string::npos;
    std::string found;
    for (const auto& name : value.getMemberNames()) {
      const size_t at = text.find("\"" + name + "\":", from);
      if (at < best) {
        best = at;
        found = name;
      }
    }
    if (best == std::string::npos) return names;
    names.push_back(found);
    // Skips the opening quote, the name, the closing quote and the colon, which is the name's
    // length plus 3.
    from = best + found.size() + 3;
  }
}

// Both functions take seconds since the epoch and format them in UTC; 0 gives the epoch itself.
// The two leap-year inputs are 86401 seconds apart, so the last check shows DateText counts the
// extra day of a leap year. MibPerSecond divides by 1048576 and prints three decimals: 1572864
// gives 1.5.
TEST(ReportTexts, DateAndTimeAreUtc) {
  EXPECT_EQ(DateText(kWhen), "2026-03-04");
  EXPECT_EQ(TimeText(kWhen), "2026-03-04 05:06:07");
  EXPECT_EQ(TimeText(0), "1970-01-01 00:00:00");
  EXPECT_EQ(TimeText(951782399), "2000-02-28 23:59:59");
  EXPECT_EQ(DateText(951868800), "2000-03-01") << "2000 is a leap year: 29 February comes first";
  EXPECT_EQ(MibPerSecond(1572864), "1.500");
}

// Runs the same checks on all four report kinds. game_id is expected as the fixed "10043", not
// Values().game_identifier, which ends up in channel and gid instead.
TEST(ReportTexts, EveryKindIsCompactSortedAndCarriesItsMembers) {
  const ReportValues v = Values();
  struct Case {
    const char* kind;
    std::string text;
    std::set<std::string> members;
  };
  const std::array<Case, 4> cases = {{
      {"ztrolepcstarteruiclick",
       BuildUiClick(v, "click_button", "Install"),
       {"log_type", "game_id", "install_package_type", "pc_id", "uitype", "action", "event_date",
        "event_time"}},
      {"ztrolepclauncherdetail",
       BuildLauncherDetail(v, "14", "", "", ""),
       {"log_type", "game_id", "idfa", "machine_guid", "install_package_type", "channel",
        "game_version", "download_game_version", "language", "cpu", "system_type", "system_ver",
        "action_id", "pkg", "ip", "country", "event_date", "event_time"}},
      {"ztrolepclauncher",
       BuildLauncherEvent(v, "", "", "", "install", ""),
       {"log_type",
        "game_id",
        "machine_guid",
        "pc_id",
        "install_package_type",
        "action_type",
        "step",
        "event_date",
        "event_time",
        "language",
        "install_game_path",
        "install_launcher_path",
        "speed",
        "limit_speed",
        "size",
        "ip",
        "system_language",
        "system",
        "lowest_speed",
        "highest_speed",
        "lowest_speed_location",
        "game_version",
        "download_game_version",
        "left_capacity",
        "print_info"}},
      {"ztrolepcstartersetting",
       BuildSettingsChange(v, "1", "2", 2048, 0),
       {"log_type", "game_id", "pc_id", "language", "machine_guid", "install_package_type",
        "if_autostart", "close_set", "install_speed_limit", "pre_install_speed_limit", "event_date",
        "event_time"}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // These three checks together demand the compact form: a single line with no space after a
    // colon or between members.
    EXPECT_EQ(c.text.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(c.text.find("\": "), std::string::npos) << "no space after a name";
    EXPECT_EQ(c.text.find(", \""), std::string::npos) << "no space between members";
    const Json::Value report = Parse(c.text);
    EXPECT_EQ(Members(report), c.members);
    for (const auto& name : report.getMemberNames()) {
      // Numeric members such as limit_speed and the speed limits are expected as strings too.
      EXPECT_TRUE(report[name].isString()) << name << " is a string";
    }
    EXPECT_EQ(report["log_type"].asString(), c.kind);
    EXPECT_EQ(report["game_id"].asString(), "10043");
    EXPECT_EQ(report["event_date"].asString(), "2026-03-04");
    EXPECT_EQ(report["event_time"].asString(), "2026-03-04 05:06:07");
    // Byte-wise sorting puts "event_date" before "event_time". Comparing the count with the member
    // set shows that every member was found once, in text order.
    const std::vector<std::string> order = NamesInTextOrder(c.text);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << c.text;
    EXPECT_EQ(order.size(), c.members.size());
  }
}

// Checks which field feeds which member. installation_id feeds both idfa and machine_guid, and
// game_identifier feeds channel. system_type is "win" whatever system_name holds.
TEST(ReportTexts, MemberValuesComeFromTheirSources) {
  const ReportValues v = Values();
  const Json::Value detail = Parse(BuildLauncherDetail(v, "13", "0", "0", "0"));
  EXPECT_EQ(detail["idfa"], "0123abcd");
  EXPECT_EQ(detail["machine_guid"], "0123abcd");
  EXPECT_EQ(detail["channel"], "gid-77");
  EXPECT_EQ(detail["game_version"], "10080_1_0");
  EXPECT_EQ(detail["download_game_version"], "10081_1_0");
  EXPECT_EQ(detail["cpu"], v.processor_name);
  EXPECT_EQ(detail["system_type"], "win");
  EXPECT_EQ(detail["system_ver"], "6.1.0-18-amd64");
  EXPECT_EQ(detail["pkg"], "com.morrowgames.kva.pc.jp");
  EXPECT_EQ(detail["ip"], "203.0.113.9");
  EXPECT_EQ(detail["country"], "JP");

  const Json::Value event = Parse(BuildLauncherEvent(v, "line", "1.5", "0.25", "Done", ""));
  EXPECT_EQ(event["pc_id"], "PLAYER-PC12345");
  EXPECT_EQ(event["install_game_path"], "/games/Saltmarch Game");
  EXPECT_EQ(event["install_launcher_path"], "/opt/launcher");
  EXPECT_EQ(event["limit_speed"], "2048");
  EXPECT_EQ(event["speed"], "1.5");
  EXPECT_EQ(event["size"], "0.25");
  EXPECT_EQ(event["system"], "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(event["system_language"], "ja");
  // The event's download_game_version comes from remote_map_id, while the detail report's member
  // of the same name comes from latest_game_version.
  EXPECT_EQ(event["download_game_version"], "map-81") << "the remote map identifier";
  // 5905580032 bytes / 1073741824 gives "5.500", in the same three-decimal form as the speeds.
  EXPECT_EQ(event["left_capacity"], "5.500");
  EXPECT_EQ(event["lowest_speed"], "0.500");
  EXPECT_EQ(event["highest_speed"], "3.000");
  EXPECT_EQ(event["lowest_speed_location"], "data/big.bin");
  EXPECT_EQ(event["print_info"], "line");

  // Unknown values are treated differently by kind. The detail report drops country altogether,
  // while the event report writes "0.000" for free space it does not know.
  ReportValues unknown = v;
  unknown.country.reset();
  unknown.game_folder_free_bytes.reset();
  EXPECT_FALSE(Parse(BuildLauncherDetail(unknown, "13", "", "", "")).isMember("country"))
      << "no answer from the system: the member is left out";
  EXPECT_EQ(Parse(BuildLauncherEvent(unknown, "", "", "", "", ""))["left_capacity"], "0.000");

  ReportValues wide = v;
  wide.game_folder = "/home/プレイヤー/ゲーム";
  const std::string text = BuildLauncherEvent(wide, "", "", "", "", "");
  EXPECT_NE(text.find("/home/プレイヤー/ゲーム"), std::string::npos) << "raw UTF-8, no escapes";
}

// Only action codes 15, 17 and 22 carry the six download figures. Code "150" shows that the code
// must match whole, not by prefix. speed, size and download_time are copied from the arguments,
// and the three lowest/highest members come from ReportValues.
TEST(ReportTexts, DownloadFiguresOnlyWithTheirActionCodes) {
  const ReportValues v = Values();
  const std::set<std::string> figures = {"speed",        "size",          "download_time",
                                         "lowest_speed", "highest_speed", "lowest_speed_location"};
  struct Case {
    const char* code;
    bool carries;
  };
  constexpr std::array<Case, 8> kCases = {{{"15", true},
                                           {"17", true},
                                           {"22", true},
                                           {"13", false},
                                           {"14", false},
                                           {"16", false},
                                           {"23", false},
                                           {"150", false}}};
  for (const Case& c : kCases) {
    const Json::Value report = Parse(BuildLauncherDetail(v, c.code, "2.000", "1.250", "37"));
    for (const auto& name : figures) EXPECT_EQ(report.isMember(name), c.carries) << c.code << name;
    EXPECT_EQ(report["action_id"], c.code);
    // Codes without figures were fully checked by the membership loop above.
    if (!c.carries) continue;
    EXPECT_EQ(report["speed"], "2.000");
    EXPECT_EQ(report["size"], "1.250");
    EXPECT_EQ(report["download_time"], "37");
    EXPECT_EQ(report["lowest_speed"], "0.500");
    EXPECT_EQ(report["highest_speed"], "3.000");
    EXPECT_EQ(report["lowest_speed_location"], "data/big.bin");
  }
}

// The action, action_type and step are lower-cased. The element kind (uitype) and print_info keep
// their case.
TEST(ReportTexts, ActionsActionTypesAndStepsAreLowerCase) {
  const ReportValues v = Values();
  EXPECT_EQ(Parse(BuildUiClick(v, "Setting_Button", "Click_REPAIR"))["action"], "click_repair");
  EXPECT_EQ(Parse(BuildUiClick(v, "Setting_Button", "x"))["uitype"], "Setting_Button")
      << "the element kind stays as given";
  const Json::Value event = Parse(BuildLauncherEvent(v, "Keep Case", "", "", "Exception", "PLAY"));
  EXPECT_EQ(event["action_type"], "exception");
  EXPECT_EQ(event["step"], "play");
  EXPECT_EQ(event["print_info"], "Keep Case");
}

// For step pre_install, matched without regard to case, if_install_play is "0" only in one
// situation. The pre-download version must equal the latest version, the game must not be running,
// and print_info must not be "rungame". Every other pre_install case sends "1", and other steps
// leave the member out. With pre_install, a print_info of "rungame" is sent empty; any other text
// is kept.
TEST(ReportTexts, PreInstallSaysWhetherThePlayerCanPlay) {
  struct Case {
    const char* name;
    const char* pre_download_version;
    const char* print_info;
    bool game_running;
    const char* step;
    const char* if_install_play;  // nullptr: member absent
    const char* print_sent;
  };
  // Local 10080_1_0, latest 10081_1_0: a pre-download of 10081_1_0 is the next release.
  constexpr std::array<Case, 9> kCases = {{
      {"no pre-download version", "", "", false, "pre_install", "1", ""},
      {"a pre-download past the latest release", "10082_1_0", "", false, "pre_install", "1", ""},
      {"a pre-download below the installed game", "10079_1_0", "", false, "pre_install", "1", ""},
      {"the next release, game not running", "10081_1_0", "", false, "pre_install", "0", ""},
      {"the next release, game running", "10081_1_0", "", true, "pre_install", "1", ""},
      {"the next release, game just started", "10081_1_0", "rungame", false, "pre_install", "1",
       ""},
      {"the step in capitals", "10081_1_0", "rungame", false, "PRE_INSTALL", "1", ""},
      {"another step keeps rungame", "10081_1_0", "rungame", false, "install", nullptr, "rungame"},
      {"another print text is kept", "10081_1_0", "note", true, "pre_install", "1", "note"},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ReportValues v = Values();
    v.pre_download_version = c.pre_download_version;
    v.game_running = c.game_running;
    // Speed, size and action type are left empty; only the print text and the step vary.
    const Json::Value report = Parse(BuildLauncherEvent(v, c.print_info, "", "", "", c.step));
    if (c.if_install_play) {
      EXPECT_EQ(report["if_install_play"], c.if_install_play);
    } else {
      EXPECT_FALSE(report.isMember("if_install_play"));
    }
    EXPECT_EQ(report["print_info"], c.print_sent);
  }
}

// if_autostart and close_set appear only when their argument is non-empty. Both speed limits are
// always present as decimal text, including 0.
TEST(ReportTexts, SettingsChangeNamesOnlyWhatChanged) {
  const ReportValues v = Values();
  struct Case {
    const char* autostart;
    const char* close;
    int game_limit, pre_limit;
    std::set<std::string> optional_members;
  };
  const std::array<Case, 4> cases = {{
      {"", "", 1024, 0, {}},
      {"1", "", 0, 0, {"if_autostart"}},
      {"", "2", 0, 512, {"close_set"}},
      {"0", "1", 0, 0, {"if_autostart", "close_set"}},
  }};
  for (const Case& c : cases) {
    const Json::Value report =
        Parse(BuildSettingsChange(v, c.autostart, c.close, c.game_limit, c.pre_limit));
    std::set<std::string> optional;
    for (const char* name : {"if_autostart", "close_set"}) {
      if (report.isMember(name)) optional.insert(name);
    }
    EXPECT_EQ(optional, c.optional_members);
    // An empty text here means the member must be absent, which the set comparison above has
    // already checked.
    if (*c.autostart) {
      EXPECT_EQ(report["if_autostart"], c.autostart);
    }
    if (*c.close) {
      EXPECT_EQ(report["close_set"], c.close);
    }
    EXPECT_EQ(report["install_speed_limit"], std::to_string(c.game_limit));
    EXPECT_EQ(report["pre_install_speed_limit"], std::to_string(c.pre_limit));
  }
}

// The query keeps a fixed order. The shared head is followed by event_name, then event_value1 to 3
// for the three events that carry them, and finally cpu_type. uuid comes from installation_id, gid
// from game_identifier, app_version from the local version, and created_at is unix_seconds. The
// head's game_id is a fixed text unlike the reports' game_id.
TEST(ReportTexts, AttributionQueryOrderWithAndWithoutEventValues) {
  ReportValues v = Values();
  // A processor name with no spaces or reserved characters lets the expected query be written
  // literally.
  v.processor_name = "Xeon";  // no characters to encode here
  const std::string head =
      "activity_kind=pc_starter&install_package_type=full&uuid=0123abcd&gid=gid-77&"
      "app_version=10080_1_0&app_id=com.morrowgames.kva.pc.jp&"
      "app_name=com.morrowgames.kva.pc.jp&package_name=com.morrowgames.kva.pc.jp&"
      "created_at=1772600767&store=pc&game_id=_KVA_GAME_JAPAN&ip_address=203.0.113.9&"
      "language=ja&os_version=6.1.0-18-amd64&";
  struct Case {
    const char* event;
    bool values;
  };
  constexpr std::array<Case, 5> kCases = {{{"download_game_finish", true},
                                           {"update_game_finish", true},
                                           {"click_launch_pause_game", true},
                                           {"click_launch_start_open", false},
                                           {"apply_update_game_success", false}}};
  for (const Case& c : kCases) {
    // Events without values add nothing, so cpu_type directly follows event_name.
    const std::string values =
        c.values ? "event_value1=2.000&event_value2=1.250&event_value3=37&" : "";
    EXPECT_EQ(BuildAttributionQuery(v, c.event, "2.000", "1.250", "37"),
              head + "event_name=" + c.event + "&" + values + "cpu_type=Xeon");
  }
}

// Spaces become %20, while "@", "(", ")", "." and the separators "=" and "&" are left as they are.
// "%", the double quote, "#" and newline are encoded. A multi-byte UTF-8 character becomes one
// upper-case %XX per byte, three for this one.
TEST(ReportTexts, AttributionQueryEncodesOnlyWhatAUrlCannotCarry) {
  ReportValues v = Values();
  const std::string query = BuildAttributionQuery(v, "click_launch_start_open", "", "", "");
  EXPECT_NE(query.find("&cpu_type=Intel(R)%20Core(TM)%20i5-8250U%20CPU%20@%201.60GHz"),
            std::string::npos)
      << query;
  EXPECT_EQ(query.find(' '), std::string::npos);
  EXPECT_EQ(EscapeForUrl("a=b&c"), "a=b&c") << "separators stay";
  EXPECT_EQ(EscapeForUrl("50% \"x\"#y\n"), "50%25%20%22x%22%23y%0A");
  EXPECT_EQ(EscapeForUrl("日"), "%E6%97%A5");
}

}  // namespace
}  // namespace telemetry
