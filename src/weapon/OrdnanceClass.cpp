#include "weapon/OrdnanceClass.h"

#include "core/VekNotBuilt.h"

void OrdnanceClass::Read(VekFileChunk&) { VEK_NOT_BUILT("OrdnanceClass::Read"); }
