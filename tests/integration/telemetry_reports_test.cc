// The reports end to end inside the launcher's core: raised on the test thread, built on a real
// worker thread from this machine's values and the model, and sent by the real download engine
// over TLS to a local collector that records what it received.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/framework_thread.h"
#include "base/json.h"
#include "base/tick.h"
#include "collector.h"
#include "download/download_manager.h"
#include "download/trace_log.h"
#include "download/transport.h"
#include "model/device_id.h"
#include "model/launcher_model.h"
#include "platform/platform.h"
#include "recording_host.h"
#include "resources/language_texts.h"
#include "resources/resource_package.h"
#include "telemetry/report_builder.h"
#include "telemetry/report_sender.h"
#include "telemetry/reports.h"
#include "test_process.h"

namespace {

using test_fixtures::CollectedRequest;
using test_fixtures::Collector;
using test_fixtures::ScratchDir;

// Appended as the token query of every track URL and checked as the query the collector saw. The
// failing-collector test also searches the trace log for this exact text.
constexpr char kToken[] = "0123456789abcdef01234567";

// Thread 1 of the launcher, with nothing on it but what the test posts.
class Worker : public base::FrameworkThread {
 public:
  Worker() : FrameworkThread("worker") {}
  // Stopping here as well as in TearDown makes the thread end before the fixture's other members,
  // which its tasks use, are destroyed.
  ~Worker() override { StopAndJoin(); }
  // Runs `task` on the worker after everything posted before it, and waits for it.
  void Run(std::function<void()> task) {
    std::promise<void> done;
    // Capturing task and done by reference holds because the body uses them only before set_value,
    // which the caller waits for.
    PostTask([&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }

 protected:
  // Registers this thread's loop under kWorkerThread, and Cleanup removes the same id, so code
  // that looks up the worker thread by that id finds this one.
  void Init() override { base::RegisterCurrentThread(base::kWorkerThread, loop()); }
  void Cleanup() override { base::UnregisterThread(base::kWorkerThread); }
};

// A parse failure is reported with the text but is not fatal. The returned value is then empty or
// partial, and the field checks that follow fail on their own.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(base::ParseJson(text, &value)) << text;
  return value;
}

class TelemetryReportsTest : public ::testing::Test {
 protected:
  // One collector serves the whole suite, so its request list grows across tests. Each test
  // therefore counts the requests before it acts and looks only at later ones.
  static void SetUpTestSuite() {
    collector_ = new Collector;
    ASSERT_TRUE(collector_->Start());
  }
  static void TearDownTestSuite() { delete collector_; }

  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", scratch_.path().c_str(), 1);
    package_.SetDiskFolder(scratch_.path());
    texts_.Load("ja", package_);
    model::LauncherModel::Services services;
    services.package = &package_;
    services.texts = &texts_;
    // The services hold the addresses of package_ and texts_. Those members are declared before
    // model_ and so outlive it.
    model_ = std::make_unique<model::LauncherModel>(scratch_.path(), std::move(services));
    // These values reappear in the reports checked in the first test: the game id as gid and
    // channel, the local version as app_version, the remote map id as download_game_version, and
    // the speed setting 2048 as limit_speed.
    model_->config().SetInstallPackageType("full");
    model_->config().SetGameId("gid-77");
    model_->gate().SetPublicIp("203.0.113.9");
    model_->versions().SetLocalGameVersion("10080_1_0");
    model_->versions().SetLatestGameVersion("10081_1_0");
    model_->versions().SetRemoteMapId("map-81");
    model_->EditSettings([&](auto& s) { s.languageCode = "ja"; });
    model_->EditSettings([&](auto& s) { s.downloadSpeed = 2048; });
    host_ = std::make_unique<test_fixtures::RecordingHost>(scratch_.path());
    // Points the report functions at this model, engine and sender. TearDown sets them back to
    // null, so no report raised after a test reaches its destroyed objects.
    telemetry::UseSources(model_.get(), &engine_, &sender_);
    ASSERT_TRUE(worker_.Start());
  }

  void ShutdownEngine() {
    // The engine and the sender were both built on transport_, so the transport is shut down after
    // them.
    engine_.Shutdown();
    sender_.Shutdown();
    transport_.Shutdown();
  }

