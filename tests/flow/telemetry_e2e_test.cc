// The reports of whole installs as a collector receives them: the built launcher.exe on the
// console installs, starts and updates a game served by the private nginx while its tracking and
// attribution endpoints point at the local HTTPS collector (tests/fixtures/collector.py); a player
// who turned reporting off sends nothing at all.
//
// Reports sent at once arrive in the order the install raises them. Queued reports leave one per
// idle tick of the flow, and whatever is still queued when the launcher ends leaves before it
// does, so every report a run raised has arrived once the launcher has ended.
#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "collector.h"
#include "launcher_sandbox.h"

namespace flow_e2e {
namespace {

namespace fs = std::filesystem;
using test_fixtures::CollectedRequest;
using test_fixtures::ReadFileText;
using test_fixtures::WriteFileText;
using test_fixtures::WriteRandomFile;

constexpr char kToken[] = "00112233445566778899aabb";
// The player's download limit (KB/s): about 2 MB/s per transfer, so the large file takes some
// seconds and the engine has speed samples to report.
constexpr int kLimit = 10240;
constexpr int64_t kSlowFileSize = 6 * 1048576;
constexpr char kSlowFile[] = "KELP_Data/StreamingAssets/level0.bundle";

const std::regex kFigure("[0-9]+\\.[0-9]{3}");
const std::regex kWholeNumber("[0-9]+");

// What one received request must be: a JSON event of `log_type` whose listed members have these
// values (an empty expected value checks only that the member is present, "*" that it is not
// empty), or an attribution
// query naming `event`. With `figures`, an event's speed and size are "%.3f" figures and its
// download time whole seconds, and an attribution query carries the figures of the detail event
// before it as its three values; without, a query carries no values.
struct Expected {
  std::string log_type;  // empty: an attribution query
  std::map<std::string, std::string> members;
  std::vector<std::string> absent;
  std::string event;
  bool figures = false;
};

const std::vector<std::string> kSpeedMembers = {
    "speed", "size", "download_time", "lowest_speed", "highest_speed", "lowest_speed_location"};

class TelemetryE2eTest : public LauncherSandbox {
 protected:
  void SetUp() override {
    LauncherSandbox::SetUp();
    ASSERT_TRUE(collector_.Start());
    // One trust file for both servers: the release's web server and the collector.
    const std::string trust = launcher_ + "/save/trust.pem";
    ASSERT_TRUE(
        WriteFileText(trust, ReadFileText(server_.ca_file()) + ReadFileText(collector_.ca_file())));
    ASSERT_TRUE(base::ReadJsonFile(launcher_ + "/save/setting.json", &settings_));
    settings_["CaFile"] = trust;
    settings_["TrackURL"] = collector_.BaseUrl("ok") + "/track/json_track?token=" + kToken;
    settings_["AttributionURL"] = collector_.BaseUrl("ok") + "/v1/adjust";
    ASSERT_TRUE(base::WriteJsonFile(launcher_ + "/save/setting.json", settings_));
  }

