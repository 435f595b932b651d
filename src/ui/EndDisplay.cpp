#include "ui/EndDisplay.h"

#include "core/VekNotBuilt.h"

namespace {
bool gShown = false;
}

void EndDisplay::Show(int, float) {
  VEK_NOT_BUILT("EndDisplay::Show");
  gShown = true;
}
void EndDisplay::Hide() { gShown = false; }
bool EndDisplay::IsShown() { return gShown; }
bool EndDisplay::IsFinished() { return false; }
