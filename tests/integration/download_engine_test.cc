// The download engine against a real nginx (TLS with a test CA, HTTP/2, ranges) and the
// fault-injecting mirror: segmented downloads, mirror fail-over, md5 retries, resume records,
// interruption by SIGKILL, cancel, pause, single requests and posts.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/file_io.h"
#include "base/json.h"
#include "base/tick.h"
#include "download/download_manager.h"
#include "download/request_client.h"
#include "download/resume_file.h"
#include "nginx_server.h"
#include "recording_host.h"
#include "telemetry/report_sender.h"
#include "test_process.h"
#include "version/file_utils.h"

namespace {

using download::DownloadManager;
using test_fixtures::FaultMirror;
using test_fixtures::NginxServer;
using test_fixtures::RecordingHost;
using test_fixtures::ScratchDir;

constexpr int64_t kTwoSegments = 33554432 + 1048576;  // 32 MiB + 1 MiB
// The single-request answer cap the size tests lower the engine's to.
constexpr int64_t kSmallCap = 4096;

std::string Md5Of(const std::string& path) {
  version::FileDigest digest;
  return version::FileMd5(path, &digest) ? digest.md5 : std::string();
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

struct Done {
  int code = 1;
  std::string url;
  std::string message;
  int calls = 0;
};

class DownloadEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new ScratchDir;
    ASSERT_TRUE(test_fixtures::WriteRandomFile(root_->Join("files/small.bin"), 100000, 1));
    ASSERT_TRUE(test_fixtures::WriteRandomFile(root_->Join("files/big.bin"), kTwoSegments, 2));
    ASSERT_TRUE(test_fixtures::WriteFileText(root_->Join("files/map.json"), "{\"a\":1}"));
    ASSERT_TRUE(test_fixtures::WriteFileText(root_->Join("files/plain.txt"), "not json"));
    // JSON documents exactly at and just over the test's answer cap.
    for (int64_t size : {kSmallCap, kSmallCap + 1}) {
      const std::string name = "files/doc" + std::to_string(size) + ".json";
      const std::string json =
          "{\"p\":\"" + std::string(static_cast<size_t>(size) - 8, 'x') + "\"}";
      ASSERT_TRUE(test_fixtures::WriteFileText(root_->Join(name), json));
    }
    ASSERT_TRUE(test_fixtures::WriteFileText(root_->Join("files/get/urls"),
                                             "{\"DlcAddr\":[\"https://127.0.0.1/game/\"]}"));
    // Compressed copies beside the documents and a file, for the prefixes that serve them.
    for (const char* name : {"files/map.json", "files/get/urls", "files/small.bin",
                             "files/doc4096.json", "files/doc4097.json"}) {
      ASSERT_EQ(test_fixtures::RunProcess({"gzip", "-k", "-f", "-n", root_->Join(name)}), 0);
    }
    small_md5_ = new std::string(Md5Of(root_->Join("files/small.bin")));
    big_md5_ = new std::string(Md5Of(root_->Join("files/big.bin")));
    nginx_ = new NginxServer;
    ASSERT_TRUE(nginx_->Start(root_->path()));
    mirror_ = new FaultMirror;
    ASSERT_TRUE(mirror_->Start(root_->Join("files")));
  }
  static void TearDownTestSuite() {
    delete mirror_;
    delete nginx_;
    delete root_;
    delete small_md5_;
    delete big_md5_;
  }

  void SetUp() override {
    config_.ca_file = nginx_->ca_file();
    config_.allow_http = true;  // the fault mirror speaks plain http
    config_.timeouts.transfer_total_ms = 20000;
    config_.timeouts.mirror_total_ms = 3000;
    StartEngine();
  }

  // (Re)starts the transport and the engine with `config_`.
  void StartEngine() {
    engine_.Shutdown();
    transport_.Init(config_);
    engine_.Init(&host_);
  }
  void UseMirrors(std::vector<std::string> urls) {
    transport_.Mirrors().SetResourceUrls(urls);
    transport_.Mirrors().UseResourceUrls();
  }

  // The request client's fetch with the answer taken apart, as the cases read it.
  using MemoryCallback =
      std::function<void(int user, int code, const std::string& request, const char* data,
                         size_t length, const std::string& error)>;
  using ProbeCallback = std::function<void(int user, int code, const std::string& request,
                                           bool found, const std::string& error)>;
  bool DownloadMemory(const std::string& path, const std::string& body, MemoryCallback callback,
                      int user) {
    return Fetch(download::FetchPurpose::kMemory, path, body, std::move(callback), user);
  }
  bool RequestUrl(const std::string& url, const std::string& body, MemoryCallback callback,
                  int user) {
    return Fetch(download::FetchPurpose::kRequest, url, body, std::move(callback), user);
  }
  bool Fetch(download::FetchPurpose purpose, const std::string& target, const std::string& body,
             MemoryCallback callback, int user) {
    return client_.Fetch(
        {purpose, target, body, user, [&callback](int u, const download::FetchAnswer& a) {
           callback(u, a.code, a.request, a.data, a.length, a.error);
         }});
  }
  bool ProbeUrl(const std::string& path, const std::string& body, ProbeCallback callback,
                int user) {
    return client_.Fetch({download::FetchPurpose::kProbe, path, body, user,
                          [&callback](int u, const download::FetchAnswer& a) {
                            callback(u, a.code, a.request, a.found, a.error);
                          }});
  }
  std::string NginxFiles() const { return nginx_->base_url() + "/files"; }

  void Queue(const std::string& name, const std::string& md5, int64_t size, Done* done,
             download::WrongContent wrong_content = download::WrongContent::kRetry) {
    engine_.DownloadFile(
        name, out_.Join(name), md5, size,
        [done](int user, int code, const std::string& url, const std::string& message) {
          EXPECT_EQ(user, 5);
          done->code = code;
          done->url = url;
          done->message = message;
          ++done->calls;
        },
        [this](int, double speed) { engine_.AddSpeedSample(speed); }, 5, wrong_content);
  }
  // Ticks like the worker does until `until` holds or `seconds` passed.
  template <typename F>
  bool TickUntil(F until, int seconds = 30) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!until()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine_.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  static ScratchDir* root_;
  static NginxServer* nginx_;
  static FaultMirror* mirror_;
  static std::string* small_md5_;
  static std::string* big_md5_;
  ScratchDir out_;
  RecordingHost host_{out_.path()};
  download::DownloadConfig config_;
  download::Transport transport_;
  download::TraceLog trace_;
  DownloadManager engine_{transport_, trace_};
  download::RequestClient client_{transport_};
  telemetry::ReportSender reports_{transport_, trace_};
};

ScratchDir* DownloadEngineTest::root_ = nullptr;
NginxServer* DownloadEngineTest::nginx_ = nullptr;
FaultMirror* DownloadEngineTest::mirror_ = nullptr;
std::string* DownloadEngineTest::small_md5_ = nullptr;
std::string* DownloadEngineTest::big_md5_ = nullptr;

