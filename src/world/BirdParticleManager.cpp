#include "world/BirdParticleManager.h"

#include "core/VekNotBuilt.h"

void BirdParticleManager::Create() { VEK_NOT_BUILT("BirdParticleManager::Create"); }
void BirdParticleManager::Destroy() {}
