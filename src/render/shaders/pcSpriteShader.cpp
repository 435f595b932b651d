/*
 * Draws alpha-blended, double-sided sprites that test depth alpha but write no depth. The begin
 * step sets the states shared by all sprites; the render step adds what depends on the material's
 * flags and the item's colour, then draws the primitive directly.
 */
#include "render/shaders/pcSpriteShader.h"

#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcSpriteShader::s_shaderDef("sprite_shader.xml");
pcSpriteShader* pcSpriteShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcSpriteShader::s_tables;

void pcSpriteShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcSpriteShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcSpriteShader::_Create(uint32_t f, const uint32_t* textureHashes,
                                     uint32_t numTextures, uint32_t flags, const VuvColor&,
                                     const VuvColor&) const {
  auto* shader = new pcSpriteShader();
  shader->Bind();
  // Source and requested format are the same. Both colour arguments are ignored, since the colour
  // comes from each item.
  shader->m_pFormat = pcVuvVertexFormat::Create(f, f);
  shader->m_uiTexture = (numTextures != 0 && textureHashes) ? textureHashes[0] : 0;
  shader->m_uiFlags = flags;
  return shader;
}

void pcSpriteShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{1, {0, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x14, 1, kStates);
}

void pcSpriteShader::Begin_Prog1(uint32_t, uint32_t) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kAlphaBlend, 1);
  Rs(lit::kZWrite, 0);
  Rs(lit::kSrcBlend, lit::kBlendSrcAlpha);
  Rs(lit::kDestBlend, lit::kBlendInvSrcAlpha);
  Rs(lit::kAlphaTest, 1);
  Rs(lit::kAlphaFunc, lit::kCmpGreater);
  lit::Address(0, lit::kAddressClamp);
  lit::LinearFilters(0);
}

void pcSpriteShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  SetEffectDestBlend(m_uiFlags, true);
  // The cutoff is half the item's alpha, so it sinks as the sprite fades: 255 gives 127, 100 gives
  // 50, and 1 gives 0.
  Rs(lit::kAlphaRef, item->m_color.a >> 1);
  WriteColorConstant(item->m_color);
  VuvRenderer::pcLoadFormat(m_pFormat);
  lit::BindTexture(0, m_uiTexture);
  // An item without a primitive draws nothing, though its states are already set.
  if (item->m_pPrim) item->m_pPrim->Draw();
}
