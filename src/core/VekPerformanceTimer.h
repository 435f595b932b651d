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
  void Reset() { mTotal = 0; }

 private:
  uint64_t mStartTime = 0;
  uint64_t mTotal = 0;
};
