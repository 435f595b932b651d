#include "effects/ScreenTransition.h"

#include "core/VekNotBuilt.h"

void ScreenTransition::Create() { VEK_NOT_BUILT("ScreenTransition::Create"); }
void ScreenTransition::Destroy() {}
