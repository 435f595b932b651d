#include "world/SkyManager.h"

#include "core/VekNotBuilt.h"

void SkyManager::Read(VekFileChunk&) { VEK_NOT_BUILT("SkyManager::Read"); }
void SkyManager::Activate() {}
