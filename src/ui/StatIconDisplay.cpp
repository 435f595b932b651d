#include "ui/StatIconDisplay.h"

void StatIconDisplay::Destroy() {}
