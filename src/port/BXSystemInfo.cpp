#include "port/BXSystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The first line of a small system file, terminated; false when it cannot be read.
bool ReadLine(const char* path, char* out, size_t size) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  bool ok = std::fgets(out, static_cast<int>(size), f) != nullptr;
  std::fclose(f);
  return ok;
}

}  // namespace

uint32_t BXSystemInfo::GetCPUClockSpeed() {
  // The highest clock of the first processor, in kHz.
  char line[256];
  if (ReadLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", line, sizeof line)) {
    unsigned long long khz = std::strtoull(line, nullptr, 10);
    if (khz > 0) return static_cast<uint32_t>(khz / 1000u);
  }
  // Otherwise the current clock the processor list reports, in MHz.
  std::FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return 0;
  uint32_t mhz = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "cpu MHz", 7) == 0) {
      const char* colon = std::strchr(line, ':');
      if (colon) {
        double value = std::strtod(colon + 1, nullptr);
        if (value > 0 && value < 4.0e9) mhz = static_cast<uint32_t>(value);
      }
      break;
    }
  }
  std::fclose(f);
  return mhz;
}
