#include "render/VuvDropShadowManager.h"

#include "core/VekNotBuilt.h"

void VuvDropShadowManager::Init() { VEK_NOT_BUILT("VuvDropShadowManager::Init"); }
void VuvDropShadowManager::Cleanup() {}
