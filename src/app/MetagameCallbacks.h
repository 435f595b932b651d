#pragma once
// MetagameCallbacks: the metagame record of the script function library, which metagame save
// files hold. Placeholder until the script library is built (it then moves to that folder):
// no record exists until the library registers one, so metagame saves and loads fail.

#include <cstdint>

class MetagameCallbacks {
 public:
  // The buffer and size (bytes) of the current metagame record; null and 0 without one.
  static void* GetCurrentMetagameData();
  static unsigned GetCurrentMetagameSize();
  // The library's record; it stays owned by the caller and valid until replaced.
  static void SetCurrentMetagameRecord(void* data, unsigned size);
  // Remembers the name of the last metagame file written (at most 255 units kept).
  static void SetLastMetagameFilename(const uint16_t* name);
  static const uint16_t* GetLastMetagameFilename();
};
