#include "app/detail/FrameCountHook.h"

#include <cstdlib>

#include "core/VekError.h"

namespace app_detail {

long FrameCountFromEnvironment(const char* name, long minimum) {
  const char* text = std::getenv(name);
  if (!text || !*text) return -1;
  char* end = nullptr;
  const long frames = std::strtol(text, &end, 10);
  if (*end != '\0' || frames < minimum) {
    VEK_WARN("%s is not a frame count of at least %ld; ignored", name, minimum);
    return -1;
  }
  return frames;
}

int PressEdgeAfterFrame(long at, long frame) {
  if (at < 0) return 0;
  return frame == at ? 1 : frame == at + 1 ? -1 : 0;
}

}  // namespace app_detail