  void TearDown() override {
    // The shutdown runs on the worker, where InitEngine started these objects. Only then is the
    // thread stopped and the sources cleared.
    worker_.Run([this] { ShutdownEngine(); });
    worker_.StopAndJoin();
    telemetry::UseSources(nullptr, nullptr, nullptr);
  }

  std::string TrackUrl(const std::string& behaviour) const {
    // The behaviour word is part of the collector's base URL and chooses how it answers: "ok",
    // "stall" or "status500" in these tests.
    return collector_->BaseUrl(behaviour) + "/track/json_track?token=" + kToken;
  }
  std::string AttributionUrl(const std::string& behaviour) const {
    return collector_->BaseUrl(behaviour) + "/v1/adjust";
  }

  // Starts the engine on the worker with these endpoints.
  void InitEngine(const std::string& track_url, const std::string& attribution_url,
                  int post_ms = 6000) {
    download::DownloadConfig config;
    // The collector's CA file lets the TLS connection accept the local collector's certificate.
    // post_ms bounds both the connect and the whole POST, 6000 ms unless a test passes less.
    config.ca_file = collector_->ca_file();
    config.track_url = track_url;
    config.attribution_url = attribution_url;
    config.timeouts.post_connect_ms = post_ms;
    config.timeouts.post_total_ms = post_ms;
    worker_.Run([&] {
      transport_.Init(config);
      engine_.Init(host_.get());
    });
  }

  // Waits until the worker has handled everything posted so far.
  void Settle() {
    worker_.Run([] {});
  }
  void SendQueued() {
    worker_.Run([this] { sender_.SendQueuedPost(); });
  }
  // The requests that arrived after the first `from`, once `count` of them have.
  std::vector<CollectedRequest> WaitForNew(size_t from, size_t count) {
    // The wait is for from + count requests in all, for at most 30000 ms. On timeout the
    // expectation fails, but whatever arrived is still returned, so the callers' size checks show
    // the shortfall. std::min keeps the start inside the list: with from 5 and only 3 held, the
    // slice starts at 3 and is empty.
    EXPECT_TRUE(collector_->WaitForRequests(from + count, 30000));
    std::vector<CollectedRequest> all = collector_->Requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }
  // Proves that nothing else was sent: a marker sent now is the only new request.
  void ExpectOnlyMarkerAfter(size_t from) {
    // The body carries `from`, so two markers in one test are told apart, and SendJsonNow sends it
    // without the queue. Had any other request arrived after `from`, it would be first in the
    // slice and the checks would fail.
    const std::string marker = "{\"marker\":\"" + std::to_string(from) + "\"}";
    worker_.Run([&] { sender_.SendJsonNow(marker, TrackUrl("ok")); });
    std::vector<CollectedRequest> seen = WaitForNew(from, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, marker);
  }

