#pragma once
// VekClock: the engine's microsecond clock. Everything that measures time (the frame-time
// code, the performance timers, the time bases' measured advances) reads it through
// VekClock::Now(), so that a test or the application can put another source in its place.
//
// Contract of every source: microseconds, monotonic (never decreasing), with an arbitrary
// origin; Now() may be called from any thread. The default source is std::chrono's steady
// clock; the platform layer installs its own at start-up, tests install a VekManualClock.
// Install() is a main-thread operation done while no other thread reads the clock; the
// installer keeps ownership of its source and uninstalls it (Install(nullptr)) before
// destroying it.

#include <cstdint>

class VekClock {
 public:
  virtual ~VekClock() = default;

  // Microseconds since this source's origin; never decreases.
  virtual uint64_t Microseconds() = 0;

  // The current source's reading.
  static uint64_t Now();

  // Makes source the current source; null restores the steady-clock default.
  static void Install(VekClock* source);
  static VekClock& Current();
};

// The default source: std::chrono::steady_clock, counted from its own epoch.
class VekSteadyClock final : public VekClock {
 public:
  uint64_t Microseconds() override;
};

// A source that moves only when told to: tests and fixed-step tools drive time exactly.
class VekManualClock final : public VekClock {
 public:
  explicit VekManualClock(uint64_t start = 0) : mNow(start) {}
  uint64_t Microseconds() override { return mNow; }
  void Advance(uint64_t microseconds) { mNow += microseconds; }
  // Sets the reading; a value below the current one is refused (the clock is monotonic).
  void Set(uint64_t microseconds) {
    if (microseconds > mNow) mNow = microseconds;
  }

 private:
  uint64_t mNow;
};
