// Engine rules that need no server: URL joining, the answers DownloadFile gives at once, speed
// figures and pause.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "base/tick.h"
#include "download/download_manager.h"
#include "download/request_client.h"
#include "recording_host.h"
#include "test_process.h"

namespace download {
namespace {

TEST(JoinUrlTest, JoinsWithOneSlash) {
  struct Case {
    const char* base;
    const char* path;
    const char* joined;
  };
  constexpr std::array<Case, 4> kCases{{{"", "a/b", "a/b"},
                                        {"https://h/x/", "a", "https://h/x/a"},
                                        {"https://h/x", "a", "https://h/x/a"},
                                        {"get/urls", "", "get/urls/"}}};
  for (const Case& c : kCases) EXPECT_EQ(JoinUrl(c.base, c.path), c.joined);
}

class EngineRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport_.Init({});
    engine_.Init(&host_);
    transport_.Mirrors().SetResourceUrls({"https://127.0.0.1:1/unused"});
    transport_.Mirrors().UseResourceUrls();
  }
  test_fixtures::ScratchDir dir_;
  test_fixtures::RecordingHost host_{dir_.path()};
  Transport transport_;
  TraceLog trace_;
  DownloadManager engine_{transport_, trace_};
};

TEST_F(EngineRulesTest, AnswersAtOnceWithoutARequest) {
  int code = 1, calls = 0;
  auto done = [&](int, int c, const std::string&, const std::string&) {
    code = c;
    ++calls;
  };
  engine_.DownloadFile("z", dir_.Join("a/b/zero.bin"), "", 0, done, nullptr, 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(std::filesystem::file_size(dir_.Join("a/b/zero.bin")), 0u);

  // Present with the right md5 (md5 of "abc"): success, its size counts as done.
  test_fixtures::WriteFileText(dir_.Join("abc.txt"), "abc");
  engine_.DownloadFile("abc.txt", dir_.Join("abc.txt"), "900150983cd24fb0d6963f7d28e17f72", 3, done,
                       nullptr, 1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(engine_.DoneBytes(), 3);
  EXPECT_EQ(host_.reported_bytes, 3);
  EXPECT_EQ(engine_.PendingCount(), 0u);

  // A size no file has (a damaged map): refused before planning millions of segments.
  engine_.DownloadFile("huge.pak", dir_.Join("huge.pak"), "900150983cd24fb0d6963f7d28e17f72",
                       int64_t{1} << 50, done, nullptr, 1);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(code, -2);
  EXPECT_EQ(engine_.PendingCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("huge.pak.cfg")));

  transport_.Mirrors().UseGateUrls();  // no gate URL configured or built in
  engine_.DownloadFile("x", dir_.Join("x"), "", 5, done, nullptr, 1);
  EXPECT_EQ(code, -1);
  RequestClient client(transport_);
  EXPECT_FALSE(client.Fetch({FetchPurpose::kProbe, "x", "", 1, nullptr}));
}

TEST_F(EngineRulesTest, SpeedIsComputedOncePerSecondAndNotWhilePaused) {
  engine_.SetTotalBytes(1000000);
  engine_.OverrideTickTimeForTesting(5000);
  engine_.AddSpeedSample(100000.9);
  auto speed = host_.Speeds();
  ASSERT_EQ(speed.size(), 1u);
  EXPECT_EQ(speed[0].bytes_per_second, 100000);  // samples truncated, one transfer at least
  EXPECT_EQ(speed[0].seconds_left, 10);          // (total - done) / speed
  engine_.OverrideTickTimeForTesting(5999);
  engine_.AddSpeedSample(300000);
  EXPECT_EQ(host_.Speeds().size(), 1u);
  engine_.OverrideTickTimeForTesting(6000);
  engine_.AddSpeedSample(200000);
  speed = host_.Speeds();
  ASSERT_EQ(speed.size(), 2u);
  EXPECT_EQ(speed[1].bytes_per_second, 200000);  // mean of the window
  EXPECT_EQ(engine_.MaximumSpeed(), 200000);
  EXPECT_EQ(engine_.MinimumSpeed(), 100000000000);  // fewer than 31 samples so far
}

// The once-per-second rule has no second "before" the first sample: on a clock that started a
// moment ago, and across 2^31 and the 32-bit wrap, the first sample counts at once and the next
// one a second later.
TEST_F(EngineRulesTest, FirstSpeedSampleCountsWhateverTheClockReads) {
  for (uint32_t start : {0u, 500u, (1u << 31) - 500u, 0u - 500u}) {
    SCOPED_TRACE("first sample at tick " + std::to_string(start));
    engine_.CancelAll(0);  // a new download set
    host_.Clear();
    engine_.OverrideTickTimeForTesting(start);
    engine_.AddSpeedSample(1000);
    EXPECT_EQ(host_.Speeds().size(), 1u);
    engine_.OverrideTickTimeForTesting(start + 999);
    engine_.AddSpeedSample(1000);
    EXPECT_EQ(host_.Speeds().size(), 1u);
    engine_.OverrideTickTimeForTesting(start + 1000);
    engine_.AddSpeedSample(1000);
    EXPECT_EQ(host_.Speeds().size(), 2u);
  }
}

TEST_F(EngineRulesTest, MinimumSpeedNeedsMoreThanThirtySamples) {
  uint32_t tick = 10000;
  for (int i = 0; i < 31; ++i) {
    engine_.OverrideTickTimeForTesting(tick += 1000);
    engine_.AddSpeedSample(50000);
  }
  EXPECT_EQ(engine_.MinimumSpeed(), 50000);
  for (int i = 0; i < 100; ++i) engine_.AddSpeedSample(1);  // window keeps the last 60
  engine_.OverrideTickTimeForTesting(tick += 1000);
  engine_.AddSpeedSample(1);
  EXPECT_EQ(engine_.CurrentSpeed(), 1);
}

TEST_F(EngineRulesTest, PauseAndContinueNotify) {
  engine_.SetStartTime(base::TickCount());
  engine_.OverrideTickTimeForTesting(3000);
  engine_.AddSpeedSample(2097152);
  engine_.TogglePause();
  engine_.OverrideTickTimeForTesting(9000);
  engine_.AddSpeedSample(1);  // ignored while paused
  EXPECT_EQ(engine_.CurrentSpeed(), 2097152);
  engine_.TogglePause();
  EXPECT_EQ(engine_.CurrentSpeed(), 0);  // statistics restarted
  auto paused = host_.Pauses();
  ASSERT_EQ(paused.size(), 2u);
  EXPECT_TRUE(paused[0]);
  EXPECT_FALSE(paused[1]);
  EXPECT_TRUE(host_.Reports().empty()) << "the reports of the clicks are telemetry's";
}

TEST_F(EngineRulesTest, LimitChangesApplyOnlyToTheCurrentModeAndCancelSetsIt) {
  engine_.CancelAll(1);
  EXPECT_EQ(engine_.DownloadMode(), 1);
  EXPECT_FALSE(engine_.IsPaused());
  engine_.OverrideTickTimeForTesting(2000);
  engine_.AddSpeedSample(1000);
  engine_.ApplySpeedLimit(0);  // other mode: the sample window stays
  engine_.Tick();
  engine_.OverrideTickTimeForTesting(3000);
  engine_.AddSpeedSample(3000);
  EXPECT_EQ(engine_.CurrentSpeed(), 2000);
  engine_.ApplySpeedLimit(1);  // current mode: samples dropped
  engine_.Tick();
  engine_.OverrideTickTimeForTesting(4000);
  engine_.AddSpeedSample(5000);
  EXPECT_EQ(engine_.CurrentSpeed(), 5000);
}

}  // namespace
}  // namespace download
