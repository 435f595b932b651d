#include "ui/ToolTipsDisplay.h"

#include "core/VekNotBuilt.h"

bool ToolTipsDisplay::IsToolTipAlive(int) {
  VEK_NOT_BUILT("ToolTipsDisplay::IsToolTipAlive");
  return false;
}

void ToolTipsDisplay::UpdateToolTipStatus(int, bool) { VEK_NOT_BUILT("ToolTipsDisplay::UpdateToolTipStatus"); }
