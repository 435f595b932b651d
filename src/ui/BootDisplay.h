#pragma once
// BootDisplay: the kick-vote display. Placeholder until its display is built: a task in the
// common display frame that shows nothing and keeps the spawn screen's spawn mode.

#include "ui/HudDisplay.h"

class BootDisplay : public PerViewportDisplay<BootDisplay, HudTask::kBoot> {
 public:
  void SetSpawnMode(bool on) { mSpawnMode = on; }
  bool GetSpawnMode() const { return mSpawnMode; }

 private:
  bool mSpawnMode = false;
};
