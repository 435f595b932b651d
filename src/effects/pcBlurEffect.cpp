// The blur's platform half: copy, filter and blend on the renderer's buffers.

#include "effects/BlurEffect.h"
#include "effects/ScreenQuad.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "port/d3d/BXGLExtensions.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/shaders/pcClearShader.h"

// Softens the view by shrinking it and laying it back over itself. Render copies the view, scaled
// by mDownSizeFactor, into buffer 0, filters that into buffer 1 with the eight samples here, then
// blends buffer 1 over the view with mConstantBlend as its alpha. The passes must run in that
// order, since each reads what the one before it wrote. The eight weights of 0.125 add up to 1, so
// the filter keeps the overall brightness.
const FilterCopyShaderSample BlurEffect::_BoxFilter[8] = {
    {0.125f, -0.5f, -0.5f}, {0.125f, -0.5f, 0.5f}, {0.125f, 0.5f, 0.5f},  {0.125f, 0.5f, -0.5f},
    {0.125f, -1.5f, 0.0f},  {0.125f, 0.0f, -1.5f}, {0.125f, 1.5f, 0.0f},  {0.125f, 0.0f, 1.5f},
};

void BlurEffect::Render(uint32_t flags) const {
  if (flags & SKRenderer::kRenderInReflection) return;
  if (BXGLExtensions::GetChipMaker() != BXGLExtensions::kMakerNVIDIA) return;
  if (mFilterShader == nullptr || mBlendShader == nullptr) return;
  // The hashes make the two static_casts further down valid; with another shader type the blur is
  // skipped before anything is copied.
  if (mFilterShader->GetRenderTypeHash() != pcFilterCopyShader::s_uiRenderTypeHash ||
      mBlendShader->GetRenderTypeHash() != pcClearShader::s_uiRenderTypeHash) {
    return;
  }
  const VuvTexture* source = ScreenQuad::Buffer(0);
  const VuvTexture* target = ScreenQuad::Buffer(1);
  if (source == nullptr || target == nullptr) return;
  float left, top, right, bottom;
  VuvRenderer::pcGetViewportExtents(left, top, right, bottom);
  const float f = mDownSizeFactor;
  const float fw = f * (right - left), fh = f * (bottom - top);
  float w0, h0, w1, h1;
  ScreenQuad::SizeOf(source, w0, h0);
  ScreenQuad::SizeOf(target, w1, h1);
  // A shrunk copy that is empty or larger than a buffer has nowhere to go.
  if (!(fw >= 1.0f && fh >= 1.0f) || fw > w0 || fh > h0 || fw > w1 || fh > h1) return;

  ScreenQuad::CopyView(static_cast<IDirect3DTexture9*>(source->GetDeviceTexture()),
                       RECT{0, 0, int32_t(fw), int32_t(fh)});
  // Shares of each buffer that the shrunk copy fills. A view of 800 x 600 at a factor of 0.5 gives
  // 400 x 300; in buffers of 512 x 512, su and tu are 0.78125, so the clip quad ends at x = 2 *
  // 0.78125 - 1 = 0.5625.
  const float su = fw / w1, sv = fh / h1, tu = fw / w0, tv = fh / h0;

  auto* filter = static_cast<pcFilterCopyShader*>(mFilterShader);
  filter->SetTextures(source, target);
  filter->SetSamples(8, _BoxFilter);
  ScreenQuad shrink;
  shrink.format = ScreenQuad::kClipFormat;
  // Rows as GL keeps them in the two buffers it drew: the view's top row is their top one.
  const float t0 = ScreenQuad::Row(source, 0), t1 = ScreenQuad::Row(source, tv);
  const float clip[4][5] = {{-1, 1, 0, 0, t0},
                            {-1, 1 - 2 * sv, 0, 0, t1},
                            {2 * su - 1, 1, 0, tu, t0},
                            {2 * su - 1, 1 - 2 * sv, 0, tu, t1}};
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 5; ++i) shrink.vertices[v][i] = clip[v][i];
  }
  shrink.Draw(mFilterShader);

  auto* blend = static_cast<pcClearShader*>(mBlendShader);
  blend->m_pTexture0 = target;
  blend->m_pTexture1 = nullptr;
  blend->m_iBlendMode = pcClearShader::kFactorAlpha;
  ScreenQuad back = ScreenQuad::OverView(ScreenQuad::kScreenFormat, 0, ScreenQuad::Row(target, 0), su,
                                             ScreenQuad::Row(target, sv));
  // Clamped before the cast, as a float outside a byte's range has no defined conversion; 0.5
  // gives 127.
  const float alpha = mConstantBlend < 0.0f ? 0.0f : mConstantBlend > 1.0f ? 1.0f : mConstantBlend;
  back.colour = VuvColor(255, 255, 255, uint8_t(255.0f * alpha));
  back.Draw(mBlendShader);
}
