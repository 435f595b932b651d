// The screen filter's platform half: the view's quad in the filter's colour.

#include "core/VekHash.h"
#include "effects/ScreenFilterEffect.h"
#include "effects/ScreenQuad.h"
#include "render/VuvTexture.h"
#include "render/pcVuvSegment.h"
#include "render/shaders/pcClearShader.h"

// Tints the current view by drawing one quad over it with the filter's texture and colour.
// PlatformInit makes the shader that filters share, PlatformRender puts the filter's texture into
// it just before drawing and does nothing without it, and PlatformCleanup releases it.
pcVuvShader* ScreenFilterEffect::s_pClearShader = nullptr;

namespace {
constexpr uint32_t kuiClearShader = VekHash("Clear").Get();
}  // namespace

void ScreenFilterEffect::PlatformInit() {
  PlatformCleanup();
  s_pClearShader = pcVuvShader::Create(kuiClearShader, ScreenQuad::kScreenFormat, nullptr, 0,
                                       MATERIAL_TRANSPARENT, VuvColor::WHITE, VuvColor::BLACK);
}

void ScreenFilterEffect::PlatformCleanup() {
  if (s_pClearShader != nullptr) s_pClearShader->Release();
  s_pClearShader = nullptr;
}

void ScreenFilterEffect::PlatformRender(const Filter& filter) const {
  if (s_pClearShader == nullptr) return;
  if (s_pClearShader->GetRenderTypeHash() == pcClearShader::s_uiRenderTypeHash) {
    static_cast<pcClearShader*>(s_pClearShader)->m_pTexture0 = VuvTexture::Find(filter.texture);
  }
  ScreenQuad quad = ScreenQuad::OverView(ScreenQuad::kScreenFormat, 0, 0, 1, 1);
  // Clamped so that the products still fit a byte. The amount scales the colour as well as the
  // alpha: 0.5 turns (200, 100, 50, 255) into (100, 50, 25, 127).
  const float a = filter.amount < 0.0f ? 0.0f : filter.amount > 1.0f ? 1.0f : filter.amount;
  quad.colour = VuvColor(uint8_t(float(filter.colour.r) * a), uint8_t(float(filter.colour.g) * a),
                         uint8_t(float(filter.colour.b) * a), uint8_t(float(filter.colour.a) * a));
  quad.Draw(s_pClearShader);
}
