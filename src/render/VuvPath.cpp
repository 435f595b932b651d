#include "render/VuvPath.h"

#include "core/VekNotBuilt.h"

void VuvPath::ReadData(VekFileChunk&) { VEK_NOT_BUILT("VuvPath::ReadData"); }
