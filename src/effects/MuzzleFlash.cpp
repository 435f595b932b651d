#include "effects/MuzzleFlash.h"

#include "core/VekNotBuilt.h"

void MuzzleFlash::Init() { VEK_NOT_BUILT("MuzzleFlash::Init"); }
void MuzzleFlash::Destroy() {}
