#include "ui/toolkit/qt_message_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace ui {
namespace {

class QtMessageLoop : public base::MessageLoop {
 public:
  QtMessageLoop() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { RunDue(); });
  }
  ~QtMessageLoop() override { queue_.SetWakeUp(nullptr); }

  void Run() override {
    quit_ = false;
    RunDue();
    loop_.exec();
    queue_.SetWakeUp(nullptr);
    queue_.Clear();
  }

  void Quit() override {
    quit_ = true;
    // Any thread: the event loop's quit is queued onto its own thread.
    QMetaObject::invokeMethod(
        &timer_, [this] { loop_.quit(); }, Qt::QueuedConnection);
  }

 protected:
  void WakeUp() override {
    // Any thread: a queued call reaches the loop's thread, which then looks at the queue.
    if (wake_pending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        &timer_,
        [this] {
          wake_pending_ = false;
          RunDue();
        },
        Qt::QueuedConnection);
  }

 private:
  void RunDue() {
    // A bounded batch per turn, so window events still get through under a flood of tasks.
    for (int i = 0; i < 64 && !quit_; ++i) {
      if (!RunOneDueTask()) break;
    }
    if (quit_) return;
    auto next = queue_.NextDue();
    if (!next) return;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - base::TaskQueue::Clock::now());
    timer_.start(static_cast<int>(std::max<int64_t>(0, wait.count())));
  }

  QTimer timer_;
  QEventLoop loop_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> wake_pending_{false};
};

}  // namespace

std::shared_ptr<base::MessageLoop> MakeQtMessageLoop() {
  return std::make_shared<QtMessageLoop>();
}

}  // namespace ui