  // Checks one received request against its expectation; `detail` is the last detail event
  // received before it, and becomes this one when it is a detail event.
  static void Check(const CollectedRequest& got, const Expected& want, Json::Value* detail) {
    if (want.log_type.empty()) {
      EXPECT_EQ(got.method, "GET");
      EXPECT_EQ(got.path, "/v1/adjust");
      EXPECT_TRUE(got.body.empty());
      EXPECT_EQ(got.query.rfind("activity_kind=pc_starter&", 0), 0u) << got.query;
      std::string values;
      if (want.figures) {
        values = "event_value1=" + (*detail)["speed"].asString() +
                 "&event_value2=" + (*detail)["size"].asString() +
                 "&event_value3=" + (*detail)["download_time"].asString() + "&";
      }
      EXPECT_NE(got.query.find("&event_name=" + want.event + "&" + values + "cpu_type="),
                std::string::npos)
          << got.query;
      return;
    }
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, "/track/json_track");
    EXPECT_EQ(got.query, std::string("token=") + kToken);
    EXPECT_EQ(got.content_type, "application/json; charset=UTF-8");
    EXPECT_EQ(got.body.find('\n'), std::string::npos) << "compact JSON: " << got.body;
    Json::Value event;
    EXPECT_TRUE(base::ParseJson(got.body, &event)) << got.body;
    EXPECT_EQ(event["log_type"].asString(), want.log_type) << got.body;
    EXPECT_EQ(event["game_id"].asString(), "10043");
    for (const auto& [name, value] : want.members) {
      EXPECT_TRUE(event.isMember(name)) << name << " missing: " << got.body;
      if (value == "*") {
        EXPECT_NE(event[name].asString(), "") << name << ": " << got.body;
      } else if (!value.empty()) {
        EXPECT_EQ(event[name].asString(), value) << name << ": " << got.body;
      }
    }
    for (const std::string& name : want.absent)
      EXPECT_FALSE(event.isMember(name)) << name << " present: " << got.body;
    if (want.figures) {
      EXPECT_TRUE(std::regex_match(event["speed"].asString(), kFigure)) << got.body;
      EXPECT_TRUE(std::regex_match(event["size"].asString(), kFigure)) << got.body;
      if (event.isMember("download_time")) {
        EXPECT_TRUE(std::regex_match(event["download_time"].asString(), kWholeNumber)) << got.body;
        EXPECT_GT(std::stod(event["speed"].asString()), 0.0) << got.body;
      }
    }
    if (want.log_type == "ztrolepclauncherdetail") *detail = event;
  }

  // Queued reports are the UI click and the launcher events with a step of the player's.
  static bool Queued(const CollectedRequest& r) {
    Json::Value event;
    if (!base::ParseJson(r.body, &event)) return false;
    return event["log_type"].asString() == "ztrolepcstarteruiclick" ||
           (event["log_type"].asString() == "ztrolepclauncher" &&
            !event["step"].asString().empty());
  }

