#include "world/VuvTerrain.h"

#include "core/VekNotBuilt.h"

void VuvTerrain::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvTerrain::Read"); }
