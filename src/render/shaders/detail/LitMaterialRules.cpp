/*
 * Turns material flags, a material colour and a render item into the Direct3D 9 render,
 * texture-stage, sampler and shader-constant state used to draw lit surfaces. NormalFixedState or
 * NormalProg1State first picks a state number for an item. For the fixed-function path
 * BeginNormalFixed then sets what items of that state share, and NormalFixedItemStates adds what
 * differs per item, such as culling, depth writes and alpha reference. That order matters, because
 * the item step leaves some states, the alpha comparison among them, as it finds them. Larger
 * passes are put together from the small stage and blend helpers.
 */
#include "render/shaders/detail/LitMaterialRules.h"

#include <cmath>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvShadingState.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"

#include "port/d3d/BXIDirect3DDevice.h"

namespace lit {

// A hard-edged material that is not additive loses its transparent bit, so later tests of that bit
// treat it as a cut-out surface and not as a blended one.
uint32_t KeepFlags(uint32_t flags) {
  if ((flags & MATERIAL_HARDEDGED) && !(flags & MATERIAL_ADDITIVE)) flags &= ~MATERIAL_TRANSPARENT;
  return flags;
}

VuvColor MaterialColor(const VuvColor& m, const VuvColor& i) {
  auto channel = [](uint8_t material, uint8_t item) {
    return static_cast<uint8_t>(
        std::trunc(static_cast<float>(material) * (static_cast<float>(item) * kInv255) + 0.5f));
  };
  return {channel(m.r, i.r), channel(m.g, i.g), channel(m.b, i.b), channel(m.a, i.a)};
}

D3DCOLORVALUE ColorValue(const VuvColor& c) {
  return {c.r * kInv255, c.g * kInv255, c.b * kInv255, c.a * kInv255};
}

// The item's own colour alpha is not examined, so a fade held there counts only if the caller
// passes an alpha that already includes it.
bool IsBlendedItem(uint32_t flags, uint8_t materialAlpha, const RenderItem* item) {
  return IsTransparent(flags) || materialAlpha < 255 ||
         (item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT);
}

bool IsShadowed(const RenderItem* item) {
  return VuvLight::IsShadowMapEnabled() && (item->m_uiLightingFlags & 0x10) &&
         !(item->m_uiFlags & kNoShadowItemFlags);
}

bool MaterialDataIsFinite(const char* kind, float a, float b) {
  VEK_FAIL_COND_V(!std::isfinite(a) || !std::isfinite(b), false,
                  "%s material data (%g, %g) is not a pair of numbers; refused", kind, double(a),
                  double(b));
  return true;
}

// Asks for at most one of the two colour elements, the lighting colour winning when the source has
// both. Source 0x9282 with base 0x2 and withTex gives 0x282: position, one texture coordinate set
// and colour, without the compression bits.
uint32_t RequestedFormat(uint32_t base, uint32_t source, bool withTex) {
  uint32_t requested = base | (source & RVF_WEIGHTMASK);
  if (withTex) requested |= RVF_TEX1;
  if (source & RVF_LIGHTINGCOLOR) {
    requested |= RVF_LIGHTINGCOLOR;
  } else if (source & RVF_COLOR) {
    requested |= RVF_COLOR;
  }
  return requested;
}

// Both results belong to the format list, so callers must not release them. A transparent material
// gets a null zFormat; otherwise the mask cuts the requested elements down to what the depth pass
// reads.
void MakeFormats(uint32_t source, uint32_t requested, uint32_t flags, uint32_t hardMask,
                 uint32_t otherMask, const pcVuvVertexFormat** format,
                 const pcVuvVertexFormat** zFormat) {
  *format = pcVuvVertexFormat::Create(source, requested);
  *zFormat = nullptr;
  if (!IsTransparent(flags)) {
    *zFormat =
        pcVuvVertexFormat::Create(source, requested & (IsHardEdged(flags) ? hardMask : otherMask));
  }
}

void Rs(uint32_t state, uint32_t value) { VuvRenderer::pcSetRenderState(state, value); }
void Tss(uint32_t stage, uint32_t type, uint32_t value) {
  VuvRenderer::pcSetTextureStageState(stage, type, value);
}
void Samp(uint32_t sampler, uint32_t type, uint32_t value) {
  VuvRenderer::pcSetSamplerState(sampler, type, value);
}
void LinearFilters(uint32_t sampler) {
  Samp(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  Samp(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  Samp(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
}
void Address(uint32_t sampler, uint32_t mode) {
  Samp(sampler, D3DSAMP_ADDRESSU, mode);
  Samp(sampler, D3DSAMP_ADDRESSV, mode);
}

void WrapLinear(uint32_t sampler) {
  Address(sampler, kAddressWrap);
  LinearFilters(sampler);
}
// Direct3D stops the texture cascade at the first disabled stage, so one call after the last used
// stage also silences the stages above it.
void DisableStage(uint32_t stage) {
  Tss(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
  Tss(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}
void ColorOp(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
  Tss(stage, D3DTSS_COLOROP, op);
  Tss(stage, D3DTSS_COLORARG1, arg1);
  // SELECTARG1 ignores the second argument, so callers may leave it out and the stage keeps its
  // old value.
  if (op != D3DTOP_SELECTARG1) Tss(stage, D3DTSS_COLORARG2, arg2);
}
void AlphaOp(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
  Tss(stage, D3DTSS_ALPHAOP, op);
  Tss(stage, D3DTSS_ALPHAARG1, arg1);
  if (op != D3DTOP_SELECTARG1) Tss(stage, D3DTSS_ALPHAARG2, arg2);
}
void DiffuseTimesTexture() {
  Tss(0, D3DTSS_TEXCOORDINDEX, 0);
  ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  Address(0, kAddressWrap);
}
void BindTexture(uint32_t stage, uint32_t nameHash) {
  VuvRenderer::pcSetTexture(stage, VuvTexture::FindOrWarn(nameHash));
}

// The coordinates come from the camera-space position through the renderer's near-scene fade
// transform, not from the vertex. Clamping holds the ramp's end values beyond its range. With
// filters false, the stage keeps the filters already set.
void FadeRampStage(uint32_t stage, bool filters) {
  BindTexture(stage, kLinearRamp);
  Address(stage, kAddressClamp);
  if (filters) LinearFilters(stage);
  Tss(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  Tss(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  VuvRenderer::pcFFSetTextureTransform(stage, VuvRenderer::pcGetNearSceneFadeTextureTransform());
}

// Writes only destination alpha (mask 8) from the fade ramp. The equal depth test limits it to
// pixels whose depth an earlier draw of the same geometry laid down, which is why alpha testing
// can be off even for cut-out surfaces.
void FadeOnlyPass() {
  Rs(kFogEnable, 0);
  Rs(kColorWrite, 8);
  Rs(kZWrite, 0);
  Rs(kZFunc, kCmpEqual);
  Rs(kAlphaBlend, 0);
  Rs(kAlphaTest, 0);
  FadeRampStage(0, false);
  ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  DisableStage(1);
}

VekMatrix CameraZNegated() {
  VekMatrix c;
  if (const VuvCamera* camera = VuvRenderer::GetCamera()) c = camera->GetMatrix();
  // With row vectors the third row is what camera-space z is multiplied by, so negating it flips
  // the sign of z before the camera matrix is applied.
  c[2] = VekVector4(-c[2].x, -c[2].y, -c[2].z, -c[2].w);
  return c;
}

void ShadowMapStage(uint32_t stage) {
  VuvRenderer::pcSetTexture(stage, VuvLight::_pShadowMapTexture);
  Address(stage, VuvLight::_uiShadowMapWrapMode);
  LinearFilters(stage);
  Tss(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  Tss(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  const VekVector4& u = VuvLight::_vShadowMapTransformU;
  const VekVector4& v = VuvLight::_vShadowMapTransformV;
  const VekVector4& w = VuvLight::_vShadowMapTransformW;
  VekMatrix s;
  // The U, V and W vectors become columns, so a row-vector point (x, y, z, 1) yields its dot
  // product with each. The projected flag then divides the first two results by the third.
  s[0] = VekVector4(u.x, v.x, w.x, 0.0f);
  s[1] = VekVector4(u.y, v.y, w.y, 0.0f);
  s[2] = VekVector4(u.z, v.z, w.z, 0.0f);
  s[3] = VekVector4(u.w, v.w, w.w, 1.0f);
  VuvRenderer::pcFFSetTextureTransform(stage, CameraZNegated() * s);
}

void SetCullMode(uint32_t flags) {
  VuvRenderer::pcSetCullMode((flags & MATERIAL_DOUBLESIDED) ? pcVuvCull_None : pcVuvCull_Back);
}

// Additive surfaces also switch the fog mode, since adding the scene's fog colour to what is
// already drawn would brighten the picture with distance.
void SetDestBlend(uint32_t flags, uint32_t invSrc) {
  const bool additive = IsAdditive(flags);
  Rs(kDestBlend, additive ? kBlendOne : invSrc);
  VuvRenderer::pcSetFogForBlendMode(additive ? 1 : 0);
}

// Does not write 0 for a prepassed item: the depth-write state set earlier stays in force.
void ZWriteUnlessPrepassed(const RenderItem* item) {
  if (!ZPrepassed(item)) Rs(kZWrite, 1);
}

// A surface blended only because of its colour alpha or item flag still writes depth, unless it
// was prepassed; one with alpha flags does not. With blendEnable false, the caller must already
// have turned blending on and set the source factor.
void SetBlendRules(uint32_t flags, const RenderItem* item, bool blended, bool blendEnable) {
  if (blended) {
    Rs(kZWrite, (!IsAnyAlpha(flags) && !ZPrepassed(item)) ? 1 : 0);
    if (blendEnable) {
      Rs(kAlphaBlend, 1);
      Rs(kSrcBlend, kBlendSrcAlpha);
    }
    SetDestBlend(flags);
  } else {
    Rs(kAlphaBlend, 0);
    ZWriteUnlessPrepassed(item);
  }
}

// Sets no comparison function; that has to be in place already. With "greater", a reference of 1
// drops alpha 0 and 1.
void SetAlphaTest(uint32_t flags, uint8_t alphaRef) {
  if (IsAnyAlpha(flags)) {
    Rs(kAlphaTest, 1);
    Rs(kAlphaRef, alphaRef);
  } else {
    Rs(kAlphaTest, 0);
  }
}

void SetDeviceMaterial(const D3DMATERIAL9& material) {
  if (IDirect3DDevice9* device = VuvRenderer::pcGetDevice()) device->SetMaterial(&material);
}

// A lighting colour feeds the emissive term, so it is added to the light result, while a plain
// colour feeds diffuse and ambient and is scaled by the lights. An item without a primitive counts
// as having no vertex colour.
uint32_t SetVertexColorSources(const RenderItem* item) {
  const uint32_t format = item->m_pPrim ? item->m_pPrim->GetFormatFlags() : 0;
  if (format & RVF_LIGHTINGCOLOR) {
    Rs(kColorVertex, 1);
    Rs(kEmissiveSource, D3DMCS_COLOR1);
    Rs(kDiffuseSource, D3DMCS_MATERIAL);
    Rs(kAmbientSource, D3DMCS_MATERIAL);
  } else if (format & RVF_COLOR) {
    Rs(kColorVertex, 1);
    Rs(kEmissiveSource, D3DMCS_MATERIAL);
    Rs(kDiffuseSource, D3DMCS_COLOR1);
    Rs(kAmbientSource, D3DMCS_COLOR1);
  } else {
    Rs(kColorVertex, 0);
  }
  return format;
}

void SetVertexColorStates(const RenderItem* item, const VuvColor& c) {
  const uint32_t format = SetVertexColorSources(item);
  // Here the vertex colour replaces the material's diffuse and ambient, so the material colour
  // would be lost on an item with none of the low five lighting bits. Putting it in the global
  // ambient light multiplies it back in. Red 255, green 128, blue 0, alpha 255 packs to
  // 0xFFFF8000.
  if ((format & RVF_COLOR) && !(format & RVF_LIGHTINGCOLOR) && !(c == kWhite) &&
      (item->m_uiLightingFlags & 0x1F) == 0) {
    Rs(kAmbient, uint32_t{c.a} << 24 | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
  }
}

// The transform array is written only when the result is true; after false its contents must not
// be read.
bool ChooseDiffuseTexture(const RenderItem* item, uint32_t own, uint32_t* texture,
                          float transform[6]) {
  *texture = own;
  VuvShadingState* state = item->m_pShadingState;
  if (!state) return false;
  // Once an item has a shading state, that state decides the texture: without a texture parameter
  // the name becomes 0, not the material's own.
  const uint32_t* name = state->GetIntParam(SHADINGPARAM_TEXTURE);
  *texture = name ? *name : 0;
  const VuvTextureTransform* t = state->GetTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM);
  if (!t || t->flag == 0) return false;
  const float values[6] = {t->a, t->b, t->c, t->d, t->e, t->f};
  for (int i = 0; i < 6; ++i) transform[i] = values[i];
  return true;
}

bool BindDiffuseTexture(const RenderItem* item, uint32_t own, float transform[6]) {
  uint32_t texture = 0;
  const bool hasTransform = ChooseDiffuseTexture(item, own, &texture, transform);
  BindTexture(0, texture);
  return hasTransform;
}

// The fixed pipeline extends a two-component coordinate to (u, v, 1, 0), so the offset sits in the
// third row: u' = u*t[0] + v*t[2] + t[4]. With t = {2, 0, 0, 1, 0.5, 0}, u = 0.25 becomes 1.0.
// Null turns the transform off.
void SetFixedTextureTransform(const float* t) {
  if (!t) {
    Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    return;
  }
  VekMatrix m;
  m.Reset();
  m.SetXAxis(t[0], t[1], 0.0f, 0.0f);
  m.SetYAxis(t[2], t[3], 0.0f, 0.0f);
  m.SetZAxis(t[4], t[5], 1.0f, 0.0f);
  Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  VuvRenderer::pcFFSetTextureTransform(0, m);
}

void FillTextureConstants(pcVuvVertexShaderConstantRegister* r, const VuvColor& c,
                          const float* t) {
  // The pointer is indexed by absolute register number, not from the first locked register.
  r[kMaterialColorRegister].Set(c.r * kInv255, c.g * kInv255, c.b * kInv255, c.a * kInv255);
  pcVuvVertexShaderConstantRegister* rows = &r[kTextureTransformRegister];
  if (t) {
    // The same mapping as SetFixedTextureTransform, laid out as rows for dot products, with the
    // offset in the fourth component. Null writes the identity, so constants from an earlier item
    // cannot leak in.
    rows[0].Set(t[0], t[2], 0.0f, t[4]);
    rows[1].Set(t[1], t[3], 0.0f, t[5]);
  } else {
    rows[0].Set(1.0f, 0.0f, 0.0f, 0.0f);
    rows[1].Set(0.0f, 1.0f, 0.0f, 0.0f);
  }
}

void WriteTextureConstants(const VuvColor& c, const float* t) {
  pcVuvVertexShaderConstantRegister* r =
      VuvRenderer::pcLockVertexShaderConstants(kMaterialColorRegister, kTextureConstantCount);
  FillTextureConstants(r, c, t);
  VuvRenderer::pcUnlockVertexShaderConstants(r);
}

// The format is loaded before the draw because it decides which elements the device reads; an item
// without a primitive still loads it.
void DrawWith(const RenderItem* item, const pcVuvVertexFormat* format) {
  VuvRenderer::pcLoadFormat(format);
  if (item->m_pPrim) item->m_pPrim->Draw();
}

void RenderZPrepass(const RenderItem* item, uint32_t flags, const VuvColor& color,
                    uint32_t texture, const pcVuvVertexFormat* zFormat,
                    const float* fixedTransform) {
  SetCullMode(flags);
  // Other surfaces need only their geometry for depth. A hard-edged one must also bind its texture
  // and constants, so that its cut-out pixels can be rejected by alpha.
  if (IsHardEdged(flags)) {
    const VuvColor c = MaterialColor(color, item->m_color);
    float t[6];
    bool hasTransform = false;
    // A given transform bypasses the item's shading state entirely, for the texture as well as the
    // transform.
    if (fixedTransform) {
      BindTexture(0, texture);
    } else {
      hasTransform = BindDiffuseTexture(item, texture, t);
    }
    Address(0, kAddressWrap);
    // Halving the combined alpha lets the cut-off follow the item's fade: 255 gives 127, 100 gives
    // 50.
    Rs(kAlphaRef, c.a >> 1);
    WriteTextureConstants(c, fixedTransform ? fixedTransform : (hasTransform ? t : nullptr));
  }
  DrawWith(item, zFormat);
}

// Returns false when the direction is exactly the stored one, so a caller can keep whatever it
// derived from the axes.
bool SunFrame::Refresh() {
  const VekVector3 d = VuvRenderer::GetSunlightDirection();
  if (d.x == dir.x && d.y == dir.y && d.z == dir.z) return false;
  dir = d;
  const VekVector3 across{d.z, 0.0f, -d.x};
  const float lengthSq = across.x * across.x + across.y * across.y + across.z * across.z;
  // The horizontal perpendicular vanishes when the sun is straight up or down, and normalizing it
  // would divide by zero. Direction (0, -1, 0) therefore takes x = (1, 0, 0), and y becomes (0, 0,
  // 1).
  x = lengthSq >= 0.000001f ? Normalize(across) : VekVector3{1.0f, 0.0f, 0.0f};
  y = CrossProduct(dir, x);
  return true;
}

// For a reflection vector r, the divide by d·r gives 0.5 * k * (X·r)/(d·r) + 0.5, and likewise
// with Y. A reflection along the sun direction lands at the texture's centre. A larger k shrinks
// the spot: with k = 4 the edge is reached at a ratio of 0.25.
VekMatrix SpecularSpotTransform(const SunFrame& sun, float k) {
  const VekVector3& X = sun.x;
  const VekVector3& Y = sun.y;
  const VekVector3& d = sun.dir;
  VekMatrix m;
  m[0] = VekVector4(0.5f * (k * X.x + d.x), 0.5f * (k * Y.x + d.x), d.x, 0.0f);
  m[1] = VekVector4(0.5f * (k * X.y + d.y), 0.5f * (k * Y.y + d.y), d.y, 0.0f);
  m[2] = VekVector4(0.5f * (k * X.z + d.z), 0.5f * (k * Y.z + d.z), d.z, 0.0f);
  m[3] = VekVector4(0.0f, 0.0f, 0.0f, 1.0f);
  VekMatrix c = CameraZNegated();
  // The input is a direction, so the camera's position must not shift it.
  c[3] = VekVector4(0.0f, 0.0f, 0.0f, 1.0f);
  return c * m;
}

// Sets only how coordinates are generated and divided; the matrix, as SpecularSpotTransform builds
// it, has to be loaded on stage 1 separately.
void SpecularSpotStage(uint32_t spotHash) {
  BindTexture(1, spotHash);
  Address(1, kAddressClamp);
  LinearFilters(1);
  Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  Tss(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
}

// Adds the spot, scaled by the base texture's alpha, to colours already drawn. Mask 7 leaves
// destination alpha as it was. Normal renormalization is only ever switched on here, so with
// normalize false the previous setting remains.
void SpecularSpotPass(uint32_t spotHash, bool normalize) {
  Rs(kColorWrite, 7);
  Rs(kZWrite, 0);
  Rs(kAlphaBlend, 1);
  Rs(kSrcBlend, kBlendOne);
  Rs(kDestBlend, kBlendOne);
  VuvRenderer::pcSetFogForBlendMode(1);
  Rs(kAlphaTest, 0);
  if (normalize) Rs(kNormalizeNormals, 1);
  Tss(0, D3DTSS_TEXCOORDINDEX, 0);
  Address(0, kAddressWrap);
  ColorOp(0, D3DTOP_SELECTARG2, D3DTA_SPECULAR, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
  AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_CURRENT);
  SpecularSpotStage(spotHash);
  ColorOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
  AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
  DisableStage(2);
}

// Colour passes through unchanged; only alpha meets the ramp. SELECTARG1 replaces the alpha with
// the ramp's, and textureFirst matters only for operations whose argument order counts.
void FadeOnStage1(uint32_t alphaOp, bool textureFirst) {
  FadeRampStage(1);
  ColorOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
  if (alphaOp == D3DTOP_SELECTARG1) {
    AlphaOp(1, alphaOp, D3DTA_TEXTURE);
  } else if (textureFirst) {
    AlphaOp(1, alphaOp, D3DTA_TEXTURE, D3DTA_CURRENT);
  } else {
    AlphaOp(1, alphaOp, D3DTA_CURRENT, D3DTA_TEXTURE);
  }
  DisableStage(2);
}

void ShadowOnStage1() {
  ShadowMapStage(1);
  ColorOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
  AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
  DisableStage(2);
}

void OpaquePassStates() {
  Rs(kColorWrite, 15);
  Rs(kAlphaBlend, 0);
  Rs(kAlphaTest, 0);
}

// An opaque surface does not need its own alpha, so colour and the fade value for destination
// alpha fit into a single pass with all four channels written.
void OpaqueColorAndFadePass() {
  OpaquePassStates();
  DiffuseTimesTexture();
  AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_CURRENT);
  FadeOnStage1(D3DTOP_SELECTARG1);
}

void FarSceneSpecularPass() {
  Rs(kColorWrite, 7);
  DiffuseTimesTexture();
  AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
  DisableStage(1);
}

// The destination factor and alpha reference are left out because they depend on the item's flags
// and alpha.
void BlendedPassStates() {
  Rs(kColorWrite, 7);
  Rs(kAlphaBlend, 1);
  Rs(kSrcBlend, kBlendSrcAlpha);
  Rs(kAlphaTest, 1);
  Rs(kAlphaFunc, kCmpGreater);
}

// The order of the tests decides: the far scene has one state for everything, blending rules out
// the shadow state, and a shadowed hard-edged item gets the shadowed state, its alpha test being
// added per item.
uint32_t NormalFixedState(uint32_t flags, uint8_t materialAlpha, const RenderItem* item) {
  if (!VuvRenderer::pcIsNearScene()) return kNormalFixedFarScene;
  const bool blended = IsTransparent(flags) || item->m_color.a != 255 || materialAlpha != 255 ||
                       (item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT);
  if (blended) return kNormalFixedBlended;
  if (IsShadowed(item)) return kNormalFixedShadowed;
  return IsHardEdged(flags) ? kNormalFixedHardEdged : kNormalFixedOpaque;
}

uint32_t NormalProg1State(uint32_t flags, uint8_t materialAlpha, const RenderItem* item) {
  if (!VuvRenderer::pcIsNearScene()) return kNormalProg1FarScene;
  const bool transparentish = IsTransparent(flags) || materialAlpha < 255;
  const bool hard = IsHardEdged(flags);
  if (!transparentish && item->m_color.a == 255 &&
      !(item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT)) {
    const uint32_t s = hard ? kNormalProg1HardEdged : kNormalProg1Opaque;
    return IsShadowed(item) ? s + kNormalProg1Shadowed : s;
  }
  // Screen-space shadows drop the shadowed variant only for surfaces blended through their flags
  // or material alpha. Material alpha 200 then gives the plain blended state, while material alpha
  // 255 with item alpha 200 can still get the shadowed one.
  const bool shadowed =
      IsShadowed(item) && !(transparentish && VuvRenderer::pcIsScreenSpaceShadowEnabled());
  const uint32_t s = hard ? kNormalProg1BlendedHardEdged : kNormalProg1Blended;
  return shadowed ? s + kNormalProg1Shadowed : s;
}

void BeginNormalFixed(uint32_t state, uint32_t pass, bool scrolled) {
  LinearFilters(0);
  // These two states write colour only in their first pass, as their alpha goes to the cut-out
  // test, so the fade needs this second pass.
  if ((state == kNormalFixedHardEdged || state == kNormalFixedShadowed) && pass == kSecondPass) {
    FadeOnlyPass();
    return;
  }
  if (state >= kNormalFixedStateCount) return;
  DiffuseTimesTexture();
  // Only enables the transform; the matrix itself must be loaded elsewhere.
  if (scrolled) Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  switch (state) {
    case kNormalFixedFarScene:
      Rs(kColorWrite, 7);
      Rs(kAlphaFunc, kCmpGreater);
      AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
      DisableStage(1);
      break;
    case kNormalFixedOpaque:
      OpaqueColorAndFadePass();
      break;
    case kNormalFixedHardEdged:
      Rs(kColorWrite, 7);
      Rs(kAlphaBlend, 0);
      Rs(kAlphaTest, 1);
      Rs(kAlphaFunc, kCmpGreater);
      Rs(kAlphaRef, 0x7F);
      AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
      DisableStage(1);
      break;
    case kNormalFixedBlended:
      BlendedPassStates();
      AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
      FadeOnStage1(D3DTOP_MODULATE);
      break;
    case kNormalFixedShadowed:
      Rs(kColorWrite, 7);
      Rs(kAlphaBlend, 0);
      Rs(kAlphaFunc, kCmpGreater);
      AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
      // A scrolled surface reads the shadow map as every other lit kind does: the screen-space
      // mask is a projection, whose rows mean nothing before the divide by its W row.
      ShadowOnStage1();
      break;
    default:
      break;
  }
}

// Returns false only for a later pass of the hard-edged and shadowed states. It does so before
// touching depth writes, so the zero set by FadeOnlyPass stands. Culling is set even then, since
// both passes must cover the same triangles.
bool NormalFixedItemStates(const RenderItem* item, uint32_t pass, uint32_t flags,
                           const VuvColor& c) {
  SetVertexColorStates(item, c);
  SetCullMode(flags);
  const uint8_t blendedRef = IsHardEdged(flags) ? c.a >> 1 : 1;
  switch (item->m_uiShaderState) {
    case kNormalFixedFarScene:
      SetBlendRules(flags, item, IsBlendedItem(flags, c.a, item), true);
      SetAlphaTest(flags, blendedRef);
      return true;
    case kNormalFixedOpaque:
      ZWriteUnlessPrepassed(item);
      return true;
    case kNormalFixedHardEdged:
      if (pass != kFirstPass) return false;
      ZWriteUnlessPrepassed(item);
      return true;
    case kNormalFixedBlended:
      // Blending itself and its source factor come from the group's set-up.
      SetBlendRules(flags, item, true, false);
      SetAlphaTest(flags, blendedRef);
      return true;
    case kNormalFixedShadowed:
      if (pass != kFirstPass) return false;
      // The group mixes hard-edged and solid items, so the test is switched for each one.
      Rs(kAlphaTest, IsHardEdged(flags) ? 1 : 0);
      if (IsHardEdged(flags)) Rs(kAlphaRef, 0x7F);
      ZWriteUnlessPrepassed(item);
      return true;
    default:
      return true;
  }
}

void NormalProg1ItemStates(const RenderItem* item, uint32_t flags, const VuvColor& c) {
  const uint32_t s = NormalProg1Unshadowed(item->m_uiShaderState);
  SetCullMode(flags);
  SetBlendRules(flags, item, IsBlendedItem(flags, c.a, item), true);
  // The shadow offset is stripped first so that shadowed variants compare like plain ones. Only
  // the far scene uses half the alpha as the hard-edged reference; other states use 1.
  SetAlphaTest(flags, (IsHardEdged(flags) && s == kNormalProg1FarScene) ? c.a >> 1 : 1);
}

}  // namespace lit
