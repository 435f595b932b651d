#pragma once
// BXSystemInfo: facts about the machine. Thread-neutral.

#include <cstdint>

class BXSystemInfo {
 public:
  // The processor's clock in MHz (truncated); 0 when the system does not tell.
  static uint32_t GetCPUClockSpeed();
};
