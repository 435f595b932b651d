/*
 * Draws a lit model material whose second texture is tiled over the first near the camera, on a
 * fixed-function or a programmable pipeline. A GetState_ method sorts the item into a state, the
 * matching Begin_ method sets what that state and pass share, and Render_ adds the item's own
 * colours, textures and depth rules before drawing. The fixed-function path builds its picture
 * over up to three passes, so Begin_Fixed and Render_Fixed must agree on what each pass number
 * means. The programmable path ignores the pass number and gets the fade and the detail scales
 * through vertex constants.
 */
#include "render/shaders/pcDetailShader.h"

#include "render/RenderItem.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvVertexFormat.h"

using namespace lit;

namespace {


// Fixed-function states: far scene; opaque (colour, detail); blended; opaque shadowed
// (colour, shadow multiply, detail); blended shadowed (alpha, colour by destination alpha).
constexpr pcVuvShaderDef::FixedFunctionStateT kDetailFFStates[pcDetailShader::kFixedStateCount] = {
    {1, {0x42, 0, 0, 0}},       {2, {0x42, 0x21, 0, 0}}, {1, {0x42, 0, 0, 0}},
    {3, {0x42, 0x21, 0x21, 0}}, {2, {0x42, 0x21, 0, 0}},
};

// The detail pass: the detail texture (2 x source x destination), blended towards the neutral
// grey 0x808080 by the ramp over camera depths 8 to 14.
void DetailPass(bool alphaTestOff) {
  if (alphaTestOff) Rs(kAlphaTest, 0);
  Rs(kColorWrite, 7);
  // The first pass has settled depth by now; this one just recolours the pixels it left.
  Rs(kZWrite, 0);
  Rs(kAlphaBlend, 1);
  // The two factors add the same product twice, source x frame + frame x source. A source of 0x80
  // is 128/255, which multiplies the frame by about 1.004, so grey leaves it looking unchanged.
  Rs(kDestBlend, kBlendSrcColor);
  Rs(kSrcBlend, kBlendDestColor);
  VuvRenderer::pcSetFogForBlendMode(3);
  Rs(kTextureFactor, 0x808080);
  Address(0, kAddressWrap);
  Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  // u = z / 6 - 4/3: 0 at depth 8, 1 at depth 14.
  BindTexture(1, kLinearRamp);
  Tss(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  VekMatrix m;
  // The rows multiply the camera-space position (x, y, z, 1), so u depends on z and the constant
  // alone and v stays 0. Depth 11 gives 11/6 - 4/3 = 0.5, halfway along the ramp.
  m[0] = VekVector4(0.0f, 0.0f, 0.0f, 0.0f);
  m[1] = VekVector4(0.0f, 0.0f, 0.0f, 0.0f);
  m[2] = VekVector4(0.16666667f, 0.0f, 0.0f, 0.0f);
  m[3] = VekVector4(-1.3333334f, 0.0f, 0.0f, 1.0f);
  VuvRenderer::pcFFSetTextureTransform(1, m);
  // The ramp's alpha weighs the detail colour against the grey factor: alpha 1 gives pure detail,
  // alpha 0 the grey that leaves the frame alone.
  ColorOp(1, D3DTOP_BLENDTEXTUREALPHA, D3DTA_CURRENT, D3DTA_TFACTOR);
  AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
  DisableStage(2);
}

// Stage 0 diffuse x texture for colour and alpha.
void ModulateColorAndAlpha() {
  ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
}

}  // namespace

pcVuvShaderDef pcDetailShader::s_shaderDef("detail_shader.xml");
pcDetailShader* pcDetailShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcDetailShader::s_tables;
D3DMATERIAL9 pcDetailShader::s_d3dMat = {};

void pcDetailShader::_RegisterKind() { shader_detail::KindRegistration::Register(s_Factory, s_tables); }

// Transparency can come from the material flags, the item's colour or the material's own colour;
// an alpha below 255 in either colour is enough to leave the opaque phase.
uint32_t pcDetailShader::GetRenderPhase(const VuvColor& color, const VuvShadingState*) const {
  if (IsTransparent() || color.a < 255 || m_color.a < 255) return 8;
  // Fixed-function hardware draws hard-edged detail materials in the blended states.
  if (IsHardEdged(m_uiFlags) && VuvRenderer::pcGetRenderCaps().pipeline == 0) return 8;
  return 1;
}

// A refused call keeps the earlier scales, which start at 1, not 128. An accepted u of 0.25 gives
// 32 repeats per unit of texture coordinate.
void pcDetailShader::SetData(float u, float v) {
  if (!MaterialDataIsFinite("Detail", u, v)) return;
  m_fDetailScaleU = 128.0f * u;
  m_fDetailScaleV = 128.0f * v;
}

void pcDetailShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcDetailShader::_Create(uint32_t vertexFormat, const uint32_t* textureHashes,
                                     uint32_t numTextures, uint32_t flags, const VuvColor& color0,
                                     const VuvColor&) const {
  auto* shader = new pcDetailShader();
  shader->Bind();
  const uint32_t requested =
      RequestedFormat(0x22, vertexFormat, (vertexFormat & RVF_TEX1) != 0);
  // The tests run left to right, so a null or empty list is never read. Without a first texture
  // the detail texture is dropped too: hashes {0, 7} give 0 and 0.
  const bool hasTexture = textureHashes && numTextures != 0 && textureHashes[0] != 0;
  shader->m_uiTexture = hasTexture ? textureHashes[0] : 0;
  // A list of one names no detail texture.
  shader->m_uiDetailTexture = hasTexture ? SecondTexture(textureHashes, numTextures) : 0;
  shader->m_uiFlags = KeepFlags(flags);
  shader->m_color = color0;
  MakeFormats(vertexFormat, requested, shader->m_uiFlags, 0x29E, 0x1E, &shader->m_pFormat,
              &shader->m_pZPrepassFormat);
  return shader;
}

// Render_Fixed fills in just Diffuse and Ambient, so the specular, emissive and power values of
// this shared material stay at the zeros set here.
void pcDetailShader::_StaticInit() { s_d3dMat = {}; }

void pcDetailShader::InitFixedFunctionShaderDef() {
  // The table is indexed by FixedState, so its order and the count 5 must follow that enum when a
  // state is added.
  s_shaderDef.InitFixedFunction(0x18, 5, kDetailFFStates);
}

// Uses the first texture alone, since the detail texture has no say in which pixels are covered;
// the identity is a 2x2 unit matrix with a zero offset.
void pcDetailShader::RenderZPrepass(const RenderItem* item) const {
  static constexpr float kIdentity[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  lit::RenderZPrepass(item, m_uiFlags, m_color, m_uiTexture, m_pZPrepassFormat, kIdentity);
}

// ---- Fixed ----

uint32_t pcDetailShader::GetState_Fixed(const RenderItem* item) const {
  // Tested before blending and shadows, so a distant item gets the one-pass state even when it is
  // transparent or shadowed.
  if (!VuvRenderer::pcIsNearScene()) return kFixedFarScene;
  // Hard-edged materials count as blended here.
  const bool blended = IsAnyAlpha(m_uiFlags) || item->m_color.a < 255 || m_color.a < 255 ||
                       (item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT);
  const bool shadowed = IsShadowed(item);
  if (blended) return shadowed ? kFixedBlendedShadowed : kFixedBlended;
  return shadowed ? kFixedShadowed : kFixedOpaque;
}

void pcDetailShader::Begin_Fixed(uint32_t state, uint32_t pass) const {
  LinearFilters(0);
  LinearFilters(1);
  // Clamping holds depths outside 8 to 14 at the ends of the ramp; wrapping would repeat the fade
  // with distance.
  Address(1, kAddressClamp);
  // The detail pass has a different number in the two states: pass 1 when opaque, but pass 2 when
  // shadowed, because the shadow multiply takes pass 1.
  if ((state == kFixedOpaque && pass == kOpaqueDetailPass) ||
      (state == kFixedShadowed && pass == kShadowedDetailPass)) {
    DetailPass(state == kFixedOpaque);
    return;
  }
  switch (state) {
    case kFixedFarScene:
      Rs(kColorWrite, 7);
      ModulateColorAndAlpha();
      DisableStage(1);
      break;
    case kFixedOpaque:
    case kFixedShadowed:
      if (state == kFixedShadowed && pass == kShadowedShadowPass) {
        // The frame multiplied by the shadow map.
        Rs(kColorWrite, 7);
        Rs(kZWrite, 0);
        Rs(kAlphaBlend, 1);
        // Source x frame + 0, so a shadow map value of 0.5 halves the colour already drawn.
        Rs(kSrcBlend, kBlendDestColor);
        Rs(kDestBlend, kBlendZero);
        VuvRenderer::pcSetFogForBlendMode(2);
        ShadowMapStage(0);
        ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        Tss(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        DisableStage(1);
        break;
      }
      if (state == kFixedOpaque) {
        Rs(kAlphaTest, 0);
        Rs(kAlphaBlend, 0);
      }
      // Mask 15 includes the alpha channel, while 7 writes colour alone and 8 alpha alone.
      Rs(kColorWrite, 15);
      Address(0, kAddressWrap);
      ModulateColorAndAlpha();
      // Shadowed items keep the near-scene fade in the frame alpha as the others do.
      FadeOnStage1(D3DTOP_MODULATE);
      break;
    case kFixedBlended:
      BlendedPassStates();
      Address(0, kAddressWrap);
      ModulateColorAndAlpha();
      FadeOnStage1(D3DTOP_MODULATE);
      break;
    case kFixedBlendedShadowed:
      // Stage 1 is needed for both the fade and the shadow, so the work is split: the fade goes
      // into the frame's alpha here, and the next pass uses stage 1 for the shadow.
      if (pass == kFirstPass) {
        // The faded item alpha into the frame's alpha first.
        Rs(kColorWrite, 8);
        Rs(kZWrite, 0);
        Rs(kAlphaBlend, 0);
        Rs(kAlphaTest, 0);
        Address(0, kAddressWrap);
        ColorOp(0, D3DTOP_SELECTARG1, D3DTA_CURRENT);
        AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
        FadeOnStage1(D3DTOP_MODULATE);
      } else {
        Rs(kColorWrite, 7);
        Rs(kAlphaBlend, 1);
        // Pairs with the inverse destination alpha that Render_Fixed passes to BlendedItemStates.
        // A stored alpha of 0.25 mixes a quarter of the new colour with three quarters of the
        // frame, so the alpha pass has to come first.
        Rs(kSrcBlend, kBlendDestAlpha);
        Rs(kAlphaTest, 1);
        Rs(kAlphaFunc, kCmpGreater);
        ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
        AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_CURRENT);
        ShadowOnStage1();
      }
      break;
    default:
      break;
  }
}

void pcDetailShader::BlendedItemStates(const RenderItem* item, const VuvColor& c,
                                       uint32_t invSrc) const {
  // Depth is written just for materials without alpha flags, blended because of a colour's alpha
  // or the item's flag, and not when the prepass has already laid it down.
  Rs(kZWrite, (!IsAnyAlpha(m_uiFlags) && !ZPrepassed(item)) ? 1 : 0);
  SetDestBlend(m_uiFlags, invSrc);
  // The reference for hard edges follows the item's alpha: 255 gives 127 and 128 gives 64. A
  // fading item thus keeps its outline, where a fixed reference of 127 would cut it away as it
  // faded.
  SetAlphaTest(m_uiFlags, IsHardEdged(m_uiFlags) ? c.a >> 1 : 1);
}

void pcDetailShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  const VuvColor c = MaterialColor(m_color, item->m_color);
  s_d3dMat.Diffuse = ColorValue(c);
  s_d3dMat.Ambient = ColorValue(c);
  SetDeviceMaterial(s_d3dMat);
  SetVertexColorStates(item, c);
  SetCullMode(m_uiFlags);

  const uint32_t state = item->m_uiShaderState;
  bool textured = true;
  bool detail = false;
  switch (state) {
    case kFixedFarScene:
      SetBlendRules(m_uiFlags, item, IsBlendedItem(m_uiFlags, c.a, item), true);
      SetAlphaTest(m_uiFlags, IsHardEdged(m_uiFlags) ? c.a >> 1 : 1);
      break;
    case kFixedOpaque:
      // Later passes must not reach this call, as it could turn back on the depth writes that
      // DetailPass turned off.
      if (pass == kFirstPass) ZWriteUnlessPrepassed(item);
      detail = pass == kOpaqueDetailPass;
      break;
    case kFixedBlended:
      BlendedItemStates(item, c, kBlendInvSrcAlpha);
      break;
    case kFixedShadowed:
      if (pass == kFirstPass) {
        // Begin_Fixed turns the alpha test off for the opaque state but not for this one, so it is
        // done here and carries into the later passes.
        Rs(kAlphaTest, 0);
        ZWriteUnlessPrepassed(item);
      }
      // In the shadow pass stage 0 already holds the shadow map bound by Begin_Fixed; binding the
      // material's texture would replace it.
      textured = pass == kFirstPass;
      detail = pass == kShadowedDetailPass;
      break;
    case kFixedBlendedShadowed:
      // The alpha pass needs no item states, because Begin_Fixed has set its blending, depth
      // writes and alpha test outright.
      if (pass == kBlendedShadowedColorPass) BlendedItemStates(item, c, kBlendInvDestAlpha);
      break;
    default:
      break;
  }
  if (detail) {
    BindTexture(0, m_uiDetailTexture);
    VekMatrix m;
    m[0] = VekVector4(m_fDetailScaleU, 0.0f, 0.0f, 0.0f);
    m[1] = VekVector4(0.0f, m_fDetailScaleV, 0.0f, 0.0f);
    m[2] = VekVector4(0.0f, 0.0f, 0.0f, 0.0f);
    m[3] = VekVector4(0.0f, 0.0f, 0.0f, 1.0f);
    VuvRenderer::pcFFSetTextureTransform(0, m);
  } else if (textured) {
    BindTexture(0, m_uiTexture);
  }
  DrawWith(item, m_pFormat);
}

// ---- Prog1 ----

uint32_t pcDetailShader::GetState_Prog1(const RenderItem* item) const {
  return NormalProg1State(m_uiFlags, m_color.a, item);
}

void pcDetailShader::Begin_Prog1(uint32_t state, uint32_t) const {
  const uint32_t s = NormalProg1Unshadowed(state);
  // Far and blended items leave the frame's alpha untouched; the other states write it.
  Rs(kColorWrite, (s == kNormalProg1FarScene || s == kNormalProg1Blended) ? 7 : 15);
  Address(0, kAddressWrap);
  LinearFilters(0);
  // Stage 1 holds the tiled detail texture here, so it wraps, unlike the fixed-function ramp that
  // must clamp.
  Address(1, kAddressWrap);
  Samp(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  Samp(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  Samp(1, D3DSAMP_MIPFILTER, kTexFilterNone);
  if (IsNormalProg1Shadowed(state)) {
    VuvRenderer::pcSetTexture(2, VuvLight::_pShadowMapTexture);
    Tss(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    Address(2, VuvLight::_uiShadowMapWrapMode);
    LinearFilters(2);
  }
}

void pcDetailShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  const VuvColor c = MaterialColor(m_color, item->m_color);
  NormalProg1ItemStates(item, m_uiFlags, c);
  if (IsAnyAlpha(m_uiFlags)) Rs(kAlphaFunc, kCmpGreater);
  BindTexture(0, m_uiTexture);
  BindTexture(1, m_uiDetailTexture);
  pcVuvVertexShaderConstantRegister* r =
      VuvRenderer::pcLockVertexShaderConstants(kMaterialColorRegister, 2);
  // One lock covers this register and the detail register after it, and the pointer is indexed by
  // register number, not from 0.
  r[kMaterialColorRegister].Set(c.r * kInv255, c.g * kInv255, c.b * kInv255, c.a * kInv255);
  // The programs' detail fade 2.3333335 - z / 6: 1 at depth 8, 0 at depth 14.
  r[kDetailRegister].Set(-0.16666667f, 2.3333335f, m_fDetailScaleU, m_fDetailScaleV);
  VuvRenderer::pcUnlockVertexShaderConstants(r);
  DrawWith(item, m_pFormat);
}
