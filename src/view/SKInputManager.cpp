#include "view/SKInputManager.h"

void SKInputManager::Update(float) {}
uint32_t SKInputManager::GetProcessedFlags(int) { return 0; }
void SKInputManager::ResetInputMode(int) {}