TEST_F(DownloadEngineTest, FetchesSegmentedAndSmallFilesOverTlsAndHttp2) {
  UseMirrors({NginxFiles()});
  const int64_t served_before = nginx_->BytesServed("/files/big.bin");
  Done big, small, empty, plain;
  Queue("big.bin", *big_md5_, kTwoSegments, &big);
  Queue("small.bin", *small_md5_, 100000, &small);
  Queue("plain.txt", "", 8, &plain);  // no md5: one transfer, no resume record
  Queue("empty.bin", "", 0, &empty);  // created at once, no request
  EXPECT_EQ(empty.calls, 1);
  EXPECT_EQ(empty.code, 0);
  EXPECT_TRUE(Exists(out_.Join("empty.bin")));
  EXPECT_TRUE(Exists(out_.Join("big.bin.cfg")));  // planned segments recorded at once
  engine_.SetTotalBytes(kTwoSegments + 100000 + 8);

  ASSERT_TRUE(TickUntil([&] { return big.calls && small.calls && plain.calls; }));
  EXPECT_EQ(big.code, 0) << big.message;
  EXPECT_EQ(big.url, "big.bin");
  EXPECT_EQ(small.code, 0) << small.message;
  EXPECT_EQ(plain.code, 0) << plain.message;
  EXPECT_EQ(Md5Of(out_.Join("big.bin")), *big_md5_);
  EXPECT_EQ(Md5Of(out_.Join("small.bin")), *small_md5_);
  EXPECT_EQ(test_fixtures::ReadFileText(out_.Join("plain.txt")), "not json");
  EXPECT_FALSE(Exists(out_.Join("big.bin.cfg")));
  EXPECT_FALSE(Exists(out_.Join("small.bin.cfg")));
  EXPECT_EQ(nginx_->BytesServed("/files/big.bin") - served_before, kTwoSegments);
  // The engine vouches for a file it checked only while the file stays what it checked.
  EXPECT_TRUE(engine_.VerifiedInThisRun(out_.Join("big.bin"), *big_md5_));
  EXPECT_FALSE(engine_.VerifiedInThisRun(out_.Join("big.bin"), *small_md5_));
  EXPECT_FALSE(engine_.VerifiedInThisRun(out_.Join("plain.txt"), ""));
  EXPECT_TRUE(engine_.VerifiedInThisRun(out_.Join("small.bin"), *small_md5_));
  {
    std::ofstream append(out_.Join("small.bin"), std::ios::binary | std::ios::app);
    append << 'x';
  }
  EXPECT_FALSE(engine_.VerifiedInThisRun(out_.Join("small.bin"), *small_md5_));
  std::filesystem::resize_file(out_.Join("small.bin"), 100000);
  // Progress reached the window, last with every byte done.
  auto progress = host_.ByteCounts();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().done, engine_.TotalBytes());
  EXPECT_EQ(engine_.DoneBytes(), engine_.TotalBytes());

  // Already present with the right md5: success at once, no request, counted as done.
  const int requests = nginx_->RequestCount("/files/small.bin");
  engine_.CancelAll(0);
  Done again;
  Queue("small.bin", *small_md5_, 100000, &again);
  EXPECT_EQ(again.calls, 1);
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(engine_.DoneBytes(), 100000);
  EXPECT_EQ(nginx_->RequestCount("/files/small.bin"), requests);
}

TEST_F(DownloadEngineTest, FailingFirstMirrorFallsOverAfterThreeAttempts) {
  config_.timeouts.transfer_total_ms = 1500;  // the stalled mirror gives up quickly
  StartEngine();
  struct Case {
    const char* fault;
  };
  constexpr std::array<Case, 5> kCases{
      {{"status500"}, {"notfound"}, {"cut"}, {"stall"}, {"wrong"}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fault);
    engine_.CancelAll(0);
    std::filesystem::remove(out_.Join("small.bin"));
    const int before = mirror_->RequestCount(c.fault);
    UseMirrors({mirror_->BaseUrl(c.fault), NginxFiles()});
    Done done;
    Queue("small.bin", *small_md5_, 100000, &done);
    ASSERT_TRUE(TickUntil([&] { return done.calls > 0; }));
    EXPECT_EQ(done.code, 0) << done.message;
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(Md5Of(out_.Join("small.bin")), *small_md5_);
    EXPECT_EQ(mirror_->RequestCount(c.fault) - before, 3);
  }
}

TEST_F(DownloadEngineTest, FailuresOnEveryMirrorEndWithTheirCodes) {
  struct Case {
    std::vector<std::string> faults;
    int code;
    const char* message_start;
    int requests;
    download::WrongContent wrong_content = download::WrongContent::kRetry;
  };
  const std::array<Case, 4> cases{{
      {{"status500", "status500"}, -3, "0,500", 6},
      {{"wrong"}, -4, "check md5 error", 3},
      // Wrong bytes are not fetched from the same mirror again when the caller says a mirror
      // serves what it has: once per mirror.
      {{"wrong", "wrong"}, -4, "check md5 error", 2, download::WrongContent::kNextMirror},
      // Another range than the one asked for: refused before a byte is written.
      {{"shifted"}, -3, "23,206,Content-Range \"bytes 1-99999/100000\" answered bytes 0-99999", 3},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults[0]);
    engine_.CancelAll(0);
    std::vector<std::string> urls;
    for (const auto& f : c.faults) urls.push_back(mirror_->BaseUrl(f));
    const int before = mirror_->RequestCount(c.faults[0]);
    UseMirrors(urls);
    std::filesystem::remove(out_.Join("small.bin"));
    Done done;
    Queue("small.bin", *small_md5_, 100000, &done, c.wrong_content);
    ASSERT_TRUE(TickUntil([&] { return done.calls > 0; }));
    if (c.code == -4) {
      EXPECT_FALSE(std::filesystem::exists(out_.Join("small.bin")))
          << "bytes that failed their md5 are left behind";
    }
    if (c.faults[0] == "shifted") {
      EXPECT_EQ(std::filesystem::file_size(out_.Join("small.bin")), 0u)
          << "a refused range was written";
    }
    // Nothing else may report afterwards: a whole download through the engine, from a good
    // mirror that a stray retry of the failed file would also reach, proves time has passed.
    UseMirrors({NginxFiles()});
    Done later;
    engine_.DownloadFile(
        "small.bin", out_.Join("later.bin"), *small_md5_, 100000,
        [&later](int, int code, const std::string&, const std::string&) {
          later.code = code;
          ++later.calls;
        },
        [](int, double) {}, 6);
    ASSERT_TRUE(TickUntil([&] { return later.calls > 0; }));
    EXPECT_EQ(later.code, 0);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.code, c.code);
    EXPECT_EQ(done.message.rfind(c.message_start, 0), 0u) << done.message;
    EXPECT_EQ(mirror_->RequestCount(c.faults[0]) - before, c.requests);
  }
  EXPECT_NE(test_fixtures::ReadFileText(engine_.TraceLogPath()).find("!="), std::string::npos);
}

