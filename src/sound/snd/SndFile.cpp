#include "sound/snd/SndFile.h"

#include "core/VekNotBuilt.h"

namespace Snd {

bool File::SystemOpen(uint32_t) {
  VEK_NOT_BUILT("Snd::File::SystemOpen");
  return true;
}

void File::SystemClose() {}

}  // namespace Snd
