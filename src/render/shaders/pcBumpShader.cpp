/*
 * Draws normal-mapped lit materials, with an optional sun highlight, through a fixed-function
 * pipeline and a program pipeline. In each, GetState_ sorts an item into a numbered state, Begin_
 * sets what the items of that state and pass share, and Render_ adds what differs per item and
 * draws, reading the number from the item's m_uiShaderState. Begin_ has to run first, as it
 * refreshes the sun frame where needed and resets the registers that Render_Prog1 compares
 * against. The static members are shared by all bump shaders, while colours, texture hashes,
 * formats and highlight values belong to one shader.
 */
#include "render/shaders/pcBumpShader.h"

#include <algorithm>
#include <cmath>

#include "core/VekHash.h"
#include "render/RenderItem.h"
#include "render/VuvLight.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvVertexFormat.h"

#include "port/d3d/BXIDirect3DDevice.h"

using namespace lit;

namespace {

constexpr uint32_t kLightVolumeMap = VekHash("attenuation_volume").Get();
constexpr uint32_t kSpecularCubeMap = VekHash("specularcubemap").Get();

// Fixed-function states: far scene; opaque; opaque specular; opaque hard-edged; blended;
// blended specular; opaque shadowed; opaque specular shadowed.
constexpr pcVuvShaderDef::FixedFunctionStateT kBumpFFStates[pcBumpShader::kFixedStateCount] = {
    {1, {0x342, 0, 0, 0}},    {1, {0x42, 0, 0, 0}},     {2, {0x342, 0x41, 0, 0}},
    {2, {0x42, 0x21, 0, 0}},  {1, {0x42, 0, 0, 0}},     {2, {0x342, 0x41, 0, 0}},
    {2, {0x42, 0x21, 0, 0}},  {2, {0x342, 0x21, 0, 0}},
};

// The per-pixel states' first numbers.
constexpr uint32_t kFirstPerPixel = pcBumpShader::kProg1PerPixel;
// The per-pixel numbers form three runs in this order: plain, lighting-colour, then specular. The
// tests below compare only with the starts of the runs, so a state added out of order would be
// taken for another kind.
constexpr uint32_t kFirstLightingColor = pcBumpShader::kProg1LightingColor;
constexpr uint32_t kFirstSpecularPerPixel = pcBumpShader::kProg1PerPixelSpecular;

bool IsPerPixelSpecular(uint32_t state) { return state >= kFirstSpecularPerPixel; }
bool IsLightingColorState(uint32_t state) {
  return state >= kFirstLightingColor && state < kFirstSpecularPerPixel;
}

}  // namespace

pcVuvShaderDef pcBumpShader::s_shaderDef("bump_shader.xml");
pcBumpShader* pcBumpShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcBumpShader::s_tables;
D3DMATERIAL9 pcBumpShader::s_d3dMat = {};
lit::SunFrame pcBumpShader::s_sun;
// What the constants hold since the last Begin_Prog1 or upload. Render_Prog1 skips its upload when
// an item would write the same values again.
VuvColor pcBumpShader::s_colorDiffusePrev{255, 255, 255, 255};
VuvColor pcBumpShader::s_colorSpecularPrev{255, 255, 255, 255};
bool pcBumpShader::s_bTextureTransformPrev = false;
const VuvLightingState* pcBumpShader::s_pLightingStatePrev = nullptr;

void pcBumpShader::_RegisterKind() { shader_detail::KindRegistration::Register(s_Factory, s_tables); }

uint32_t pcBumpShader::GetRenderPhase(const VuvColor& color, const VuvShadingState*) const {
  return (IsTransparent() || color.a < 255 || m_color.a < 255) ? 8 : 1;
}

void pcBumpShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcBumpShader::_Create(uint32_t vertexFormat, const uint32_t* textureHashes,
                                   uint32_t numTextures, uint32_t flags, const VuvColor& color0,
                                   const VuvColor& color1) const {
  auto* shader = new pcBumpShader();
  shader->Bind();
  shader->_Init(vertexFormat, textureHashes, numTextures, flags, color0, color1);
  return shader;
}

