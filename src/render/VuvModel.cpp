#include "render/VuvModel.h"

#include "core/VekNotBuilt.h"

void VuvModel::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvModel::Read"); }
