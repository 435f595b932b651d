/*
 * Checks that clock readings in microseconds never decrease, that the reading in seconds agrees
 * with them, and that a sleep is never shorter than asked.
 */
#include "platform/PlatformClock.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformClock, ReadingsNeverGoBackAndAgreeInUnits) {
  uint64_t previous = PlatformClock::Microseconds();
  for (int i = 0; i < 1000; ++i) {
    uint64_t now = PlatformClock::Microseconds();
    ASSERT_GE(now, previous);
    previous = now;
  }
  // Both forms read the same clock: seconds bracket microseconds.
  double before = PlatformClock::Seconds();
  uint64_t micro = PlatformClock::Microseconds();
  double after = PlatformClock::Seconds();
  // Whole microseconds can drop a fraction that the seconds keep, hence the slack of one
  // microsecond.
  EXPECT_LE(before, micro * 1e-6 + 1e-6);
  EXPECT_GE(after, micro * 1e-6 - 1e-6);
}

TEST(PlatformClock, SleepLastsAtLeastTheTimeAsked) {
  uint64_t start = PlatformClock::Microseconds();
  PlatformClock::SleepMicroseconds(2000);
  EXPECT_GE(PlatformClock::Microseconds() - start, 2000u);
  PlatformClock::SleepMicroseconds(0);  // returns at once
}

}  // namespace
