#pragma once
// VekTime: the description of the platform's microsecond clock (core/VekClock.h) used by
// the frame update: its tick rate. Plain value.

#include <cstdint>

struct VekTime {
  uint64_t ticksPerSecond = 1000000;
};
