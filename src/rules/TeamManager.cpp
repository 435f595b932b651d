#include "rules/TeamManager.h"

#include "core/VekNotBuilt.h"

void TeamManager::AddObject(GameObject*) { VEK_NOT_BUILT("TeamManager::AddObject"); }
void TeamManager::RemoveObject(GameObject*) {}
