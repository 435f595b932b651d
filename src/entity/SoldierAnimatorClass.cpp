#include "entity/SoldierAnimatorClass.h"

void SoldierAnimatorClass::Destroy() {}
