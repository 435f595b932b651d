// The level-data entry points of the sound engine's placeholder.
#include "core/VekNotBuilt.h"
#include "sound/GameSoundEngine.h"

namespace Snd {

void EngineBase::LoadConfiguration(VekFileChunk&, const char*, bool, const ChildOverride*, int) {
  VEK_NOT_BUILT("Snd::EngineBase::LoadConfiguration");
}

}  // namespace Snd
