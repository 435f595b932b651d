// The motion blur's platform half: the previous frame over the view through the blur mask.

#include "core/VekHash.h"
#include "effects/MotionBlurEffect.h"
#include "effects/ScreenQuad.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvSegment.h"
#include "render/shaders/pcClearShader.h"

pcVuvShader* MotionBlurEffect::s_pClearShader = nullptr;

void MotionBlurEffect::PlatformInit() {
  PlatformCleanup();
  s_pClearShader = pcVuvShader::Create(VekHash("Clear").Get(), ScreenQuad::kScreenFormat2, nullptr, 0,
                                       MATERIAL_TRANSPARENT, VuvColor::WHITE, VuvColor::BLACK);
}

void MotionBlurEffect::PlatformCleanup() {
  if (s_pClearShader != nullptr) s_pClearShader->Release();
  s_pClearShader = nullptr;
}

void MotionBlurEffect::PlatformRender() const {
  const uint32_t v = SKRenderer::GetCurrentViewport();
  if (v >= uint32_t(kViews) || !(m_curBlurAmount[v] > 0.0f) || s_pClearShader == nullptr) return;
  if (!SKRenderer::pcCopiesPreviousFrame()) return;
  // The frame is copied for the next while the blur runs; its first frame has no copy of the
  // frame before to show.
  SKRenderer::pcWantPreviousFrame();
  if (!SKRenderer::pcHoldsPreviousFrame()) return;
  const VuvTexture* previous = SKRenderer::pcGetPreviousFrameTexture();
  if (previous == nullptr) return;
  if (s_pClearShader->GetRenderTypeHash() == pcClearShader::s_uiRenderTypeHash) {
    auto* clear = static_cast<pcClearShader*>(s_pClearShader);
    clear->m_pTexture0 = previous;
    clear->m_pTexture1 = VuvTexture::Find(VekHash("blurmask").Get());
  }
  VuvRenderer::VuvViewport vp;
  VuvRenderer::pcGetViewport(vp);
  // The view's share of the copy, in the rows GL keeps there.
  ScreenQuad quad = ScreenQuad::OverView(ScreenQuad::kScreenFormat2, vp.x, ScreenQuad::Row(previous, vp.y),
                                         vp.x + vp.width, ScreenQuad::Row(previous, vp.y + vp.height));
  const float amount = m_curBlurAmount[v] > 1.0f ? 1.0f : m_curBlurAmount[v];
  quad.colour = VuvColor(255, 255, 255, uint8_t(255.0f * amount));
  quad.Draw(s_pClearShader);
}
