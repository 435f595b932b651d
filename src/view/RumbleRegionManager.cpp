#include "view/RumbleRegionManager.h"

void RumbleRegionManager::Reset() {}
