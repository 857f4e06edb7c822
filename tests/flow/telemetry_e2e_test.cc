// The reports of a whole install as a collector receives them: the built launcher.exe installs a
// published release on the console while its tracking and attribution endpoints point at the
// local HTTPS collector (tests/fixtures/collector.py), and a player who turned reporting off
// sends nothing at all.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "collector.h"
#include "launcher_sandbox.h"

namespace flow_e2e {
namespace {

using test_fixtures::CollectedRequest;
using test_fixtures::ReadFileText;
using test_fixtures::WriteFileText;

constexpr char kToken[] = "00112233445566778899aabb";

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

  Json::Value settings_;
  test_fixtures::Collector collector_;
};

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

TEST_F(TelemetryE2eTest, AConsoleInstallReportsItsMilestonesToTheCollector) {
  std::string v1 = MakeRelease(kV1);
  Publish({"--new", v1, "--new-version", kV1});
  LauncherRun run = RunLauncher({"--console", "--yes"});
  ASSERT_EQ(run.exit_code, 0) << run.output;

  // The launcher has ended: everything it sent has arrived.
  const std::vector<CollectedRequest> requests = collector_.Requests();
  for (const CollectedRequest& r : requests) {
    std::cout << "collector saw: " << r.method << " " << r.path << "?" << r.query << " " << r.body
              << "\n";
    if (r.method == "POST") {
      EXPECT_EQ(r.path, "/track/json_track");
      EXPECT_EQ(r.query, std::string("token=") + kToken);
      EXPECT_EQ(r.content_type, "application/json; charset=UTF-8");
    } else {
      EXPECT_EQ(r.method, "GET");
      EXPECT_EQ(r.path, "/v1/adjust");
      EXPECT_TRUE(r.body.empty());
    }
  }
  const std::vector<std::string> names = Names(requests);
  // The milestones sent at once, in the order they happened: the start after the address
  // lookup, then the install the console asked for as the game button would.
  const std::vector<std::string> expected = {
      "ztrolepclauncherdetail:13", "attribution:click_launch_start_open",
      "ztrolepclauncherdetail:14", "attribution:click_launch_download_game"};
  auto at = names.begin();
  for (const std::string& name : expected) {
    at = std::find(at, names.end(), name);
    ASSERT_NE(at, names.end()) << name << " missing or out of order";
  }
  for (const std::string& name : names) EXPECT_EQ(name.rfind("unparsable", 0), std::string::npos);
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
