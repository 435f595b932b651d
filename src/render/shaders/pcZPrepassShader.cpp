/*
 * Lays down depth with colour writes and blending off, in a depth-only or an alpha-tested state.
 * _Create settles which one an instance gets: a stored texture hash means alpha-tested, zero means
 * depth-only. BeginCommon sets the render states both pipelines share, and Begin_Fixed adds the
 * texture stages on top. The Render methods then set what varies per instance, such as culling and
 * the texture, before drawing.
 */
#include "render/shaders/pcZPrepassShader.h"

#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvSegment.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcZPrepassShader::s_shaderDef("zprepass_shader.xml");
pcZPrepassShader* pcZPrepassShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcZPrepassShader::s_tables;

void pcZPrepassShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcZPrepassShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcZPrepassShader::_Create(uint32_t f, const uint32_t* textureHashes,
                                       uint32_t numTextures, uint32_t flags, const VuvColor&,
                                       const VuvColor&) const {
  auto* shader = new pcZPrepassShader();
  shader->Bind();
  uint32_t input = 0x2 | (f & 0x1C);
  // A zero count or a null array gives hash 0, so a hard-edged material without a texture stays
  // depth-only.
  const uint32_t first = (numTextures != 0 && textureHashes) ? textureHashes[0] : 0;
  if ((flags & MATERIAL_HARDEDGED) && first != 0) {
    shader->m_uiTexture = first;
    input |= f & (0x200 | 0x80);
  }
  // Must follow the texture choice above, because an alpha-tested material is drawn from both
  // sides even without MATERIAL_DOUBLESIDED.
  shader->m_iCullMode =
      ((flags & MATERIAL_DOUBLESIDED) || shader->m_uiTexture) ? pcVuvCull_None : pcVuvCull_Back;
  shader->m_pFormat = pcVuvVertexFormat::Create(f, input);
  return shader;
}

void pcZPrepassShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[2] = {{1, {0x21, 0, 0, 0}},
                                                                 {1, {0x21, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x28, 2, kStates);
}

void pcZPrepassShader::BeginCommon(uint32_t state) {
  Rs(lit::kColorWrite, 0);
  Rs(lit::kZWrite, 1);
  Rs(lit::kAlphaBlend, 0);
  // Both branches set the alpha test explicitly, since the previous group's setting would
  // otherwise carry over.
  if (state == kZPrepassAlphaTested) {
    Rs(lit::kAlphaTest, 1);
    Rs(lit::kAlphaFunc, lit::kCmpGreater);
    // With the greater-than compare, alpha 127 is rejected and 128 is the lowest that writes
    // depth.
    Rs(lit::kAlphaRef, 127);
    lit::LinearFilters(0);
    lit::Address(0, lit::kAddressWrap);
  } else {
    VuvRenderer::pcSetTexture(0, nullptr);
    Rs(lit::kAlphaTest, 0);
  }
}

void pcZPrepassShader::Begin_Prog1(uint32_t state, uint32_t) const { BeginCommon(state); }

void pcZPrepassShader::Begin_Fixed(uint32_t state, uint32_t) const {
  BeginCommon(state);
  if (state == kZPrepassAlphaTested) {
    lit::Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    lit::ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    lit::AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  } else {
    // On stage 0 D3DTA_CURRENT means the diffuse colour, so this stage needs no texture.
    lit::ColorOp(0, D3DTOP_SELECTARG1, D3DTA_CURRENT);
    lit::AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_CURRENT);
  }
  lit::DisableStage(1);
}

void pcZPrepassShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  VuvRenderer::pcSetCullMode(static_cast<pcVuvCullT>(m_iCullMode));
  if (m_uiTexture) {
    lit::BindTexture(0, m_uiTexture);
    const VuvTextureTransform& t = m_textureTransform;
    const float rows[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
    pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(
        lit::kMaterialColorRegister, lit::kTextureConstantCount);
    if (r) {
      // c30 is opaque black: the programs carry the texture's alpha to the test through it.
      lit::FillTextureConstants(r, VuvColor::BLACK, t.flag ? rows : nullptr);
      VuvRenderer::pcUnlockVertexShaderConstants(r);
    }
  }
  lit::DrawWith(item, m_pFormat);
}

void pcZPrepassShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  VuvRenderer::pcSetCullMode(static_cast<pcVuvCullT>(m_iCullMode));
  if (item->m_uiShaderState == kZPrepassAlphaTested) {
    // Vertex alpha scales the texture's alpha before the test, through the modulate set in
    // Begin_Fixed; an item without a primitive counts as uncoloured.
    const bool coloured = item->m_pPrim && (item->m_pPrim->GetFormatFlags() & 0x80);
    if (coloured) {
      Rs(lit::kColorVertex, 1);
      Rs(lit::kEmissiveSource, D3DMCS_MATERIAL);
      Rs(lit::kDiffuseSource, D3DMCS_COLOR1);
      Rs(lit::kAmbientSource, D3DMCS_COLOR1);
    } else {
      Rs(lit::kColorVertex, 0);
    }
    lit::BindTexture(0, m_uiTexture);
    const VuvTextureTransform& t = m_textureTransform;
    VekMatrix m;
    m.Reset();
    // Direct3D extends a 2D coordinate to (u, v, 1), so the offset goes in the third row: with a
    // 1, c 0 and e 0.5, u 0.25 becomes 0.75. With flag zero the identity is still sent, replacing
    // an earlier item's transform.
    if (t.flag) {
      m.SetXAxis(t.a, t.b, 0, 0);
      m.SetYAxis(t.c, t.d, 0, 0);
      m.SetZAxis(t.e, t.f, 1, 0);
    }
    VuvRenderer::pcFFSetTextureTransform(0, m);
  } else {
    Rs(lit::kColorVertex, 0);
  }
  lit::DrawWith(item, m_pFormat);
}
