#include "props/EntityHologramClass.h"

void EntityHologramClass::Reset() {}