void pcBumpShader::_Init(uint32_t vertexFormat, const uint32_t* textureHashes,
                         uint32_t numTextures, uint32_t flags, const VuvColor& color,
                         const VuvColor& colorSpecular) {
  const bool hasTexture = textureHashes && numTextures != 0 && textureHashes[0] != 0;
  const uint32_t requested =
      RequestedFormat(0x62, vertexFormat, hasTexture || (vertexFormat & RVF_TEXMASK) != 0);
  // A first hash of zero counts as no texture, and the normal map is then dropped too, whatever
  // the list holds in second place.
  m_uiTexture = hasTexture ? textureHashes[0] : 0;
  // A list of one names no normal map.
  m_uiBumpTexture = hasTexture ? SecondTexture(textureHashes, numTextures) : 0;
  m_uiFlags = KeepFlags(flags);
  m_color = color;
  m_bSpecular = (flags & MATERIAL_SPECULAR) != 0;
  m_colorSpecular = colorSpecular;
  // A power of 32 gives x = 22 / 90 = 0.244 and t = 0.733, so the weights become (0.267, 0.733, 0,
  // 0) and the spot scale 0.3 x 5.657 = 1.697.
  SetSpecularPower(32.0f);
  MakeFormats(vertexFormat, requested, m_uiFlags, 0x39E, 0x1E, &m_pFormat, &m_pZPrepassFormat);
}

void pcBumpShader::_StaticInit() { s_d3dMat = {}; }

void pcBumpShader::InitFixedFunctionShaderDef() {
  s_shaderDef.InitFixedFunction(0x28, 8, kBumpFFStates);
}

// Spreads the power over four weights by linear interpolation: at most two neighbours are
// non-zero, and they sum to 1. Clamping to 10 to 100 keeps x within 0 to 1, which the three ranges
// cover. Power 55 gives x = 0.5 and about 0.5 each in the second and third weight.
void pcBumpShader::SetSpecularPower(float power) {
  const float p = std::clamp(power, 10.0f, 100.0f);
  m_fSpecularPower = p;
  m_fSpecularSpotScale = 0.3f * std::sqrt(p);
  const float x = (p - 10.0f) / 90.0f;
  float* w = m_afSpecularWeights;
  w[0] = w[1] = w[2] = w[3] = 0.0f;
  // The ranges are split at 0.333333 and 0.666666 but scaled by 0.33333: the top range
  // overshoots slightly.
  if (x < 0.333333f) {
    const float t = x / 0.33333f;
    w[0] = 1.0f - t;
    w[1] = t;
  } else if (x < 0.666666f) {
    const float t = (x - 0.33333f) / 0.33333f;
    w[1] = 1.0f - t;
    w[2] = t;
  } else {
    const float t = (x - 0.66666f) / 0.33333f;
    w[2] = 1.0f - t;
    w[3] = t;
  }
}

void pcBumpShader::RenderZPrepass(const RenderItem* item) const {
  lit::RenderZPrepass(item, m_uiFlags, m_color, m_uiTexture, m_pZPrepassFormat);
}

// ---- Fixed ----

uint32_t pcBumpShader::GetState_Fixed(const RenderItem* item) const {
  // The tests run in order of precedence: the far scene has a single state, a highlight outranks a
  // hard edge, and blending outranks the shadow map. A shadowed hard-edged item without a
  // highlight lands in kFixedShadowed, where Render_Fixed turns its alpha test on.
  if (!VuvRenderer::pcIsNearScene()) return kFixedFarScene;
  const bool shadowed = IsShadowed(item);
  const bool blended = IsTransparent() || item->m_color.a != 255 || m_color.a != 255 ||
                       (item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT);
  if (m_bSpecular) {
    if (blended) return kFixedBlendedSpecular;
    return shadowed ? kFixedSpecularShadowed : kFixedOpaqueSpecular;
  }
  if (blended) return kFixedBlended;
  if (shadowed) return kFixedShadowed;
  return IsHardEdged(m_uiFlags) ? kFixedHardEdged : kFixedOpaque;
}

