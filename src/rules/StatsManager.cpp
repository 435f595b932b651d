#include "rules/StatsManager.h"

#include "core/VekNotBuilt.h"

void StatsManager::EndMatchHost() {}
void StatsManager::EndMatchClient() {}
void StatsManager::Init() { VEK_NOT_BUILT("StatsManager::Init"); }
void StatsManager::Cleanup() {}
