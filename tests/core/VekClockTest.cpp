/*
 * Tests the shared clock with its default source and a hand-driven one, then a stopwatch that
 * reads it. Install changes state that outlives a test, so a test that installs a local clock
 * restores the default before that clock is destroyed.
 */
#include "core/VekClock.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/VekPerformanceTimer.h"

namespace {

TEST(CoreClock, DefaultSourceIsMonotonic) {
  VekClock::Install(nullptr);
  uint64_t previous = VekClock::Now();
  for (int i = 0; i < 1000; ++i) {
    uint64_t now = VekClock::Now();
    // Equal readings pass, since two calls may fall on the same tick.
    EXPECT_GE(now, previous);
    previous = now;
  }
}

TEST(CoreClock, InstalledSourceReplacesTheDefault) {
  VekManualClock clock(1000);
  VekClock::Install(&clock);
  EXPECT_EQ(&VekClock::Current(), &clock);
  EXPECT_EQ(VekClock::Now(), 1000u);
  clock.Advance(250);
  EXPECT_EQ(VekClock::Now(), 1250u);
  clock.Set(1100);  // backwards: refused
  EXPECT_EQ(VekClock::Now(), 1250u);
  clock.Set(5000);
  EXPECT_EQ(VekClock::Now(), 5000u);

  VekClock::Install(nullptr);
  EXPECT_NE(&VekClock::Current(), &clock);
}

TEST(CoreClock, StopwatchAddsSpans) {
  VekManualClock clock(77);
  VekClock::Install(&clock);
  VekPerformanceTimer stopwatch;
  stopwatch.Start();
  clock.Advance(300);
  stopwatch.Stop();
  clock.Advance(1000);  // not running
  stopwatch.Start();
  clock.Advance(45);
  stopwatch.Stop();
  VekClock::Install(nullptr);
  // 300 + 45; the 1000 between Stop and the second Start does not count.
  EXPECT_EQ(stopwatch.Total(), 345u);
}

}  // namespace
