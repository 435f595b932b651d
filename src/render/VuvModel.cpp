#include "render/VuvModel.h"

#include "core/VekNotBuilt.h"

void VuvModel::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvModel::Read"); }

bool VuvModel::FindBone(uint32_t, VekMatrix*, uint32_t*) const { return false; }