// A mirror that ignores Range answers a segment with the whole file: that answer becomes the
// file's one transfer, written from the first byte, and the other segment is cancelled.
TEST_F(DownloadEngineTest, WholeFileAnswerToARangeBecomesTheFilesOneTransfer) {
  UseMirrors({mirror_->BaseUrl("whole")});
  const int before = mirror_->RequestCount("whole");
  Done done;
  Queue("big.bin", *big_md5_, kTwoSegments, &done);
  engine_.SetTotalBytes(kTwoSegments);
  ASSERT_TRUE(TickUntil([&] { return done.calls > 0; }, 60));
  EXPECT_EQ(done.code, 0) << done.message;
  EXPECT_EQ(done.calls, 1);
  EXPECT_EQ(Md5Of(out_.Join("big.bin")), *big_md5_);
  EXPECT_FALSE(Exists(out_.Join("big.bin.cfg")));
  EXPECT_EQ(engine_.DoneBytes(), kTwoSegments) << "bytes counted twice or lost";
  EXPECT_LE(mirror_->RequestCount("whole") - before, 2) << "a segment was asked for again";
}

// nginx with `max_ranges 0` answers every range with 200 and the whole file. A fresh download
// and one continued from a resume record both end with the right file, the record gone, and
// about one file's worth of bytes served.
TEST_F(DownloadEngineTest, ServerIgnoringRangesServesTheFileAboutOnce) {
  constexpr int64_t kThreeSegments = 2 * 33554432 + 1048576;
  ScratchDir root;
  ASSERT_TRUE(test_fixtures::WriteRandomFile(root.Join("files/large.bin"), kThreeSegments, 7));
  const std::string md5 = Md5Of(root.Join("files/large.bin"));
  NginxServer no_ranges;
  ASSERT_TRUE(no_ranges.Start(root.path(), "nginx", 0));
  config_.ca_file = no_ranges.ca_file();
  StartEngine();
  UseMirrors({no_ranges.base_url() + "/files"});
  const std::string target = out_.Join("large.bin");
  const std::string record = download::ResumeFilePath(target);
  struct Case {
    const char* name;
    bool resume;  // a record says the first MiB of every segment is there
  };
  for (const Case& c : std::array<Case, 2>{{{"fresh", false}, {"resumed", true}}}) {
    SCOPED_TRACE(c.name);
    engine_.CancelAll(0);
    std::filesystem::remove(target);
    if (c.resume) {
      std::filesystem::copy_file(root.Join("files/large.bin"), target);
      std::vector<download::Segment> left;
      for (const download::Segment& s : download::PlanSegments(kThreeSegments))
        left.push_back({s.index, s.begin + 1048576, s.end});
      ASSERT_TRUE(download::SaveResumeFile(target, md5, left));
    }
    const int64_t before = no_ranges.BytesServed("/files/large.bin");
    Done done;
    Queue("large.bin", md5, kThreeSegments, &done);
    engine_.SetTotalBytes(kThreeSegments);
    ASSERT_TRUE(TickUntil([&] { return done.calls > 0; }, 60));
    EXPECT_EQ(done.code, 0) << done.message;
    EXPECT_EQ(Md5Of(target), md5);
    EXPECT_FALSE(Exists(record));
    EXPECT_EQ(engine_.DoneBytes(), kThreeSegments) << "bytes counted twice or lost";
    const int64_t served = no_ranges.BytesServed("/files/large.bin") - before;
    EXPECT_GE(served, kThreeSegments);
    EXPECT_LT(served, kThreeSegments + kThreeSegments / 4) << "served " << served;
  }
  // Cancelled segments show as 499 (closed by the client).
  for (const auto& r : no_ranges.Requests()) EXPECT_NE(r.status, 206) << "nginx honoured a range";
}

// One second of a busy server's wait in the busy tests.
constexpr int kTestSecondMs = 100;

// Gaps between the arrivals of the requests for `path` that came in after arrival `after`.
std::vector<int64_t> ArrivalGaps(const FaultMirror& mirror, const std::string& path,
                                 int64_t after) {
  std::vector<int64_t> gaps;
  int64_t previous = -1;
  for (const auto& r : mirror.Requests()) {
    if (r.arrival <= after || r.path != path) continue;
    if (previous >= 0) gaps.push_back(r.arrived_ms - previous);
    previous = r.arrived_ms;
  }
  return gaps;
}

int64_t LastArrival(const FaultMirror& mirror) {
  int64_t last = 0;
  for (const auto& r : mirror.Requests()) last = std::max(last, r.arrival);
  return last;
}

