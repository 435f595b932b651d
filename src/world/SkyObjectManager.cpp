#include "world/SkyObjectManager.h"

void SkyObjectManager::Clear() {}
