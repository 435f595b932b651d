#include "ui/ScreenTransition.h"

void ScreenTransition::Update(float) {}
