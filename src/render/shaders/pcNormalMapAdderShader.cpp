/*
 * Renders the two layers of a normal map: an opaque mix of two textures, and blended geometry laid
 * over it. Both pipelines go through BeginStates for the group's device states and RenderMaps for
 * textures, constants and the draw. Fixed also binds one of two program pairs that _Create loads,
 * and unbinds it after the group, while Prog1 binds none here. m_maps and m_uiState are read again
 * at the draw, so they must hold still from the state query until then.
 */
#include "render/shaders/pcNormalMapAdderShader.h"

#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/LitMaterialRules.h"
#include "render/shaders/detail/WaterKindRules.h"

using namespace lit;

namespace {

constexpr uint32_t kZEnable = 7;

constexpr pcVuvShaderDef::FixedFunctionStateT
    kNormalMapAdderFFStates[pcNormalMapAdderShader::kStateCount] = {
    {1, {0x21, 0, 0, 0}},
    {1, {0x81, 0, 0, 0}},
};

}  // namespace

pcVuvShaderDef pcNormalMapAdderShader::s_shaderDef("normalmapadder_shader.xml");
pcNormalMapAdderShader* pcNormalMapAdderShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcNormalMapAdderShader::s_tables;
// Shared by all instances: pair 0 serves accumulation and pair 1 the rings. Null marks a program
// that is not loaded, which Render_Fixed checks before drawing.
BXIDirect3DVertexShader* pcNormalMapAdderShader::s_pVertexShader0 = nullptr;
BXIDirect3DVertexShader* pcNormalMapAdderShader::s_pVertexShader1 = nullptr;
BXIDirect3DPixelShader* pcNormalMapAdderShader::s_pPixelShader0 = nullptr;
BXIDirect3DPixelShader* pcNormalMapAdderShader::s_pPixelShader1 = nullptr;

void pcNormalMapAdderShader::_RegisterKind() { KindRegistration::Register(s_Factory, s_tables); }

void pcNormalMapAdderShader::Bind() { _BindPipeline(s_tables); }

// The hashes, flags and colours passed in are ignored, since the textures come through m_maps.
// Both vertex formats are made up front because m_uiState can change after creation.
pcVuvShader* pcNormalMapAdderShader::_Create(uint32_t vertexFormat, const uint32_t*, uint32_t,
                                             uint32_t, const VuvColor&, const VuvColor&) const {
  auto* shader = new pcNormalMapAdderShader();
  shader->Bind();
  shader->m_apVertexFormats[0] = pcVuvVertexFormat::Create(vertexFormat, 0x202);
  shader->m_apVertexFormats[1] = pcVuvVertexFormat::Create(vertexFormat, 0x2E2);
  shader->m_maps.fBlend = 0.5f;
  if (water::ArbFragmentPrograms()) {
    water::LoadVertexProgram(s_pVertexShader0, "shaders/VS_normalmapadder0.txt", kProgram0Id);
    water::LoadVertexProgram(s_pVertexShader1, "shaders/VS_normalmapadder1.txt", kProgram1Id);
    water::LoadPixelProgram(s_pPixelShader0, "shaders/PS_normalmapadder0.txt", kProgram0Id);
    water::LoadPixelProgram(s_pPixelShader1, "shaders/PS_normalmapadder1.txt", kProgram1Id);
  }
  return shader;
}

void pcNormalMapAdderShader::InitFixedFunctionShaderDef() {
  s_shaderDef.InitFixedFunction(0x10, kStateCount, kNormalMapAdderFFStates);
}

void pcNormalMapAdderShader::BeginStates(uint32_t state, bool ownPrograms) {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(kZWrite, 0);
  Rs(kAlphaTest, 1);
  Rs(kZEnable, 0);
  // Fog would mix its colour into the normals being written.
  Rs(kFogEnable, 0);
  if (ownPrograms) {
    if (state == kStateAccumulate) {
      water::BindProgramsDirect(s_pVertexShader0, s_pPixelShader0);
    } else {
      water::BindProgramsDirect(s_pVertexShader1, s_pPixelShader1);
    }
  }
  if (state == kStateAccumulate) {
    Rs(kAlphaBlend, 0);
  } else {
    // Source alpha weighs the new normal against the stored one: at alpha 0.25 the result is a
    // quarter ring and three quarters of what was there.
    Rs(kAlphaBlend, 1);
    Rs(kSrcBlend, kBlendSrcAlpha);
    Rs(kDestBlend, kBlendInvSrcAlpha);
  }
  Address(0, kAddressWrap);
  LinearFilters(0);
  for (uint32_t s = 0; s < 4; ++s) Tss(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
}

void pcNormalMapAdderShader::Begin_Prog1(uint32_t state, uint32_t) const {
  BeginStates(state, false);
}

void pcNormalMapAdderShader::Begin_Fixed(uint32_t state, uint32_t) const {
  BeginStates(state, true);
}

void pcNormalMapAdderShader::End_Fixed(uint32_t, uint32_t) const { water::UnbindProgramsDirect(); }

void pcNormalMapAdderShader::RenderMaps(const RenderItem* item, bool worldMatrix) const {
  VuvRenderer::pcSetTexture(0, m_maps.pTexture0);
  // A second map takes stage 1, and the weight goes to all four components of c3. Without one,
  // stage 1 is cleared so that a texture left from an earlier draw is not sampled, and the lookup
  // map goes on stage 2.
  if (m_maps.pTexture1) {
    Address(1, kAddressWrap);
    LinearFilters(1);
    VuvRenderer::pcSetTexture(1, m_maps.pTexture1);
    const float b = m_maps.fBlend;
    water::SetPixelConstant(kPixelBlendRegister, b, b, b, b);
  } else {
    Address(2, kAddressClamp);
    LinearFilters(2);
    VuvRenderer::pcSetTexture(1, nullptr);
    BindTexture(2, kuiHemisphereNormalizationMap);
  }
  // A value outside the enum counts as rings, which keeps the index into m_apVertexFormats within
  // its two entries: 5 becomes 1.
  const uint32_t state = m_uiState < kStateCount ? m_uiState : kStateRings;
  if (state == kStateAccumulate) {
    // The locked pointer is indexed by absolute register number, not from zero. Two rows per map
    // fill c31 to c34, the four registers locked.
    pcVuvVertexShaderConstantRegister* r =
        VuvRenderer::pcLockVertexShaderConstants(kFirstMapTransformRegister, 4);
    water::SetRows(r, kFirstMapTransformRegister, m_maps.xform0);
    water::SetRows(r, kSecondMapTransformRegister, m_maps.xform1);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
  } else if (worldMatrix) {
    // Reached only for rings drawn by Fixed; an item without a world matrix gets the identity.
    pcVuvVertexShaderConstantRegister* r =
        VuvRenderer::pcLockVertexShaderConstants(kWorldMatrixRegister, 3);
    r[kWorldMatrixRegister].SetMatrix4x3(item->m_pmObjWorld ? *item->m_pmObjWorld
                                                            : gMatrixIdentity);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
  }
  DrawWith(item, m_apVertexFormats[state]);
}

void pcNormalMapAdderShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  // Without its programs the group would draw fixed-function colours into the normal map.
  const bool loaded = item->m_uiShaderState == 0 ? (s_pVertexShader0 && s_pPixelShader0)
                                                 : (s_pVertexShader1 && s_pPixelShader1);
  if (!loaded) return;
  RenderMaps(item, true);
}

void pcNormalMapAdderShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  RenderMaps(item, false);
}
