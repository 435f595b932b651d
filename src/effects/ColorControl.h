#pragma once
// ColorControl: adjusts the picture through the display's gamma ramps rather than by drawing.
// Four levels, contrast, brightness, colour balance and hue, each 0..1 with 0.5 neutral, give
// one 256-entry ramp per channel (a pure function of the levels, clamped to 0..1 when the ramps
// are built); Update hands the ramps to the display sink when the levels changed since the
// ramps were last built. The player's video options set contrast and brightness (SetLevel);
// the console reaches all four levels and an on/off switch ("ColorControl.Enable").
//
// The display keeps the last ramps across game states. The ramps it had before the first
// change are kept for the run and put back by RestoreDisplay, which the program calls at exit.
// Main thread only.

#include <cstdint>

#include "effects/EffectManagers.h"
#include "port/d3d/BXD3DTypes.h"

class VuvConsoleOutput;

class ColorControl final : public SKEffectManager<ColorControl> {
 public:
  enum ControlT : int { kContrast = 0, kBrightness = 1, kColorBalance = 2, kHue = 3, kControlCount = 4 };
  using Ramps = D3DGAMMARAMP;

  // Where the ramps go. set: hands them to the display (a refusal is tolerated); get: the
  // display's ramps as they are, false when it cannot say. The default goes through the
  // graphics device's window; without a device both do nothing (get answers false).
  struct GammaSink {
    void (*set)(const Ramps& ramps) = nullptr;
    bool (*get)(Ramps& ramps) = nullptr;
  };
  // Null restores the default.
  static void SetGammaSink(const GammaSink* sink);
  static const GammaSink& GetGammaSink();

  ColorControl();

  // Stores a level of the live manager clamped to 0..1 (nothing without a manager or for a
  // level outside ControlT); it takes effect at the next Update.
  static void SetLevel(ControlT level, float value);
  // Runs the live manager's Update now (the profile's options apply at once).
  static void ApplyLevels();
  // Switches the manager; switched off, the display gets identity ramps (the levels stay).
  void PlatformEnable(bool on);

  void Init() override;
  void Cleanup() override;
  void Update(float) override;
  void Render(uint32_t) const override {}

  float GetLevel(ControlT level) const { return mLevels[level]; }
  const Ramps& GetRamps() const { return mRamps; }

  // The ramps of four levels (contrast, brightness, colour balance, hue), each clamped to 0..1.
  static void BuildRamps(const float (&levels)[kControlCount], Ramps& ramps);
  // One channel's ramp for its target level and the contrast.
  static void BuildRamp(float target, float contrast, uint16_t (&ramp)[256]);
  static void IdentityRamp(uint16_t (&ramp)[256]);

  // Puts back the ramps the display had before colour control first changed them (identity
  // when the display could not say); nothing when they were never changed. Forgets them.
  static void RestoreDisplay();

  // The console command "ColorControl.Enable": the argument ("%d") or, without one, a toggle.
  static int ColorControlEnable(VuvConsoleOutput* console, uint32_t hash, const char* args);

 private:
  void PlatformReadConfigData(VekConfig&) override {}
  // The identity ramps applied, the applied levels neutral.
  void Reset();
  void Rebuild();

  float mLevels[kControlCount] = {0.5f, 0.5f, 0.5f, 0.5f};
  float mApplied[kControlCount] = {0.5f, 0.5f, 0.5f, 0.5f};
  Ramps mRamps{};
};
