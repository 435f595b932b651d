#include "ui/PauseMenu.h"

#include "core/VekNotBuilt.h"
#include "net/game/NetGame.h"

int PauseMenu::mPausingViewport = 0;

bool PauseMenu::IsPauseAllowed() { return !netEnabled; }
PauseMenu* PauseMenu::GetInstance() { return nullptr; }
bool PauseMenu::IsShowing() { return false; }
void PauseMenu::_SetPaused(bool) {}
void PauseMenu::UpdateAllInstances(float) {}
void PauseMenu::SetAllStatsVisible(bool) {}
bool PauseMenu::AllStatsDone() { return true; }
void PauseMenu::Init() { VEK_NOT_BUILT("PauseMenu::Init"); }
void PauseMenu::Reset() {}
