#include "effects/SKEffect.h"

#include "core/VekNotBuilt.h"

void SKEffect::Read(VekFileChunk&) { VEK_NOT_BUILT("SKEffect::Read"); }
void SKEffect::InitAll(bool) { VEK_NOT_BUILT("SKEffect::InitAll"); }
void SKEffect::CleanupAll() {}
