/*
 * Keeps at most one cancellable run queued: Arm keeps whichever run is due first, Run re-arms as
 * idle_for says, and the loop's task observer re-arms after any other task.
 */
#include "base/loop_tick.h"

#include <algorithm>

namespace base {

LoopTick::LoopTick(std::shared_ptr<MessageLoop> loop, int64_t period_us, Task tick,
                   std::function<int64_t()> idle_for)
    : loop_(std::move(loop)),
      period_us_(period_us),
      tick_(std::move(tick)),
      idle_for_(std::move(idle_for)),
      self_(std::make_shared<LoopTick*>(this)) {
  loop_->SetTaskObserver([this] { AfterTask(); });
}

LoopTick::~LoopTick() {
  loop_->SetTaskObserver(nullptr);
  if (armed_) loop_->CancelTask(scheduled_);
  *self_ = nullptr;
}

void LoopTick::Start() {
  started_ = true;
  Arm(period_us_);
}

void LoopTick::Wake() {
  // An empty task is enough: the observer re-arms after running it.
  loop_->PostTask([] {});
}

void LoopTick::Arm(int64_t delay_us) {
  if (!started_) return;
  // Never sooner than one period: with a 1000 µs period, an idle_for of 0 or 200 gives 1000.
  delay_us = std::max(delay_us, period_us_);
  auto due = TaskQueue::Clock::now() + std::chrono::microseconds(delay_us);
  if (armed_) {
    if (scheduled_.first <= due) return;
    loop_->CancelTask(scheduled_);
  }
  std::weak_ptr<LoopTick*> self = self_;
  scheduled_ = loop_->PostCancellableTask(
      [self] {
        if (auto owner = self.lock(); owner && *owner) (*owner)->Run();
      },
      delay_us);
  armed_ = true;
}

void LoopTick::Run() {
  armed_ = false;
  // Marks the observer call that follows this run as the tick's own, so it does not count as other
  // work.
  running_ = true;
  tick_();
  int64_t idle = idle_for_ ? idle_for_() : 0;
  if (idle != kSleepUntilWoken) Arm(idle);
}

void LoopTick::AfterTask() {
  if (running_) {
    // The observer call that follows the tick's own run.
    running_ = false;
    return;
  }
  Arm(period_us_);
}

}  // namespace base