  static Collector* collector_;
  ScratchDir scratch_;
  resources::ResourcePackage package_;
  resources::LanguageTexts texts_;
  std::unique_ptr<model::LauncherModel> model_;
  std::unique_ptr<test_fixtures::RecordingHost> host_;
  download::Transport transport_;
  download::TraceLog trace_;
  // transport_ and trace_ are declared above, so they exist when these two take references to
  // them.
  download::DownloadManager engine_{transport_, trace_};
  telemetry::ReportSender sender_{transport_, trace_};
  // Declared last, the worker is destroyed first, joining its thread before the engine, sender and
  // transport its tasks use.
  Worker worker_;
};

Collector* TelemetryReportsTest::collector_ = nullptr;

TEST_F(TelemetryReportsTest, EveryKindReachesTheCollectorFromTheWorker) {
  InitEngine(TrackUrl("ok"), AttributionUrl("ok"));
  // Counted before reporting because the collector keeps requests from earlier tests.
  const size_t before = collector_->Requests().size();
  {
    // The caller's texts die before the worker builds anything: the reports hold copies.
    std::string kind = "click_button", action = "Install";
    // After this call the strings are overwritten and then destroyed at the closing brace, while
    // the report is built later on the worker. The checks below still find "install" and "17", not
    // "changed" or "99".
    telemetry::ReportUiClick(kind, action);
    action = "changed";
    std::string code = "17";
    telemetry::ReportLauncherDetail(code, "2.000", "1.250", "37");
    code = "99";
  }
  telemetry::ReportAttribution("download_game_finish", "2.000", "1.250", "37");
  // Of the two launcher events, the one with a false last argument is queued and the one with true
  // goes out at once, as the counts below show.
  telemetry::ReportLauncherEvent("", "", "", "Install", "", false);
  telemetry::ReportLauncherEvent("KELP.exe: exit 3", "", "", "Exception", "", true);
  telemetry::ReportSettingsChange("", "1", 2048, 0);
  Settle();
  // Sent at once: the detail, the attribution query and the exception event; the click, the
  // install step and the settings change wait for the idle flow.
  std::vector<CollectedRequest> at_once = WaitForNew(before, 3);
  EXPECT_EQ(at_once.size(), 3u);
  size_t queued = 0;
  worker_.Run([&] { queued = sender_.QueuedReportCount(); });
  // Read on the worker, like every other use of the sender in these tests.
  EXPECT_EQ(queued, 3u);
  // Each SendQueued sends one queued report, so three calls empty the queue and bring the total to
  // six.
  for (int i = 0; i < 3; ++i) SendQueued();
  std::vector<CollectedRequest> all = WaitForNew(before, 6);
  ASSERT_EQ(all.size(), 6u);

  const std::string machine = platform::MachineId();
  const std::string cpu = platform::CpuName();
  std::map<std::string, Json::Value> by_kind;
  for (const CollectedRequest& r : all) {
    std::cout << "collector saw: " << r.method << " " << r.path << "?" << r.query << " " << r.body
              << "\n";
    // The attribution query is the only GET. All its fields travel in the query string, so its
    // body is empty.
    if (r.method == "GET") {
      EXPECT_EQ(r.path, "/v1/adjust");
      EXPECT_TRUE(r.body.empty());
      const std::string expected_start =
          "activity_kind=pc_starter&install_package_type=full&uuid=" + machine +
          "&gid=gid-77&app_version=10080_1_0&app_id=com.morrowgames.kva.pc.jp&";
      // rfind starting at position 0 can only match there, so this checks that the query starts
      // with these fields in this order.
      EXPECT_EQ(r.query.rfind(expected_start, 0), 0u) << r.query;
      EXPECT_NE(r.query.find("&event_name=download_game_finish&event_value1=2.000&"
                             "event_value2=1.250&event_value3=37&cpu_type="),
                std::string::npos)
          << r.query;
      // The CPU name is compared in its URL-escaped form, since the query holds it escaped.
      EXPECT_TRUE(r.query.ends_with("cpu_type=" + telemetry::EscapeForUrl(cpu))) << r.query;
      continue;
    }
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/track/json_track");
    EXPECT_EQ(r.query, std::string("token=") + kToken);
    EXPECT_EQ(r.content_type, "application/json; charset=UTF-8");
    Json::Value report = Parse(r.body);
    // Keyed by log_type followed by action_type. The five POSTs must give five distinct keys,
    // since a duplicate would overwrite an entry and fail the size check below.
    by_kind[report["log_type"].asString() + report["action_type"].asString()] = report;
  }
  ASSERT_EQ(by_kind.size(), 5u);
  const Json::Value& click = by_kind["ztrolepcstarteruiclick"];
  // The click was raised with "Install" and arrives lower-cased.
  EXPECT_EQ(click["action"], "install");
  EXPECT_EQ(click["pc_id"], model::DeviceId());
  const Json::Value& detail = by_kind["ztrolepclauncherdetail"];
  EXPECT_EQ(detail["action_id"], "17");
  EXPECT_EQ(detail["speed"], "2.000");
  EXPECT_EQ(detail["machine_guid"], machine);
  EXPECT_EQ(detail["cpu"], cpu);
  EXPECT_EQ(detail["system_ver"], platform::OsVersion());
  EXPECT_EQ(detail["channel"], "gid-77");
  EXPECT_EQ(detail["ip"], "203.0.113.9");
  // Both speed extremes read "0.000" because nothing has sampled a download speed in this test.
  EXPECT_EQ(detail["lowest_speed"], "0.000") << "no speed sample yet";
  EXPECT_EQ(detail["highest_speed"], "0.000");
  const Json::Value& install = by_kind["ztrolepclauncherinstall"];
  EXPECT_EQ(install["print_info"], "");
  EXPECT_EQ(install["limit_speed"], "2048");
  EXPECT_EQ(install["system_language"], "ja");
  EXPECT_EQ(install["system"], platform::OsProductName());
  EXPECT_EQ(install["install_launcher_path"], model_->AbsoluteLauncherFolder());
  EXPECT_EQ(install["download_game_version"], "map-81");
  const Json::Value& failure = by_kind["ztrolepclauncherexception"];
  EXPECT_EQ(failure["print_info"], "KELP.exe: exit 3");
  const Json::Value& setting = by_kind["ztrolepcstartersetting"];
  EXPECT_EQ(setting["close_set"], "1");
  // The first argument of ReportSettingsChange was empty, and the report leaves that field out
  // rather than sending it blank.
  EXPECT_FALSE(setting.isMember("if_autostart"));
  EXPECT_EQ(setting["install_speed_limit"], "2048");

  const auto recorded = telemetry::RecordedReports();
  // The recorder keeps the arguments as raised. The sixth from the end is the click, the first of
  // the six reports raised in this test, with "Install" still capitalised.
  ASSERT_GE(recorded.size(), 6u);
  EXPECT_EQ(recorded[recorded.size() - 6].values,
            (std::vector<std::string>{"click_button", "Install"}));
}

TEST_F(TelemetryReportsTest, QueuedReportsLeaveInOrderOnePerSend) {
  InitEngine(TrackUrl("ok"), AttributionUrl("ok"));
  const size_t before = collector_->Requests().size();
  for (const char* action : {"one", "two", "three"}) telemetry::ReportUiClick("community", action);
  Settle();
  // After each send exactly one more request must have arrived, so a send that emptied more than
  // one report fails at once.
  for (size_t sent = 1; sent <= 3; ++sent) {
    SendQueued();
    std::vector<CollectedRequest> seen = WaitForNew(before, sent);
    ASSERT_EQ(seen.size(), sent) << "one report per send";
  }
  std::vector<CollectedRequest> seen = collector_->Requests();
  std::vector<std::string> actions;
  // The actions are read in the collector's arrival order, which must match the order the clicks
  // were raised.
  for (size_t i = before; i < seen.size(); ++i)
    actions.push_back(Parse(seen[i].body)["action"].asString());
  EXPECT_EQ(actions, (std::vector<std::string>{"one", "two", "three"}));
  SendQueued();  // the queue is empty: nothing goes out
  ExpectOnlyMarkerAfter(before + 3);
}

TEST_F(TelemetryReportsTest, TurnedOffSendsNothing) {
  InitEngine(TrackUrl("ok"), AttributionUrl("ok"));
  // The switch is turned off after the engine starts and before any report is raised. All six
  // calls below are then dropped, both the ones sent at once and the queued ones.
  model_->config().editServer().telemetry = false;
  const size_t before = collector_->Requests().size();
  telemetry::ReportUiClick("click_button", "play");
  telemetry::ReportLauncherDetail("13", "0", "0", "0");
  telemetry::ReportAttribution("click_launch_start_open", "0", "0", "0");
  telemetry::ReportLauncherEvent("", "", "", "play", "", true);
  telemetry::ReportLauncherEvent("rungame", "", "", "", "pre_install", false);
  telemetry::ReportSettingsChange("1", "", 0, 0);
  Settle();
  // Starting at 1 makes the check fail if the worker task never assigns it.
  size_t queued = 1;
  worker_.Run([&] { queued = sender_.QueuedReportCount(); });
  EXPECT_EQ(queued, 0u) << "nothing waits to be sent later either";
  ExpectOnlyMarkerAfter(before);
}

TEST_F(TelemetryReportsTest, AnEmptyEndpointSendsNothingToIt) {
  // The track endpoint is empty while the attribution one is set, so only the attribution GET can
  // reach the collector.
  InitEngine("", AttributionUrl("ok"));
  const size_t before = collector_->Requests().size();
  telemetry::ReportUiClick("click_button", "play");
  telemetry::ReportLauncherDetail("13", "0", "0", "0");
  telemetry::ReportLauncherEvent("", "", "", "play", "", false);
  telemetry::ReportAttribution("click_launch_start_open", "0", "0", "0");
  Settle();
  size_t queued = 1;
  worker_.Run([&] { queued = sender_.QueuedReportCount(); });
  EXPECT_EQ(queued, 0u) << "no queued report keeps the idle worker awake";
  std::vector<CollectedRequest> seen = WaitForNew(before, 1);
  ASSERT_EQ(seen.size(), 1u) << "only the attribution query, whose endpoint is set";
  EXPECT_EQ(seen[0].path, "/v1/adjust");
  // The event was raised with "0" values, yet for this event name the query carries no event_value
  // fields, unlike download_game_finish in the first test.
  EXPECT_EQ(seen[0].query.find("event_value1"), std::string::npos)
      << "click_launch_start_open carries no event values";
  EXPECT_TRUE(seen[0].query.find("&event_name=click_launch_start_open&cpu_type=") !=
              std::string::npos)
      << seen[0].query;
}

TEST_F(TelemetryReportsTest, AFailingCollectorCostsOneTimeLimitAndTheReportIsDropped) {
  struct Case {
    const char* behaviour;
  };
  for (const Case c : {Case{"stall"}, Case{"status500"}}) {
    SCOPED_TRACE(c.behaviour);
    // Each case restarts the engine, so the second case gets endpoints for its own behaviour and
    // the shorter 1500 ms limit.
    worker_.Run([this] { ShutdownEngine(); });
    InitEngine(TrackUrl(c.behaviour), AttributionUrl(c.behaviour), 1500);
    const size_t before = collector_->Requests().size();
    const uint32_t start = base::TickCount();
    // The detail goes out at once and the click waits for SendQueued. The collector records both
    // requests even though it then stalls or answers with status 500.
    telemetry::ReportLauncherDetail("14", "", "", "");
    telemetry::ReportUiClick("click_button", "install");
    Settle();
    SendQueued();
    std::vector<CollectedRequest> seen = WaitForNew(before, 2);
    ASSERT_EQ(seen.size(), 2u);
    // Both sends gave up by their own time limit; the bound only catches a worker held for
    // far longer than two limits (a stall without a time limit would hold it for ever).
    EXPECT_LT(base::TickCount() - start, 20000u);
    size_t queued = 1;
    worker_.Run([&] { queued = sender_.QueuedReportCount(); });
    EXPECT_EQ(queued, 0u) << "a failed report is not queued again";
    SendQueued();
    ExpectOnlyMarkerAfter(before + 2);
    // Passes when no trace log was written, or when one was written without the token in it.
    EXPECT_FALSE(std::filesystem::exists(scratch_.Join("dltrace.log")) &&
                 test_fixtures::ReadFileText(scratch_.Join("dltrace.log")).find(kToken) !=
                     std::string::npos)
        << "the token is never logged";
  }
}

// At exit the engine is stopped (its flow requests end) and its reports get one short bound: a
// collector that answers takes every queued report, one that stalls holds the exit for about
// the bound, not one time limit per report.
TEST_F(TelemetryReportsTest, AtExitQueuedReportsLeaveWithinOneBound) {
  struct Case {
    const char* behaviour;
    size_t arrive;  // queued reports the collector sees
  };
  // arrive counts what the collector records: all three when it answers, only the first when it
  // stalls, because that send uses up the single bound.
  for (const Case c : {Case{"ok", 3}, Case{"stall", 1}}) {
    SCOPED_TRACE(c.behaviour);
    worker_.Run([this] { ShutdownEngine(); });
    InitEngine(TrackUrl(c.behaviour), AttributionUrl(c.behaviour));  // 6 s per report
    const size_t before = collector_->Requests().size();
    for (const char* action : {"install", "play", "update"})
      telemetry::ReportUiClick("click_button", action);
    Settle();
    // The bound is set and the transport stopped from the test thread after Settle, before the
    // flush runs on the worker.
    sender_.LimitReportsTo(1000);
    transport_.Stop();
    const uint32_t start = base::TickCount();
    worker_.Run([this] { sender_.SendAllQueuedPosts(); });
    const uint32_t took = base::TickCount() - start;
    std::vector<CollectedRequest> seen = WaitForNew(before, c.arrive);
    ASSERT_EQ(seen.size(), c.arrive);
    // The last recorded request must be one of this case's clicks.
    EXPECT_NE(seen.back().body.find("click_button"), std::string::npos);
    // Three stalled reports with their own limits would hold it for 18 s.
    EXPECT_LT(took, 4000u) << "the bound, not one time limit per report";
  }
}

}  // namespace
