/*
 * Draws flares as blended, tinted primitives that test depth unless the material opts out and
 * never write it. Begin_Prog1 and Begin_Fixed share BeginCommon for the states common to the
 * items, and both Render_ methods start with ItemStates, which sets the material's own states and
 * returns the tint multiplied by the item's colour. The pipelines differ in how that colour
 * arrives: as a shader constant or as the texture factor.
 */
#include "render/shaders/pcFlareShader.h"

#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvSegment.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcFlareShader::s_shaderDef("flare_shader.xml");
pcFlareShader* pcFlareShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcFlareShader::s_tables;

void pcFlareShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcFlareShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcFlareShader::_Create(uint32_t f, const uint32_t*, uint32_t, uint32_t flags,
                                    const VuvColor& color0, const VuvColor&) const {
  auto* shader = new pcFlareShader();
  shader->Bind();
  shader->m_uiFlags = flags;
  shader->m_colorTint = color0;
  shader->m_pFormat = pcVuvVertexFormat::Create(f, f);
  return shader;
}

void pcFlareShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{1, {0x21, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x24, 1, kStates);
}

void pcFlareShader::BeginCommon() {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kZWrite, 0);
  Rs(lit::kAlphaBlend, 1);
  Rs(lit::kSrcBlend, lit::kBlendSrcAlpha);
  // With a reference of 0 and a greater-than test, pixels of zero alpha are dropped and leave the
  // frame's colour and alpha untouched.
  Rs(lit::kAlphaTest, 1);
  Rs(lit::kAlphaFunc, lit::kCmpGreater);
  Rs(lit::kAlphaRef, 0);
  Rs(lit::kFogEnable, 0);
  // Flares and their visibility marks write the frame's alpha as well as its colour, whatever
  // mask an earlier drawing left.
  Rs(lit::kColorWrite, 15);
  lit::Address(0, lit::kAddressClamp);
}

VuvColor pcFlareShader::ItemStates(const RenderItem* item) const {
  const VuvColor c = lit::MaterialColor(m_colorTint, item->m_color);
  // Depth test and filters are written for both outcomes, since the previous item may have left
  // the other setting.
  Rs(kZEnable, (m_uiFlags & MATERIAL_NODEPTHTEST) ? 0 : 1);
  const uint32_t filter = (m_uiFlags & MATERIAL_POINTFILTER) ? D3DTEXF_POINT : D3DTEXF_LINEAR;
  lit::Samp(0, D3DSAMP_MAGFILTER, filter);
  lit::Samp(0, D3DSAMP_MINFILTER, filter);
  lit::Samp(0, D3DSAMP_MIPFILTER, filter);
  SetEffectDestBlend(m_uiFlags, false);
  return c;
}

void pcFlareShader::Begin_Prog1(uint32_t, uint32_t) const { BeginCommon(); }

void pcFlareShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  WriteColorConstant(ItemStates(item));
  VuvRenderer::pcSetTexture(0, m_pTexture);
  lit::DrawWith(item, m_pFormat);
}

void pcFlareShader::Begin_Fixed(uint32_t, uint32_t) const {
  BeginCommon();
  // The texture shapes the flare through its alpha and its colour is not used. Stage 1 then
  // applies the tint, so vertex alpha 1, texture alpha 0.5 and tint alpha 0.5 give 0.25.
  lit::ColorOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
  lit::AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  lit::ColorOp(1, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT);
  lit::AlphaOp(1, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT);
  lit::DisableStage(2);
  VertexColorMaterial();
}

void pcFlareShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  const VuvColor c = ItemStates(item);
  if (m_pTexture) {
    VuvRenderer::pcSetTexture(0, m_pTexture);
    // Begin_Fixed sets the arguments once and just the operation changes here. It must be set back
    // to modulate after an untextured item, which takes the vertex alpha alone.
    lit::Tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  } else {
    lit::Tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  }
  Rs(lit::kTextureFactor, D3DColor(c));
  lit::DrawWith(item, m_pFormat);
}
