// Tick counts: milliseconds of a monotonic clock that starts near 0 with the process, kept in 32
// bits like the system tick count. Intervals are unsigned 32-bit differences, so a wrapped counter
// never gives a negative one. Counting from the process start makes every run meet what a run on
// a machine booted a moment ago meets, so nothing can lean on a long uptime.
#pragma once

#include <cstdint>

namespace base {

uint32_t TickCount();
// Microseconds of the same clock, for measurements that need finer steps.
uint64_t TickCountUs();
inline uint32_t TicksSince(uint32_t start) {
  return TickCount() - start;
}

// When a periodic event last happened, or that it never has. A value that means "never" is not
// a tick: 0 compared with a tick count claims an event at the clock's start, which lies less
// than a period back whenever the clock started less than a period ago.
class TickMark {
 public:
  // Due when the event never happened or happened at least `period_ms` before `now`.
  bool Due(uint32_t now, uint32_t period_ms) const { return !set_ || now - at_ >= period_ms; }
  // Milliseconds until Due turns true: 0 when it already is.
  uint32_t LeftMs(uint32_t now, uint32_t period_ms) const {
    if (Due(now, period_ms)) return 0;
    return period_ms - (now - at_);
  }
  void Set(uint32_t now) {
    at_ = now;
    set_ = true;
  }
  void Clear() { set_ = false; }
  bool IsSet() const { return set_; }
  uint32_t at() const { return at_; }

 private:
  uint32_t at_ = 0;
  bool set_ = false;
};

}  // namespace base
