/*
 * TaskQueue holds timed tasks under one mutex and calls a wake-up hook after each post.
 * MessageLoop takes due tasks one at a time, reposts repeating ones and then calls its observer.
 * PlainMessageLoop sleeps on a condition variable until the next due time, a wake-up or Quit, and
 * drops what is left when it ends.
 */
#include "base/message_loop.h"

namespace base {

void TaskQueue::Post(Task task, int64_t delay_us, int repeat) {
  // A null task or a repeat of 0 is dropped without waking the loop.
  if (!task || repeat == 0) return;
  Add(std::move(task), delay_us, repeat);
}

TaskQueue::TaskId TaskQueue::PostCancellable(Task task, int64_t delay_us) {
  return Add(std::move(task), delay_us, 1);
}

TaskQueue::TaskId TaskQueue::Add(Task task, int64_t delay_us, int repeat) {
  if (delay_us < 0) delay_us = 0;
  std::function<void()> wake;
  TaskId id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The sequence number keeps ids unique and orders tasks due at the same instant by posting
    // order.
    id = TaskId(Clock::now() + std::chrono::microseconds(delay_us), sequence_++);
    if (task) tasks_.emplace(id, Entry{std::move(task), delay_us, repeat});
    wake = wake_up_;
  }
  // The hook is copied under the lock and called after it is released, since a loop's WakeUp takes
  // the loop's own mutex.
  if (wake) wake();
  return id;
}

bool TaskQueue::Cancel(const TaskId& id) {
  Entry dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tasks_.find(id);
    if (it == tasks_.end()) return false;
    dropped = std::move(it->second);
    tasks_.erase(it);
  }
  // Destroyed outside the lock, like in Clear.
  return true;
}

std::optional<TaskQueue::Entry> TaskQueue::TakeDue(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty() || tasks_.begin()->first.first > now) return std::nullopt;
  auto node = tasks_.extract(tasks_.begin());
  return std::move(node.mapped());
}

std::optional<TaskQueue::Clock::time_point> TaskQueue::NextDue() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return std::nullopt;
  return tasks_.begin()->first.first;
}

void TaskQueue::Clear() {
  decltype(tasks_) dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(tasks_);
  }
  // Destroyed outside the lock: a task's captures may post again while being destroyed.
}

void TaskQueue::SetWakeUp(std::function<void()> wake_up) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_up_ = std::move(wake_up);
}

MessageLoop::MessageLoop() {
  queue_.SetWakeUp([this] { WakeUp(); });
}

void MessageLoop::PostTask(Task task, int64_t delay_us, int repeat) {
  queue_.Post(std::move(task), delay_us, repeat);
}

TaskQueue::TaskId MessageLoop::PostCancellableTask(Task task, int64_t delay_us) {
  return queue_.PostCancellable(std::move(task), delay_us);
}

bool MessageLoop::CancelTask(const TaskQueue::TaskId& id) {
  return queue_.Cancel(id);
}

bool MessageLoop::RunOneDueTask() {
  auto entry = queue_.TakeDue(TaskQueue::Clock::now());
  if (!entry) return false;
  entry->task();
  if (entry->repeat != 1) {
    // A count of 3 runs again with 2 left, and so on down to 1; any negative count stays -1. The
    // repost is timed from now, after the run has finished.
    int left = entry->repeat < 0 ? kRepeatForever : entry->repeat - 1;
    queue_.Post(std::move(entry->task), entry->delay_us, left);
  }
  if (after_task_) after_task_();
  return true;
}

void PlainMessageLoop::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) break;
      // Cleared before a task is taken, so a post during that task sets it again and the loop
      // rechecks instead of sleeping.
      woken_ = false;
    }
    if (RunOneDueTask()) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    // Checked under the same mutex WakeUp takes, so a wake-up between RunOneDueTask and the wait
    // is not lost.
    if (quit_ || woken_) continue;
    auto next = queue_.NextDue();
    if (next) {
      cv_.wait_until(lock, *next, [this] { return quit_ || woken_; });
    } else {
      cv_.wait(lock, [this] { return quit_ || woken_; });
    }
  }
  queue_.SetWakeUp(nullptr);
  queue_.Clear();
}

void PlainMessageLoop::Quit() {
  std::lock_guard<std::mutex> lock(mutex_);
  quit_ = true;
  cv_.notify_all();
}

void PlainMessageLoop::WakeUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  woken_ = true;
  cv_.notify_all();
}

}  // namespace base
