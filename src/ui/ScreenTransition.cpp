/*
 * Every function here has an empty body except Create, which invokes VEK_NOT_BUILT with its own
 * name.
 */
#include "ui/ScreenTransition.h"

#include "core/VekNotBuilt.h"

void ScreenTransition::Update(float) {}
void ScreenTransition::SetTransition(int, int) {}
void ScreenTransition::Create() { VEK_NOT_BUILT("ScreenTransition::Create"); }
void ScreenTransition::Destroy() {}
