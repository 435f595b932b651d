/*
 * Fills the frame with a texture wherever destination alpha is low, on a fixed-function or a
 * programmable path. Both paths take blend, depth and sampler states from BeginCommon; the fixed
 * one then maps the quad's coordinates onto the current view, the other uploads view and
 * projection values with each draw. The texture is bound in the begin step, so SetTexture has to
 * come before it.
 */
#include "render/shaders/pcSkyFogShader.h"

#include "core/VekMatrix.h"
#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcSkyFogShader::s_shaderDef("skyfog_shader.xml");
pcSkyFogShader* pcSkyFogShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcSkyFogShader::s_tables;

void pcSkyFogShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcSkyFogShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcSkyFogShader::_Create(uint32_t f, const uint32_t*, uint32_t, uint32_t,
                                     const VuvColor&, const VuvColor&) const {
  auto* shader = new pcSkyFogShader();
  shader->Bind();
  shader->m_pFormat = pcVuvVertexFormat::Create(f, 0x202);
  return shader;
}

void pcSkyFogShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{1, {0x21, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x10, 1, kStates);
}

void pcSkyFogShader::BeginCommon(bool fixed) const {
  Rs(lit::kFogEnable, 0);
  Rs(lit::kAlphaBlend, 1);
  // The result is texture x (1 - destination alpha) + frame x destination alpha, so at alpha 64 of
  // 255 about three quarters of the texture shows.
  Rs(lit::kSrcBlend, lit::kBlendInvDestAlpha);
  Rs(lit::kDestBlend, lit::kBlendDestAlpha);
  Rs(lit::kAlphaTest, 0);
  Rs(lit::kZWrite, 0);
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  // Mask 7 limits writes to red, green and blue, so the destination alpha that steers the blend is
  // kept.
  if (fixed) Rs(lit::kColorWrite, 7);
  lit::Address(0, lit::kAddressClamp);
  lit::LinearFilters(0);
  VuvRenderer::pcSetTexture(0, m_pTexture);
}

void pcSkyFogShader::Begin_Fixed(uint32_t, uint32_t) const {
  BeginCommon(true);
  VuvRenderer::pcSetTransform(2, gMatrixIdentity);
  VekMatrix projection = gMatrixIdentity;
  projection.SetTranslation(0, 0, -1, 1);
  VuvRenderer::pcSetTransform(3, projection);
  Rs(lit::kTextureFactor, 0xFF000000u);
  lit::ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  lit::AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
  lit::DisableStage(1);
  // The far scene's buffer holds each view where the view lies on the screen, its rows counted
  // from the bottom (the device drew it): the quad's 0..1 over the view, v up the view, reads
  // the view's own place, not the whole buffer squeezed into a split screen's view.
  VuvRenderer::VuvViewport view{};
  VuvRenderer::pcGetViewport(view);
  VekMatrix place;
  place.Reset();
  place.SetXAxis(view.width, 0.0f, 0.0f, 0.0f);
  place.SetYAxis(0.0f, view.height, 0.0f, 0.0f);
  // The third row is the offset for two-component coordinates. A view in the lower half (y 0.5,
  // height 0.5) gets offset 0 and reads v 0..0.5; one in the upper half (y 0) gets 0.5 and reads
  // 0.5..1.
  place.SetZAxis(view.x, 1.0f - view.y - view.height, 1.0f, 0.0f);
  lit::Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  VuvRenderer::pcFFSetTextureTransform(0, place);
}

void pcSkyFogShader::End_Fixed(uint32_t, uint32_t) const {
  // The flag outlives the draw; left on, it would move the coordinates of whatever uses stage 0
  // next.
  lit::Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void pcSkyFogShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  if (!m_pTexture) return;  // the buffer it shows could not be made
  lit::DrawWith(item, m_pFormat);
}

void pcSkyFogShader::Begin_Prog1(uint32_t, uint32_t) const { BeginCommon(false); }

void pcSkyFogShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  if (!m_pTexture) return;
  VuvRenderer::VuvViewport viewport{};
  VuvRenderer::pcGetViewport(viewport);
  const VekMatrix p = VuvRenderer::GetProjectionMatrix();
  const float* m = reinterpret_cast<const float*>(&p);  // rows of four
  const float n = VuvRenderer::pcGetNearSceneStart();
  if (pcVuvVertexShaderConstantRegister* r =
          VuvRenderer::pcLockVertexShaderConstants(kNearSceneRegister, 3)) {
    // The locked block is indexed by absolute register number, not from its own start.
    r[kNearSceneRegister].Set(n, n, n, 1.0f);
    r[kProjectionDepthRegister].Set(m[0 * 4 + 2], m[1 * 4 + 2], -m[2 * 4 + 2], m[3 * 4 + 2]);
    r[kViewportRegister].Set(viewport.width, viewport.height, viewport.x, viewport.y);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
  }
  lit::DrawWith(item, m_pFormat);
}
