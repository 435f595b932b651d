#include "render/VuvAnimation.h"

#include "core/VekNotBuilt.h"

void VuvAnimation::ReadZaf(VekMemChunk&) { VEK_NOT_BUILT("VuvAnimation::ReadZaf"); }
void VuvAnimation::ReadZaa(VekMemChunk&) { VEK_NOT_BUILT("VuvAnimation::ReadZaa"); }
