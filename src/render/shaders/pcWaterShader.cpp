/*
 * Draws water surfaces with three sets of pipeline functions: one for the fixed-function pipeline
 * and two for the programmable ones. In each set GetState picks a state from the maps the shader
 * holds, and in the first two also from the detail level and the near scene; Begin then sets
 * blending and sampling for a pass, and Render loads the item's constants and textures and draws.
 * The fixed-function set can still run programs, which it binds itself once all five have loaded.
 * Colours, specular direction, material and bump matrix are static and so shared by all water
 * shaders. Begin must run before Render, because Render reads the bump matrix that Begin computed.
 */
#include "render/shaders/pcWaterShader.h"

#include "core/VekByte.h"
#include "render/RenderItem.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/LitMaterialRules.h"
#include "render/shaders/detail/WaterKindRules.h"
#include "port/d3d/BXIDirect3DDevice.h"

using namespace lit;

namespace {

constexpr uint32_t kLighting = 137;

// Single-pass far and near states, the three-pass specular state, the three program states.
constexpr pcVuvShaderDef::FixedFunctionStateT kWaterFFStates[pcWaterShader::kFixedStateCount] = {
    {1, {0x42, 0, 0, 0}},       {1, {0x41, 0, 0, 0}}, {3, {0x41, 0x41, 0x41, 0}},
    {2, {0x41, 0x41, 0, 0}},    {2, {0x41, 0x41, 0, 0}}, {2, {0x41, 0x41, 0, 0}},
};

// Adds the W axis to the clamping, for the stage that holds the cube normalization map, which is
// looked up with three coordinates.
void ClampUVW(uint32_t sampler) {
  Address(sampler, kAddressClamp);
  Samp(sampler, D3DSAMP_ADDRESSW, kAddressClamp);
}
void Coords(uint32_t stage, uint32_t flags, uint32_t index) {
  Tss(stage, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
  Tss(stage, D3DTSS_TEXCOORDINDEX, index);
}

// Uses a single texture stage: material colour times texture, blended by the resulting alpha.
// Unlike the near set-up it has no fade ramp, so stage 1 is switched off.
void FarDiffuseSetUp() {
  Rs(kColorWrite, 7);
  Rs(kAlphaBlend, 1);
  Rs(kSrcBlend, kBlendSrcAlpha);
  Rs(kDestBlend, kBlendInvSrcAlpha);
  Address(0, kAddressWrap);
  Coords(0, D3DTTFF_COUNT2, 0);
  ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  DisableStage(1);
}

// The diffuse texture lit by the sun, its alpha faded out across the near-scene fade band.
void NearDiffuseSetUp() {
  Address(0, kAddressWrap);
  Coords(0, D3DTTFF_COUNT2, 0);
  FadeRampStage(1, false);
  Rs(kColorWrite, 7);
  Rs(kAlphaBlend, 1);
  Rs(kSrcBlend, kBlendSrcAlpha);
  Rs(kDestBlend, kBlendInvSrcAlpha);
  ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  AlphaOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  // Stage 1 passes the lit colour through unchanged and multiplies only the alpha by the ramp
  // texture, so the fade changes opacity and not hue.
  ColorOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
  AlphaOp(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  DisableStage(2);
}

// The blended specular mask into the destination alpha.
void SpecularMaskSetUp() {
  for (uint32_t s = 0; s < 2; ++s) {
    Address(s, kAddressWrap);
    Coords(s, D3DTTFF_COUNT2, 0);
  }
  Rs(kAlphaBlend, 1);
  // Only alpha is written from here on, so the colour already in the target survives this pass.
  Rs(kColorWrite, 8);
  // Zero for the source and source alpha for the destination multiply the stored alpha by the mask
  // instead of replacing it: a stored 0.5 under a mask of 0.5 becomes 0.25.
  Rs(kSrcBlend, kBlendZero);
  Rs(kDestBlend, kBlendSrcAlpha);
  Rs(kFogEnable, 0);
  ColorOp(0, D3DTOP_SELECTARG1, D3DTA_SPECULAR);
  AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  ColorOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
  // The weight is the alpha of the texture factor, which RenderFixedDiffuse sets from the mask's
  // blend: at about 0.25 the result is a quarter of the second texture and three quarters of the
  // first.
  AlphaOp(1, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT);
  DisableStage(2);
}

// The specular light added, weighted by the destination alpha.
void SpecularSetUp() {
  Rs(kAlphaBlend, 1);
  // Destination alpha is what the mask pass left behind, so this pass must come after it. Where
  // that alpha is 0 no light is added.
  Rs(kSrcBlend, kBlendDestAlpha);
  Rs(kDestBlend, kBlendOne);
  VuvRenderer::pcSetFogForBlendMode(1);
  Rs(kColorWrite, 7);
  Rs(kSpecularEnable, 1);
  ColorOp(0, D3DTOP_SELECTARG1, D3DTA_SPECULAR);
  AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  DisableStage(1);
}

// c31 = (0, 0.5, -0.5, 0), c32.zw the near-scene fade, c33 = (-specular direction, 32).
void WriteSceneConstants() {
  // The returned pointer is indexed by absolute register number, not by offset from the first
  // locked register. The same holds for every lock in the Render functions.
  pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(pcWaterShader::kSceneRegister, 3);
  r[pcWaterShader::kSceneRegister].Set(0.0f, 0.5f, -0.5f, 0.0f);
  // Only z and w of this register are written; x and y are not set here.
  water::NearSceneFade(r[pcWaterShader::kNearFadeRegister].v[2], r[pcWaterShader::kNearFadeRegister].v[3]);
  const VekVector3& d = pcWaterShader::s_vSpecularDirection;
  r[pcWaterShader::kSpecularRegister].Set(-d.x, -d.y, -d.z, 32.0f);
  VuvRenderer::pcUnlockVertexShaderConstants(r);
}

// Keeps the matrix in the shared static as well as in the stage states, because Render_Fixed later
// copies the same matrix into vertex constants for the projected-bump state.
void WriteBumpStates(uint32_t stage) {
  pcWaterShader::s_bumpMat = water::BumpMatrix(0.03f);
  water::SetBumpEnvStates(stage, pcWaterShader::s_bumpMat);
}

// The program passes' addressing by state (the same in Fixed states 3-5 and Prog1 0-2).
void ProgramPassAddressing(uint32_t accumulatedBumped, uint32_t accumulated) {
  // The flags select one of two stage layouts. With an accumulated map, stage 0 holds that map, 1
  // the cube normalization map, 2 the bump map and 3 the reflection. Without one, stages 0 and 1
  // hold the two normal maps, 2 the cube map and 3 the reflection. The Render functions must bind
  // textures in the same layout.
  if (accumulatedBumped || accumulated) {
    Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    Address(0, kAddressClamp);
    ClampUVW(1);
    Address(3, kAddressClamp);
    if (accumulatedBumped) {
      Tss(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
      Address(2, kAddressWrap);
      WriteBumpStates(3);
    }
    return;
  }
  // Stages 0 and 1 are not given an address mode here: the callers have already set them to wrap,
  // which the tiling normal maps rely on.
  Address(3, kAddressClamp);
  Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
  Tss(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  ClampUVW(2);
}

void SetTexture(uint32_t stage, const VuvTexture* texture) {
  VuvRenderer::pcSetTexture(stage, texture);
}

// A weight or colour channel of 0..1 as a byte. A value below 0 (a frame set running
// backwards hands out a negative blend) gives 0, one above 1 gives 255.
using vek::FractionByte;

}  // namespace

// Because the definition is named, under a non-zero pipeline level it counts as unread until its
// "SHDR" data arrives, and shaders made earlier wait for it.
pcVuvShaderDef pcWaterShader::s_shaderDef("water_shader.xml");
pcWaterShader* pcWaterShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcWaterShader::s_tables;
VekVector3 pcWaterShader::s_vSpecularDirection(1.0f, 0.0f, 0.0f);
float pcWaterShader::s_refractionColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
float pcWaterShader::s_reflectionColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
float pcWaterShader::s_fresnelMinMax[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// Shared scratch material: RenderFixedDiffuse overwrites diffuse and ambient for each draw, while
// specular and power stay as _StaticInit set them.
D3DMATERIAL9 pcWaterShader::s_d3dMat = {};
// Written in Begin and read in Render, for the states that perturb by a bump map.
VekMatrix pcWaterShader::s_bumpMat;
// When false, the fixed-function and Prog1 state choices take the plain accumulated state where
// they would otherwise take the projected-bump one.
bool pcWaterShader::s_projectedBumpEnv = true;
// Vertex program 01 is paired with pixel programs 0 and 1 for the accumulated-map states; vertex
// program 23 is paired with pixel program 2 for the normal-map state. Only the fixed-function set
// binds these.
BXIDirect3DVertexShader* pcWaterShader::s_pVertexShader01 = nullptr;
BXIDirect3DVertexShader* pcWaterShader::s_pVertexShader23 = nullptr;
BXIDirect3DPixelShader* pcWaterShader::s_pPixelShader0 = nullptr;
BXIDirect3DPixelShader* pcWaterShader::s_pPixelShader1 = nullptr;
BXIDirect3DPixelShader* pcWaterShader::s_pPixelShader2 = nullptr;

void pcWaterShader::_RegisterKind() {
  KindRegistration::Register(s_Factory, s_tables);
  // The casts are needed because the tables hold member pointers of the base class. They may only
  // be called on a pcWaterShader, which holds as long as no other kind binds these tables.
  s_tables.getState[2] = static_cast<GetStateFunc>(&pcWaterShader::GetState_Prog2);
  s_tables.begin[2] = static_cast<BeginEndFunc>(&pcWaterShader::Begin_Prog2);
  s_tables.end[2] = static_cast<BeginEndFunc>(&pcWaterShader::End_Prog2);
  s_tables.render[2] = static_cast<RenderFunc>(&pcWaterShader::Render_Prog2);
}

// May leave the shader without functions when the definition is still unread; it then waits on the
// definition's list and is bound when the data is read.
void pcWaterShader::Bind() { _BindPipeline(s_tables); }

// Texture hashes, flags and colours are ignored: the maps arrive later through the setters, and
// the colours are static. The caller receives the new shader's single reference.
pcVuvShader* pcWaterShader::_Create(uint32_t vertexFormat, const uint32_t*, uint32_t, uint32_t,
                                    const VuvColor&, const VuvColor&) const {
  auto* shader = new pcWaterShader();
  shader->Bind();
  shader->m_pVertexFormat = pcVuvVertexFormat::Create(vertexFormat, 0x222);
  // Loading depends on fragment program support and not on the pipeline just bound. It has to
  // happen before the first draw, since GetState_Fixed falls back to the plain diffuse states
  // while any program is missing.
  if (water::ArbFragmentPrograms()) LoadPrograms();
  return shader;
}

void pcWaterShader::LoadPrograms() {
  water::LoadVertexProgram(s_pVertexShader01, "shaders/VS_water01.txt", kVS01Id);
  water::LoadVertexProgram(s_pVertexShader23, "shaders/VS_water23.txt", kVS23Id);
  water::LoadPixelProgram(s_pPixelShader0, "shaders/PS_water0.txt", kPS0Id);
  water::LoadPixelProgram(s_pPixelShader1, "shaders/PS_water1.txt", kPS1Id);
  water::LoadPixelProgram(s_pPixelShader2, "shaders/PS_water2.txt", kPS2Id);
}

// All five are required together, because the state choice may land on any of the program states.
// One program that failed to load therefore turns all of them off.
bool pcWaterShader::ProgramsUsable() {
  return water::ArbFragmentPrograms() && s_pVertexShader01 && s_pVertexShader23 &&
         s_pPixelShader0 && s_pPixelShader1 && s_pPixelShader2;
}

// Puts the shared values back to their defaults at the start of a game state, so that settings
// from an earlier one do not carry over. It is also what gives the material its white specular and
// its power of 32; the static definition leaves both at zero.
void pcWaterShader::_StaticInit() {
  s_vSpecularDirection = VekVector3(1.0f, 0.0f, 0.0f);
  for (int i = 0; i < 4; ++i) {
    s_refractionColor[i] = 1.0f;
    s_reflectionColor[i] = 1.0f;
  }
  s_fresnelMinMax[0] = s_fresnelMinMax[1] = s_fresnelMinMax[2] = 0.0f;
  s_fresnelMinMax[3] = 1.0f;
  s_d3dMat = {};
  s_d3dMat.Specular = ColorValue(kWhite);
  s_d3dMat.Power = 32.0f;
  s_projectedBumpEnv = true;
}

void pcWaterShader::InitFixedFunctionShaderDef() {
  // Fills the same definition object that "SHDR" data fills on programmable pipelines. The state
  // indices of the table must therefore match the kFixed constants that GetState_Fixed returns.
  s_shaderDef.InitFixedFunction(0x10, kFixedStateCount, kWaterFFStates);
}

void pcWaterShader::SetNormalMap(VuvTexture* t0, VuvTextureTransform* x0, VuvTexture* t1,
                                 VuvTextureTransform* x1, float blend) {
  water::SetPair(m_normalMap, t0, x0, t1, x1, blend);
}
// Only the first texture and the first transform of this pair are read when drawing.
void pcWaterShader::SetBumpMap(VuvTexture* t0, VuvTextureTransform* x0, VuvTexture* t1,
                               VuvTextureTransform* x1, float blend) {
  water::SetPair(m_bumpMap, t0, x0, t1, x1, blend);
}
void pcWaterShader::SetDiffuseMap(VuvTexture* t0, VuvTextureTransform* x0, VuvTexture* t1,
                                  VuvTextureTransform* x1, float blend) {
  water::SetPair(m_diffuseMap, t0, x0, t1, x1, blend);
}
// The blend is the weight of the second texture: 0 shows only the first, 1 only the second.
void pcWaterShader::SetSpecularMask(VuvTexture* t0, VuvTextureTransform* x0, VuvTexture* t1,
                                    VuvTextureTransform* x1, float blend) {
  water::SetPair(m_specularMask, t0, x0, t1, x1, blend);
}

// Takes the blend's register as a parameter because Prog2 keeps it in a different one from the
// other two sets. The weight is copied to all four components.
void pcWaterShader::BindNormalMaps(uint32_t blendRegister) const {
  SetTexture(0, m_normalMap.pTexture0);
  SetTexture(1, m_normalMap.pTexture1);
  const float b = m_normalMap.fBlend;
  water::SetPixelConstant(blendRegister, b, b, b, b);
}

// Serves the fixed-function and Prog1 sets. Prog2 writes the same three values itself, as its
// Fresnel and reflection registers differ.
void pcWaterShader::SetColorConstants() {
  water::SetPixelConstant(kPixelRefractionRegister, s_refractionColor);
  water::SetPixelConstant(kPixelReflectionRegister, s_reflectionColor);
  water::SetPixelConstant(kPixelFresnelRegister, s_fresnelMinMax);
}

// ---- Fixed ----

uint32_t pcWaterShader::GetState_Fixed(const RenderItem*) const {
  const bool nearScene = VuvRenderer::pcIsNearScene();
  const uint32_t detail = water::WaterDetail();
  if (!ProgramsUsable()) {
    return nearScene ? (detail == 2 ? kFixedNearSpecular : kFixedNear) : kFixedFar;
  }
  if (detail == 0) return nearScene ? kFixedNearSpecular : kFixedFar;
  // An accumulated normal map is used only in the near scene. With the map set, the near scene and
  // s_projectedBumpEnv true, detail 2 gives the projected-bump state and detail 1 the accumulated
  // one; in the far scene, or without the map, both give the normal-map state.
  if (m_pAccumulatedNormalMap && nearScene) {
    return (!s_projectedBumpEnv || detail == 1) ? kFixedProgramsAccumulated
                                                : kFixedProgramsProjectedBump;
  }
  return kFixedProgramsNormalMaps;
}

void pcWaterShader::Begin_Fixed(uint32_t state, uint32_t pass) const {
  // The diffuse states draw all their passes here, and the program states draw their diffuse
  // underlay here too. Render_Fixed splits on the same condition, so the two must be changed
  // together.
  if (state <= kFixedLastDiffuse || pass == kDiffusePass) {
    VuvRenderer::pcSetCullMode(pcVuvCull_None);
    Rs(kZWrite, 0);
    LinearFilters(0);
    // A program state does not say whether it was chosen for the near scene, so its diffuse pass
    // asks the renderer; a diffuse state carries the answer in its index.
    const bool nearDiffuse =
        state <= kFixedLastDiffuse ? state != kFixedFar : VuvRenderer::pcIsNearScene();
    if (!nearDiffuse) {
      FarDiffuseSetUp();
      return;
    }
    LinearFilters(1);
    // Passes 0, 1 and 2 of the specular state are the diffuse texture, the mask into destination
    // alpha and the light weighted by that alpha. Their order matters, as the last one reads what
    // the second wrote.
    switch (state <= kFixedLastDiffuse ? pass : kDiffusePass) {
      case 0:
        NearDiffuseSetUp();
        break;
      case 1:
        SpecularMaskSetUp();
        break;
      default:
        SpecularSetUp();
        break;
    }
    return;
  }

  // The program pass.
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(kAlphaBlend, 1);
  Rs(kZWrite, 0);
  Rs(kColorWrite, 7);
  WrapLinear(0);
  WrapLinear(1);
  LinearFilters(2);
  LinearFilters(3);
  Rs(kSrcBlend, kBlendSrcAlpha);
  Rs(kDestBlend, kBlendInvSrcAlpha);
  Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
  Tss(3, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
  // ProgramPassAddressing has to follow the general sampler set-up above, because it replaces the
  // wrap mode of stages 0 and 1 with clamping for the accumulated-map states.
  switch (state) {
    case kFixedProgramsProjectedBump:
      water::BindProgramsDirect(s_pVertexShader01, s_pPixelShader0);
      ProgramPassAddressing(true, false);
      break;
    case kFixedProgramsAccumulated:
      water::BindProgramsDirect(s_pVertexShader01, s_pPixelShader1);
      ProgramPassAddressing(false, true);
      break;
    default:
      water::BindProgramsDirect(s_pVertexShader23, s_pPixelShader2);
      ProgramPassAddressing(false, false);
      break;
  }
  WriteSceneConstants();
}

void pcWaterShader::End_Fixed(uint32_t state, uint32_t pass) const {
  // These programs were bound directly and not through the definition, so they must be taken off
  // again or later fixed-function draws would run through them. The diffuse pass binds none.
  if (state > kFixedLastDiffuse && pass == kReflectionPass) water::UnbindProgramsDirect();
}

void pcWaterShader::RenderFixedDiffuse(const RenderItem* item, uint32_t pass) const {
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  // The refraction colour (truncated to bytes) times the item colour.
  const VuvColor refraction{FractionByte(s_refractionColor[0]), FractionByte(s_refractionColor[1]),
                            FractionByte(s_refractionColor[2]), FractionByte(s_refractionColor[3])};
  const VuvColor material = refraction * item->m_color;
  s_d3dMat.Diffuse = ColorValue(material);
  s_d3dMat.Ambient = ColorValue(material);
  SetDeviceMaterial(s_d3dMat);
  // Pass 2 binds no texture of its own: its colour comes from the specular term alone, and its
  // source alpha plays no part in the blend.
  if (pass == 0) {
    SetTexture(0, m_diffuseMap.pTexture1);
    VuvRenderer::pcFFSetTextureTransform(0, water::TextureMatrix(m_diffuseMap.xform1));
    // The multiplication copies the byte into all four channels: a blend of 1 gives 255 and so
    // 0xFFFFFFFF.
    Rs(kTextureFactor, FractionByte(m_diffuseMap.fBlend) * 0x01010101u);
  } else if (pass == 1) {
    SetTexture(0, m_specularMask.pTexture0);
    SetTexture(1, m_specularMask.pTexture1);
    VuvRenderer::pcFFSetTextureTransform(0, water::TextureMatrix(m_specularMask.xform0));
    VuvRenderer::pcFFSetTextureTransform(1, water::TextureMatrix(m_specularMask.xform1));
    // The byte is widened to unsigned first; otherwise it would be promoted to int, and shifting
    // 255 up by 24 bits would not fit. A blend of 1 gives 0xFF000000, the alpha that the mask's
    // second stage blends by.
    Rs(kTextureFactor, uint32_t{FractionByte(m_specularMask.fBlend)} << 24);
  }
  // The mask pass needs no light, since it writes only alpha and takes that from its textures.
  if (pass != 1 && device) {
    // Works on a copy, so the renderer's sun keeps its own direction while the water is lit from
    // the specular direction.
    D3DLIGHT9 sun = VuvLight::_d3dSunLight;
    sun.Direction = {s_vSpecularDirection.x, s_vSpecularDirection.y, s_vSpecularDirection.z};
    device->SetLight(0, &sun);
    const VuvColor a = VuvRenderer::GetAmbientColor();
    // Packs alpha, red, green and blue from the highest byte down: (a 255, r 16, g 32, b 48)
    // becomes 0xFF102030.
    Rs(kAmbient, (uint32_t(a.a) << 24) | (uint32_t(a.r) << 16) | (uint32_t(a.g) << 8) | a.b);
    device->LightEnable(0, true);
    Rs(kLighting, 1);
    // With vertex colours off, the lighting takes its colours from the material set above.
    Rs(kColorVertex, 0);
  }
  DrawWith(item, m_pVertexFormat);
  // Light 0 goes off after every pass, even the mask pass that did not enable it, so it does not
  // light whatever is drawn next.
  if (device) device->LightEnable(0, false);
}

void pcWaterShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  const uint32_t state = item->m_uiShaderState;
  if (state <= kFixedLastDiffuse || pass == kDiffusePass) {
    RenderFixedDiffuse(item, pass);
    return;
  }
  // A single lock serves the eye, the object matrix, the map rows and the bump rows, so every
  // register written below has to lie within these 34.
  pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(kEyeRegister, 34);
  r[kObjectMatrixRegister].SetMatrix4x3(item->m_pmObjWorld ? *item->m_pmObjWorld : gMatrixIdentity);
  const VuvCamera* camera = VuvRenderer::GetCamera();
  // Row 3 of the camera matrix is its position. Without a camera the eye is put at the origin.
  const VekVector4 eye = camera ? camera->GetMatrix()[3] : VekVector4(0.0f, 0.0f, 0.0f, 1.0f);
  r[kEyeRegister].Set(eye.x, eye.y, eye.z, 1.0f);
  if (state == kFixedProgramsNormalMaps) {
    water::SetRows(r, kMapRowsRegister, m_normalMap.xform0);
    // A texture transform takes two registers, hence the step of 2.
    water::SetRows(r, kMapRowsRegister + 2, m_normalMap.xform1);
  } else {
    water::SetRows(r, kMapRowsRegister, m_bumpMap.xform0);
    // The program text reads the bump matrix of state 3 from c38, c39.
    if (state == kFixedProgramsProjectedBump) water::SetBumpRows(r, kFixedBumpRowsRegister, s_bumpMat);
  }
  VuvRenderer::pcUnlockVertexShaderConstants(r);
  if (state == kFixedProgramsNormalMaps) {
    BindNormalMaps(kPixelNormalBlendRegister);
    BindTexture(2, kuiCubeNormalizationMap);
  } else {
    SetTexture(0, m_pAccumulatedNormalMap);
    BindTexture(1, kuiCubeNormalizationMap);
    // Stage 2 is cleared in the plain accumulated state, so no texture from an earlier draw stays
    // bound there.
    SetTexture(2, state == kFixedProgramsProjectedBump ? m_bumpMap.pTexture0 : nullptr);
  }
  SetTexture(3, m_pReflectionTexture);
  SetColorConstants();
  DrawWith(item, m_pVertexFormat);
}

// ---- Prog1 ----

uint32_t pcWaterShader::GetState_Prog1(const RenderItem*) const {
  const uint32_t detail = water::WaterDetail();
  // Detail 0 wins over everything else, near or far. Otherwise the normal-map state is the
  // fallback when there is no accumulated map or the scene is far. Projected bump needs a detail
  // other than 0 and 1, and s_projectedBumpEnv.
  if (detail == 0) return kProg1Diffuse;
  if (!m_pAccumulatedNormalMap || !VuvRenderer::pcIsNearScene()) return kProg1NormalMaps;
  if (!s_projectedBumpEnv || detail == 1) return kProg1Accumulated;
  return kProg1ProjectedBump;
}

void pcWaterShader::Begin_Prog1(uint32_t state, uint32_t pass) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(kAlphaBlend, 1);
  // Depth is written in the diffuse pass only; the reflection pass covers the same surface again
  // and leaves depth alone.
  Rs(kZWrite, pass == kDiffusePass ? 1 : 0);
  Rs(kColorWrite, 7);
  Address(0, kAddressWrap);
  Address(1, kAddressWrap);
  for (uint32_t s = 0; s < 4; ++s) LinearFilters(s);
  // Relies on the order of the state constants: the two accumulated-map states and the normal-map
  // state come first, and kProg1Diffuse lies above them.
  if (state <= kProg1NormalMaps) {
    if (pass == kDiffusePass) {
      // The result is source times destination plus destination times (1 - source alpha), so the
      // pass tints what lies beneath. A source of 0.5 with alpha 0.75 over 0.4 gives 0.2 + 0.1 =
      // 0.3.
      Rs(kSrcBlend, kBlendDestColor);
      Rs(kDestBlend, kBlendInvSrcAlpha);
      VuvRenderer::pcSetFogForBlendMode(2);
    } else {
      Rs(kSrcBlend, kBlendSrcAlpha);
      Rs(kDestBlend, kBlendInvSrcAlpha);
      Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
      Tss(3, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
      ProgramPassAddressing(state == kProg1ProjectedBump, state == kProg1Accumulated);
    }
  } else if (state == kProg1Diffuse) {
    Rs(kSrcBlend, kBlendSrcAlpha);
    Rs(kDestBlend, kBlendInvSrcAlpha);
    // This state samples all four maps with plain coordinates, so projection left on by an earlier
    // reflection pass has to be cleared.
    for (uint32_t s = 0; s < 4; ++s) Tss(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    Address(2, kAddressWrap);
    Address(3, kAddressWrap);
  }
  WriteSceneConstants();
}

void pcWaterShader::Render_Prog1(const RenderItem* item, uint32_t pass) const {
  const uint32_t state = item->m_uiShaderState;
  // The comparison covers both accumulated-map states. Their diffuse pass, like that of the
  // normal-map state, matches no branch and draws with the colour constants alone.
  if (state <= kProg1Accumulated && pass == kReflectionPass) {
    pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(kMapRowsRegister, 2);
    water::SetRows(r, kMapRowsRegister, m_bumpMap.xform0);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
    SetTexture(0, m_pAccumulatedNormalMap);
    BindTexture(1, kuiCubeNormalizationMap);
    SetTexture(2, state == kProg1ProjectedBump ? m_bumpMap.pTexture0 : nullptr);
    SetTexture(3, m_pReflectionTexture);
  } else if (state == kProg1NormalMaps && pass == kReflectionPass) {
    pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(kMapRowsRegister, 4);
    water::SetRows(r, kMapRowsRegister, m_normalMap.xform0);
    water::SetRows(r, kMapRowsRegister + 2, m_normalMap.xform1);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
    BindNormalMaps(kPixelNormalBlendRegister);
    BindTexture(2, kuiCubeNormalizationMap);
    SetTexture(3, m_pReflectionTexture);
  } else if (state == kProg1Diffuse) {
    // Eight registers hold four transforms of two rows each: both diffuse maps, then both specular
    // masks.
    pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(kMapRowsRegister, 8);
    water::SetRows(r, kMapRowsRegister, m_diffuseMap.xform0);
    water::SetRows(r, kMapRowsRegister + 2, m_diffuseMap.xform1);
    water::SetRows(r, kMapRowsRegister + 4, m_specularMask.xform0);
    water::SetRows(r, kMapRowsRegister + 6, m_specularMask.xform1);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
    SetTexture(0, nullptr);
    SetTexture(1, m_diffuseMap.pTexture1);
    SetTexture(2, m_specularMask.pTexture0);
    SetTexture(3, m_specularMask.pTexture1);
    const float d = m_diffuseMap.fBlend;
    const float s = m_specularMask.fBlend;
    water::SetPixelConstant(kPixelDiffuseBlendRegister, d, d, d, d);
    water::SetPixelConstant(kPixelSpecularBlendRegister, s, s, s, s);
  }
  SetColorConstants();
  DrawWith(item, m_pVertexFormat);
}

// ---- Prog2 ----

uint32_t pcWaterShader::GetState_Prog2(const RenderItem*) const {
  // Unlike the other two sets, neither the detail level nor the near scene matters here; the
  // presence of the accumulated map decides alone.
  return m_pAccumulatedNormalMap ? kProg2Accumulated : kProg2NormalMaps;
}

void pcWaterShader::Begin_Prog2(uint32_t state, uint32_t pass) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(kAlphaBlend, 1);
  Rs(kZWrite, 0);
  WrapLinear(0);
  // The reflection is on stage 1 in the accumulated state and on stage 2 in the normal-map state,
  // so both stages are set up for projection and clamping whichever state is drawn. Stage 3 is for
  // the cube map of the normal-map state.
  Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
  LinearFilters(1);
  Address(1, kAddressClamp);
  Tss(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
  Address(2, kAddressClamp);
  LinearFilters(2);
  ClampUVW(3);
  LinearFilters(3);
  if (pass == kDiffusePass) {
    Rs(kSrcBlend, kBlendDestColor);
    Rs(kDestBlend, kBlendInvSrcAlpha);
    VuvRenderer::pcSetFogForBlendMode(2);
  } else {
    Rs(kSrcBlend, kBlendSrcAlpha);
    Rs(kDestBlend, kBlendInvSrcAlpha);
    // Only the matrix is computed here, with no bump stage states: Render_Prog2 hands it to the
    // vertex program as constants.
    if (state == kProg2Accumulated) s_bumpMat = water::BumpMatrix(0.03f);
  }
}

void pcWaterShader::Render_Prog2(const RenderItem* item, uint32_t pass) const {
  const uint32_t state = item->m_uiShaderState;
  const VekVector3& d = s_vSpecularDirection;
  if (state == kProg2Accumulated && pass == kReflectionPass) {
    pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(kProg2SpecularRegister, 4);
    // The fourth component differs by state, 0.5 here and 32 in the normal-map state, though the
    // register is shared. It is therefore rewritten for every reflection draw.
    r[kProg2SpecularRegister].Set(-d.x, -d.y, -d.z, 0.5f);
    // Each of the two registers takes one column of the matrix's upper 2x2 part: elements [0][0]
    // and [1][0] here, [0][1] and [1][1] in the next.
    r[kProg2BumpRegister].Set(s_bumpMat[0][0], s_bumpMat[1][0], 0.0f, 1.0f);
    r[kProg2BumpRegister + 1].Set(s_bumpMat[0][1], s_bumpMat[1][1], 0.0f, 1.0f);
    r[kProg2AccumulatedSceneRegister].Set(0.0f, 0.5f, -0.5f, 0.0f);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
    SetTexture(0, m_pAccumulatedNormalMap);
    SetTexture(1, m_pReflectionTexture);
    // The same 0.03 that Begin_Prog2 passes to BumpMatrix. In the normal-map state this register
    // carries the blend of the two normal maps instead.
    water::SetPixelConstant(kProg2PixelBlendRegister, 0.03f, 0.03f, 0.03f, 0.03f);
  } else if (state == kProg2NormalMaps && pass == kReflectionPass) {
    pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(kProg2SpecularRegister, 6);
    r[kProg2SpecularRegister].Set(-d.x, -d.y, -d.z, 32.0f);
    r[kProg2SceneRegister].Set(0.0f, 0.5f, -0.5f, 0.0f);
    water::SetRows(r, kProg2MapRowsRegister, m_normalMap.xform0);
    water::SetRows(r, kProg2MapRowsRegister + 2, m_normalMap.xform1);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
    BindNormalMaps(kProg2PixelBlendRegister);
    SetTexture(2, m_pReflectionTexture);
    BindTexture(3, kuiCubeNormalizationMap);
  }
  // These constants are written for both passes; the diffuse pass takes neither branch above and
  // gets nothing else.
  water::SetPixelConstant(kPixelRefractionRegister, s_refractionColor);
  water::SetPixelConstant(kProg2PixelFresnelRegister, s_fresnelMinMax);
  water::SetPixelConstant(kProg2PixelReflectionRegister, s_reflectionColor);
  DrawWith(item, m_pVertexFormat);
}
