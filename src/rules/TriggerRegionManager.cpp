#include "rules/TriggerRegionManager.h"

void TriggerRegionManager::InitialUpdate() {}
