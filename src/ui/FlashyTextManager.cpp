#include "ui/FlashyTextManager.h"

void FlashyTextManager::Update(float) {}
