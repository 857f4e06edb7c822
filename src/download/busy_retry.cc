/*
 * Decides which HTTP answers count as busy and how long to wait after them.
 */
#include "download/busy_retry.h"

#include <algorithm>

namespace download {

bool IsBusyStatus(long status) {
  return status == 503 || status == 429;
}

int64_t BusyRetryDelayMs(int64_t retry_after_seconds, int busy_answers, int second_ms) {
  // Without Retry-After, busy answers 1, 2, 3 and later give 1, 2, 4, 4 seconds.
  const int64_t seconds = retry_after_seconds > 0
                              ? std::min(retry_after_seconds, kMaxRetryAfterSeconds)
                              : int64_t{1} << std::clamp(busy_answers - 1, 0, 2);
  return seconds * std::max(second_ms, 0);
}

}  // namespace download
