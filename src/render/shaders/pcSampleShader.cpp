/*
 * Adds one scaled texel into one target pixel, on either a programmable or a fixed-function path.
 * Both paths share BeginCommon for the blend and sampler states, then turn the owner's public
 * fields into clip-space and texture-space values through PixelScale and TexelSteps. Those fields
 * are read at draw time, so they must hold their values until the item is rendered. The
 * programmable path passes them as shader constants, the fixed one as matrices and a texture
 * factor.
 */
#include "render/shaders/pcSampleShader.h"

#include <algorithm>

#include "core/VekMatrix.h"
#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

#include "port/d3d/BXIDirect3DDevice.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcSampleShader::s_shaderDef("sample_shader.xml");
pcSampleShader* pcSampleShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcSampleShader::s_tables;

namespace {

void BeginCommon() {
  Rs(lit::kAlphaBlend, 1);
  // One plus one blending makes successive samples accumulate in the pixel; any other pair would
  // weight or replace the earlier ones.
  Rs(lit::kSrcBlend, lit::kBlendOne);
  Rs(lit::kDestBlend, lit::kBlendOne);
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(kZEnable, 0);
  Rs(lit::kFogEnable, 0);
  Rs(lit::kColorWrite, 15);  // the sum lands in the texel's alpha too
  lit::Address(0, lit::kAddressClamp);
  // Point filtering reads the chosen texel alone, without mixing in its neighbours.
  lit::Samp(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  lit::Samp(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  lit::Samp(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
}

// Gives clip units per pixel: a viewport 640 wide yields 2 / 640 = 0.003125, so pixel 320 lands at
// 320 * 0.003125 - 1 = 0. An empty or inverted extent yields 0 instead of a division by zero.
void PixelScale(float& sx, float& sy) {
  float left, top, right, bottom;
  VuvRenderer::pcGetViewportExtents(left, top, right, bottom);
  sx = right > left ? 2.0f / (right - left) : 0.0f;
  sy = bottom > top ? 2.0f / (bottom - top) : 0.0f;
}

}  // namespace

void pcSampleShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcSampleShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcSampleShader::_Create(uint32_t f, const uint32_t*, uint32_t, uint32_t flags,
                                     const VuvColor&, const VuvColor&) const {
  auto* shader = new pcSampleShader();
  shader->Bind();
  shader->m_uiFlags = flags;
  shader->m_pFormat = pcVuvVertexFormat::Create(f, f);
  return shader;
}

void pcSampleShader::InitFixedFunctionShaderDef() {
  // A single state is enough because GetState_Fixed returns 0 for every item.
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{1, {0x21, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x10, 1, kStates);
}

void pcSampleShader::TexelSteps(float& u, float& v) const {
  const uint32_t w = m_pTexture ? m_pTexture->GetWidth() : 2;
  const uint32_t h = m_pTexture ? m_pTexture->GetHeight() : 2;
  // The clamp comes before the subtraction because the sizes are unsigned: a width of 0 would
  // otherwise wrap. A width of 256 gives 1 / 255.
  u = 1.0f / static_cast<float>(std::max<uint32_t>(w, 2) - 1);
  v = 1.0f / static_cast<float>(std::max<uint32_t>(h, 2) - 1);
}

void pcSampleShader::Begin_Prog1(uint32_t, uint32_t) const { BeginCommon(); }

void pcSampleShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  float sx, sy, du, dv;
  PixelScale(sx, sy);
  TexelSteps(du, dv);
  if (pcVuvVertexShaderConstantRegister* r =
          VuvRenderer::pcLockVertexShaderConstants(kTexelRegister, 2)) {
    // The locked block is indexed by absolute register number, not from the start of the lock.
    r[kTexelRegister].Set(du, dv, m_fTexelX, m_fTexelY);
    // Y is subtracted from 1 because viewport rows count downwards while clip space points up.
    r[kScreenRegister].Set(m_fScreenX * sx - 1.0f, 1.0f - m_fScreenY * sy, 0.0f, 1.0f);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
  }
  if (BXIDirect3DDevice* device = VuvRenderer::pcGetDevice()) {
    device->SetPixelShaderConstantF(kPixelScaleRegister, m_afScale, 1);
  }
  VuvRenderer::pcSetTexture(0, m_pTexture);
  lit::DrawWith(item, m_pFormat);
}

void pcSampleShader::Begin_Fixed(uint32_t, uint32_t) const {
  BeginCommon();
  lit::Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  VuvRenderer::pcSetTransform(2, gMatrixIdentity);
  // The colour channels are multiplied by the texel's alpha, not by its own red, green and blue.
  lit::ColorOp(0, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
  lit::AlphaOp(0, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_TEXTURE);
  lit::DisableStage(1);
}

void pcSampleShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  float sx, sy, du, dv;
  PixelScale(sx, sy);
  TexelSteps(du, dv);
  VekMatrix t;
  t.Reset();
  t.SetXAxis(du, 0, 0, 0);
  t.SetYAxis(0, dv, 0, 0);
  t.SetZAxis(0, 0, 1, 0);
  t.SetTranslation(m_fTexelX * du, m_fTexelY * dv, 0, 1);
  VuvRenderer::pcFFSetTextureTransform(0, t);
  VekMatrix p;
  p.Reset();
  // Zero X and Y axes drop the vertex's own x and y, so each vertex falls on the translation
  // below.
  p.SetXAxis(0, 0, 0, 0);
  p.SetYAxis(0, 0, 0, 0);
  p.SetZAxis(0, 0, 1, 0);
  p.SetTranslation((m_fScreenX + 0.375f) * sx - 1.0f, 1.0f - (m_fScreenY + 0.375f) * sy, 0, 1);
  VuvRenderer::pcSetTransform(3, p);
  // The scale is stored as r, g, b, a but the factor is packed as ARGB, so index 3 goes into the
  // top byte. Here each channel is cut to a byte, while Render_Prog1 passes the floats unchanged.
  Rs(lit::kTextureFactor, (UnitByte(m_afScale[3]) << 24) | (UnitByte(m_afScale[0]) << 16) |
                              (UnitByte(m_afScale[1]) << 8) | UnitByte(m_afScale[2]));
  VuvRenderer::pcSetTexture(0, m_pTexture);
  lit::DrawWith(item, m_pFormat);
}