// Prepares one pass of a state for its items. The sun frame is refreshed here because Render_Fixed
// reads it for the spot transform without checking it again.
void pcBumpShader::Begin_Fixed(uint32_t state, uint32_t pass) const {
  s_sun.Refresh();
  LinearFilters(0);
  // The first pass of these two states writes colour only, as its alpha carries the texture for
  // the alpha test. The fade reaches the frame's alpha in this second pass.
  if ((state == kFixedHardEdged || state == kFixedShadowed) && pass == kSecondPass) {
    FadeOnlyPass();
    return;
  }
  if ((state == kFixedOpaqueSpecular || state == kFixedBlendedSpecular) && pass == kSecondPass) {
    SpecularSpotPass(kSpecularSpotMap, state == kFixedOpaqueSpecular);
    return;
  }
  switch (state) {
    case kFixedFarScene:
      FarSceneSpecularPass();
      break;
    case kFixedOpaque:
    case kFixedOpaqueSpecular:
      OpaqueColorAndFadePass();
      break;
    case kFixedHardEdged:
      // Write mask 7 is red, green and blue. Stage 0 passes the texture's alpha alone, so the
      // cutout does not depend on the fade: alpha 128 passes the test against 0x7F, 127 fails.
      Rs(kColorWrite, 7);
      Rs(kAlphaBlend, 0);
      Rs(kAlphaTest, 1);
      Rs(kAlphaFunc, kCmpGreater);
      Rs(kAlphaRef, 0x7F);
      DiffuseTimesTexture();
      ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
      AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
      DisableStage(1);
      break;
    case kFixedBlended:
      BlendedPassStates();
      DiffuseTimesTexture();
      AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
      FadeOnStage1(D3DTOP_MODULATE);
      break;
    case kFixedBlendedSpecular:
      Rs(kColorWrite, 7);
      Rs(kAlphaBlend, 1);
      Rs(kSrcBlend, kBlendSrcAlpha);
      Rs(kAlphaTest, 0);
      DiffuseTimesTexture();
      // The texture's alpha is the gloss in a specular material, so the blend takes the diffuse
      // alpha alone here and the second pass reads the gloss.
      AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
      FadeOnStage1(D3DTOP_MODULATE);
      break;
    case kFixedShadowed:
      Rs(kColorWrite, 7);
      Rs(kAlphaBlend, 0);
      DiffuseTimesTexture();
      AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
      ShadowOnStage1();
      break;
    case kFixedSpecularShadowed:
      if (pass == kFirstPass) {
        OpaquePassStates();
        DiffuseTimesTexture();
        AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        SpecularSpotStage(kSpecularSpotMap);
        // Adds the spot weighted by the gloss that stage 0 left in alpha: colour 0.5, gloss 0.4
        // and spot 0.5 give 0.5 + 0.4 x 0.5 = 0.7.
        ColorOp(1, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_CURRENT, D3DTA_TEXTURE);
        AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        // The frame's alpha is how much of the near scene covers the far scene brought in
        // behind it: the fade, as every opaque near-scene pass writes it, not the gloss map's
        // or the spot's alpha, which would let the far scene through.
        FadeRampStage(2);
        ColorOp(2, D3DTOP_SELECTARG1, D3DTA_CURRENT);
        AlphaOp(2, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        DisableStage(3);
      } else {
        // The frame multiplied by the shadow map; the fade stays in alpha.
        Rs(kColorWrite, 7);
        Rs(kZWrite, 0);
        Rs(kAlphaBlend, 1);
        // These factors yield source x frame plus nothing, so a shadow value of 0.5 over a frame
        // value of 0.8 leaves 0.4.
        Rs(kSrcBlend, kBlendDestColor);
        Rs(kDestBlend, kBlendZero);
        VuvRenderer::pcSetFogForBlendMode(2);
        Rs(kAlphaTest, 0);
        ShadowMapStage(0);
        ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_CURRENT);
        FadeOnStage1(D3DTOP_SELECTARG1);
      }
      break;
    default:
      break;
  }
}

