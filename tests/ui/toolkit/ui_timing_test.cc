// Thread 0's timing for the benchmark: with LAUNCHER_UI_TIMING set (this test's main sets it
// before the application object is made), the first frame of each window class, every long gap
// of the event loop with its CPU time and the busiest event in it, and the summary of each
// second reach the file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/toolkit/ui_timing.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path g_file;
constexpr int64_t kBusyUs = 40000;

int64_t UnixMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The file's lines split into words.
std::vector<std::vector<std::string>> Lines() {
  std::vector<std::vector<std::string>> lines;
  ui::timing::Flush();
  std::ifstream in(g_file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> parts;
    for (std::string word; words >> word;) parts.push_back(word);
    if (!parts.empty()) lines.push_back(parts);
  }
  return lines;
}

// Runs the event loop until a line passes `test` (true) or 20 s pass (false).
template <typename Test>
bool RunUntilLine(Test test) {
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    for (const auto& line : Lines())
      if (test(line)) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return false;
}

TEST(UiTimingTest, IsOnAndStatesItsHeartbeat) {
  ASSERT_TRUE(ui::timing::Enabled());
  auto lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], (std::vector<std::string>{"beat_us", "2000"}));
}

TEST(UiTimingTest, OnlyTheFirstFrameOfEachWindowClassIsWritten) {
  // Class names of this run alone: a class is written once per process, so a repeated run
  // (--gtest_repeat) would find its frames written already.
  static int run = 0;
  const std::string suffix = std::to_string(++run);
  const std::string launcher = "Launcher" + suffix;
  const std::string box = "MsgBox" + suffix;
  int64_t before = UnixMicroseconds();
  ui::timing::FramePainted(launcher);
  ui::timing::FramePainted(box);
  ui::timing::FramePainted(launcher);
  int64_t after = UnixMicroseconds();
  std::vector<std::string> classes;
  for (const auto& line : Lines()) {
    if (line[0] != "frame") continue;
    ASSERT_EQ(line.size(), 3u);
    if (line[1] != launcher && line[1] != box) continue;
    classes.push_back(line[1]);
    int64_t at = std::stoll(line[2]);
    EXPECT_GE(at, before);
    EXPECT_LE(at, after);
  }
  EXPECT_EQ(classes, (std::vector<std::string>{launcher, box}));
}

// A delivery that keeps thread 0 busy for 40 ms of CPU time lies in a gap at least that long,
// which names it as its busiest event; the second that held it says the same in its summary.
// (Other long gaps may show too: on a loaded machine the system keeps the thread waiting.)
TEST(UiTimingTest, ABusyDeliveryIsAGapNamingItsEvent) {
  const std::string busy_event = "QApplication/" + std::to_string(QEvent::MetaCall);
  // Posted once the heartbeat has been going for a while, so that a gap can hold it.
  QTimer::singleShot(100, [] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
          int64_t until = platform::ThreadCpuMicroseconds() + kBusyUs;
          while (platform::ThreadCpuMicroseconds() < until) {
          }
        },
        Qt::QueuedConnection);
  });
  // gap|second UNIX_US GAP_US CPU_US WAIT_US EVENT_US EVENT_CPU_US WHAT
  auto names_busy = [&](const std::vector<std::string>& line) {
    return line.size() == 8 && std::stoll(line[6]) >= kBusyUs && line[7] == busy_event;
  };
  ASSERT_TRUE(RunUntilLine([&](const auto& line) { return line[0] == "gap" && names_busy(line); }))
      << "no gap named the busy delivery";
  for (const auto& line : Lines()) {
    if (line[0] != "gap" || !names_busy(line)) continue;
    // CPU time and the wait for a processor fit in the gap (1 ms for the clocks' steps).
    EXPECT_GE(std::stoll(line[2]) + 1000, std::stoll(line[3]) + std::stoll(line[4]))
        << "more CPU time and wait than the gap's length";
    EXPECT_GE(std::stoll(line[3]) + 1000, std::stoll(line[6])) << "an event busier than its gap";
    EXPECT_GE(std::stoll(line[5]) + 1000, std::stoll(line[6]))
        << "more CPU time than the event's length";
  }
  EXPECT_TRUE(RunUntilLine([&](const auto& line) {
    return line[0] == "second" && names_busy(line) && std::stoll(line[3]) >= kBusyUs;
  })) << "no second summarised the busy delivery";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  g_file = fs::temp_directory_path() /
           ("ui_timing_test." + std::to_string(QCoreApplication::applicationPid()) + ".txt");
  qputenv("LAUNCHER_UI_TIMING", QByteArray::fromStdString(g_file.string()));
  auto app = ui::timing::MakeApplication(argc, argv);
  int result = RUN_ALL_TESTS();
  std::error_code ignored;
  fs::remove(g_file, ignored);
  return result;
}
