// A periodic task of one loop that stops waking the loop while its owner has nothing to do.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

#include "base/message_loop.h"

namespace base {

// Runs `tick` every `period_us` on the loop's thread. After each run, `idle_for` says how long
// the owner has nothing for the tick to do: 0 keeps the period; a positive number of
// microseconds runs the tick once after that time (a due timer of the owner); kSleepUntilWoken
// runs it no more until something wakes it. Every other task the loop runs wakes it (that task
// may have given the owner work: an answer, a new transfer, a question answered), and so does
// Wake from any thread; a woken tick runs after one period and then follows `idle_for` again.
//
// Thread contract: construct, Start and destroy on the loop's thread; Wake from any thread.
// Installs itself as the loop's task observer for its lifetime.
class LoopTick {
 public:
  static constexpr int64_t kSleepUntilWoken = std::numeric_limits<int64_t>::max();

  LoopTick(std::shared_ptr<MessageLoop> loop, int64_t period_us, Task tick,
           std::function<int64_t()> idle_for);
  ~LoopTick();
  LoopTick(const LoopTick&) = delete;
  LoopTick& operator=(const LoopTick&) = delete;

  // Posts the first run, one period from now.
  void Start();
  // Any thread: makes the tick run after one period even when it sleeps.
  void Wake();
  // Loop thread: whether a run is scheduled (false while it sleeps until woken).
  bool armed() const { return armed_; }

 private:
  // Schedules a run `delay_us` from now unless one is due earlier.
  void Arm(int64_t delay_us);
  void Run();
  void AfterTask();

  std::shared_ptr<MessageLoop> loop_;
  const int64_t period_us_;
  Task tick_;
  std::function<int64_t()> idle_for_;
  bool armed_ = false;
  bool running_ = false;
  bool started_ = false;
  TaskQueue::TaskId scheduled_{};
  // Shared with the posted runs, so that a run queued after this object died does nothing.
  std::shared_ptr<LoopTick*> self_;
};

}  // namespace base
