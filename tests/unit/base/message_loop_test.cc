/*
 * Drives FrameworkThread and its message loop on real threads: Init and Cleanup around Start and
 * StopAndJoin, ordering of delayed and immediate tasks, repeat counts, tasks posted from tasks,
 * Quit, and running the loop on the calling thread. Recorder registers its loop as kWorkerThread
 * during Init, so the free PostTask function reaches it until Cleanup unregisters it.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "base/framework_thread.h"
#include "base/message_loop.h"

namespace base {
namespace {

class Recorder : public FrameworkThread {
 public:
  Recorder() : FrameworkThread("Recorder") {}
  std::vector<int> order;
  std::mutex mutex;
  bool init_ran = false;
  bool cleanup_ran = false;

 protected:
  // Registering here, as the thread starts, is what lets the free PostTask(kWorkerThread, ...)
  // calls in these tests reach this loop.
  void Init() override {
    init_ran = true;
    RegisterCurrentThread(kWorkerThread, loop());
  }
  void Cleanup() override {
    cleanup_ran = true;
    UnregisterThread(kWorkerThread);
  }
};

TEST(FrameworkThreadTest, InitRunsBeforeStartReturnsAndCleanupAfterJoin) {
  Recorder thread;
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.init_ran);
  thread.StopAndJoin();
  EXPECT_TRUE(thread.cleanup_ran);
  // Cleanup unregistered kWorkerThread, so posting to it now fails.
  EXPECT_FALSE(PostTask(kWorkerThread, [] {})) << "a stopped thread is no longer registered";
}

TEST(FrameworkThreadTest, DelayedTasksRunInDueOrderAndImmediateOnesInPostingOrder) {
  Recorder thread;
  ASSERT_TRUE(thread.Start());
  std::promise<void> done;
  auto record = [&](int v) {
    std::lock_guard<std::mutex> lock(thread.mutex);
    thread.order.push_back(v);
  };
  // Posted first but with a delay, it must still run after the two immediate tasks; the done task
  // has the longer delay, so record(3) has run before the wait ends.
  ASSERT_TRUE(PostTask(
      kWorkerThread, [&] { record(3); }, 30000));
  ASSERT_TRUE(PostTask(kWorkerThread, [&] { record(1); }));
  ASSERT_TRUE(PostTask(kWorkerThread, [&] { record(2); }));
  ASSERT_TRUE(PostTask(
      kWorkerThread, [&] { done.set_value(); }, 60000));
  done.get_future().wait();
  thread.StopAndJoin();
  EXPECT_EQ(thread.order, (std::vector<int>{1, 2, 3}));
}

TEST(FrameworkThreadTest, RepeatCountsAndForever) {
  Recorder thread;
  ASSERT_TRUE(thread.Start());
  std::atomic<int> three{0};
  std::atomic<int> forever{0};
  std::promise<void> done;
  thread.PostTask([&] { ++three; }, 1000, 3);
  thread.PostTask(
      [&] {
        if (++forever == 20) done.set_value();
      },
      1000, kRepeatForever);
  done.get_future().wait();
  thread.StopAndJoin();
  EXPECT_EQ(three.load(), 3);
  // At least 20, because the repeating task may run again before StopAndJoin stops the loop.
  EXPECT_GE(forever.load(), 20);
}

TEST(FrameworkThreadTest, TaskPostedFromInsideATaskRunsAndQuitFromTaskEndsLoop) {
  class Ending : public Recorder {
   public:
    std::promise<void> ended;

   protected:
    void Cleanup() override {
      Recorder::Cleanup();
      ended.set_value();
    }
  } thread;
  auto ended = thread.ended.get_future();
  ASSERT_TRUE(thread.Start());
  std::atomic<bool> inner{false};
  thread.PostTask([&] {
    PostTask(kWorkerThread, [&] {
      inner = true;
      thread.Quit();
    });
  });
  // Nothing but the inner task asks the loop to end.
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(inner.load());
  thread.StopAndJoin();
}

TEST(MessageLoopTest, RunOnCurrentThreadReturnsAfterQuit) {
  class Ui : public FrameworkThread {
   public:
    Ui() : FrameworkThread("MainThread") {}
    int runs = 0;

   protected:
    void Init() override {
      PostTask(
          [this] {
            // Quits from inside the fifth run; runs is exactly 5 afterwards, so no further run
            // follows the Quit.
            if (++runs == 5) Quit();
          },
          500, kRepeatForever);
    }
  } ui;
  ui.RunOnCurrentThread();
  EXPECT_EQ(ui.runs, 5);
}

}  // namespace
}  // namespace base
