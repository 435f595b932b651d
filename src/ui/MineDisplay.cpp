#include "ui/MineDisplay.h"

void MineDisplay::Reset() {}
