// How long the engine waits before asking a busy server again. A server that answers 503
// (Service Unavailable) or 429 (Too Many Requests) is overloaded or rate-limiting: asking again
// at once only adds to its load and uses up the attempts in a fraction of a second.
#pragma once

#include <cstdint>

namespace download {

// The longest wait a server's Retry-After can ask for, in seconds.
inline constexpr int64_t kMaxRetryAfterSeconds = 30;

bool IsBusyStatus(long status);

// Milliseconds to wait before the attempt that follows the `busy_answers`-th busy answer in a
// row (1 for the first): the server's Retry-After when it gave one (`retry_after_seconds` > 0,
// at most kMaxRetryAfterSeconds), otherwise 1, 2, then 4 seconds. `second_ms` is the length of
// one second of waiting (1000; tests shorten it).
int64_t BusyRetryDelayMs(int64_t retry_after_seconds, int busy_answers, int second_ms);

}  // namespace download
