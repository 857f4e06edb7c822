// Task loops of the framework threads: posted, delayed and repeated tasks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace base {

using Task = std::function<void()>;

// Repeat count meaning "for ever".
inline constexpr int kRepeatForever = -1;

// Thread-safe queue of timed tasks, ordered by due time and then by posting order. Shared by
// every loop kind: the plain loop below waits on it, a windowed loop drives it from its timers.
class TaskQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // `delay_us` is in microseconds; `repeat` is how often the task runs (1 once, -1 for ever);
  // a repeated task is posted again with the same delay after each run.
  void Post(Task task, int64_t delay_us, int repeat);
  // Identifies one posted task until it runs or is cancelled.
  using TaskId = std::pair<Clock::time_point, uint64_t>;
  // Post that returns the task's identifier, for Cancel.
  TaskId PostCancellable(Task task, int64_t delay_us);
  // Removes a task that has not been taken yet; false when it already ran or was dropped.
  bool Cancel(const TaskId& id);
  // Removes and returns the first task due at `now`, with its repeat data.
  struct Entry {
    Task task;
    int64_t delay_us = 0;
    int repeat = 1;
  };
  std::optional<Entry> TakeDue(Clock::time_point now);
  // Due time of the earliest task, if any.
  std::optional<Clock::time_point> NextDue();
  void Clear();
  // Called under no lock after every Post; loops use it to wake their waiting thread.
  void SetWakeUp(std::function<void()> wake_up);

 private:
  TaskId Add(Task task, int64_t delay_us, int repeat);

  std::mutex mutex_;
  std::map<TaskId, Entry> tasks_;
  uint64_t sequence_ = 0;
  std::function<void()> wake_up_;
};

// A loop that runs tasks on the thread that calls Run. Post and Quit may be called from any
// thread; tasks still queued when the loop quits are dropped.
class MessageLoop {
 public:
  MessageLoop();
  virtual ~MessageLoop() = default;
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  void PostTask(Task task, int64_t delay_us = 0, int repeat = 1);
  // A one-time task that the loop's own thread may take back with CancelTask.
  TaskQueue::TaskId PostCancellableTask(Task task, int64_t delay_us);
  bool CancelTask(const TaskQueue::TaskId& id);
  // Due time of the earliest queued task; none means the loop sleeps until a task is posted.
  std::optional<TaskQueue::Clock::time_point> NextDue() { return queue_.NextDue(); }
  // Called on the loop's thread after every task it runs (repeated ones included); set it on
  // that thread. A loop-driven periodic task uses it to learn that other work has come in.
  void SetTaskObserver(std::function<void()> after_task) { after_task_ = std::move(after_task); }
  virtual void Run() = 0;
  virtual void Quit() = 0;

 protected:
  // Runs one due task (reposting it when it repeats); false when none was due.
  bool RunOneDueTask();
  virtual void WakeUp() = 0;
  TaskQueue queue_;

 private:
  std::function<void()> after_task_;
};

// The loop of a thread without windows: waits on a condition variable between tasks.
class PlainMessageLoop : public MessageLoop {
 public:
  void Run() override;
  void Quit() override;

 protected:
  void WakeUp() override;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool quit_ = false;
  bool woken_ = false;
};

}  // namespace base
