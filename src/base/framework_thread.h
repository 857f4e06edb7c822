// Framework threads with identifiers: thread 0 owns the windows, thread 1 is the worker.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "base/message_loop.h"

namespace base {

inline constexpr int kUiThread = 0;
inline constexpr int kWorkerThread = 1;

// A thread with a task loop and two hooks: Init runs on the thread before the loop starts (and
// before Start returns to the starting thread), Cleanup runs on the thread after the loop ended.
class FrameworkThread {
 public:
  explicit FrameworkThread(std::string name);
  virtual ~FrameworkThread();
  FrameworkThread(const FrameworkThread&) = delete;
  FrameworkThread& operator=(const FrameworkThread&) = delete;

  // Starts a new thread and waits, without a time limit, until its Init has run.
  bool Start();
  // Runs Init, the loop and Cleanup on the calling thread; returns when the loop has quit.
  void RunOnCurrentThread();
  // Asks the loop to end (any thread).
  void Quit();
  // Quit, then wait for a thread made by Start to end.
  void StopAndJoin();
  void PostTask(Task task, int64_t delay_us = 0, int repeat = 1);

  const std::string& name() const { return name_; }
  const std::shared_ptr<MessageLoop>& loop() const { return loop_; }

 protected:
  virtual void Init() {}
  virtual void Cleanup() {}
  // The loop kind; the plain loop unless a thread pumps something else (a window system).
  virtual std::shared_ptr<MessageLoop> CreateLoop();

 private:
  void ThreadMain();

  std::string name_;
  std::shared_ptr<MessageLoop> loop_;
  std::thread thread_;
};

// Thread registry. A thread registers itself (usually in Init) under its identifier.
void RegisterCurrentThread(int id, std::shared_ptr<MessageLoop> loop);
void UnregisterThread(int id);
bool IsCurrentThread(int id);
// Some thread is registered under `id`.
bool IsThreadRegistered(int id);
// Posts to the thread registered under `id`; false (task dropped) when there is none.
bool PostTask(int id, Task task, int64_t delay_us = 0, int repeat = 1);

}  // namespace base
