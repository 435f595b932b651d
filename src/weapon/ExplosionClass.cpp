#include "weapon/ExplosionClass.h"

#include "core/VekNotBuilt.h"

void ExplosionClass::Read(VekFileChunk&) { VEK_NOT_BUILT("ExplosionClass::Read"); }
