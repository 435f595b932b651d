// The scope blur's platform half: the view blurred along a diagonal through the scope mask, or
// a dark overlay through it where the frame cannot be copied.

#include "core/VekHash.h"
#include "effects/ScopeBlurEffect.h"
#include "effects/ScreenQuad.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvSegment.h"
#include "render/shaders/pcClearShader.h"

#include <algorithm>

const FilterCopyShaderSample ScopeBlurEffect::_BoxFilter[9] = {
    {0.125f, -3, 3}, {0.125f, -2, 2}, {0.125f, -1, 1},  {0.125f, 3, -3}, {0.0f, 0, 0},
    {0.125f, -4, 4}, {0.125f, 1, -1}, {0.125f, 2, -2}, {0.125f, 4, -4},
};

namespace {
constexpr uint32_t kuiWhiteTexture = 0xde020766;  // "white"
}  // namespace

void ScopeBlurEffect::PlatformInit() {
  PlatformCleanup();
  mBlendShader = pcVuvShader::Create(VekHash("Clear").Get(), ScreenQuad::kScreenFormat2, nullptr, 0,
                                     MATERIAL_TRANSPARENT, VuvColor::WHITE, VuvColor::BLACK);
  mFilterShader = pcVuvShader::Create(pcFilterCopyShader::s_uiRenderTypeHash, ScreenQuad::kClipFormat,
                                      nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
  // A render target exists only on a device.
  if (VuvRenderer::pcGetDevice() != nullptr) {
    mScopeTexture = new VuvTexture(kScopeSize, kScopeSize, D3DFMT_A8R8G8B8, 1, D3DUSAGE_RENDERTARGET,
                                   D3DPOOL_DEFAULT, 0);
  }
}

void ScopeBlurEffect::PlatformCleanup() {
  if (mBlendShader != nullptr) mBlendShader->Release();
  if (mFilterShader != nullptr) mFilterShader->Release();
  mBlendShader = mFilterShader = nullptr;
  delete mScopeTexture;
  mScopeTexture = nullptr;
  ScreenQuad::ReleaseBuffers();
}

void ScopeBlurEffect::PlatformRender(uint32_t alpha) const {
  if (mBlendShader == nullptr || mBlendShader->GetRenderTypeHash() != pcClearShader::s_uiRenderTypeHash) {
    return;
  }
  auto* blend = static_cast<pcClearShader*>(mBlendShader);
  const VuvTexture* buffer = ScreenQuad::Buffer(0);
  const bool blurs = SKRenderer::pcCopiesScene() && mScopeTexture != nullptr && buffer != nullptr &&
                     mScopeTexture->GetDeviceTexture() != nullptr && mFilterShader != nullptr &&
                     mFilterShader->GetRenderTypeHash() == pcFilterCopyShader::s_uiRenderTypeHash;
  float a = 1.0f, b = 1.0f;
  VuvColor colour;
  if (blurs) {
    ScreenQuad::CopyView(static_cast<IDirect3DTexture9*>(mScopeTexture->GetDeviceTexture()),
                         RECT{0, 0, int32_t(kScopeSize), int32_t(kScopeSize)});
    // The filtered copy takes the scope texture's size in buffer 0, or the whole buffer where
    // the buffer is the smaller (a screen under 256 pixels): a share above 1 would be drawn
    // past the buffer's edge and read back from outside it.
    float bw, bh;
    ScreenQuad::SizeOf(buffer, bw, bh);
    a = std::min(1.0f, float(mScopeTexture->GetWidth()) / bw);
    b = std::min(1.0f, float(mScopeTexture->GetHeight()) / bh);
    auto* filter = static_cast<pcFilterCopyShader*>(mFilterShader);
    filter->SetTextures(mScopeTexture, buffer);
    filter->SetSamples(9, _BoxFilter);
    ScreenQuad shrink;
    shrink.format = ScreenQuad::kClipFormat;
    // Rows as GL keeps them in the scope texture it drew: the view's top row is its top one.
    const float t0 = ScreenQuad::Row(mScopeTexture, 0), t1 = ScreenQuad::Row(mScopeTexture, 1);
    const float clip[4][5] = {{-1, 1, 0, 0, t0},
                              {-1, 1 - 2 * b, 0, 0, t1},
                              {2 * a - 1, 1, 0, 1, t0},
                              {2 * a - 1, 1 - 2 * b, 0, 1, t1}};
    for (int v = 0; v < 4; ++v) {
      for (int i = 0; i < 5; ++i) shrink.vertices[v][i] = clip[v][i];
    }
    shrink.Draw(mFilterShader);
    blend->m_pTexture0 = buffer;
    colour = VuvColor(255, 255, 255, uint8_t(alpha & 0xFF));
  } else {
    blend->m_pTexture0 = VuvTexture::Find(kuiWhiteTexture);
    colour = VuvColor(0, 0, 0, uint8_t(0.6f * float(alpha & 0xFF)));
  }
  blend->m_pTexture1 = VuvTexture::Find(VekHash("blurmask").Get());
  // The scope texture held the view alone, wherever it lies on the screen: its filtered copy
  // is the buffer's corner share (a, b) as a whole.
  const VuvTexture* shown = blend->m_pTexture0;
  ScreenQuad quad =
      ScreenQuad::OverView(ScreenQuad::kScreenFormat2, 0, ScreenQuad::Row(shown, 0), a, ScreenQuad::Row(shown, b));
  quad.colour = colour;
  quad.Draw(mBlendShader);
}