// Sets the item's own states over those of Begin_Fixed and draws one pass. The static material is
// rewritten in all its fields each time, so nothing of the previous item's material carries over.
void pcBumpShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  const VuvColor c = MaterialColor(m_color, item->m_color);
  s_d3dMat.Diffuse = ColorValue(c);
  s_d3dMat.Ambient = ColorValue(c);
  s_d3dMat.Specular = ColorValue(m_colorSpecular);
  s_d3dMat.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
  s_d3dMat.Power = m_fSpecularPower;
  SetDeviceMaterial(s_d3dMat);
  SetVertexColorStates(item, c);
  SetCullMode(m_uiFlags);

  const bool hard = IsHardEdged(m_uiFlags);
  // Where alpha is texture x diffuse, half the item's alpha keeps the cutout at a texture alpha of
  // one half while the item turns clearer: alpha 200 gives reference 100.
  const uint8_t blendedRef = hard ? c.a >> 1 : 1;
  // The opaque alpha test: hard-edged materials at 0x7F.
  auto opaqueAlphaTest = [hard] {
    Rs(kAlphaTest, hard ? 1 : 0);
    if (hard) {
      Rs(kAlphaFunc, kCmpGreater);
      Rs(kAlphaRef, 0x7F);
    }
  };
  // Cleared for passes in which stage 0 must keep what Begin_Fixed put there, such as the shadow
  // map in the second pass of kFixedSpecularShadowed. The spot transform is set only when this is
  // true as well.
  bool textured = true;
  bool spot = false;
  switch (item->m_uiShaderState) {
    case kFixedFarScene:
      if (IsBlendedItem(m_uiFlags, c.a, item)) {
        SetBlendRules(m_uiFlags, item, true, true);
        SetAlphaTest(m_uiFlags, blendedRef);
      } else {
        SetBlendRules(m_uiFlags, item, false, true);
        opaqueAlphaTest();
      }
      break;
    case kFixedOpaque:
      ZWriteUnlessPrepassed(item);
      break;
    case kFixedOpaqueSpecular:
      if (pass == kFirstPass) ZWriteUnlessPrepassed(item);
      spot = pass != kFirstPass;
      break;
    case kFixedHardEdged:
      if (pass == kFirstPass) ZWriteUnlessPrepassed(item);
      textured = pass == kFirstPass;
      break;
    case kFixedBlended:
      SetBlendRules(m_uiFlags, item, true, false);
      SetAlphaTest(m_uiFlags, blendedRef);
      break;
    case kFixedBlendedSpecular:
      // The second pass keeps the additive blend set by SpecularSpotPass; the item's blend rules
      // would replace it.
      if (pass == kFirstPass) {
        SetBlendRules(m_uiFlags, item, true, false);
        SetAlphaTest(m_uiFlags, 1);
      }
      spot = pass != kFirstPass;
      break;
    case kFixedShadowed:
      if (pass == kFirstPass) {
        opaqueAlphaTest();
        ZWriteUnlessPrepassed(item);
      }
      textured = pass == kFirstPass;
      break;
    case kFixedSpecularShadowed:
      if (pass == kFirstPass) ZWriteUnlessPrepassed(item);
      textured = pass == kFirstPass;
      spot = pass == kFirstPass;
      break;
    default:
      break;
  }
  if (textured) {
    float t[6];
    const bool hasTransform = BindDiffuseTexture(item, m_uiTexture, t);
    SetFixedTextureTransform(hasTransform ? t : nullptr);
    if (spot) {
      VuvRenderer::pcFFSetTextureTransform(1, SpecularSpotTransform(s_sun, m_fSpecularSpotScale));
    }
  }
  DrawWith(item, m_pFormat);
}

// ---- Prog1 ----

