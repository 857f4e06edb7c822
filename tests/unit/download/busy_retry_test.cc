/*
 * Checks which HTTP statuses count as busy and how long to wait before asking again.
 */
#include "download/busy_retry.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(BusyRetryTest, OnlyServiceUnavailableAndTooManyRequestsAreBusy) {
  struct Case {
    long status;
    bool busy;
  };
  constexpr std::array<Case, 6> kCases{
      {{503, true}, {429, true}, {500, false}, {502, false}, {404, false}, {200, false}}};
  for (const Case& c : kCases) EXPECT_EQ(download::IsBusyStatus(c.status), c.busy) << c.status;
}

// A positive retry_after counts in seconds of second_ms each, with 3600 capped at 30000 ms;
// otherwise the wait doubles from one second per busy answer and stops at 4000 ms. A wish of 5
// beats the 4000 step.
TEST(BusyRetryTest, WaitIsTheServersWishCappedElseDoubling) {
  struct Case {
    int64_t retry_after;
    int busy_answers;
    int second_ms;
    int64_t wait_ms;
  };
  constexpr std::array<Case, 10> kCases{{
      {0, 1, 1000, 1000},
      {0, 2, 1000, 2000},
      {0, 3, 1000, 4000},
      {0, 7, 1000, 4000},  // no longer than the last step
      {0, 0, 1000, 1000},
      {-5, 2, 1000, 2000},  // no usable wish: the steps
      {5, 1, 1000, 5000},
      {5, 3, 1000, 5000},  // the server's wish wins over the step
      {3600, 1, 1000, 30000},
      {3, 1, 100, 300},  // a shortened second
  }};
  for (const Case& c : kCases) {
    EXPECT_EQ(download::BusyRetryDelayMs(c.retry_after, c.busy_answers, c.second_ms), c.wait_ms)
        << c.retry_after << " " << c.busy_answers << " " << c.second_ms;
  }
}

}  // namespace