  Json::Value settings_;
  test_fixtures::Collector collector_;
};

// One run of the launcher after `prepare`, and the reports its flow sends after the click: at
// once, and queued after the click's own.
struct LauncherStep {
  const char* name;
  std::function<void()> prepare;
  std::vector<std::string> args;
  std::vector<Expected> at_once;
  std::vector<Expected> queued;
  bool succeeds = true;
};

// The game button the console pressed, known by the line it prints: whether the latest version
// is known at the click (update) or only found by the flow the click starts (play) depends on
// whether the idle check ran first.
struct ButtonPress {
  const char* line;
  const char* code;
  const char* attribution;
  const char* action;
};
constexpr std::array<ButtonPress, 3> kPresses = {{
    {"installing the game into", "14", "click_launch_download_game", "install"},
    {"updating the game", "20", "click_launch_update_game", "update"},
    {"looking for a game update", "18", "click_launch_play_game", "play"},
}};

Expected Detail(const std::string& code, bool figures) {
  if (!figures) return {"ztrolepclauncherdetail", {{"action_id", code}}, kSpeedMembers, "", false};
  std::map<std::string, std::string> members = {{"action_id", code}};
  for (const std::string& name : kSpeedMembers) members[name] = "";
  return {"ztrolepclauncherdetail", members, {}, "", true};
}
Expected Attribution(const std::string& event, bool figures = false) {
  return {"", {}, {}, event, figures};
}
// The engine's speed snapshot when every file of a batch has arrived.
Expected DownloadDone() {
  return {"ztrolepclauncher",
          {{"action_type", "done"},
           {"step", ""},
           {"print_info", ""},
           {"limit_speed", std::to_string(kLimit)}},
          {"if_install_play"},
          "",
          true};
}
Expected Click(const std::string& action) {
  return {"ztrolepcstarteruiclick", {{"uitype", "click_button"}, {"action", action}}, {}, ""};
}
Expected Step(const std::string& step) {
  return {"ztrolepclauncher",
          {{"action_type", ""}, {"step", step}, {"print_info", ""}},
          {"if_install_play"},
          ""};
}

TEST_F(TelemetryE2eTest, FirstInstallAndUpdateSendTheirReports) {
  Json::Value env;
  env["downloadLimit"] = true;
  env["downloadSpeed"] = kLimit;
  ASSERT_TRUE(base::WriteJsonFile(launcher_ + "/save/EnvConfig.json", env));
  std::string v1, v2;
  const std::vector<LauncherStep> runs = {
      {"first install, then the game starts",
       [&] {
         v1 = MakeRelease(kV1);
         ASSERT_TRUE(WriteRandomFile(v1 + "/" + kSlowFile, kSlowFileSize, 9));
         Publish({"--new", v1, "--new-version", kV1});
       },
       {"--console", "--yes"},
       {DownloadDone(), Detail("17", true), Attribution("download_game_finish", true)},
       // The game's start: "rungame" is cleared and counts as playing.
       {{"ztrolepclauncher",
         {{"step", "pre_install"}, {"print_info", ""}, {"if_install_play", "1"}},
         {},
         ""}}},
      {"update of the installed game, whole files",
       [&] {
         v2 = DeriveRelease(v1, kV2, {kSlowFile}, false);
         Publish({"--old", v1, "--old-version", kV1, "--new", v2, "--new-version", kV2,
                  "--patch-option", "0"});
       },
       {"--console", "--yes", "--no-play"},
       {DownloadDone(), Detail("22", true), Attribution("update_game_finish", true),
        Detail("23", false), Attribution("apply_update_game_success")},
       {}},
      // A changed file the mirror no longer has: the update fails, its dialog is reported at
      // once with the dialog's detail line, and the console cancels it.
      {"update failing on a missing file",
       [&] {
         std::string v3 = DeriveRelease(v2, "10077_1_2", {kAssembly}, false);
         Publish({"--old", v2, "--old-version", kV2, "--new", v3, "--new-version", "10077_1_2",
                  "--patch-option", "0"});
         ASSERT_TRUE(fs::remove(mirror_ + "/game/" + kAssembly));
       },
       {"--console", "--yes", "--no-play"},
       {{"ztrolepclauncher",
         {{"action_type", "exception"}, {"step", ""}, {"print_info", "*"}, {"speed", ""}},
         {"if_install_play"},
         ""}},
       {},
       false},
  };

  size_t seen = 0;
  for (const LauncherStep& step : runs) {
    SCOPED_TRACE(step.name);
    step.prepare();
    // The game a run started has ended: a running game would refuse the next click.
    while (test_fixtures::ProcessRunsProgram(game_ + "/KELP.exe"))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    LauncherRun run = RunLauncher(step.args, {{"FAKE_GAME_HOLD_MS", "0"}});
    ASSERT_EQ(run.exit_code == 0, step.succeeds) << run.output;
    const ButtonPress* press = nullptr;
    for (const ButtonPress& p : kPresses)
      if (Contains(run.output, p.line)) press = &p;
    ASSERT_NE(press, nullptr) << run.output;

    // Every run begins with the launcher's start, once the public address is known, then the
    // click's reports.
    std::vector<Expected> at_once = {
        {"ztrolepclauncherdetail",
         {{"action_id", "13"}, {"system_type", "win"}, {"pkg", "com.morrowgames.kva.pc.jp"}},
         kSpeedMembers,
         ""},
        Attribution("click_launch_start_open"),
        Detail(press->code, false),
        Attribution(press->attribution)};
    at_once.insert(at_once.end(), step.at_once.begin(), step.at_once.end());
    std::vector<Expected> queued = {Click(press->action), Step(press->action)};
    queued.insert(queued.end(), step.queued.begin(), step.queued.end());

    ASSERT_TRUE(collector_.WaitForRequests(seen + at_once.size(), 10000));
    std::vector<CollectedRequest> sent_at_once, sent_queued;
    std::vector<CollectedRequest> all = collector_.Requests();
    for (size_t i = seen; i < all.size(); ++i) {
      std::cout << "collector saw: " << all[i].method << " " << all[i].path << "?" << all[i].query
                << " " << all[i].body << "\n";
      (Queued(all[i]) ? sent_queued : sent_at_once).push_back(all[i]);
    }
    seen = all.size();

    ASSERT_EQ(sent_at_once.size(), at_once.size());
    Json::Value detail;
    for (size_t i = 0; i < at_once.size(); ++i) {
      SCOPED_TRACE("report sent at once #" + std::to_string(i));
      Check(sent_at_once[i], at_once[i], &detail);
    }
    ASSERT_EQ(sent_queued.size(), queued.size());
    for (size_t i = 0; i < sent_queued.size(); ++i) {
      SCOPED_TRACE("queued report #" + std::to_string(i));
      Check(sent_queued[i], queued[i], &detail);
    }
  }
}

// The JSON reports and attribution events among the requests, as "<log_type>:<action>" and
// "attribution:<event_name>".
std::vector<std::string> Names(const std::vector<CollectedRequest>& requests) {
  std::vector<std::string> names;
  for (const CollectedRequest& r : requests) {
    if (r.method == "GET") {
      const size_t at = r.query.find("&event_name=") + 12;
      names.push_back("attribution:" + r.query.substr(at, r.query.find('&', at) - at));
      continue;
    }
    Json::Value report;
    if (!base::ParseJson(r.body, &report)) {
      names.push_back("unparsable:" + r.body);
      continue;
    }
    std::string what = report["action_id"].asString() + report["action_type"].asString() +
                       report["action"].asString();
    names.push_back(report["log_type"].asString() + ":" + what);
  }
  return names;
}

// A quick install that ends at once (no game start): the download's figures, the last reports
// the run raises, still leave before the launcher ends; so do the queued click and step.
TEST_F(TelemetryE2eTest, AQuickInstallSendsItsLastReportsBeforeItEnds) {
  Json::Value env;
  env["downloadLimit"] = true;  // some seconds of download, so the figures are not empty
  env["downloadSpeed"] = kLimit;
  ASSERT_TRUE(base::WriteJsonFile(launcher_ + "/save/EnvConfig.json", env));
  std::string v1 = MakeRelease(kV1);
  ASSERT_TRUE(WriteRandomFile(v1 + "/" + kSlowFile, kSlowFileSize, 9));
  Publish({"--new", v1, "--new-version", kV1});
  LauncherRun run = RunLauncher({"--console", "--yes", "--no-play"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ExpectInstalled(v1);
  const std::vector<std::string> names = Names(collector_.Requests());
  std::string seen;
  for (const std::string& name : names) seen += name + "\n";
  for (const char* want :
       {"ztrolepclauncherdetail:14", "attribution:click_launch_download_game",
        "ztrolepclauncher:done", "ztrolepclauncherdetail:17", "attribution:download_game_finish",
        "ztrolepcstarteruiclick:install", "ztrolepclauncher:"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want << " in\n" << seen;
  }
}

TEST_F(TelemetryE2eTest, TurnedOffAWholeInstallSendsNothing) {
  settings_["Telemetry"] = false;
  ASSERT_TRUE(base::WriteJsonFile(launcher_ + "/save/setting.json", settings_));
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  LauncherRun run = RunLauncher({"--console", "--yes"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ExpectInstalled(v1);
  // The launcher has ended, so nothing can still be on its way.
  EXPECT_TRUE(collector_.Requests().empty()) << Names(collector_.Requests()).front();
}

}  // namespace
}  // namespace flow_e2e
