#include "ui/TeamDisplay.h"

void TeamDisplay::Show(const Character*) {
  mShown = true;
  mGroup.mVisible = true;
}

void TeamDisplay::Hide(const Character*) {
  mShown = false;
  mGroup.mVisible = false;
}
