#include "world/PropGenerator.h"

#include "core/VekNotBuilt.h"

void PropGenerator::Read(VekFileChunk&) { VEK_NOT_BUILT("PropGenerator::Read"); }
