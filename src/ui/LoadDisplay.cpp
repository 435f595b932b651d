#include "ui/LoadDisplay.h"

LoadDisplay* LoadDisplay::GetInstance() { return nullptr; }
void LoadDisplay::End() {}
void LoadDisplay::Update() {}
