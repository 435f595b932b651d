/*
 * Draws lit, textured models with a sun highlight, choosing a state per item and then setting
 * device states in a begin step and material values in a render step. On the fixed-function path
 * the highlight is a second additive or projected pass; on the programmable path it comes from
 * constants, with a shadowed variant that keeps its specular colour in a pixel constant. The
 * statics are shared by all instances: the begin steps refresh the sun frame that the render steps
 * read, and the programmable path remembers the last uploaded values to skip repeated uploads.
 */
#include "render/shaders/pcSpecularShader.h"

#include <algorithm>
#include <cmath>

#include "render/RenderItem.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvShadingState.h"
#include "render/pcVuvVertexFormat.h"

#include "port/d3d/BXIDirect3DDevice.h"

using namespace lit;

namespace {

// The spot scale of the default power 32.
const float kSpecSizeInvDefault = 0.3f * std::sqrt(32.0f);

// Fixed-function states: far scene; opaque with the projected spot; blended with the spot;
// one never chosen; per-vertex specular; no specular.
constexpr pcVuvShaderDef::FixedFunctionStateT
    kSpecularFFStates[pcSpecularShader::kFixedStateCount] = {
    {1, {0x342, 0, 0, 0}},   {2, {0x342, 0x41, 0, 0}},  {2, {0x342, 0x41, 0, 0}},
    {2, {0x342, 0x21, 0, 0}}, {2, {0x342, 0x244, 0, 0}}, {1, {0x342, 0, 0, 0}},
};

// The sun frame's axes scaled by the spot size (x, y, z only).
void WriteSunAxes(pcVuvVertexShaderConstantRegister* r, const SunFrame& sun, float k) {
  // The pointer is indexed by absolute register, so the caller's lock has to cover both axis
  // registers. The fourth component of each is left unwritten.
  pcVuvVertexShaderConstantRegister* axes = &r[pcSpecularShader::kSunAxesRegister];
  axes[0].v[0] = sun.x.x * k;
  axes[0].v[1] = sun.x.y * k;
  axes[0].v[2] = sun.x.z * k;
  axes[1].v[0] = sun.y.x * k;
  axes[1].v[1] = sun.y.y * k;
  axes[1].v[2] = sun.y.z * k;
}

}  // namespace

pcVuvShaderDef pcSpecularShader::s_shaderDef("specular_shader.xml");
pcSpecularShader* pcSpecularShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcSpecularShader::s_tables;
D3DMATERIAL9 pcSpecularShader::s_d3dMat = {};
lit::SunFrame pcSpecularShader::s_sun;
// These three mirror what the constant registers hold. Code that writes the registers has to
// update them as well, or Render_Prog1 may skip an upload it needs.
VuvColor pcSpecularShader::s_colorDiffusePrev{255, 255, 255, 255};
VuvColor pcSpecularShader::s_colorSpecularPrev{255, 255, 255, 255};
float pcSpecularShader::s_specPowerPrev = 32.0f;

void pcSpecularShader::_RegisterKind() { shader_detail::KindRegistration::Register(s_Factory, s_tables); }

uint32_t pcSpecularShader::GetRenderPhase(const VuvColor& color, const VuvShadingState*) const {
  // One alpha below 255 in either colour is enough for the later phase: 254 gives 8, while 255 in
  // both with a non-transparent material gives 1.
  return (IsTransparent() || color.a < 255 || m_color.a < 255) ? 8 : 1;
}

VuvShadingState* pcSpecularShader::CreateShadingState() const {
  auto* state = new VuvShadingState(s_uiRenderTypeHash);
  // The parameter starts out as the material's own texture, so a fresh state changes nothing until
  // someone edits it.
  if (uint32_t* texture = state->AddIntParam(SHADINGPARAM_TEXTURE)) *texture = m_uiTexture;
  if (VuvTextureTransform* t = state->AddTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM)) {
    t->flag = 0;
  }
  return state;
}

void pcSpecularShader::SetData(float power, float) {
  // A refused value leaves the previous power and spot scale in place.
  if (!MaterialDataIsFinite("SpecMap", power, 0.0f)) return;
  // The two branches meet at 24, so there is no jump: 0 becomes 12, 10 becomes 17, 24 stays 24.
  // The default 32 gives a spot scale of about 1.7.
  m_fSpecularPower = power < 24.0f ? 0.5f * power + 12.0f : power;
  // A power below -24 stays stored as it is, but the spot never takes a negative root.
  m_fSpecularSpotScale = 0.3f * std::sqrt(std::max(m_fSpecularPower, 0.0f));
}

void pcSpecularShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcSpecularShader::_Create(uint32_t vertexFormat, const uint32_t* textureHashes,
                                       uint32_t numTextures, uint32_t flags,
                                       const VuvColor& color0, const VuvColor& color1) const {
  auto* shader = new pcSpecularShader();
  shader->Bind();
  // The first set of coordinates, from a source with one set or more.
  const uint32_t requested =
      RequestedFormat(0x22, vertexFormat, (vertexFormat & RVF_TEXMASK) != 0);
  // Hash 0 stands for no texture, used when the list is null or empty.
  shader->m_uiTexture = (textureHashes && numTextures != 0) ? textureHashes[0] : 0;
  // The hard-edged rule is not applied: this kind never alpha-tests.
  shader->m_uiFlags = flags | MATERIAL_SPECULAR;
  shader->m_color = color0;
  shader->m_colorSpecular = color1;
  // Power and scale are set as a pair, because the scale member starts at 0. They equal the
  // defaults that Begin_Prog1 uploads, so an untouched white material drawn in white needs no
  // further upload.
  shader->m_fSpecularPower = 32.0f;
  shader->m_fSpecularSpotScale = kSpecSizeInvDefault;
  MakeFormats(vertexFormat, requested, shader->m_uiFlags, 0x1E, 0x1E, &shader->m_pFormat,
              &shader->m_pZPrepassFormat);
  return shader;
}

void pcSpecularShader::_StaticInit() { s_d3dMat = {}; }

void pcSpecularShader::InitFixedFunctionShaderDef() {
  // The table is indexed by FixedState, so its order and the count 6 have to follow that enum.
  s_shaderDef.InitFixedFunction(0x28, 6, kSpecularFFStates);
}

void pcSpecularShader::RenderZPrepass(const RenderItem* item) const {
  // Culling follows the same flags as the colour passes, so the prepass lays down depth for the
  // same faces.
  SetCullMode(m_uiFlags);
  DrawWith(item, m_pZPrepassFormat);
}

D3DCOLORVALUE pcSpecularShader::SpecularColor() const {
  D3DCOLORVALUE s = ColorValue(m_colorSpecular);
  // SetData stores less than 4 only for inputs below -16: -20 is stored as 2 and halves the
  // colour, so the highlight fades out instead of spreading at full strength.
  if (m_fSpecularPower < 4.0f) {
    const float scale = 0.25f * m_fSpecularPower;
    s = {s.r * scale, s.g * scale, s.b * scale, s.a * scale};
  }
  return s;
}

// ---- Fixed ----

uint32_t pcSpecularShader::GetState_Fixed(const RenderItem* item) const {
  // The far scene is tested first, so the specular level has no effect there. Levels other than 0
  // and 1 select the projected spot.
  if (!VuvRenderer::pcIsNearScene()) return kFixedFarScene;
  const uint32_t level = VuvRenderer::pcGetRenderOptions().values[6];
  if (level == 0) return kFixedNoSpecular;
  if (level == 1) return kFixedVertexSpecular;
  const bool opaque = !IsTransparent() && item->m_color.a == 255 && m_color.a == 255 &&
                      !(item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT);
  return opaque ? kFixedOpaqueSpot : kFixedBlendedSpot;
}

