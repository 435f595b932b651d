#include "rules/StatsManager.h"

void StatsManager::EndMatchHost() {}
void StatsManager::EndMatchClient() {}
