#include "world/SkyManager.h"

#include "core/VekNotBuilt.h"

void SkyManager::Read(VekFileChunk&) { VEK_NOT_BUILT("SkyManager::Read"); }
void SkyManager::Activate() {}
void SkyManager::Init() { VEK_NOT_BUILT("SkyManager::Init"); }
void SkyManager::Reset() {}
