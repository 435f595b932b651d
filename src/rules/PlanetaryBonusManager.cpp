#include "rules/PlanetaryBonusManager.h"

#include "core/VekNotBuilt.h"

PlanetaryBonusManager* PlanetaryBonusManager::Get() { return nullptr; }
void PlanetaryBonusManager::AddHeroClass() {}
void PlanetaryBonusManager::InitialUpdate() {}
void PlanetaryBonusManager::Create() { VEK_NOT_BUILT("PlanetaryBonusManager::Create"); }
void PlanetaryBonusManager::Destroy() {}
