// The worker's tick sleeps while its owner is idle: no task stays queued (the loop waits without
// a deadline), and a posted task, Wake or the owner's due timer brings the tick back.
#include "base/loop_tick.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "base/framework_thread.h"

namespace base {
namespace {

// A thread whose loop carries a LoopTick; the test steers what the owner reports as idle time
// and waits for tick runs.
class TickThread : public FrameworkThread {
 public:
  TickThread() : FrameworkThread("TickThread") {}

  std::atomic<int64_t> idle_us{0};

  // Waits until the tick has run more than `count` times; returns the new count.
  int WaitForTicksAbove(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return ticks_ > count; });
    return ticks_;
  }
  int ticks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ticks_;
  }
  // What a posted task sees of the tick before the loop's observer re-arms it after the task:
  // whether a run was scheduled, and whether anything at all was queued (a loop with an empty
  // queue waits without a deadline). The probe is itself a task, so the tick wakes after it.
  std::pair<bool, bool> Probe() {
    std::promise<std::pair<bool, bool>> answer;
    PostTask([&] { answer.set_value({tick_->armed(), loop()->NextDue().has_value()}); });
    return answer.get_future().get();
  }
  LoopTick& tick() { return *tick_; }

 protected:
  void Init() override {
    tick_ = std::make_unique<LoopTick>(
        loop(), 2000,
        [this] {
          std::lock_guard<std::mutex> lock(mutex_);
          ++ticks_;
          cv_.notify_all();
        },
        [this] { return idle_us.load(); });
    tick_->Start();
  }
  void Cleanup() override { tick_.reset(); }

 private:
  std::unique_ptr<LoopTick> tick_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int ticks_ = 0;
};

TEST(LoopTickTest, SleepsWhileIdleAndWakesForTasksWakeAndDueTimers) {
  TickThread thread;
  ASSERT_TRUE(thread.Start());

  // Busy: the tick repeats with nothing posted.
  thread.WaitForTicksAbove(3);
  EXPECT_EQ(thread.Probe(), std::make_pair(true, true));

  // Switched off: the first run that sees the owner idle schedules nothing more. (`seen` is
  // read after the switch, so the run counted next asks the owner afterwards.)
  thread.idle_us = LoopTick::kSleepUntilWoken;
  int seen = thread.WaitForTicksAbove(thread.ticks());
  EXPECT_EQ(thread.Probe(), std::make_pair(false, false)) << "idle: nothing queued";

  // The probe was a posted task: the tick runs after it, then sleeps again.
  seen = thread.WaitForTicksAbove(seen);
  EXPECT_EQ(thread.Probe(), std::make_pair(false, false));
  seen = thread.WaitForTicksAbove(seen);

  // Wake from another thread.
  thread.tick().Wake();
  seen = thread.WaitForTicksAbove(seen);
  EXPECT_EQ(thread.Probe(), std::make_pair(false, false));
  seen = thread.WaitForTicksAbove(seen);

  // A due timer of the owner: one run scheduled, nothing else. After the run woken by the probe,
  // only the timer can make the tick run again.
  thread.idle_us = 30000;
  thread.tick().Wake();
  seen = thread.WaitForTicksAbove(seen);
  EXPECT_EQ(thread.Probe(), std::make_pair(true, true)) << "a timer keeps one run queued";
  seen = thread.WaitForTicksAbove(seen);
  thread.WaitForTicksAbove(seen);

  thread.StopAndJoin();
}

TEST(LoopTickTest, DestroyedTickLeavesNoRunBehind) {
  auto loop = std::make_shared<PlainMessageLoop>();
  int runs = 0;
  {
    LoopTick tick(
        loop, 1000, [&] { ++runs; }, [] { return int64_t{0}; });
    tick.Start();
    EXPECT_TRUE(loop->NextDue().has_value());
  }
  EXPECT_FALSE(loop->NextDue().has_value()) << "the scheduled run was cancelled";
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace base