// A busy server (503, 429) is asked again only after a wait: its Retry-After, at most 30
// seconds, else 1 then 2 seconds. The transfer waits without holding a tick, and both segment
// transfers and single requests keep to the wait (measured between the mirror's arrivals).
TEST_F(DownloadEngineTest, BusyServerIsAskedAgainOnlyAfterItsWait) {
  config_.timeouts.busy_second_ms = kTestSecondMs;
  StartEngine();
  struct Case {
    const char* fault;           // busy for the first requests of each file, then the file
    std::vector<int64_t> waits;  // in seconds, before each attempt after the first
  };
  const std::array<Case, 4> cases{{
      {"status503-2", {1, 2}},
      {"status429-2", {1, 2}},
      {"status503after3-1", {3}},
      {"status429after600-1", {30}},  // the server's wish, capped
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    engine_.CancelAll(0);
    std::filesystem::remove(out_.Join("small.bin"));
    UseMirrors({mirror_->BaseUrl(c.fault)});
    int64_t after = LastArrival(*mirror_);
    Done done;
    Queue("small.bin", *small_md5_, 100000, &done);
    int ticks_waiting = 0;
    ASSERT_TRUE(TickUntil([&] {
      ticks_waiting += engine_.WaitingCount() == 1 && engine_.ActiveCount() == 0;
      return done.calls > 0;
    }));
    EXPECT_EQ(done.code, 0) << done.message;
    EXPECT_GT(ticks_waiting, 1) << "the wait held the tick";
    std::vector<int64_t> gaps = ArrivalGaps(*mirror_, "small.bin", after);
    ASSERT_EQ(gaps.size(), c.waits.size());
    for (size_t i = 0; i < gaps.size(); ++i) {
      EXPECT_GE(gaps[i], c.waits[i] * kTestSecondMs) << "attempt " << i + 2;
      EXPECT_LT(gaps[i], c.waits[i] * kTestSecondMs + 2500) << "attempt " << i + 2;
    }

    after = LastArrival(*mirror_);
    int code = 1;
    DownloadMemory(
        "map.json", "",
        [&](int, int r, const std::string&, const char*, size_t, const std::string&) { code = r; },
        1);
    EXPECT_EQ(code, 0);
    gaps = ArrivalGaps(*mirror_, "map.json", after);
    ASSERT_EQ(gaps.size(), c.waits.size());
    for (size_t i = 0; i < gaps.size(); ++i) {
      EXPECT_GE(gaps[i], c.waits[i] * kTestSecondMs) << "request " << i + 2;
    }
  }
}

// Cancelling drops a retry that waits for a busy server, and clearing the running flag ends a
// single request's wait at once.
TEST_F(DownloadEngineTest, WaitsForBusyServersEndWithCancelAndStop) {
  UseMirrors({mirror_->BaseUrl("status503after20")});  // a 20 s wait
  Done done;
  Queue("small.bin", *small_md5_, 100000, &done);
  ASSERT_TRUE(TickUntil([&] { return engine_.WaitingCount() == 1; }));
  engine_.CancelAll(0);
  EXPECT_EQ(engine_.WaitingCount() + engine_.PendingCount() + engine_.ActiveCount(), 0u);
  engine_.Tick();
  EXPECT_EQ(done.calls, 0);

  const int before = mirror_->RequestCount("status503after20");
  std::thread stopper([&] {
    // Stop once the busy answer is in, so the request waits for its second attempt.
    while (mirror_->RequestCount("status503after20") == before) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    transport_.Stop();
  });
  const uint32_t start = base::TickCount();
  int calls = 0;
  DownloadMemory(
      "map.json", "",
      [&](int, int, const std::string&, const char*, size_t, const std::string&) { ++calls; }, 1);
  stopper.join();
  EXPECT_LT(base::TicksSince(start), 10000u);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(mirror_->RequestCount("status503after20") - before, 1);
}

TEST_F(DownloadEngineTest, ResumeRecordsDecideWhatIsFetched) {
  UseMirrors({NginxFiles()});
  const std::string target = out_.Join("big.bin");
  const std::string record = download::ResumeFilePath(target);
  const std::string big = root_->Join("files/big.bin");
  struct Case {
    const char* name;
    std::string record_text;  // empty: none
    int64_t partial;          // the target holds this many first bytes of the file
    int64_t expected_bytes;   // served for this download
  };
  const std::vector<download::Segment> half{{0, 1048576, 33554431},
                                            {1, 33554432, kTwoSegments - 1}};
  const std::vector<download::Segment> done_all{{0, 33554432, 33554431},
                                                {1, kTwoSegments, kTwoSegments - 1}};
  // The record a launcher with 32-bit offsets left in the middle of this file: bytes from
  // 20000000 in the first segment and the whole second one missing.
  const std::string record_32bit = test_fixtures::ReadFileText(
      std::string(LAUNCHER_SOURCE_DIR) + "/tests/unit/download/record_32bit.cfg");
  ASSERT_NE(record_32bit.find(*big_md5_), std::string::npos) << "the record is for big.bin";
  const std::array<Case, 5> cases{{
      {"continues the missing ranges", download::ResumeFileText(*big_md5_, half), 1048576,
       kTwoSegments - 1048576},
      {"other md5 starts over", download::ResumeFileText("0123", half), 1048576, kTwoSegments},
      {"all segments done starts over", download::ResumeFileText(*big_md5_, done_all), 1048576,
       kTwoSegments},
      {"unreadable record starts over", "{ not json", 1048576, kTwoSegments},
      {"a 32-bit launcher's record continues", record_32bit, 20000000, kTwoSegments - 20000000},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.CancelAll(0);
    std::filesystem::remove(target);
    if (c.partial > 0) {
      std::filesystem::copy_file(big, target);
      std::filesystem::resize_file(target, static_cast<uintmax_t>(c.partial));
    }
    test_fixtures::WriteFileText(record, c.record_text);
    const int64_t before = nginx_->BytesServed("/files/big.bin");
    Done done;
    Queue("big.bin", *big_md5_, kTwoSegments, &done);
    engine_.SetTotalBytes(kTwoSegments);
    if (c.expected_bytes < kTwoSegments) {
      EXPECT_EQ(engine_.DoneBytes(), kTwoSegments - c.expected_bytes);  // no jump back
    }
    ASSERT_TRUE(TickUntil([&] { return done.calls > 0; }));
    EXPECT_EQ(done.code, 0) << done.message;
    EXPECT_EQ(Md5Of(target), *big_md5_);
    EXPECT_FALSE(Exists(record));
    EXPECT_EQ(nginx_->BytesServed("/files/big.bin") - before, c.expected_bytes);
  }
}

TEST_F(DownloadEngineTest, KilledDownloadContinuesWithOnlyTheMissingRanges) {
  const std::string list = out_.Join("list.txt");
  test_fixtures::WriteFileText(list, "big.bin " + *big_md5_ + " " + std::to_string(kTwoSegments));
  const std::string dest = out_.Join("dest");
  const std::string record = dest + "/big.bin.cfg";
  std::vector<std::string> run{DOWNLOAD_TOOL, "--base", NginxFiles(), "--list",         list,
                               "--out",       dest,     "--ca",       nginx_->ca_file()};
  // First run: slowed by the speed cap (about 1 MB/s per transfer), killed once its resume
  // record shows progress.
  std::vector<std::string> slow = run;
  slow.insert(slow.end(), {"--limit", "5000"});
  const int64_t before = nginx_->BytesServed("/files/big.bin");
  int pid = test_fixtures::SpawnProcess(slow, out_.Join("run1.txt"));
  ASSERT_GT(pid, 0);
  std::vector<download::Segment> left;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int64_t remaining = kTwoSegments;
  while (std::chrono::steady_clock::now() < deadline && remaining > kTwoSegments - 1500000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string text = test_fixtures::ReadFileText(record);
    if (download::ParseResumeFile(text, *big_md5_, kTwoSegments, &left) ==
        download::ResumeParse::kSegments) {
      remaining = 0;
      for (const auto& s : left) remaining += int64_t{s.end} - s.begin + 1;
    }
  }
  test_fixtures::KillProcess(pid);
  ASSERT_LT(remaining, kTwoSegments - 1500000) << "no progress recorded";
  // What the record says after the kill is exactly what the second run asks for.
  download::ParseResumeFile(test_fixtures::ReadFileText(record), *big_md5_, kTwoSegments, &left);
  remaining = 0;
  for (const auto& s : left) remaining += int64_t{s.end} - s.begin + 1;
  const int64_t first_run = nginx_->BytesServed("/files/big.bin") - before;

  ASSERT_EQ(test_fixtures::RunProcess(run, out_.Join("run2.txt")), 0)
      << test_fixtures::ReadFileText(out_.Join("run2.txt"));
  const int64_t second_run = nginx_->BytesServed("/files/big.bin") - before - first_run;
  EXPECT_EQ(second_run, remaining);
  EXPECT_LT(second_run, kTwoSegments);
  EXPECT_EQ(Md5Of(dest + "/big.bin"), *big_md5_);
  EXPECT_FALSE(Exists(record));
}

TEST_F(DownloadEngineTest, CancelCallsNoCallbackAndKeepsTheResumeRecord) {
  host_.SetLimit(0, true, 1000);  // slow enough to still be running
  UseMirrors({NginxFiles()});
  Done done;
  Queue("big.bin", *big_md5_, kTwoSegments, &done);
  ASSERT_TRUE(TickUntil([&] { return engine_.DoneBytes() > 0; }));
  engine_.CancelAll(1);
  EXPECT_EQ(engine_.ActiveCount() + engine_.PendingCount(), 0u);
  EXPECT_EQ(engine_.DownloadMode(), 1);
  for (int i = 0; i < 100; ++i) {
    engine_.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(done.calls, 0);
  EXPECT_TRUE(Exists(out_.Join("big.bin.cfg")));
}

// A limit changed in the settings reaches the transfers already running, not only later ones:
// under the cap the big file would take half an hour, so finishing at all shows it was lifted.
TEST_F(DownloadEngineTest, ALiftedLimitReachesTheRunningTransfers) {
  // No transfer ends on its own time limit and starts again under the new setting.
  config_.timeouts.transfer_total_ms = 3600000;
  StartEngine();
  host_.SetLimit(0, true, 100);  // 20400 B/s per transfer
  UseMirrors({NginxFiles()});
  Done done;
  Queue("big.bin", *big_md5_, kTwoSegments, &done);
  ASSERT_TRUE(TickUntil([&] { return engine_.DoneBytes() > 0; }));
  EXPECT_GT(engine_.ActiveCount(), 0u);
  host_.SetLimit(0, false, 100);
  engine_.ApplySpeedLimit(0);
  ASSERT_TRUE(TickUntil([&] { return done.calls > 0; }, 90))
      << "still capped: " << engine_.DoneBytes() << " bytes";
  EXPECT_EQ(done.code, 0) << done.message;
  EXPECT_EQ(Md5Of(out_.Join("big.bin")), *big_md5_);
}

// A limit lowered while the transfers run fast, or set where there was none, slows them to
// about the new limit at once: bytes keep coming, no faster than the limit allows, and the file
// still arrives whole once the limit is lifted. libcurl judges a transfer by its bytes since a
// mark it moves only now and then, so a transfer that ran fast would receive nothing until those
// bytes fit the new limit (minutes here); and with full receive buffers a capped transfer takes
// a megabyte or more at once and then nothing for half a minute. Measured between the
// transfers' progress events; the bounds are generous and only tell a limit that holds from a
// stall or a burst.
TEST_F(DownloadEngineTest, ALoweredLimitSlowsTheRunningTransfersWithoutAStall) {
  using Clock = std::chrono::steady_clock;
  // No transfer ends on its own time limit and starts again under the new setting.
  config_.timeouts.transfer_total_ms = 3600000;
  StartEngine();
  UseMirrors({NginxFiles()});
  constexpr int kLowered = 300;
  constexpr double kLoweredPerTransfer = kLowered * 204.0;  // bytes per second
  struct Case {
    const char* name;
    bool capped;          // the transfers start under a limit
    int kilobytes;        // that limit
    int64_t lower_after;  // bytes received before the limit is lowered
    bool paused;          // lowered during a pause, measured from the continue
  };
  constexpr std::array<Case, 3> kCases{{
      {"lowered from 10000 KB/s", true, 10000, 4000000, false},
      {"set where there was none", false, 0, 1, false},
      {"lowered during a pause", true, 10000, 4000000, true},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    engine_.CancelAll(0);
    std::filesystem::remove(out_.Join("big.bin"));
    std::filesystem::remove(out_.Join("big.bin.cfg"));
    host_.SetLimit(0, c.capped, c.kilobytes);
    const int64_t served_before = nginx_->BytesServed("/files/big.bin");
    // The bytes received by each progress event.
    struct Event {
      Clock::time_point at;
      int64_t bytes;
    };
    std::vector<Event> events;
    Done done;
    engine_.DownloadFile(
        "big.bin", out_.Join("big.bin"), *big_md5_, kTwoSegments,
        [&done](int, int code, const std::string&, const std::string& message) {
          done.code = code;
          done.message = message;
          ++done.calls;
        },
        [&](int, double) {
          events.push_back({Clock::now(), engine_.DoneBytes()});
        },
        5);
    engine_.SetTotalBytes(kTwoSegments);
    ASSERT_TRUE(TickUntil([&] { return engine_.DoneBytes() >= c.lower_after; }));
    ASSERT_EQ(done.calls, 0) << "finished before the limit came";
    const double transfers = static_cast<double>(engine_.ActiveCount());
    ASSERT_GT(transfers, 0);

    if (c.paused) engine_.TogglePause();
    const int64_t lowered_bytes = engine_.DoneBytes();
    Clock::time_point lowered_at = Clock::now();
    host_.SetLimit(0, true, kLowered);
    engine_.ApplySpeedLimit(0);
    if (c.paused) {
      // The transfers wait for the continue to start again under the new limit.
      engine_.Tick();
      EXPECT_EQ(engine_.ActiveCount(), 0u);
      EXPECT_EQ(engine_.PendingCount(), static_cast<size_t>(transfers));
      EXPECT_EQ(engine_.DoneBytes(), lowered_bytes);
      lowered_at = Clock::now();
      engine_.TogglePause();
    }
    // About eight seconds' worth of one transfer at the new limit.
    const int64_t wanted = static_cast<int64_t>(8 * kLoweredPerTransfer);
    ASSERT_TRUE(TickUntil([&] { return engine_.DoneBytes() - lowered_bytes >= wanted; }, 40))
        << "stalled: " << engine_.DoneBytes() - lowered_bytes << " bytes in 40 s";
    // Bytes kept coming: no long stretch between one event that brought bytes and the next.
    double longest_gap = 0;
    Clock::time_point last_growth = lowered_at;
    int64_t last_bytes = lowered_bytes;
    for (const Event& e : events) {
      if (e.at < lowered_at || e.bytes == last_bytes) continue;
      longest_gap =
          std::max(longest_gap, std::chrono::duration<double>(e.at - last_growth).count());
      last_growth = e.at;
      last_bytes = e.bytes;
    }
    EXPECT_LT(longest_gap, 6.0) << "seconds without a byte";
    // Not faster than the new limit allows the transfers that were running.
    const Event& last = events.back();
    const double seconds = std::chrono::duration<double>(last.at - lowered_at).count();
    const double rate = static_cast<double>(last.bytes - lowered_bytes) / seconds;
    EXPECT_LT(rate, transfers * kLoweredPerTransfer * 2)
        << "not slowed down: " << last.bytes - lowered_bytes << " bytes in " << seconds << " s";

    // Lifted again: the rest comes at full speed, every byte once.
    host_.SetLimit(0, false, 0);
    engine_.ApplySpeedLimit(0);
    ASSERT_TRUE(TickUntil([&] { return done.calls > 0; }, 90));
    EXPECT_EQ(done.code, 0) << done.message;
    EXPECT_EQ(Md5Of(out_.Join("big.bin")), *big_md5_);
    EXPECT_FALSE(Exists(out_.Join("big.bin.cfg")));
    EXPECT_EQ(engine_.DoneBytes(), kTwoSegments) << "bytes counted twice or lost";
    // Fetched again: only what was on its way when the transfers started anew (the sockets'
    // buffers, a few MB here), not their segments.
    const int64_t again = nginx_->BytesServed("/files/big.bin") - served_before - kTwoSegments;
    EXPECT_LT(again, kTwoSegments / 3) << again << " bytes fetched again";
  }
}

// The limit is per transfer, so transfers running side by side under it together get their
// shares added up. Capped streams multiplexed on one connection starve each other instead:
// libcurl holds the whole connection back for the stream over its limit, and the player got
// about one transfer's share whatever the number of transfers.
TEST_F(DownloadEngineTest, CappedTransfersSideBySideEachGetTheirShare) {
  using Clock = std::chrono::steady_clock;
  config_.timeouts.transfer_total_ms = 3600000;
  StartEngine();
  UseMirrors({NginxFiles()});
  constexpr int kLimit = 300;
  constexpr double kPerTransfer = kLimit * 204.0;  // bytes per second
  host_.SetLimit(0, true, kLimit);
  Done done;
  Queue("big.bin", *big_md5_, kTwoSegments, &done);
  ASSERT_TRUE(TickUntil([&] { return engine_.ActiveCount() == 2 && engine_.DoneBytes() > 0; }));
  // Past the first second, where libcurl lets a transfer start above its limit.
  const Clock::time_point warm = Clock::now() + std::chrono::seconds(2);
  ASSERT_TRUE(TickUntil([&] { return Clock::now() >= warm; }));
  const int64_t start_bytes = engine_.DoneBytes();
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(TickUntil([&] { return Clock::now() - start >= std::chrono::seconds(8); }));
  ASSERT_EQ(engine_.ActiveCount(), 2u);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double rate = static_cast<double>(engine_.DoneBytes() - start_bytes) / seconds;
  EXPECT_GT(rate, 1.5 * kPerTransfer) << "two transfers under the limit got " << rate << " B/s";
  EXPECT_LT(rate, 2 * 2 * kPerTransfer) << "over the limit: " << rate << " B/s";
  host_.SetLimit(0, false, 0);
  engine_.ApplySpeedLimit(0);
  ASSERT_TRUE(TickUntil([&] { return done.calls > 0; }, 90));
  EXPECT_EQ(done.code, 0) << done.message;
  EXPECT_EQ(Md5Of(out_.Join("big.bin")), *big_md5_);
}

TEST_F(DownloadEngineTest, PauseHoldsNewStartsAndProgressUntilContinued) {
  // Large enough that the per-transfer cap, not libcurl's first burst, decides when a file ends.
  host_.SetLimit(0, true, 10240);
  UseMirrors({NginxFiles()});
  std::array<Done, 7> done;
  for (int i = 0; i < 7; ++i) {
    test_fixtures::WriteRandomFile(root_->Join("files/p" + std::to_string(i) + ".bin"), 3000000,
                                   10 + i);
  }
  int64_t total = 0;
  for (int i = 0; i < 7; ++i) {
    const std::string name = "p" + std::to_string(i) + ".bin";
    Queue(name, Md5Of(root_->Join("files/" + name)), 3000000, &done[i]);
    total += 3000000;
  }
  engine_.SetTotalBytes(total);
  engine_.Tick();
  EXPECT_EQ(engine_.ActiveCount(), 5u);  // five at a time
  EXPECT_EQ(engine_.PendingCount(), 2u);
  engine_.TogglePause();
  EXPECT_TRUE(engine_.IsPaused());
  auto paused = host_.Pauses();
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_TRUE(paused[0]);
  host_.Clear();
  for (int i = 0; i < 500; ++i) {  // about two seconds
    engine_.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(engine_.PendingCount(), 2u);
  EXPECT_TRUE(host_.ByteCounts().empty());
  EXPECT_TRUE(host_.Speeds().empty());
  engine_.TogglePause();
  paused = host_.Pauses();
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_FALSE(paused[0]);
  ASSERT_TRUE(TickUntil([&] {
    for (const Done& d : done) {
      if (!d.calls) return false;
    }
    return true;
  }));
  for (const Done& d : done) EXPECT_EQ(d.code, 0) << d.message;
}

TEST_F(DownloadEngineTest, SingleRequestsProbeFetchAndPost) {
  UseMirrors({NginxFiles()});
  struct Probe {
    const char* path;
    int code;
    bool found;
  };
  for (const Probe& p : std::array<Probe, 2>{{{"small.bin", 0, true}, {"absent.bin", 0, false}}}) {
    int calls = 0;
    EXPECT_TRUE(ProbeUrl(
        p.path, "",
        [&](int user, int code, const std::string& request, bool found, const std::string&) {
          ++calls;
          EXPECT_EQ(user, 7);
          EXPECT_EQ(code, p.code);
          EXPECT_EQ(found, p.found);
          EXPECT_EQ(request, std::string(p.path) + "/");
        },
        7));
    EXPECT_EQ(calls, 1);
  }

  // A mirror answering 500 everywhere: three attempts per mirror, then -2.
  const int before = mirror_->RequestCount("status500");
  UseMirrors({mirror_->BaseUrl("status500"), mirror_->BaseUrl("status500")});
  int code = 1;
  ProbeUrl(
      "small.bin", "",
      [&](int, int c, const std::string&, bool found, const std::string& error) {
        code = c;
        EXPECT_FALSE(found);
        EXPECT_FALSE(error.empty());
      },
      7);
  EXPECT_EQ(code, -2);
  EXPECT_EQ(mirror_->RequestCount("status500") - before, 6);

  UseMirrors({NginxFiles()});
  struct Memory {
    const char* path;
    const char* body;
    bool json_error;
  };
  for (const Memory& m :
       std::array<Memory, 2>{{{"map.json", "{\"a\":1}", false}, {"plain.txt", "not json", true}}}) {
    std::string data, error;
    int result = 1;
    EXPECT_TRUE(DownloadMemory(
        m.path, "",
        [&](int, int c, const std::string&, const char* d, size_t n, const std::string& e) {
          result = c;
          data.assign(d, n);
          error = e;
        },
        3));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(data, m.body);
    EXPECT_EQ(!error.empty(), m.json_error);
  }
  UseMirrors({});
  int empty_code = 0;
  std::string empty_error;
  EXPECT_FALSE(DownloadMemory(
      "map.json", "",
      [&](int, int c, const std::string&, const char*, size_t, const std::string& e) {
        empty_code = c;
        empty_error = e;
      },
      3));
  EXPECT_EQ(empty_code, -1);
  EXPECT_EQ(empty_error, "DownloadMemory URL is empty");
  Done no_url;
  Queue("x.bin", "", 10, &no_url);
  EXPECT_EQ(no_url.code, -1);
  EXPECT_EQ(no_url.message, "DownloadFile URL is empty");

  int request_code = 1;
  RequestUrl(
      nginx_->base_url() + "/files/map.json", "{}",
      [&](int, int c, const std::string&, const char*, size_t, const std::string&) {
        request_code = c;
      },
      1);
  EXPECT_EQ(request_code, 0);  // a POST to a static file answers the file
}

TEST_F(DownloadEngineTest, PostsGoOutQueuedInOrderAndAttributionAsGet) {
  config_.attribution_url = mirror_->BaseUrl("ok") + "/attribution";
  StartEngine();
  const std::string track = mirror_->BaseUrl("ok") + "/track";
  reports_.PostJson("{\"n\":1}", track, false);
  reports_.PostJson("{\"n\":2}", track, false);
  EXPECT_EQ(reports_.QueuedReportCount(), 2u);
  reports_.SendQueuedPost();
  reports_.SendQueuedPost();
  reports_.SendQueuedPost();  // nothing left: no request
  reports_.PostJson("a=1&b=2", reports_.AttributionUrl(), true);
  std::vector<test_fixtures::ServedRequest> posts, gets;
  for (const auto& r : mirror_->Requests()) {
    if (r.path == "track") posts.push_back(r);
    if (r.path == "attribution") gets.push_back(r);
  }
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].posted, "{\"n\":1}");
  EXPECT_EQ(posts[1].posted, "{\"n\":2}");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].method, "GET");
  EXPECT_EQ(gets[0].query, "a=1&b=2");
}

// Without AllowHttp every kind of request refuses a plain-http address before it is contacted,
// naming it; a later https mirror still answers.
TEST_F(DownloadEngineTest, PlainHttpAddressesAreRefusedByDefault) {
  config_ = download::DownloadConfig();
  config_.ca_file = nginx_->ca_file();
  config_.attribution_url = mirror_->BaseUrl("ok") + "/attribution";
  StartEngine();
  const int served_before = static_cast<int>(mirror_->Requests().size());
  const std::string plain = mirror_->BaseUrl("ok");
  const std::string refusal = "not an https address: " + plain + "/map.json";

  UseMirrors({plain, NginxFiles()});
  std::string data;
  DownloadMemory(
      "map.json", "",
      [&](int, int code, const std::string&, const char* d, size_t n, const std::string& e) {
        EXPECT_EQ(code, 0) << e;
        data.assign(d, n);
      },
      1);
  EXPECT_EQ(data, "{\"a\":1}") << "the https mirror after the refused one answers";

  UseMirrors({plain});
  int memory_code = 0;
  std::string memory_error;
  DownloadMemory(
      "map.json", "",
      [&](int, int code, const std::string&, const char*, size_t n, const std::string& e) {
        memory_code = code;
        memory_error = e;
        EXPECT_EQ(n, 0u);
      },
      1);
  EXPECT_EQ(memory_code, -2);
  EXPECT_EQ(memory_error.rfind(refusal, 0), 0u) << memory_error;
  EXPECT_NE(memory_error.find("AllowHttp"), std::string::npos) << memory_error;

  int probe_code = 0;
  std::string probe_error;
  ProbeUrl(
      "small.bin", "",
      [&](int, int code, const std::string&, bool, const std::string& e) {
        probe_code = code;
        probe_error = e;
      },
      1);
  EXPECT_EQ(probe_code, -2);
  EXPECT_NE(probe_error.find(plain + "/small.bin"), std::string::npos) << probe_error;

  Done file;
  Queue("small.bin", *small_md5_, 100000, &file);
  ASSERT_TRUE(TickUntil([&] { return file.calls > 0; }));
  EXPECT_EQ(file.code, -2);
  EXPECT_NE(file.message.find("not an https address: " + plain + "/small.bin"), std::string::npos)
      << file.message;
  EXPECT_FALSE(Exists(out_.Join("small.bin"))) << "a refused transfer created its target";

  int request_code = 0;
  RequestUrl(
      plain + "/map.json", "",
      [&](int, int code, const std::string&, const char*, size_t, const std::string&) {
        request_code = code;
      },
      1);
  EXPECT_EQ(request_code, -2);
  reports_.SendJsonNow("{}", plain + "/track");
  reports_.PostJson("a=1", reports_.AttributionUrl(), true);

  EXPECT_EQ(static_cast<int>(mirror_->Requests().size()), served_before)
      << "a plain-http address was contacted";
}

// Answers over the cap are refused before they are handed on, whether the server announces the
// length (nginx) or only closes the connection at the end (the mirror); an answer exactly at the
// cap is taken. A refused answer is not asked for again on the same mirror.
TEST_F(DownloadEngineTest, SingleRequestAnswersOverTheCapAreRefused) {
  config_.max_document_bytes = kSmallCap;
  StartEngine();
  const std::string at_cap = "doc" + std::to_string(kSmallCap) + ".json";
  const std::string over_cap = "doc" + std::to_string(kSmallCap + 1) + ".json";
  struct Case {
    std::string base;
    std::string file;
    bool refused;
  };
  // Compressed answers count with their decoded size.
  const std::string compressed = nginx_->base_url() + "/gzip-always/files";
  const std::array<Case, 6> cases{{
      {NginxFiles(), at_cap, false},
      {NginxFiles(), over_cap, true},
      {mirror_->BaseUrl("nolength"), at_cap, false},
      {mirror_->BaseUrl("nolength"), over_cap, true},
      {compressed, at_cap, false},
      {compressed, over_cap, true},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + "/" + c.file);
    UseMirrors({c.base});
    int code = 1;
    size_t length = 0;
    std::string error;
    DownloadMemory(
        c.file, "",
        [&](int, int r, const std::string&, const char*, size_t n, const std::string& e) {
          code = r;
          length = n;
          error = e;
        },
        1);
    int request_code = 1;
    size_t request_length = 0;
    std::string request_error;
    RequestUrl(
        c.base + "/" + c.file, "",
        [&](int, int r, const std::string&, const char*, size_t n, const std::string& e) {
          request_code = r;
          request_length = n;
          request_error = e;
        },
        1);
    const std::string refusal = "answer larger than " + std::to_string(kSmallCap) +
                                " bytes refused: " + c.base + "/" + c.file;
    if (c.refused) {
      EXPECT_EQ(code, -2);
      EXPECT_EQ(length, 0u);
      EXPECT_EQ(error, refusal);
      EXPECT_EQ(request_code, -2);
      EXPECT_EQ(request_length, 0u);
      EXPECT_EQ(request_error, refusal);
    } else {
      EXPECT_EQ(code, 0) << error;
      EXPECT_EQ(length, static_cast<size_t>(kSmallCap));
      EXPECT_EQ(request_code, 0) << request_error;
      EXPECT_EQ(request_length, static_cast<size_t>(kSmallCap));
    }
  }

  // Two mirrors with the oversized document: one attempt each, not three.
  const int before = nginx_->RequestCount("/files/" + over_cap);
  UseMirrors({NginxFiles(), NginxFiles()});
  int code = 1;
  DownloadMemory(
      over_cap, "",
      [&](int, int r, const std::string&, const char*, size_t, const std::string&) { code = r; },
      1);
  EXPECT_EQ(code, -2);
  EXPECT_EQ(nginx_->RequestCount("/files/" + over_cap) - before, 2);
}

// A report sets only its own options: it names no user agent and does not follow a redirect,
// while a document request through the same redirect is followed and names the agent.
TEST_F(DownloadEngineTest, ReportsNameNoAgentAndFollowNoRedirect) {
  // A document of this test alone: the suite's other tests ask the same server for theirs.
  ASSERT_TRUE(test_fixtures::WriteFileText(root_->Join("report-options/map.json"), "{\"a\":1}"));
  const std::string redirect = nginx_->base_url() + "/redirect";
  reports_.SendJsonNow("{\"n\":1}", redirect + "/report-options/map.json");
  UseMirrors({redirect + "/report-options"});
  std::string data;
  DownloadMemory(
      "map.json", "",
      [&](int, int code, const std::string&, const char* d, size_t n, const std::string& e) {
        EXPECT_EQ(code, 0) << e;
        data.assign(d, n);
      },
      1);
  EXPECT_EQ(data, "{\"a\":1}");

  std::vector<test_fixtures::ServedRequest> redirected, served;
  for (const auto& r : nginx_->Requests()) {
    if (r.path == "/redirect/report-options/map.json") redirected.push_back(r);
    if (r.path == "/report-options/map.json") served.push_back(r);
  }
  ASSERT_EQ(redirected.size(), 2u);
  EXPECT_EQ(redirected[0].status, 302);
  EXPECT_EQ(redirected[0].agent, "-") << "the report named a user agent";
  EXPECT_EQ(redirected[1].agent, "libcurl-agent/1.0");
  ASSERT_EQ(served.size(), 1u) << "the report followed the redirect";
  EXPECT_EQ(served[0].agent, "libcurl-agent/1.0");
}

TEST_F(DownloadEngineTest, ClearingTheRunningFlagEndsAHangingRequestAtOnce) {
  config_.timeouts.mirror_total_ms = 60000;
  StartEngine();
  // A behaviour name of this test alone, so that only its own request counts as arrived.
  UseMirrors({mirror_->BaseUrl("stall-9")});
  std::thread stopper([&] {
    // Stop once the request hangs at the mirror.
    EXPECT_TRUE(mirror_->WaitForArrival("stall-9/small.bin", 15000));
    transport_.Stop();
  });
  const uint32_t start = base::TickCount();
  int calls = 0;
  DownloadMemory(
      "small.bin", "",
      [&](int, int, const std::string&, const char*, size_t, const std::string&) { ++calls; }, 1);
  stopper.join();
  EXPECT_LT(base::TicksSince(start), 3000u);
  EXPECT_EQ(calls, 0);  // no callback once the engine stopped
}

// Mirrors that do not reveal which names exist answer a missing file with 403 or 410: the probe
// takes both as "absent" at the first answer, like 404. Any other status is a failed attempt
// whose text names the status.
TEST_F(DownloadEngineTest, ProbeTakesForbiddenAndGoneAsAbsent) {
  struct Case {
    std::string base;
    const char* path;
    int code;
    bool found;
    std::string error;
  };
  const std::string nginx = nginx_->base_url();
  const std::array<Case, 6> cases{{
      {NginxFiles(), "missing.bin", 0, false, ""},
      {nginx + "/absent403/files", "missing.bin", 0, false, ""},
      {nginx + "/absent403/files", "small.bin", 0, true, ""},
      {nginx + "/absent410/files", "missing.bin", 0, false, ""},
      {nginx + "/absent410/files", "small.bin", 0, true, ""},
      {mirror_->BaseUrl("status500"), "small.bin", -2, false, "HTTP 500"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + "/" + c.path);
    UseMirrors({c.base});
    const size_t served_before = nginx_->Requests().size();
    int calls = 0;
    int code = 1;
    bool found = false;
    std::string error;
    EXPECT_TRUE(ProbeUrl(
        c.path, "",
        [&](int, int r, const std::string&, bool f, const std::string& e) {
          ++calls;
          code = r;
          found = f;
          error = e;
        },
        1));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(error, c.error);
    // An answer ends the probe at once: one request, not three.
    if (c.code == 0) {
      EXPECT_EQ(nginx_->Requests().size() - served_before, 1u);
    }
  }
}

// A server that sends a compressed copy whether asked or not (a .gz beside the file, nginx
// gzip_static always): documents arrive decoded, gate answers and maps alike. File transfers never
// ask for an encoding, so a server that honours the request sends them the file's own bytes.
TEST_F(DownloadEngineTest, CompressedDocumentsAreDecodedAndFilesComeAsStored) {
  const std::string always = nginx_->base_url() + "/gzip-always/files";
  struct Case {
    const char* path;
    std::string body;
  };
  const std::array<Case, 2> cases{{
      {"map.json", "{\"a\":1}"},
      {"get/urls?key=k", test_fixtures::ReadFileText(root_->Join("files/get/urls"))},
  }};
  UseMirrors({always});
  const size_t served_before = nginx_->Requests().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string data, error;
    int code = 1;
    DownloadMemory(
        c.path, "",
        [&](int, int r, const std::string&, const char* d, size_t n, const std::string& e) {
          code = r;
          data.assign(d, n);
          error = e;
        },
        1);
    EXPECT_EQ(code, 0) << error;
    EXPECT_EQ(error, "") << "not read as JSON";
    EXPECT_EQ(data, c.body);
    int request_code = 1;
    std::string request_data;
    RequestUrl(
        always + "/" + c.path, "",
        [&](int, int r, const std::string&, const char* d, size_t n, const std::string&) {
          request_code = r;
          request_data.assign(d, n);
        },
        1);
    EXPECT_EQ(request_code, 0);
    EXPECT_EQ(request_data, c.body);
  }
  int compressed = 0;
  const auto served = nginx_->Requests();
  for (size_t i = served_before; i < served.size(); ++i)
    compressed += served[i].content_encoding == "gzip";
  EXPECT_EQ(compressed, 4) << "the server did not compress: the test shows nothing";

  UseMirrors({nginx_->base_url() + "/gzip-on/files"});
  Done done;
  Queue("small.bin", *small_md5_, 100000, &done);
  ASSERT_TRUE(TickUntil([&] { return done.calls > 0; }));
  EXPECT_EQ(done.code, 0) << done.message;
  EXPECT_EQ(Md5Of(out_.Join("small.bin")), *small_md5_);
  int transfers = 0;
  for (const auto& r : nginx_->Requests()) {
    if (r.path != "/gzip-on/files/small.bin") continue;
    ++transfers;
    EXPECT_EQ(r.accept_encoding, "-");
    EXPECT_EQ(r.content_encoding, "-");
  }
  EXPECT_GT(transfers, 0);
}

// The trusted certificates are parsed once per engine start, and still decide every handshake:
// the test CA given as CaFile is trusted in addition to the system bundle; without it, or with
// a CaFile that holds another certificate, the server is refused.
TEST_F(DownloadEngineTest, PeersAreVerifiedAgainstTheSystemBundleAndCaFile) {
  std::string system;
  ASSERT_TRUE(base::ReadWholeFile("/etc/ssl/certs/ca-certificates.crt", &system));
  const size_t end = system.find("-----END CERTIFICATE-----");
  ASSERT_NE(end, std::string::npos);
  const std::string other_ca = out_.Join("other-ca.pem");
  ASSERT_TRUE(test_fixtures::WriteFileText(other_ca, system.substr(0, end + 26)));
  struct Case {
    std::string ca_file;
    bool answered;
  };
  const std::array<Case, 3> cases{{{nginx_->ca_file(), true}, {"", false}, {other_ca, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ca_file);
    config_.ca_file = c.ca_file;
    StartEngine();
    UseMirrors({NginxFiles()});
    int code = 1;
    std::string error;
    DownloadMemory(
        "map.json", "",
        [&](int, int r, const std::string&, const char*, size_t, const std::string& e) {
          code = r;
          error = e;
        },
        1);
    EXPECT_EQ(code == 0, c.answered) << error;
    if (!c.answered) {
      EXPECT_NE(error.find("certificate"), std::string::npos) << error;
    }
  }
}

}  // namespace
