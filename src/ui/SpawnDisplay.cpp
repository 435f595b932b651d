#include "ui/SpawnDisplay.h"

void SpawnDisplay::Create() {}
void SpawnDisplay::Init() {}
void SpawnDisplay::Hide() {}
void SpawnDisplay::Destroy() {}
