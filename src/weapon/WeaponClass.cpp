#include "weapon/WeaponClass.h"

#include "core/VekNotBuilt.h"

void WeaponClass::Read(VekFileChunk&) { VEK_NOT_BUILT("WeaponClass::Read"); }
