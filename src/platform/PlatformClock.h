#pragma once
// PlatformClock: the monotonic clock. Readings only ever grow, are unaffected by changes of
// the wall-clock time, and count from an arbitrary start (compare differences only).
// Thread-neutral.

#include <cstdint>

class PlatformClock {
 public:
  // Microseconds of the monotonic clock.
  static uint64_t Microseconds();
  // The same clock in seconds.
  static double Seconds();
  // The wall-clock time (not monotonic: it follows the system's changes of the date), as whole
  // seconds since 1970 and the microseconds within the second.
  struct WallTime {
    uint64_t seconds = 0;
    uint32_t microseconds = 0;
  };
  static WallTime Wall();
  // Sleeps the calling thread for at least the given number of microseconds.
  static void SleepMicroseconds(uint64_t microseconds);
};
