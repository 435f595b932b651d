#include "effects/SKEffect.h"

#include "core/VekNotBuilt.h"

void SKEffect::Read(VekFileChunk&) { VEK_NOT_BUILT("SKEffect::Read"); }
