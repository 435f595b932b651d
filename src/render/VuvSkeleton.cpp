#include "render/VuvSkeleton.h"

#include "core/VekNotBuilt.h"

void VuvSkeleton::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvSkeleton::Read"); }
