/*
 * Draws quads through the fixed-function texture stages, with the item colour held in the texture
 * factor. Begin_Fixed sets what the draws share: depth test, depth writes, fog and lighting off.
 * Render_Fixed then sets the factor, stages, blend and write mask for its own item. Textures and
 * blend mode are public members read at draw time, so the owner must set them before the draw.
 */
#include "render/shaders/pcClearShader.h"

#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvSegment.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcClearShader::s_shaderDef;
pcClearShader* pcClearShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcClearShader::s_tables;

void pcClearShader::_RegisterKind() {
  using Registration = shader_detail::KindRegistration;
  Registration::Register<Registration::Prog1::kNone>(s_Factory, s_tables);
}

void pcClearShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcClearShader::_Create(uint32_t f, const uint32_t*, uint32_t, uint32_t flags,
                                    const VuvColor&, const VuvColor&) const {
  auto* shader = new pcClearShader();
  shader->Bind();
  shader->m_uiFlags = flags;
  shader->m_pFormat = pcVuvVertexFormat::Create(f, f);
  // The flags choose only between alpha and opaque; the other modes need a later write to
  // m_iBlendMode. The texture hashes passed in are ignored.
  shader->m_iBlendMode = (flags & MATERIAL_TRANSPARENT) ? kAlpha : kOpaque;
  return shader;
}

void pcClearShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{1, {0x11, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0, 1, kStates);
}

void pcClearShader::Begin_Fixed(uint32_t, uint32_t) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kZWrite, 0);
  Rs(kZEnable, 0);
  Rs(lit::kFogEnable, 0);
  Rs(kLighting, 0);
  Rs(lit::kSrcBlend, lit::kBlendSrcAlpha);
  Rs(lit::kDestBlend, lit::kBlendInvSrcAlpha);
  Rs(lit::kAlphaBlend, 0);
  for (uint32_t s = 0; s < 2; ++s) {
    lit::Address(s, lit::kAddressWrap);
    lit::LinearFilters(s);
  }
  if (VuvRenderer::pcGetPipelineLevel() == 0) lit::Tss(1, D3DTSS_TEXCOORDINDEX, 1);
}

void pcClearShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  Rs(lit::kTextureFactor, D3DColor(item->m_color));
  // With a texture, stage 0 multiplies it by the factor, so a factor of 0.5 halves it; without
  // one, the factor passes through alone.
  const uint32_t op0 = m_pTexture0 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
  if (m_pTexture0) VuvRenderer::pcSetTexture(0, m_pTexture0);
  lit::ColorOp(0, op0, D3DTA_TFACTOR, D3DTA_TEXTURE);
  lit::AlphaOp(0, op0, D3DTA_TFACTOR, D3DTA_TEXTURE);
  if (m_pTexture1) {
    VuvRenderer::pcSetTexture(1, m_pTexture1);
    // The second texture supplies only alpha: stage 1 keeps the colour from stage 0 and replaces
    // its alpha with factor alpha times this texture's alpha.
    lit::ColorOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
    lit::AlphaOp(1, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_TEXTURE);
    lit::DisableStage(2);
  } else {
    lit::DisableStage(1);
  }
  struct Blend {
    uint32_t src, dest;
  };
  // Indexed by blend mode. The opaque entry only keeps the indices aligned, as blending is off for
  // it.
  static constexpr Blend kBlends[5] = {{0, 0},
                                       {lit::kBlendSrcAlpha, lit::kBlendInvSrcAlpha},
                                       {lit::kBlendSrcAlpha, lit::kBlendOne},
                                       {lit::kBlendDestColor, lit::kBlendZero},
                                       {lit::kBlendSrcAlpha, lit::kBlendInvSrcAlpha}};
  if (m_iBlendMode == kOpaque) {
    Rs(lit::kAlphaBlend, 0);
  } else if (m_iBlendMode > kOpaque && m_iBlendMode <= kFactorAlpha) {
    // Overrides the alpha operation set above, so the first texture's alpha drops out while its
    // colour still counts.
    if (m_iBlendMode == kFactorAlpha) lit::Tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Rs(lit::kSrcBlend, kBlends[m_iBlendMode].src);
    Rs(lit::kDestBlend, kBlends[m_iBlendMode].dest);
    Rs(lit::kAlphaBlend, 1);
  }
  lit::Address(0, (m_uiFlags & MATERIAL_CLAMPTEXTURE) ? lit::kAddressClamp : lit::kAddressWrap);
  VuvRenderer::pcLoadFormat(m_pFormat);
  // 8 writes the alpha channel alone, 15 all four channels.
  Rs(lit::kColorWrite, (m_uiFlags & MATERIAL_ALPHAWRITEONLY) ? 8 : 15);
  if (item->m_pPrim) item->m_pPrim->Draw();
}
