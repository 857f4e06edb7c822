#include "ui/toolkit/ui_timing.h"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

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

// Everything here lives on thread 0: the application, its events, its timer and the painting.
struct Recorder {
  std::FILE* file = nullptr;
  std::set<std::string> painted;
  Clock::time_point last_beat{};
  Clock::time_point second_start{};
  Clock::duration longest_gap{};
  Clock::duration longest_event{};
  std::string longest_what;
  // The longest event delivered since the last heartbeat, to say what a long gap held.
  Clock::duration gap_event{};
  std::string gap_what;

  // Into the file's buffer: a write to a disk busy with the download the launcher is making
  // could block thread 0 and show as a gap of its own.
  void Line(const char* format, auto... values) { std::fprintf(file, format, values...); }

  void Beat() {
    Clock::time_point now = Clock::now();
    if (last_beat != Clock::time_point{}) {
      Clock::duration gap = now - last_beat;
      longest_gap = std::max(longest_gap, gap);
      if (gap >= kReportedGap) {
        Line("gap %lld %lld %lld %s\n", static_cast<long long>(UnixMicroseconds()),
             static_cast<long long>(Microseconds(gap)),
             static_cast<long long>(Microseconds(gap_event)),
             gap_what.empty() ? "-" : gap_what.c_str());
      }
    } else {
      second_start = now;
    }
    last_beat = now;
    gap_event = {};
    gap_what.clear();
    if (now - second_start < std::chrono::seconds(1)) return;
    Line("second %lld %lld %lld %s\n", static_cast<long long>(UnixMicroseconds()),
         static_cast<long long>(Microseconds(longest_gap)),
         static_cast<long long>(Microseconds(longest_event)),
         longest_what.empty() ? "-" : longest_what.c_str());
    second_start = now;
    longest_gap = {};
    longest_event = {};
    longest_what.clear();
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
    bool result = Deliver(receiver, event);
    Clock::duration took = Clock::now() - start;
    if (took > g_recorder->gap_event) {
      g_recorder->gap_event = took;
      g_recorder->gap_what = std::string(receiver_class) + "/" + std::to_string(type);
    }
    if (took > g_recorder->longest_event) {
      g_recorder->longest_event = took;
      g_recorder->longest_what = g_recorder->gap_what;
    }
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
