#include "ui/FlashyTextManager.h"

#include "core/VekNotBuilt.h"

void FlashyTextManager::Update(float) {}
void FlashyTextManager::Init(bool) { VEK_NOT_BUILT("FlashyTextManager::Init"); }
void FlashyTextManager::Clean() {}
