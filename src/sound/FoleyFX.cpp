#include "sound/FoleyFX.h"

#include "core/VekNotBuilt.h"

void FoleyFX::Load(VekFileChunk&) { VEK_NOT_BUILT("FoleyFX::Load"); }
