#pragma once
// MotionBlurEffect: blends the previous frame over a view while its player flies or drives
// fast. Views 0 and 1 each have an amount (the previous frame's opacity, 0 = off) and a running
// flag that Start and Stop set; other views (the renderer draws up to four, callers may pass
// -1) have none and are ignored by every entry point. Drawing needs the device's back-buffer
// copy and the render option for the previous-frame copy. Main thread only.

#include <cstdint>

#include "effects/EffectManagers.h"

class pcVuvShader;

class MotionBlurEffect final : public SKEffectManager<MotionBlurEffect> {
 public:
  static constexpr int kViews = 2;

  MotionBlurEffect() : SKEffectManager(kManagerRows[kManagerMotionBlur]) {}

  // Runs the blur of a view with an amount (0..1; the first argument is not used).
  static void Start(int, float amount, int view);
  // Ends the blur of a view at once.
  static void Stop(int, int view);

  void Init() override;
  void Cleanup() override;
  void ReadConfig(VekConfig& config) override { ReadSwitchAndSettings(config); }
  void Render(uint32_t flags) const override;

  static inline float m_curBlurAmount[kViews] = {};
  static inline int32_t m_state[kViews] = {};

 private:
  void PlatformReadConfigData(VekConfig&) override {}
  void PlatformInit();
  void PlatformCleanup();
  void PlatformRender() const;

  static pcVuvShader* s_pClearShader;
};
