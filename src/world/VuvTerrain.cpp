#include "world/VuvTerrain.h"

#include "core/VekNotBuilt.h"

void VuvTerrain::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvTerrain::Read"); }
void VuvTerrain::Activate() {}
void VuvTerrain::Deactivate() {}
