/*
 * Draws decals that darken or brighten what is already in the frame, using a blend in which mid
 * grey changes nothing. Both paths share BlendStates. The program path picks a state from the
 * textures present and hands the shader a grey and the sun colour as constants, while the fixed
 * path uses the first texture alone and fades it towards grey in two stages.
 */
#include "render/shaders/pcDecalShader.h"

#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

#include "port/d3d/BXIDirect3DDevice.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcDecalShader::s_shaderDef("decal_shader.xml");
pcDecalShader* pcDecalShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcDecalShader::s_tables;

void pcDecalShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcDecalShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcDecalShader::_Create(uint32_t f, const uint32_t* textureHashes,
                                    uint32_t numTextures, uint32_t flags, const VuvColor&,
                                    const VuvColor&) const {
  auto* shader = new pcDecalShader();
  shader->Bind();
  shader->m_pFormat = pcVuvVertexFormat::Create(f, f);
  // A one-entry list holds no second hash.
  shader->m_uiTexture0 = (numTextures != 0 && textureHashes) ? textureHashes[0] : 0;
  shader->m_uiTexture1 = lit::SecondTexture(textureHashes, numTextures);
  shader->m_uiFlags = flags;
  return shader;
}

void pcDecalShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{1, {0x21, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x10, 1, kStates);
}

// The blend gives source x frame + frame x source, or twice their product: a source of 0.5 leaves
// the frame as it was, 1.0 doubles it and 0 turns it black. Mask 7 keeps the frame's alpha
// untouched, and the alpha test drops pixels whose alpha is 0 or 1 out of 255.
void pcDecalShader::BlendStates() {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kZWrite, 0);
  Rs(lit::kColorWrite, 7);
  Rs(lit::kAlphaBlend, 1);
  Rs(lit::kSrcBlend, lit::kBlendDestColor);
  Rs(lit::kDestBlend, lit::kBlendSrcColor);
  VuvRenderer::pcSetFogForBlendMode(3);
  Rs(lit::kAlphaTest, 1);
  Rs(lit::kAlphaFunc, lit::kCmpGreater);
  Rs(lit::kAlphaRef, 1);
}

// ---- Prog1 ----

uint32_t pcDecalShader::GetState_Prog1(const RenderItem*) const {
  // Also the result when both textures are missing, so the second-texture state always has a
  // texture to bind.
  if (m_uiTexture1 == 0) return kProg1FirstTexture;
  return m_uiTexture0 ? kProg1BothTextures : kProg1SecondTexture;
}

void pcDecalShader::Begin_Prog1(uint32_t, uint32_t) const {
  BlendStates();
  for (uint32_t s = 0; s < 2; ++s) {
    lit::Address(s, lit::kAddressClamp);
    lit::LinearFilters(s);
  }
}

void pcDecalShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  WriteColorConstant(item->m_color);
  VuvRenderer::pcLoadFormat(m_pFormat);
  switch (item->m_uiShaderState) {
    case kProg1FirstTexture: lit::BindTexture(0, m_uiTexture0); break;
    case kProg1BothTextures:
      lit::BindTexture(0, m_uiTexture0);
      lit::BindTexture(1, m_uiTexture1);
      break;
    // The second texture stands alone here, so it goes on sampler 0 rather than 1.
    default: lit::BindTexture(0, m_uiTexture1); break;
  }
  if (BXIDirect3DDevice* device = VuvRenderer::pcGetDevice()) {
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const VuvColor sun = VuvRenderer::GetSunColor();
    // Colour bytes are scaled to the 0 to 1 range, so 255 becomes 1.0 and 51 becomes 0.2.
    const float sunColor[4] = {sun.r * lit::kInv255, sun.g * lit::kInv255, sun.b * lit::kInv255,
                               sun.a * lit::kInv255};
    device->SetPixelShaderConstantF(kPixelHalfRegister, half, 1);
    device->SetPixelShaderConstantF(kPixelSunColorRegister, sunColor, 1);
  }
  if (item->m_pPrim) item->m_pPrim->Draw();
}

// ---- Fixed ----

void pcDecalShader::Begin_Fixed(uint32_t, uint32_t) const {
  // Render_Fixed makes the same test, so without a first texture neither states nor geometry are
  // sent, even if a second texture exists.
  if (m_uiTexture0 == 0) return;
  BlendStates();
  Rs(lit::kColorVertex, 1);
  Rs(lit::kDiffuseSource, D3DMCS_COLOR1);
  lit::Address(0, lit::kAddressClamp);
  lit::LinearFilters(0);
  lit::Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  lit::Tss(0, D3DTSS_TEXCOORDINDEX, 0);
  // Grey of 128/255, about 0.5, is the neutral value of the blend. Stage 0 mixes the texture
  // towards it by texture alpha, and stage 1 mixes that result by diffuse alpha. A texel of 1.0
  // with both alphas at 0.5 gives 0.75, then about 0.625, which brightens the frame by about 1.25.
  Rs(lit::kTextureFactor, 0x80808080u);
  lit::ColorOp(0, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR);
  lit::AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  lit::ColorOp(1, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_CURRENT, D3DTA_TFACTOR);
  // Passes the texture's own alpha on to the alpha test, so fading by diffuse alpha does not cut
  // pixels away.
  lit::AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
  lit::DisableStage(2);
}

void pcDecalShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  if (m_uiTexture0 == 0) return;
  VuvRenderer::pcLoadFormat(m_pFormat);
  lit::BindTexture(0, m_uiTexture0);
  if (item->m_pPrim) item->m_pPrim->Draw();
}
