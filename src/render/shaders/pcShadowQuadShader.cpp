/*
 * Darkens stencil-marked pixels with one blended quad. Begin_Fixed sets the stencil test, the
 * blending and the identity transforms, and Render_Fixed supplies the colour through the texture
 * factor and draws. The stencil buffer must already hold the shadow counts when the quad is drawn.
 */
#include "render/shaders/pcShadowQuadShader.h"

#include "core/VekMatrix.h"
#include "render/RenderItem.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcShadowQuadShader::s_shaderDef("shadowquad_shader.xml");
pcShadowQuadShader* pcShadowQuadShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcShadowQuadShader::s_tables;
uint32_t pcShadowQuadShader::s_uiStencilMask = 0xFF;

void pcShadowQuadShader::_RegisterKind() {
  using Registration = shader_detail::KindRegistration;
  // The kFixed choice is needed because the class declares no Prog1 methods to register.
  Registration::Register<Registration::Prog1::kFixed>(s_Factory, s_tables);
}

void pcShadowQuadShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcShadowQuadShader::_Create(uint32_t f, const uint32_t*, uint32_t, uint32_t,
                                         const VuvColor&, const VuvColor&) const {
  auto* shader = new pcShadowQuadShader();
  shader->Bind();
  shader->m_pFormat = pcVuvVertexFormat::Create(f, 0x2);
  return shader;
}

void pcShadowQuadShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{1, {0x21, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0, 1, kStates);
}

void pcShadowQuadShader::Begin_Fixed(uint32_t, uint32_t) const {
  Rs(D3DRS_STENCILENABLE, 1);
  Rs(D3DRS_STENCILREF, 0);
  // The test compares 0 with the stencil value after masking both. A stencil of 0x03 passes under
  // mask 0xFF but fails under 0x80.
  Rs(D3DRS_STENCILFUNC, kCmpNotEqual);
  Rs(D3DRS_STENCILMASK, s_uiStencilMask);
  Rs(lit::kAlphaBlend, 1);
  Rs(lit::kSrcBlend, lit::kBlendSrcAlpha);
  // With alpha 60 a white channel of 255 drops to 255 * 195 / 255 = 195.
  Rs(lit::kDestBlend, lit::kBlendInvSrcAlpha);
  Rs(lit::kColorWrite, 7);
  Rs(lit::kAlphaTest, 0);
  Rs(lit::kZWrite, 0);
  // With depth testing off, the quad's own depth cannot hide it.
  Rs(kZEnable, 0);
  Rs(lit::kFogEnable, 0);
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  VuvRenderer::pcSetTransform(2, gMatrixIdentity);
  VuvRenderer::pcSetTransform(3, gMatrixIdentity);
  // The colour comes from the texture factor alone, so neither vertex colours nor a texture affect
  // the shade.
  lit::ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
  lit::AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
  lit::DisableStage(1);
}

void pcShadowQuadShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  // The queue's item is the renderer's own record: its colour is replaced, as drawn.
  const_cast<RenderItem*>(item)->m_color = kShadowColor;
  Rs(lit::kTextureFactor, D3DColor(kShadowColor));
  VuvRenderer::pcLoadFormat(m_pFormat);
  if (item->m_pPrim) item->m_pPrim->Draw();
  // Cleared even when the item has no primitive and nothing was drawn.
  VuvLight::_bShadowMapEnable = false;
}
