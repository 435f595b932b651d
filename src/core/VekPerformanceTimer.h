#pragma once
// VekPerformanceTimer: a plain stopwatch over VekClock, without registry or display.
// Start records the time; Stop adds the span to the total (microseconds).

#include <cstdint>

#include "core/VekClock.h"

class VekPerformanceTimer {
 public:
  virtual ~VekPerformanceTimer() = default;
  virtual void Start() { mStartTime = VekClock::Now(); }
  virtual void Stop() { mTotal += VekClock::Now() - mStartTime; }

  uint64_t Total() const { return mTotal; }
  float TotalSeconds() const { return static_cast<float>(mTotal) * _fToSeconds; }
  void Reset() { mTotal = 0; }

  // Seconds per clock unit; the program's one-time set-up sets it (the clock counts
  // microseconds).
  static inline float _fToSeconds = 0.0f;

 private:
  uint64_t mStartTime = 0;
  uint64_t mTotal = 0;
};
