#include "ui/toolkit/ui_timing.h"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/platform.h"

namespace ui::timing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kBeat{2};
// Gaps from this length on are written one by one.
constexpr std::chrono::milliseconds kReportedGap{8};

int64_t UnixMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t Microseconds(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

// One stretch of thread 0: wall-clock and CPU microseconds, and the event it was (a class
// name from Qt's static meta data and the event's type), if any.
struct Stretch {
  int64_t wall = 0;
  int64_t cpu = 0;
  int64_t wait = 0;
  const char* receiver_class = nullptr;
  int type = 0;

  std::string What() const {
    return receiver_class ? std::string(receiver_class) + "/" + std::to_string(type) : "-";
  }
};

// Everything here lives on thread 0: the application, its events, its timer and the painting.
struct Recorder {
  std::FILE* file = nullptr;
  std::set<std::string> painted;
  Clock::time_point last_beat{};
  int64_t last_beat_cpu = 0;
  int64_t last_beat_wait = 0;
  Clock::time_point second_start{};
  // Since the last heartbeat: the event that took the most CPU time.
  Stretch gap_event;
  // This second: the longest gap, the most CPU time within one gap, the event that took the
  // most CPU time.
  Stretch second_gap;
  int64_t second_busy = 0;
  Stretch second_event;

  // Into the file's buffer: a write to a disk busy with the download the launcher is making
  // could block thread 0 and show as a gap of its own.
  void Line(const char* format, auto... values) { std::fprintf(file, format, values...); }

  void Delivered(const Stretch& event) {
    if (event.cpu > gap_event.cpu) gap_event = event;
    if (event.cpu > second_event.cpu) second_event = event;
  }

  void Beat() {
    Clock::time_point now = Clock::now();
    int64_t cpu = platform::ThreadCpuMicroseconds();
    int64_t wait = platform::ThreadWaitMicroseconds();
    if (last_beat != Clock::time_point{}) {
      Stretch gap{Microseconds(now - last_beat), cpu - last_beat_cpu, wait - last_beat_wait};
      if (gap.wall > second_gap.wall) second_gap = gap;
      second_busy = std::max(second_busy, gap.cpu);
      if (gap.wall >= Microseconds(kReportedGap)) {
        Line("gap %lld %lld %lld %lld %lld %lld %s\n", static_cast<long long>(UnixMicroseconds()),
             static_cast<long long>(gap.wall), static_cast<long long>(gap.cpu),
             static_cast<long long>(gap.wait), static_cast<long long>(gap_event.wall),
             static_cast<long long>(gap_event.cpu), gap_event.What().c_str());
      }
    } else {
      second_start = now;
    }
    last_beat = now;
    last_beat_cpu = cpu;
    last_beat_wait = wait;
    gap_event = {};
    if (now - second_start < std::chrono::seconds(1)) return;
    Line("second %lld %lld %lld %lld %lld %lld %s\n", static_cast<long long>(UnixMicroseconds()),
         static_cast<long long>(second_gap.wall), static_cast<long long>(second_busy),
         static_cast<long long>(second_gap.wait), static_cast<long long>(second_event.wall),
         static_cast<long long>(second_event.cpu), second_event.What().c_str());
    second_start = now;
    second_gap = {};
    second_busy = 0;
    second_event = {};
  }
};

Recorder* g_recorder = nullptr;

class TimedApplication : public QApplication {
 public:
  TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    heartbeat_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat_, &QTimer::timeout, [] { g_recorder->Beat(); });
    heartbeat_.start(kBeat);
  }

  bool notify(QObject* receiver, QEvent* event) override {
    // Only the outermost delivery is a stretch of thread 0 away from its loop; deliveries
    // inside it are part of it.
    if (depth_ > 0) return Deliver(receiver, event);
    // Taken before the delivery, which may delete the receiver.
    const char* receiver_class = receiver ? receiver->metaObject()->className() : "-";
    const int type = event->type();
    Clock::time_point start = Clock::now();
    int64_t start_cpu = platform::ThreadCpuMicroseconds();
    bool result = Deliver(receiver, event);
    g_recorder->Delivered({Microseconds(Clock::now() - start),
                           platform::ThreadCpuMicroseconds() - start_cpu, 0, receiver_class, type});
    return result;
  }

 private:
  bool Deliver(QObject* receiver, QEvent* event) {
    ++depth_;
    bool result = QApplication::notify(receiver, event);
    --depth_;
    return result;
  }

  int depth_ = 0;
  QTimer heartbeat_;
};

}  // namespace

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv) {
  const char* path = std::getenv("LAUNCHER_UI_TIMING");
  std::FILE* file = path && *path ? std::fopen(path, "w") : nullptr;
  if (!file) return std::make_unique<QApplication>(argc, argv);
  // Lives as long as the process: a frame or a late event may still arrive while it ends.
  g_recorder = new Recorder;
  g_recorder->file = file;
  // Written when full, on Flush and when the process ends.
  std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
  g_recorder->Line("beat_us %lld\n", static_cast<long long>(Microseconds(kBeat)));
  return std::make_unique<TimedApplication>(argc, argv);
}

bool Enabled() {
  return g_recorder != nullptr;
}

void FramePainted(const std::string& window_class) {
  if (!g_recorder || !g_recorder->painted.insert(window_class).second) return;
  g_recorder->Line("frame %s %lld\n", window_class.c_str(),
                   static_cast<long long>(UnixMicroseconds()));
  // At once: the benchmark waits for it. One line per window class, so this is rare.
  Flush();
}

void Flush() {
  if (g_recorder) std::fflush(g_recorder->file);
}

}  // namespace ui::timing