void pcSpecularShader::Begin_Fixed(uint32_t state, uint32_t pass) const {
  // Refreshed before the early return below, because Render_Fixed builds the spot's texture
  // transform from this frame in the second pass.
  s_sun.Refresh();
  LinearFilters(0);
  Address(0, kAddressWrap);
  if ((state == kFixedOpaqueSpot || state == kFixedBlendedSpot) && pass == kSecondPass) {
    SpecularSpotPass(kSpecularSpotMap, state == kFixedOpaqueSpot);
    return;
  }
  switch (state) {
    case kFixedFarScene:
      Rs(kAlphaTest, 0);
      FarSceneSpecularPass();
      break;
    case kFixedOpaqueSpot:
      OpaqueColorAndFadePass();
      break;
    case kFixedBlendedSpot:
      Rs(kColorWrite, 7);
      Rs(kZWrite, 0);
      Rs(kAlphaBlend, 1);
      Rs(kSrcBlend, kBlendSrcAlpha);
      Rs(kAlphaTest, 0);
      DiffuseTimesTexture();
      AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
      FadeOnStage1(D3DTOP_MODULATE);
      break;
    case kFixedVertexSpecular:
      if (pass == kFirstPass) {
        Rs(kColorWrite, 15);
        Rs(kAlphaTest, 0);
        // The second pass turns this state on, so the first has to turn it off again for the next
        // item.
        Rs(kSpecularEnable, 0);
        DiffuseTimesTexture();
        ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        FadeRampStage(1);
        ColorOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
        // Stage 1 does not read the current alpha, so the alpha written is the fade ramp times the
        // diffuse alpha, not the gloss that stage 0 selected.
        AlphaOp(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        DisableStage(2);
      } else {
        // The device's per-vertex specular light, weighted by gloss and fade; zero weights
        // are rejected.
        Rs(kColorWrite, 7);
        Rs(kAlphaBlend, 1);
        // Additive: the light is scaled by the pass's alpha and added to the frame, so alpha 128
        // adds about half of it.
        Rs(kSrcBlend, kBlendSrcAlpha);
        Rs(kDestBlend, kBlendOne);
        VuvRenderer::pcSetFogForBlendMode(1);
        Rs(kAlphaTest, 1);
        Rs(kAlphaFunc, kCmpGreater);
        Rs(kAlphaRef, 0);
        Rs(kSpecularEnable, 1);
        Rs(kSpecularSource, D3DMCS_MATERIAL);
        Rs(kZWrite, 0);
        Tss(0, D3DTSS_TEXCOORDINDEX, 0);
        ColorOp(0, D3DTOP_SELECTARG1, D3DTA_SPECULAR);
        AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        FadeOnStage1(D3DTOP_MODULATE, true);
      }
      break;
    case kFixedNoSpecular:
      OpaquePassStates();
      DiffuseTimesTexture();
      AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
      FadeOnStage1(D3DTOP_MODULATE, true);
      break;
    default:
      break;
  }
}

void pcSpecularShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  const VuvColor c = MaterialColor(m_color, item->m_color);
  s_d3dMat.Diffuse = ColorValue(c);
  s_d3dMat.Ambient = ColorValue(c);
  s_d3dMat.Specular = SpecularColor();
  s_d3dMat.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
  // The device gets twice the stored power, so the default 32 is set as 64.
  s_d3dMat.Power = 2.0f * m_fSpecularPower;
  SetDeviceMaterial(s_d3dMat);
  SetVertexColorStates(item, c);
  SetCullMode(m_uiFlags);

  const uint32_t state = item->m_uiShaderState;
  bool spot = false;
  // The second vertex-specular pass matches neither branch, so the additive blend set by
  // Begin_Fixed stays in force.
  if (state == kFixedFarScene || state == kFixedNoSpecular ||
      (state == kFixedVertexSpecular && pass == kFirstPass)) {
    SetBlendRules(m_uiFlags, item, IsBlendedItem(m_uiFlags, c.a, item), true);
  } else if (state == kFixedOpaqueSpot || state == kFixedBlendedSpot) {
    if (pass == kFirstPass) {
      if (state == kFixedOpaqueSpot) {
        ZWriteUnlessPrepassed(item);
      } else {
        SetBlendRules(m_uiFlags, item, true, false);
      }
    }
    spot = pass != kFirstPass;
  }
  uint32_t texture = 0;
  float unused[6];
  ChooseDiffuseTexture(item, m_uiTexture, &texture, unused);
  BindTexture(0, texture);
  if (spot) {
    // Set per draw, because the spot scale belongs to the material while the sun frame is shared.
    VuvRenderer::pcFFSetTextureTransform(1, SpecularSpotTransform(s_sun, m_fSpecularSpotScale));
  }
  DrawWith(item, m_pFormat);
}

// ---- Prog1 ----

