#include "world/LeafParticleManager.h"

#include "core/VekNotBuilt.h"

void LeafParticleManager::Create() { VEK_NOT_BUILT("LeafParticleManager::Create"); }
void LeafParticleManager::Destroy() {}
