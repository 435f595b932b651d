#pragma once
// ScreenFilterEffect: a timed, tinted (optionally textured) overlay over one view, as the
// damage flash of a hit player. Each of views 0 and 1 has one record that goes off -> fading
// in -> full -> fading out -> off on the filter's own clock (the renderer's time base, the game
// clock, counted from Init); a new TimedFilter on a view restarts its record from any state.
// Other views (the renderer draws up to four, and callers may pass -1 for "no view") have no
// record: every entry point ignores them and nothing is drawn over them.
//
// The platform half draws the record of the view being drawn as a screen quad with the
// "Clear" shader, colour x amount, blended by alpha. Main thread only.

#include <cstdint>

#include "core/VuvColor.h"
#include "effects/EffectManagers.h"

class VekTimeBase;
class pcVuvShader;

class ScreenFilterEffect final : public SKEffectManager<ScreenFilterEffect> {
 public:
  static constexpr int kViews = 2;
  enum State : int32_t { kOff = 0, kFull = 1, kFadingIn = 2, kFadingOut = 4 };

  // One view's filter; times in seconds on the filter's clock.
  struct Filter {
    int32_t state = kOff;
    float start = 0.0f;
    float fadeInEnd = 0.0f;
    float fadeOutStart = 0.0f;
    float end = 0.0f;
    float amount = 0.0f;   // 0..1, the current strength
    bool hold = false;     // started with a negative duration: stays full until replaced
    uint32_t texture = 0;  // name hash; one that names no texture draws the colour alone
    VuvColor colour{0, 0, 0, 0};
  };

  ScreenFilterEffect() : SKEffectManager(kManagerRows[kManagerScreenFilter]) {}

  // Starts a filter on a view of the live manager (nothing without one, or for a view
  // without a record). A negative fade-in starts at full strength; a negative duration
  // holds full strength until the next TimedFilter on the view.
  static void TimedFilter(int view, float duration, float fadeIn, float fadeOut,
                          const VuvColor& colour, uint32_t texture);

  void Init() override;
  void Cleanup() override;
  // The frame time is not used: the records run on the filter's clock.
  void Update(float) override;
  void ReadConfig(VekConfig& config) override { ReadSwitchAndSettings(config); }
  void Render(uint32_t flags) const override;

  // The record of a view; null for a view without one.
  const Filter* GetFilter(int view) const;
  // Seconds on the filter's clock since Init; 0 without a time base.
  float Now() const;


 private:
  void PlatformReadConfigData(VekConfig&) override {}
  void PlatformInit();
  void PlatformCleanup();
  void PlatformRender(const Filter& filter) const;

  const VekTimeBase* mTimeBase = nullptr;
  uint64_t mStartCounter = 0;
  Filter mFilters[kViews];

  static pcVuvShader* s_pClearShader;
};