uint32_t pcSpecularShader::GetState_Prog1(const RenderItem* item) const {
  if (!VuvRenderer::pcIsNearScene()) return kProg1FarScene;
  // Blending is tested before shadows, so a blended item does not get the shadowed state even if a
  // shadow falls on it.
  if (IsTransparent() || m_color.a < 255 || item->m_color.a < 255 ||
      (item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT)) {
    return kProg1Blended;
  }
  return IsShadowed(item) ? kProg1Shadowed : kProg1Opaque;
}

void pcSpecularShader::Begin_Prog1(uint32_t state, uint32_t) const {
  s_sun.Refresh();
  Rs(kColorWrite, (state == kProg1Opaque || state == kProg1Shadowed) ? 15 : 7);
  Rs(kAlphaTest, 0);
  Address(0, kAddressWrap);
  LinearFilters(0);
  Address(1, kAddressClamp);
  LinearFilters(1);
  Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
  BindTexture(1, kSpecularSpotMap);
  pcVuvVertexShaderConstantRegister* r = nullptr;
  // This comparison relies on kProg1Shadowed being the highest state. Here c33 is left out of the
  // lock and the specular colour goes to the pixel constant instead.
  if (state >= kProg1Shadowed) {
    Tss(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    VuvRenderer::pcSetTexture(2, VuvLight::_pShadowMapTexture);
    Address(2, VuvLight::_uiShadowMapWrapMode);
    LinearFilters(2);
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (IDirect3DDevice9* device = VuvRenderer::pcGetDevice()) {
      device->SetPixelShaderConstantF(kPixelSpecularColorRegister, one, 1);
    }
    r = VuvRenderer::pcLockVertexShaderConstants(kMaterialColorRegister, 3);
  } else {
    r = VuvRenderer::pcLockVertexShaderConstants(kMaterialColorRegister, 4);
    r[kSpecularColorRegister].Set(1.0f, 1.0f, 1.0f, 1.0f);
  }
  r[kMaterialColorRegister].Set(1.0f, 1.0f, 1.0f, 1.0f);
  WriteSunAxes(r, s_sun, kSpecSizeInvDefault);
  VuvRenderer::pcUnlockVertexShaderConstants(r);
  // These have to match the white colours and power 32 just uploaded, since Render_Prog1 compares
  // against them.
  s_colorDiffusePrev = kWhite;
  s_colorSpecularPrev = kWhite;
  s_specPowerPrev = 32.0f;
}

void pcSpecularShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  const VuvColor c = MaterialColor(m_color, item->m_color);
  SetCullMode(m_uiFlags);
  SetBlendRules(m_uiFlags, item, IsBlendedItem(m_uiFlags, c.a, item), true);
  uint32_t texture = 0;
  float unused[6];
  ChooseDiffuseTexture(item, m_uiTexture, &texture, unused);
  BindTexture(0, texture);

  // A change in any one value rewrites the whole set. The sun is not compared, because it is
  // refreshed only in Begin_Prog1, which uploads the axes itself.
  if (!(m_fSpecularPower == s_specPowerPrev && c == s_colorDiffusePrev &&
        m_colorSpecular == s_colorSpecularPrev)) {
    s_specPowerPrev = m_fSpecularPower;
    s_colorDiffusePrev = c;
    s_colorSpecularPrev = m_colorSpecular;
    const D3DCOLORVALUE s = SpecularColor();
    pcVuvVertexShaderConstantRegister* r = nullptr;
    // The split has to mirror Begin_Prog1, so the specular colour lands in the register that the
    // state's program reads.
    if (item->m_uiShaderState >= kProg1Shadowed) {
      const float value[4] = {s.r, s.g, s.b, s.a};
      if (IDirect3DDevice9* device = VuvRenderer::pcGetDevice()) {
        device->SetPixelShaderConstantF(kPixelSpecularColorRegister, value, 1);
      }
      r = VuvRenderer::pcLockVertexShaderConstants(kMaterialColorRegister, 3);
    } else {
      r = VuvRenderer::pcLockVertexShaderConstants(kMaterialColorRegister, 4);
      r[kSpecularColorRegister].Set(s.r, s.g, s.b, s.a);
    }
    r[kMaterialColorRegister].Set(c.r * kInv255, c.g * kInv255, c.b * kInv255, c.a * kInv255);
    WriteSunAxes(r, s_sun, m_fSpecularSpotScale);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
  }
  DrawWith(item, m_pFormat);
}
