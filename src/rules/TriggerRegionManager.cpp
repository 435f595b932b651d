#include "rules/TriggerRegionManager.h"

#include "core/VekNotBuilt.h"

void TriggerRegionManager::InitialUpdate() {}
void TriggerRegionManager::Create() { VEK_NOT_BUILT("TriggerRegionManager::Create"); }
void TriggerRegionManager::Destroy() {}
