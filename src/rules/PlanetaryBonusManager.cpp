#include "rules/PlanetaryBonusManager.h"

#include "core/VekNotBuilt.h"

void PlanetaryBonusManager::Create() { VEK_NOT_BUILT("PlanetaryBonusManager::Create"); }
void PlanetaryBonusManager::Destroy() {}
