#include "world/FishParticleManager.h"

#include "core/VekNotBuilt.h"

void FishParticleManager::Create() { VEK_NOT_BUILT("FishParticleManager::Create"); }
void FishParticleManager::Destroy() {}
