#pragma once
// ScopeBlurEffect: while a player looks through a scope, blurs everything outside the scope
// mask of the view: the view is copied into a 256 x 256 scope texture, filtered along one
// diagonal into buffer 0 and drawn back through the "blurmask" texture. Without the back-buffer
// copy (or its render option, or buffer 0) a 60 % black overlay through the mask stands in.
// m_alpha holds views 0 and 1 (255 while zoomed, 0 otherwise); other views have no entry and
// get no blur. Main thread only.

#include <cstdint>

#include "effects/EffectManagers.h"
#include "render/shaders/pcFilterCopyShader.h"

class VuvTexture;
class pcVuvShader;

class ScopeBlurEffect final : public SKEffectManager<ScopeBlurEffect> {
 public:
  static constexpr int kViews = 2;
  static constexpr uint32_t kScopeSize = 256;
  static const FilterCopyShaderSample _BoxFilter[9];

  ScopeBlurEffect() : SKEffectManager(kManagerRows[kManagerScopeBlur]) {
    for (uint32_t& a : m_alpha) a = 0;
  }

  void Init() override { PlatformInit(); }
  void Cleanup() override { PlatformCleanup(); }
  void ReadConfig(VekConfig& config) override { ReadSwitchAndSettings(config); }
  void Render(uint32_t flags) const override;

  // Per view: 255 while the scope display shows the zoom view, 0 otherwise.
  static inline uint32_t m_alpha[kViews] = {};

 private:
  void PlatformReadConfigData(VekConfig&) override {}
  void PlatformInit();
  void PlatformCleanup();
  void PlatformRender(uint32_t alpha) const;

  pcVuvShader* mFilterShader = nullptr;
  pcVuvShader* mBlendShader = nullptr;
  VuvTexture* mScopeTexture = nullptr;  // none without a device
};
