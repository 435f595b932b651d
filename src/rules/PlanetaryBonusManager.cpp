#include "rules/PlanetaryBonusManager.h"

PlanetaryBonusManager* PlanetaryBonusManager::Get() { return nullptr; }
void PlanetaryBonusManager::AddHeroClass() {}
void PlanetaryBonusManager::InitialUpdate() {}
