#include "base/tick.h"

#include <chrono>

namespace base {

namespace {
using Clock = std::chrono::steady_clock;

// The clock's zero: the first use, which the static initialiser below makes the process start.
Clock::time_point Start() {
  static const Clock::time_point start = Clock::now();
  return start;
}
[[maybe_unused]] const Clock::time_point kTakenAtStart = Start();
}  // namespace

uint64_t TickCountUs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<microseconds>(Clock::now() - Start()).count());
}

uint32_t TickCount() {
  return static_cast<uint32_t>(TickCountUs() / 1000);
}

}  // namespace base
