#include "entity/SoldierAnimatorLowResClass.h"

void SoldierAnimatorLowResClass::Destroy() {}
