#include "ui/LoadDisplay.h"

#include "core/VekNotBuilt.h"

LoadDisplay* LoadDisplay::GetInstance() { return nullptr; }
void LoadDisplay::End() {}
void LoadDisplay::Update() {}
void LoadDisplay::Create() { VEK_NOT_BUILT("LoadDisplay::Create"); }
void LoadDisplay::Begin() {}
void LoadDisplay::Destroy() {}