uint32_t pcBumpShader::GetState_Prog1(const RenderItem* item) const {
  if ((item->m_uiFlags & RENDERITEM_UNLIT) || (item->m_uiLightingFlags & 0x1F) == 0 ||
      !VuvRenderer::pcIsNearScene()) {
    return kProg1FarScene;
  }
  const bool transparentish = IsTransparent() || m_color.a < 255;
  const bool blended = transparentish || item->m_color.a < 255 ||
                       (item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT);
  const bool hard = IsHardEdged(m_uiFlags);
  if (blended) {
    const bool shadowed =
        IsShadowed(item) && !(transparentish && VuvRenderer::pcIsScreenSpaceShadowEnabled());
    if (m_bSpecular) return shadowed ? kProg1ShadowedBlendedSpecular : kProg1BlendedSpecular;
    // The shadowed states lie at a fixed distance from the plain ones, so the offset can be added;
    // the enumeration has to keep that spacing.
    return (hard ? kProg1BlendedHardEdged : kProg1Blended) + (shadowed ? kProg1VertexShadowed : 0);
  }
  const bool shadowed = IsShadowed(item);
  const bool bumpMapping = VuvRenderer::pcGetRenderOptions().flags[0] != 0;
  if (bumpMapping && !(item->m_uiFlags & RENDER_REFLECTION)) {
    const uint32_t n = item->m_uiLightingFlags & 3;
    if (!(m_pFormat && (m_pFormat->GetFormatFlags() & RVF_LIGHTINGCOLOR))) {
      // The first pass takes one light and a later pass two, so n = 2 and n = 3 both need p = 2.
      // If only one pass is allowed, p stays at 1 and the further lights are left out.
      const uint32_t p = n == 0 ? 0 : (n == 1 ? 1 : (GLOBAL_MAX_LIGHT_PASSES > 1 ? 2 : 1));
      if (m_bSpecular) {
        return (shadowed ? kProg1PerPixelSpecularShadowed : kProg1PerPixelSpecular) + p;
      }
      return (hard ? kProg1PerPixelHardEdged : kProg1PerPixel) + p +
             (shadowed ? kProg1PixelShadowed : 0);
    }
    // These states take two lights in each pass: n = 1 and 2 give q = 1, n = 3 gives q = 2. The
    // shadow and specular properties do not affect the choice for such a format.
    uint32_t q = (n + 1) >> 1;
    if (q == 2 && GLOBAL_MAX_LIGHT_PASSES < 2) q = 1;
    return (hard ? kProg1LightingColorHardEdged : kProg1LightingColor) + q;
  }
  if (m_bSpecular) return shadowed ? kProg1ShadowedSpecular : kProg1Specular;
  return (hard ? kProg1HardEdged : kProg1Opaque) + (shadowed ? kProg1VertexShadowed : 0);
}

// A state with no passes has no last one; the zero test also keeps passes - 1 from wrapping round.
bool pcBumpShader::IsLastPass(uint32_t state, uint32_t pass) {
  const uint32_t passes = s_shaderDef.GetNumPasses(state);
  return passes != 0 && pass == passes - 1;
}

