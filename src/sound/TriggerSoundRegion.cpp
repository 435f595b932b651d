#include "sound/TriggerSoundRegion.h"

#include "core/VekNotBuilt.h"

void TriggerSoundRegion::Properties::Load(VekFileChunk&) {
  VEK_NOT_BUILT("TriggerSoundRegion::Properties::Load");
}
