#pragma once
// MotionBlurEffect: the full-screen motion blur of a view. Placeholder until the effects are
// built: no blur ever runs.

#include "effects/EffectManagers.h"

class MotionBlurEffect final : public SKEffectManager<MotionBlurEffect> {
 public:
  MotionBlurEffect() : SKEffectManager(kManagerRows[kManagerMotionBlur]) {}

  // Ends the blur of a view (0 or 1) at once.
  static void Stop(int view);
};
