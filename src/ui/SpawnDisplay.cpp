#include "ui/SpawnDisplay.h"

void SpawnDisplay::Destroy() {}
