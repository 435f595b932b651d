#pragma once
// NameDisplay: the names over players, one task per viewport. Placeholder until its display is
// built: the tasks run in the common display frame and show nothing.

#include "ui/HudDisplay.h"

class NameDisplay : public PerViewportDisplay<NameDisplay, HudTask::kName> {
 public:
  // Starts the tasks of the views in use.
  static void Init(int views) {
    for (int v = 0; v < views && v < kViewports; ++v) {
      if (sInstance[v]) sInstance[v]->Activate(HudTask::kName);
    }
  }
  // End of a mission: the tasks go.
  static void Reset() { Destroy(); }
};
