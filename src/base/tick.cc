#include "base/tick.h"

#include <chrono>

namespace base {

uint64_t TickCountUs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t TickCount() {
  return static_cast<uint32_t>(TickCountUs() / 1000);
}

}  // namespace base
