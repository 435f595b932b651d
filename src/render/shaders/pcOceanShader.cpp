/*
 * Draws water patches without culling or blending, from an ocean and a foam texture combined in
 * the fixed texture stages or by Prog1's programs. GetState picks near or far, and in Fixed the
 * near state adds a pass that touches only destination alpha. The textures and transforms are
 * public members read at draw time. The two pipelines put them on opposite stages, so a stage
 * number cannot be carried from one to the other.
 */
#include "render/shaders/pcOceanShader.h"

#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/LitMaterialRules.h"
#include "render/shaders/detail/WaterKindRules.h"

using namespace lit;

namespace {

// Far: the ocean alone; near: the ocean, then the fade into the destination alpha.
constexpr pcVuvShaderDef::FixedFunctionStateT kOceanFFStates[pcOceanShader::kFixedStateCount] = {
    {1, {0x42, 0, 0, 0}},
    {2, {0x42, 0x21, 0, 0}},
};

// Colour = vertex colour x ocean texture + vertex alpha x foam alpha; alpha = the ocean's.
void OceanSetUp() {
  Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  // Stage 0 passes the vertex colour on untouched and carries the foam amount in its alpha, ready
  // for stage 1 to add.
  ColorOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
  AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  // This operation multiplies the colours and adds the first argument's alpha: vertex colour 0.5,
  // ocean 0.6 and foam amount 0.2 give 0.3 + 0.2 = 0.5.
  ColorOp(1, D3DTOP_MODULATECOLOR_ADDALPHA, D3DTA_CURRENT, D3DTA_TEXTURE);
  AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  DisableStage(2);
}

// The near-scene fade into the destination alpha, unblended.
void FadeSetUp() {
  Rs(kFogEnable, 0);
  // 8 lets only alpha through, so the colour laid down by the ocean pass survives.
  Rs(kColorWrite, 8);
  FadeRampStage(0, false);  // "linear_ramp" by view depth, clamped
  // The colour result is masked off, but the stage needs an enabled colour operation or its alpha
  // operation would not run.
  ColorOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
  AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  DisableStage(1);
}

}  // namespace

pcVuvShaderDef pcOceanShader::s_shaderDef("ocean_shader.xml");
pcOceanShader* pcOceanShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcOceanShader::s_tables;

void pcOceanShader::_RegisterKind() { KindRegistration::Register(s_Factory, s_tables); }

void pcOceanShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcOceanShader::_Create(uint32_t vertexFormat, const uint32_t*, uint32_t, uint32_t,
                                    const VuvColor&, const VuvColor&) const {
  auto* shader = new pcOceanShader();
  shader->Bind();
  shader->m_pVertexFormat = pcVuvVertexFormat::Create(vertexFormat, 0x2A2);
  shader->m_pPosVertexFormat = pcVuvVertexFormat::Create(vertexFormat, 0x2);
  return shader;
}

void pcOceanShader::InitFixedFunctionShaderDef() {
  s_shaderDef.InitFixedFunction(0x14, kFixedStateCount, kOceanFFStates);
}

void pcOceanShader::RenderZPrepass(const RenderItem* item) const {
  // Matches the colour passes, which do not cull either, so depth is laid down for the same faces.
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  DrawWith(item, m_pPosVertexFormat);
}

uint32_t pcOceanShader::GetState_Fixed(const RenderItem*) const {
  return VuvRenderer::pcIsNearScene() ? kFixedNear : kFixedFarScene;
}

void pcOceanShader::Begin_Fixed(uint32_t state, uint32_t pass) const {
  Rs(kColorVertex, 1);
  Rs(kDiffuseSource, D3DMCS_COLOR1);
  Rs(kAmbientSource, D3DMCS_COLOR1);
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(kAlphaBlend, 0);
  WrapLinear(0);
  WrapLinear(1);
  if (state == kFixedFarScene) {
    // The far scene leaves destination alpha alone.
    Rs(kColorWrite, 7);
    OceanSetUp();
  } else if (pass == kOceanPass) {
    OceanSetUp();
  } else {
    FadeSetUp();
  }
}

// The foam on stage 0 and the ocean on stage 1, each with its own transform.
void pcOceanShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  // In the fade pass stage 0 holds the ramp set up by FadeSetUp; binding the foam here would
  // replace it.
  if (pass == kOceanPass) {
    VuvRenderer::pcFFSetTextureTransform(0, water::TextureMatrix(m_foamTransform));
    VuvRenderer::pcFFSetTextureTransform(1, water::TextureMatrix(m_oceanTransform));
    VuvRenderer::pcSetTexture(0, m_pFoamTexture);
    VuvRenderer::pcSetTexture(1, m_pOceanTexture);
  }
  DrawWith(item, m_pVertexFormat);
}

void pcOceanShader::Begin_Prog1(uint32_t, uint32_t) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(kAlphaBlend, 0);
  WrapLinear(0);
  WrapLinear(1);
  Address(2, kAddressClamp);
  Samp(2, D3DSAMP_ADDRESSW, kAddressClamp);
  LinearFilters(2);
}

// The ocean on stage 0 and the foam on stage 1 (the other way round from Fixed).
void pcOceanShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  // Five registers from c30: one for the colour and two rows for each transform, indexed by
  // absolute number.
  pcVuvVertexShaderConstantRegister* r =
      VuvRenderer::pcLockVertexShaderConstants(kColorRegister, 5);
  water::ColorFloats(item->m_color, r[kColorRegister].v);
  water::SetRows(r, kOceanTransformRegister, m_oceanTransform);
  water::SetRows(r, kFoamTransformRegister, m_foamTransform);
  VuvRenderer::pcUnlockVertexShaderConstants(r);
  const VekVector3 sun = VuvRenderer::GetSunlightDirection();
  water::SetPixelConstant(kPixelToSunRegister, -sun.x, -sun.y, -sun.z, 0.0f);
  float c[4];
  water::ColorFloats(VuvRenderer::GetSunColor(), c);
  // c is reused, so each colour must be sent before the next is converted into it.
  water::SetPixelConstant(kPixelSunColorRegister, c);
  water::ColorFloats(VuvRenderer::GetAmbientColor(), c);
  water::SetPixelConstant(kPixelAmbientRegister, c);
  VuvRenderer::pcSetTexture(0, m_pOceanTexture);
  VuvRenderer::pcSetTexture(1, m_pFoamTexture);
  BindTexture(2, kuiCubeNormalizationMap);
  DrawWith(item, m_pVertexFormat);
}
