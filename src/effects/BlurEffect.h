#pragma once
// BlurEffect: softens the whole view every frame by blending a shrunk, filtered copy of it over
// it: the view is copied into a corner of buffer 0 at the down-size factor, filtered into
// buffer 1 by eight box samples and blended back at the constant blend. Drawn only on graphics
// chips the port layer found to be NVIDIA's, and only while both buffers exist. The console
// switches it ("Blur.Enable") and sets its two values ("Blur.ConstantBlend",
// "Blur.DownSizeFactor"), as does the level's configuration. Main thread only.

#include <cstdint>

#include "effects/EffectManagers.h"
#include "render/shaders/pcFilterCopyShader.h"

class VuvConsoleOutput;
class pcVuvShader;

class BlurEffect final : public SKEffectManager<BlurEffect> {
 public:
  static constexpr uint32_t kConstantBlend = 0x7e1194b8;
  static constexpr uint32_t kDownSizeFactor = 0x7e6c7187;
  static const FilterCopyShaderSample _BoxFilter[8];

  BlurEffect() : SKEffectManager(kManagerRows[kManagerBlur]) {}

  void Init() override { PlatformInit(); }
  void Cleanup() override { PlatformCleanup(); }
  void ReadConfig(VekConfig& config) override { ReadSwitchAndSettings(config); }
  void Render(uint32_t flags) const override;

  float GetConstantBlend() const { return mConstantBlend; }
  float GetDownSizeFactor() const { return mDownSizeFactor; }

  // The console command "Blur.Enable": the argument ("%d") or, without one, a toggle.
  static int BlurEnable(VuvConsoleOutput* console, uint32_t hash, const char* args);

 private:
  void PlatformReadConfigData(VekConfig& config) override;
  void PlatformInit();
  void PlatformCleanup();

  pcVuvShader* mFilterShader = nullptr;
  pcVuvShader* mBlendShader = nullptr;
  float mConstantBlend = 0.25f;   // opacity of the blurred copy, 0..1
  float mDownSizeFactor = 0.25f;  // scale of the shrunk copy, 0..1
};
