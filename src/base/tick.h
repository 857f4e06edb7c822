// Tick counts: milliseconds of a monotonic clock, kept in 32 bits like the system tick count.
// Intervals are unsigned 32-bit differences, so a wrapped counter never gives a negative one.
#pragma once

#include <cstdint>

namespace base {

uint32_t TickCount();
// Microseconds of the same clock, for measurements that need finer steps.
uint64_t TickCountUs();
inline uint32_t TicksSince(uint32_t start) {
  return TickCount() - start;
}

}  // namespace base