void pcBumpShader::Begin_Prog1(uint32_t state, uint32_t pass) const {
  const bool perPixel = state >= kFirstPerPixel;
  // Mask 15 stores alpha as well. Blended items and added light passes write colour only, because
  // their alpha would otherwise disturb the fade already in the frame.
  const bool fullWrite = state == kProg1Opaque || state == kProg1HardEdged ||
                         state == kProg1ShadowedOpaque || state == kProg1ShadowedHardEdged ||
                         state == kProg1Specular || state == kProg1ShadowedSpecular ||
                         (perPixel && pass == kFirstPass);
  Rs(kColorWrite, fullWrite ? 15 : 7);
  Address(0, kAddressWrap);
  LinearFilters(0);
  // The shadow map projected by the programs' coordinates on a stage.
  auto shadowMapOn = [](uint32_t stage) {
    VuvRenderer::pcSetTexture(stage, VuvLight::_pShadowMapTexture);
    Tss(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    Address(stage, VuvLight::_uiShadowMapWrapMode);
  };
  bool specular = false;
  if (!perPixel) {
    if (state >= kProg1Specular && state <= kProg1ShadowedBlendedSpecular) {
      specular = true;
      Address(1, kAddressClamp);
      LinearFilters(1);
      Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
      BindTexture(1, kSpecularSpotMap);
      if (state >= kProg1ShadowedSpecular) {
        shadowMapOn(2);
        LinearFilters(2);
      }
    } else if (state >= kProg1ShadowedOpaque && state <= kProg1ShadowedBlendedHardEdged) {
      shadowMapOn(1);
      LinearFilters(1);
    }
  } else {
    Address(1, kAddressWrap);
    LinearFilters(1);
    for (uint32_t sampler = 2; sampler <= 3; ++sampler) {
      // Clamped on W as well, since these samplers can hold a volume texture: a lookup beyond it
      // gets the edge texel, not one from the opposite side.
      Address(sampler, kAddressClamp);
      Samp(sampler, D3DSAMP_ADDRESSW, kAddressClamp);
      Samp(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      Samp(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    if (IsPerPixelSpecular(state) && IsLastPass(state, pass)) {
      specular = true;
      VuvRenderer::pcSetTexture(1, nullptr);
      VuvRenderer::pcSetTexture(2, nullptr);
      BindTexture(3, kSpecularCubeMap);
    } else if (pass != kFirstPass || IsLightingColorState(state)) {
      // These passes carry two lights, hence the volume on both samplers. A first pass with one
      // light needs it once: on 3 when the shadow map takes 2, else on 2.
      BindTexture(2, kLightVolumeMap);
      BindTexture(3, kLightVolumeMap);
    } else if (state >= (IsPerPixelSpecular(state) ? kProg1PerPixelSpecularShadowed
                                                   : kProg1PerPixelShadowed)) {
      BindTexture(3, kLightVolumeMap);
      shadowMapOn(2);
    } else {
      BindTexture(2, kLightVolumeMap);
    }
  }

  // Counted from c30: 3 registers hold the colour and transform, 6 reach c35 with the light
  // positions, and 8 reach c37 with the sun frame. Writing past the count would leave the locked
  // block.
  const int count = specular ? 8 : (perPixel ? 6 : 3);
  pcVuvVertexShaderConstantRegister* r =
      VuvRenderer::pcLockVertexShaderConstants(kMaterialColorRegister, count);
  FillTextureConstants(r, kWhite, nullptr);
  if (perPixel) {
    r[kLightPositionRegister].Set(0.0f, 0.0f, 0.0f, 1.0f);
    r[kLightPositionRegister + 1].Set(0.0f, 0.0f, 0.0f, 1.0f);
  }
  if (specular) {
    s_sun.Refresh();
    r[kSpecularColorRegister].Set(1.0f, 1.0f, 1.0f, 1.0f);
    // The fourth components are left as they were.
    pcVuvVertexShaderConstantRegister* frame = &r[kSunFrameRegister];
    frame[0].v[0] = s_sun.x.x;
    frame[0].v[1] = s_sun.x.y;
    frame[0].v[2] = s_sun.x.z;
    frame[1].v[0] = s_sun.y.x;
    frame[1].v[1] = s_sun.y.y;
    frame[1].v[2] = s_sun.y.z;
  }
  VuvRenderer::pcUnlockVertexShaderConstants(r);

  // These must match the registers just written. If they did not, an item equal to the recorded
  // values would skip its upload and draw with another colour or transform.
  s_colorSpecularPrev = kWhite;
  s_colorDiffusePrev = kWhite;
  s_bTextureTransformPrev = false;
  s_pLightingStatePrev = VuvRenderer::GetZeroLightingState();
}

void pcBumpShader::Render_Prog1(const RenderItem* item, uint32_t pass) const {
  const uint32_t state = item->m_uiShaderState;
  const bool perPixel = state >= kFirstPerPixel;
  const bool lastPass = IsLastPass(state, pass);
  const bool specular =
      perPixel ? IsPerPixelSpecular(state) : (state >= kProg1Specular && lastPass);
  const VuvColor c = MaterialColor(m_color, item->m_color);
  SetCullMode(m_uiFlags);

  const bool blended = IsBlendedItem(m_uiFlags, c.a, item);
  if (blended) {
    SetBlendRules(m_uiFlags, item, true, true);
  } else if (pass != kFirstPass) {
    // Each further light pass adds to the frame.
    Rs(kAlphaBlend, 1);
    Rs(kSrcBlend, kBlendOne);
    Rs(kDestBlend, kBlendOne);
    VuvRenderer::pcSetFogForBlendMode(1);
  } else {
    SetBlendRules(m_uiFlags, item, false, true);
  }
  if (IsHardEdged(m_uiFlags)) {
    Rs(kAlphaTest, 1);
    Rs(kAlphaFunc, kCmpGreater);
    // An item that is not blended has a combined alpha of 255 here, so the reference is 127, as in
    // the fixed pipeline.
    Rs(kAlphaRef, blended ? 1 : c.a >> 1);
  } else {
    Rs(kAlphaTest, 0);
  }

  uint32_t texture = 0;
  float t[6];
  const bool hasTransform = ChooseDiffuseTexture(item, m_uiTexture, &texture, t);
  // The highlight pass reads the normal map from sampler 0, because Begin_Prog1 has emptied
  // samplers 1 and 2 and put the cube map on 3.
  if (perPixel && IsPerPixelSpecular(state) && lastPass) {
    BindTexture(0, m_uiBumpTexture);
  } else {
    BindTexture(0, texture);
    if (perPixel) BindTexture(1, m_uiBumpTexture);
  }

  VuvColor s = m_colorSpecular;
  if (specular && !perPixel) {
    // The vertex-lit highlight is dimmed to about two thirds, and the fraction is cut off: 255
    // becomes 169.
    s.r = static_cast<uint8_t>(static_cast<float>(s.r) * 0.666f);
    s.g = static_cast<uint8_t>(static_cast<float>(s.g) * 0.666f);
    s.b = static_cast<uint8_t>(static_cast<float>(s.b) * 0.666f);
    s.a = 255;
  }
  // Transforms are not compared, so an item with one uploads regardless. The item after it uploads
  // too, even without a transform, to put the identity rows back.
  bool upload = s_bTextureTransformPrev || hasTransform || !(c == s_colorDiffusePrev);
  if (specular && !(s == s_colorSpecularPrev)) {
    upload = true;
    s_colorSpecularPrev = s;
  }
  // The light positions are vertex constants, so a new lighting state forces an upload; states are
  // told apart by address, not by content.
  if (perPixel && item->m_pLightingState != s_pLightingStatePrev) {
    upload = true;
    s_pLightingStatePrev = item->m_pLightingState;
  }
  if (upload) {
    s_bTextureTransformPrev = hasTransform;
    s_colorDiffusePrev = c;
    const int count = perPixel ? 6 : (specular ? 4 : 3);
    pcVuvVertexShaderConstantRegister* r =
        VuvRenderer::pcLockVertexShaderConstants(kMaterialColorRegister, count);
    FillTextureConstants(r, c, hasTransform ? t : nullptr);
    if (specular) {
      r[kSpecularColorRegister].Set(s.r * kInv255, s.g * kInv255, s.b * kInv255, s.a * kInv255);
    }
    if (perPixel) _SetPixelLightingConstants(item, pass, r);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
  } else if (perPixel) {
    // No previous values are kept for the pixel constants, so they are sent for each draw. Null
    // leaves the light positions in the vertex registers alone.
    _SetPixelLightingConstants(item, pass, nullptr);
  }
  DrawWith(item, m_pFormat);
}

// Picks which entries of the light list this pass shows and sends their colours as pixel
// constants; their positions go to the locked vertex registers when those are given. Later light
// passes leave ambient and sunlight out, since the frame already has its base lighting.
void pcBumpShader::_SetPixelLightingConstants(const RenderItem* item, uint32_t pass,
                                              pcVuvVertexShaderConstantRegister* registers) const {
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  const VuvLightingState* L = item->m_pLightingState;
  if (!L) L = VuvRenderer::GetZeroLightingState();
  if (!device || !L) return;
  const uint32_t state = item->m_uiShaderState;
  uint32_t first = 0;
  uint32_t numLights = 0;
  bool lightsOnly = false;  // the light colour registers only
  if (IsLightingColorState(state)) {
    first = pass == kFirstPass ? 0 : 2;
    numLights = 2;
    lightsOnly = true;
  } else if (IsPerPixelSpecular(state) && IsLastPass(state, pass)) {
    numLights = 0;
  } else {
    // Entry 0 in the first pass, then entries 1 and 2, which matches the p chosen in
    // GetState_Prog1.
    first = pass == kFirstPass ? 0 : 1;
    numLights = pass == kFirstPass ? 1 : 2;
    lightsOnly = pass != kFirstPass;
  }
  float c[5][4] = {};
  for (uint32_t k = 0; k < numLights; ++k) {
    // The first empty entry ends the list.
    const VuvOmniLight* light = nullptr;
    // Walks from the start each time, so an entry behind a gap does not count: with A, null, B,
    // asking for entry 2 stops at the null.
    for (uint32_t e = 0; e <= first + k && e < VuvLightingState::kMaxLights; ++e) {
      light = L->m_apLights[e];
      if (!light) break;
    }
    float* colour = c[kPixelLightColorRegister + k];
    // A missing light is sent as black, so it adds nothing and its position register can stay as
    // it is.
    if (!light) {
      colour[0] = colour[1] = colour[2] = 0.0f;
      colour[3] = 1.0f;
      continue;
    }
    const VuvColorValue& v = light->GetColor();
    colour[0] = v.r;
    colour[1] = v.g;
    colour[2] = v.b;
    colour[3] = v.a;
    if (registers) {
      const VekVector3& p = light->GetPosition();
      registers[kLightPositionRegister + k].Set(p.x, p.y, p.z, light->GetInverseRadius());
    }
  }
  if (lightsOnly) {
    device->SetPixelShaderConstantF(kPixelLightColorRegister, c[kPixelLightColorRegister], 2);
    return;
  }
  c[kPixelAmbientRegister][0] = L->m_colorAmbient.r * kInv255;
  c[kPixelAmbientRegister][1] = L->m_colorAmbient.g * kInv255;
  c[kPixelAmbientRegister][2] = L->m_colorAmbient.b * kInv255;
  c[kPixelAmbientRegister][3] = 1.0f;
  const float f = L->m_fSunlightFactor;
  if (f <= 0.0f) {
    const VuvColorValue& black = VuvColorValue::BLACK;
    c[kPixelSunlightRegister][0] = black.r;
    c[kPixelSunlightRegister][1] = black.g;
    c[kPixelSunlightRegister][2] = black.b;
    c[kPixelSunlightRegister][3] = black.a;
  } else {
    auto channel = [f](uint8_t sun) {
      // Clamping comes before the cut to a whole byte step: 200 x 1.5 gives 255 and so 1.0, while
      // 101 x 0.5 gives 50 and so 0.196.
      const float v = std::clamp(static_cast<float>(sun) * f, 0.0f, 255.0f);
      return std::trunc(v) * kInv255;
    };
    const VuvColor sun = VuvRenderer::GetSunColor();
    c[kPixelSunlightRegister][0] = channel(sun.r);
    c[kPixelSunlightRegister][1] = channel(sun.g);
    c[kPixelSunlightRegister][2] = channel(sun.b);
    c[kPixelSunlightRegister][3] = 1.0f;
  }
  // Ambient, sunlight and light colours go out in one call, which needs their registers to follow
  // one another in that order.
  device->SetPixelShaderConstantF(kPixelAmbientRegister, c[kPixelAmbientRegister], 2 + numLights);
  if (numLights == 0) {
    // No lights means the highlight pass, the one that takes the weights from SetSpecularPower.
    device->SetPixelShaderConstantF(kPixelSpecularWeightsRegister, m_afSpecularWeights, 1);
  }
}
