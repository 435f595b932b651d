/*
 * Parses environment variables strictly as decimal numbers, with the frame-count and switch
 * readers built on one range-checked parser.
 */
#include "app/detail/FrameCountHook.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/VekError.h"

namespace app_detail {

long NumberFromEnvironment(const char* name, long minimum, long maximum, const char* what) {
  const char* text = std::getenv(name);
  if (!text || !*text) return -1;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a stale ERANGE would reject a good
  // value.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || value < minimum || value > maximum) {
    VEK_WARN("%s is not %s; ignored", name, what);
    return -1;
  }
  return value;
}

long FrameCountFromEnvironment(const char* name, long minimum) {
  char what[48];
  std::snprintf(what, sizeof what, "a frame count of at least %ld", minimum);
  return NumberFromEnvironment(name, minimum, LONG_MAX, what);
}

bool SwitchFromEnvironment(const char* name) {
  return NumberFromEnvironment(name, 0, 1, "a switch (0 or 1)") == 1;
}

int PressEdgeAfterFrame(long at, long frame, long held) {
  if (at < 0) return 0;
  // With at 10 and held 3, frame 10 gives 1 and frame 13 gives -1; a held of 0 releases at 11.
  return frame == at ? 1 : frame == at + std::max(held, 1L) ? -1 : 0;
}

}  // namespace app_detail
