#include "ui/ToolTipsDisplay.h"

#include "core/VekNotBuilt.h"

bool ToolTipsDisplay::IsToolTipAlive(int) {
  VEK_NOT_BUILT("ToolTipsDisplay::IsToolTipAlive");
  return false;
}

void ToolTipsDisplay::UpdateToolTipStatus(int, bool) { VEK_NOT_BUILT("ToolTipsDisplay::UpdateToolTipStatus"); }

void ToolTipsDisplay::Show() {
  if (sInstance == nullptr) return;
  sInstance->Activate(HudTask::kToolTips);
  sInstance->mGroup.mVisible = true;
}

void ToolTipsDisplay::Hide() {
  if (sInstance) sInstance->mGroup.mVisible = false;
}
