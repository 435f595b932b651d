/*
 * Each call asks the system directly and keeps no state, so calls need no set-up or order.
 */
#include "platform/PlatformClock.h"

#include <cerrno>
#include <ctime>

uint64_t PlatformClock::Microseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole microseconds, rounded down: 2 s and 1999 ns give 2000001.
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

double PlatformClock::Seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

PlatformClock::WallTime PlatformClock::Wall() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return {static_cast<uint64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec / 1000)};
}

void PlatformClock::SleepMicroseconds(uint64_t microseconds) {
  // Split because nanosleep rejects nanoseconds of a full second or more: 2500000 becomes 2 s and
  // 500000000 ns.
  timespec left{static_cast<time_t>(microseconds / 1000000u),
                static_cast<long>(microseconds % 1000000u) * 1000L};
  // Sleep the whole time even when a signal interrupts.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
