#include "render/shaders/pcNormalShader.h"

#include <cmath>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "render/RenderItem.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvShadingState.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"

#include "port/d3d/BXIDirect3DDevice.h"

namespace {

// Render states.
constexpr uint32_t kZWrite = 14;
constexpr uint32_t kAlphaTest = 15;
constexpr uint32_t kSrcBlend = 19;
constexpr uint32_t kDestBlend = 20;
constexpr uint32_t kZFunc = 23;
constexpr uint32_t kAlphaRef = 24;
constexpr uint32_t kAlphaFunc = 25;
constexpr uint32_t kAlphaBlend = 27;
constexpr uint32_t kFogEnable = 28;
constexpr uint32_t kAmbient = 139;
constexpr uint32_t kColorVertex = 141;
constexpr uint32_t kDiffuseSource = 145;
constexpr uint32_t kAmbientSource = 147;
constexpr uint32_t kEmissiveSource = 148;
constexpr uint32_t kColorWrite = 168;
// Values.
constexpr uint32_t kCmpEqual = 3;
constexpr uint32_t kCmpGreater = 5;
constexpr uint32_t kBlendOne = 2;
constexpr uint32_t kBlendSrcAlpha = 5;
constexpr uint32_t kBlendInvSrcAlpha = 6;
constexpr uint32_t kAddressWrap = 1;
constexpr uint32_t kAddressClamp = 3;

constexpr uint32_t kLinearRamp = VekHash("linear_ramp").Get();
constexpr uint32_t kShadowFlags =
    RENDERITEM_SORTLAST | RENDERITEM_POSTSHADOW | RENDERITEM_VERTEXLIT;

// Fixed-function states: far scene, opaque, opaque hard-edged, blended, opaque shadowed.
constexpr pcVuvShaderDef::FixedFunctionStateT kFFStates[5] = {
    {1, {0x42, 0, 0, 0}}, {1, {0x42, 0, 0, 0}},    {2, {0x42, 0x21, 0, 0}},
    {1, {0x42, 0, 0, 0}}, {2, {0x42, 0x21, 0, 0}},
};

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
void DisableStage(uint32_t stage) {
  Tss(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
  Tss(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}
// Stage 0: diffuse x texture with wrapped addressing.
void DiffuseTimesTexture() {
  Tss(0, D3DTSS_TEXCOORDINDEX, 0);
  Tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  Tss(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  Tss(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  Address(0, kAddressWrap);
}
void AlphaOp(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
  Tss(stage, D3DTSS_ALPHAOP, op);
  Tss(stage, D3DTSS_ALPHAARG1, arg1);
  if (op != D3DTOP_SELECTARG1) Tss(stage, D3DTSS_ALPHAARG2, arg2);
}
void ColorOp(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
  Tss(stage, D3DTSS_COLOROP, op);
  Tss(stage, D3DTSS_COLORARG1, arg1);
  if (op != D3DTOP_SELECTARG1) Tss(stage, D3DTSS_COLORARG2, arg2);
}

// The near-scene fade looked up in "linear_ramp" by view depth on a stage.
void FadeRampStage(uint32_t stage, bool fadeOnly) {
  VuvRenderer::pcSetTexture(stage, VuvTexture::Find(kLinearRamp));
  Address(stage, kAddressClamp);
  if (!fadeOnly) LinearFilters(stage);
  Tss(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  Tss(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  VuvRenderer::pcFFSetTextureTransform(stage, VuvRenderer::pcGetNearSceneFadeTextureTransform());
}

// A pass that writes only the fade into the frame buffer's alpha where the depth is equal.
void FadeOnlyPass() {
  Rs(kFogEnable, 0);
  Rs(kColorWrite, 8);
  Rs(kZWrite, 0);
  Rs(kZFunc, kCmpEqual);
  Rs(kAlphaBlend, 0);
  Rs(kAlphaTest, 0);
  FadeRampStage(0, true);
  ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  DisableStage(1);
}

// The world shadow map on stage 1, projected from camera-space positions.
void ShadowMapStage() {
  VuvRenderer::pcSetTexture(1, VuvLight::_pShadowMapTexture);
  Address(1, VuvLight::_uiShadowMapWrapMode);
  LinearFilters(1);
  Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  Tss(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  VekMatrix c;
  if (const VuvCamera* camera = VuvRenderer::GetCamera()) c = camera->GetMatrix();
  c[2] = VekVector4(-c[2].x, -c[2].y, -c[2].z, -c[2].w);
  const VekVector4& u = VuvLight::_vShadowMapTransformU;
  const VekVector4& v = VuvLight::_vShadowMapTransformV;
  const VekVector4& w = VuvLight::_vShadowMapTransformW;
  VekMatrix s;
  s[0] = VekVector4(u.x, v.x, w.x, 0.0f);
  s[1] = VekVector4(u.y, v.y, w.y, 0.0f);
  s[2] = VekVector4(u.z, v.z, w.z, 0.0f);
  s[3] = VekVector4(u.w, v.w, w.w, 1.0f);
  VuvRenderer::pcFFSetTextureTransform(1, c * s);
}

bool ZPrepassed(const RenderItem* item) { return (item->m_uiFlags & RENDERITEM_ZPREPASSED) != 0; }

}  // namespace

pcVuvShaderDef pcNormalShader::s_shaderDef("normal_shader.xml");
pcNormalShader* pcNormalShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcNormalShader::s_tables;
D3DMATERIAL9 pcNormalShader::s_d3dMat = {};
VuvColor pcNormalShader::s_colorDiffusePrev{255, 255, 255, 255};
bool pcNormalShader::s_bTextureTransformPrev = false;

void pcNormalShader::_RegisterKind() {
  if (s_Factory) {
    // Again after a test took the kind out of the registry; never twice in it.
    if (!FindFactory(s_uiRenderTypeHash)) _Register(s_uiRenderTypeHash, s_Factory);
    return;
  }
  s_Factory = new pcNormalShader();  // the registry's reference, kept for the run
  s_tables = {};
  s_tables.getState[0] = static_cast<GetStateFunc>(&pcNormalShader::GetState_Fixed);
  s_tables.begin[0] = static_cast<BeginEndFunc>(&pcNormalShader::Begin_Fixed);
  s_tables.end[0] = static_cast<BeginEndFunc>(&pcNormalShader::End_Fixed);
  s_tables.render[0] = static_cast<RenderFunc>(&pcNormalShader::Render_Fixed);
  s_tables.getState[1] = static_cast<GetStateFunc>(&pcNormalShader::GetState_Prog1);
  s_tables.begin[1] = static_cast<BeginEndFunc>(&pcNormalShader::Begin_Prog1);
  s_tables.end[1] = static_cast<BeginEndFunc>(&pcNormalShader::End_Prog1);
  s_tables.render[1] = static_cast<RenderFunc>(&pcNormalShader::Render_Prog1);
  _Register(s_uiRenderTypeHash, s_Factory);
}

VuvColor pcNormalShader::MaterialColor(const VuvColor& m, const VuvColor& i) {
  constexpr float kInv255 = 1.0f / 255.0f;
  auto channel = [](uint8_t material, uint8_t item) {
    return static_cast<uint8_t>(
        std::trunc(static_cast<float>(material) * (static_cast<float>(item) * kInv255) + 0.5f));
  };
  return {channel(m.r, i.r), channel(m.g, i.g), channel(m.b, i.b), channel(m.a, i.a)};
}

uint32_t pcNormalShader::GetRenderPhase(const VuvColor& color, const VuvShadingState*) const {
  return (IsTransparent() || color.a < 255 || m_color.a < 255) ? 8 : 1;
}

VuvShadingState* pcNormalShader::CreateShadingState() const {
  auto* state = new VuvShadingState(s_uiRenderTypeHash);
  if (uint32_t* texture = state->AddIntParam(SHADINGPARAM_TEXTURE)) *texture = m_uiTexture;
  if (VuvTextureTransform* t = state->AddTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM)) {
    t->flag = 0;
  }
  return state;
}

void pcNormalShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcNormalShader::_Create(uint32_t vertexFormat, const uint32_t* textureHashes,
                                     uint32_t numTextures, uint32_t flags, const VuvColor& color0,
                                     const VuvColor&) const {
  auto* shader = new pcNormalShader();
  shader->Bind();
  shader->_Init(vertexFormat, textureHashes, numTextures, flags, color0);
  return shader;
}

void pcNormalShader::_Init(uint32_t vertexFormat, const uint32_t* textureHashes,
                           uint32_t numTextures, uint32_t flags, const VuvColor& color) {
  uint32_t requested = 2;
  requested |= vertexFormat & (RVF_NORMAL | RVF_WEIGHTMASK | RVF_TEX1);
  if (vertexFormat & RVF_LIGHTINGCOLOR) {
    requested |= RVF_LIGHTINGCOLOR;
  } else if (vertexFormat & RVF_COLOR) {
    requested |= RVF_COLOR;
  }
  m_uiTexture = (numTextures != 0 && textureHashes) ? textureHashes[0] : 0;
  m_uiFlags = flags;
  if ((m_uiFlags & MATERIAL_HARDEDGED) && !(m_uiFlags & MATERIAL_ADDITIVE)) {
    m_uiFlags &= ~MATERIAL_TRANSPARENT;
  }
  m_color = color;
  m_pFormat = pcVuvVertexFormat::Create(vertexFormat, requested);
  m_pZPrepassFormat = nullptr;
  if (!IsTransparent()) {
    m_pZPrepassFormat =
        pcVuvVertexFormat::Create(vertexFormat, requested & (IsHardEdged() ? 0x39Eu : 0x1Eu));
  }
}

void pcNormalShader::_StaticInit() { s_d3dMat = {}; }

void pcNormalShader::InitFixedFunctionShaderDef() {
  s_shaderDef.InitFixedFunction(0x28, 5, kFFStates);
}

// ---- shared rules ----

bool pcNormalShader::IsShadowed(const RenderItem* item) const {
  return VuvLight::IsShadowMapEnabled() && (item->m_uiLightingFlags & 0x10) &&
         !(item->m_uiFlags & kShadowFlags);
}

void pcNormalShader::SetCullMode() const {
  VuvRenderer::pcSetCullMode((m_uiFlags & MATERIAL_DOUBLESIDED) ? pcVuvCull_None : pcVuvCull_Back);
}

void pcNormalShader::SetBlendRules(const RenderItem* item, bool blended, bool blendEnable) const {
  if (blended) {
    Rs(kZWrite, (!IsAnyAlpha() && !ZPrepassed(item)) ? 1 : 0);
    if (blendEnable) {
      Rs(kAlphaBlend, 1);
      Rs(kSrcBlend, kBlendSrcAlpha);
    }
    const bool additive = (m_uiFlags & MATERIAL_ADDITIVE) != 0;
    Rs(kDestBlend, additive ? kBlendOne : kBlendInvSrcAlpha);
    VuvRenderer::pcSetFogForBlendMode(additive ? 1 : 0);
  } else {
    Rs(kAlphaBlend, 0);
    if (!ZPrepassed(item)) Rs(kZWrite, 1);
  }
}

void pcNormalShader::SetAlphaTest(uint8_t alphaRef) const {
  if (IsAnyAlpha()) {
    Rs(kAlphaTest, 1);
    Rs(kAlphaRef, alphaRef);
  } else {
    Rs(kAlphaTest, 0);
  }
}

bool pcNormalShader::BindDiffuseTexture(const RenderItem* item, float transform[6]) const {
  uint32_t texture = m_uiTexture;
  bool hasTransform = false;
  if (VuvShadingState* state = item->m_pShadingState) {
    const uint32_t* name = state->GetIntParam(SHADINGPARAM_TEXTURE);
    texture = name ? *name : 0;
    const VuvTextureTransform* t = state->GetTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM);
    if (t && t->flag != 0) {
      hasTransform = true;
      const float values[6] = {t->a, t->b, t->c, t->d, t->e, t->f};
      for (int i = 0; i < 6; ++i) transform[i] = values[i];
    }
  }
  VuvRenderer::pcSetTexture(0, texture ? VuvTexture::Find(texture) : nullptr);
  return hasTransform;
}

void pcNormalShader::WriteTextureConstants(const VuvColor& c, const float* t) {
  constexpr float kInv255 = 1.0f / 255.0f;
  pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(30, 3);
  r[30].Set(c.r * kInv255, c.g * kInv255, c.b * kInv255, c.a * kInv255);
  if (t) {
    r[31].Set(t[0], t[2], 0.0f, t[4]);
    r[32].Set(t[1], t[3], 0.0f, t[5]);
  } else {
    r[31].Set(1.0f, 0.0f, 0.0f, 0.0f);
    r[32].Set(0.0f, 1.0f, 0.0f, 0.0f);
  }
  VuvRenderer::pcUnlockVertexShaderConstants(r);
}

// ---- Fixed ----

uint32_t pcNormalShader::GetState_Fixed(const RenderItem* item) const {
  if (!VuvRenderer::pcIsNearScene()) return 0;
  const bool blended = IsTransparent() || item->m_color.a != 255 || m_color.a != 255 ||
                       (item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT);
  if (blended) return 3;
  if (IsShadowed(item)) return 4;
  return IsHardEdged() ? 2 : 1;
}

void pcNormalShader::Begin_Fixed(uint32_t state, uint32_t pass) const {
  LinearFilters(0);
  if ((state == 2 || state == 4) && pass == 1) {
    FadeOnlyPass();
    return;
  }
  switch (state) {
    case 0:
      Rs(kColorWrite, 7);
      Rs(kAlphaFunc, kCmpGreater);
      DiffuseTimesTexture();
      AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
      DisableStage(1);
      break;
    case 1:
      Rs(kColorWrite, 15);
      Rs(kAlphaBlend, 0);
      Rs(kAlphaTest, 0);
      DiffuseTimesTexture();
      AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0);
      FadeRampStage(1, false);
      ColorOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0);
      AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
      DisableStage(2);
      break;
    case 2:
      Rs(kColorWrite, 7);
      Rs(kAlphaBlend, 0);
      Rs(kAlphaTest, 1);
      Rs(kAlphaFunc, kCmpGreater);
      Rs(kAlphaRef, 0x7F);
      DiffuseTimesTexture();
      AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
      DisableStage(1);
      break;
    case 3:
      Rs(kColorWrite, 7);
      Rs(kAlphaBlend, 1);
      Rs(kSrcBlend, kBlendSrcAlpha);
      Rs(kAlphaTest, 1);
      Rs(kAlphaFunc, kCmpGreater);
      DiffuseTimesTexture();
      AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
      FadeRampStage(1, false);
      ColorOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0);
      AlphaOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
      DisableStage(2);
      break;
    case 4:
      Rs(kColorWrite, 7);
      Rs(kAlphaBlend, 0);
      Rs(kAlphaFunc, kCmpGreater);
      DiffuseTimesTexture();
      AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
      ShadowMapStage();
      ColorOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
      AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0);
      DisableStage(2);
      break;
    default:
      break;
  }
}

void pcNormalShader::End_Fixed(uint32_t, uint32_t) const {}

void pcNormalShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  constexpr float kInv255 = 1.0f / 255.0f;
  const VuvColor c = MaterialColor(m_color, item->m_color);
  const D3DCOLORVALUE value = {c.r * kInv255, c.g * kInv255, c.b * kInv255, c.a * kInv255};
  s_d3dMat.Diffuse = value;
  s_d3dMat.Ambient = value;
  if (IDirect3DDevice9* device = VuvRenderer::pcGetDevice()) device->SetMaterial(&s_d3dMat);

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
    if (!(c == VuvColor{255, 255, 255, 255}) && (item->m_uiLightingFlags & 0x1F) == 0) {
      Rs(kAmbient, uint32_t{c.a} << 24 | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
    }
  } else {
    Rs(kColorVertex, 0);
  }
  SetCullMode();

  bool textured = true;
  switch (item->m_uiShaderState) {
    case 0: {
      const bool blended =
          IsTransparent() || c.a < 255 || (item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT);
      SetBlendRules(item, blended, true);
      SetAlphaTest(IsHardEdged() ? c.a >> 1 : 1);
      break;
    }
    case 1:
      if (!ZPrepassed(item)) Rs(kZWrite, 1);
      break;
    case 2:
      if (pass == 0) {
        if (!ZPrepassed(item)) Rs(kZWrite, 1);
      } else {
        textured = false;
      }
      break;
    case 3:
      // Blending itself and its source factor come from Begin_Fixed.
      SetBlendRules(item, true, false);
      SetAlphaTest(IsHardEdged() ? c.a >> 1 : 1);
      break;
    case 4:
      if (pass == 0) {
        Rs(kAlphaTest, IsHardEdged() ? 1 : 0);
        if (IsHardEdged()) Rs(kAlphaRef, 0x7F);
        if (!ZPrepassed(item)) Rs(kZWrite, 1);
      } else {
        textured = false;
      }
      break;
    default:
      break;
  }
  if (textured) {
    float t[6];
    if (BindDiffuseTexture(item, t)) {
      VekMatrix m;
      m.SetXAxis(t[0], t[1], 0.0f, 0.0f);
      m.SetYAxis(t[2], t[3], 0.0f, 0.0f);
      m.SetZAxis(t[4], t[5], 1.0f, 0.0f);
      Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      VuvRenderer::pcFFSetTextureTransform(0, m);
    } else {
      Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
  }
  VuvRenderer::pcLoadFormat(m_pFormat);
  if (item->m_pPrim) item->m_pPrim->Draw();
}

// ---- Prog1 ----

uint32_t pcNormalShader::GetState_Prog1(const RenderItem* item) const {
  if (!VuvRenderer::pcIsNearScene()) return 0;
  const bool transparentish = IsTransparent() || m_color.a < 255;
  if (!transparentish && item->m_color.a == 255 &&
      !(item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT)) {
    const uint32_t s = IsHardEdged() ? 2 : 1;
    return IsShadowed(item) ? s + 4 : s;
  }
  const bool shadowed =
      IsShadowed(item) && !(transparentish && VuvRenderer::pcIsScreenSpaceShadowEnabled());
  const uint32_t s = IsHardEdged() ? 4 : 3;
  return shadowed ? s + 4 : s;
}

void pcNormalShader::Begin_Prog1(uint32_t state, uint32_t pass) const {
  const uint32_t s = state > 4 ? state - 4 : state;
  Rs(kColorWrite, (s == 0 || s == 3 || pass != 0) ? 7 : 15);
  Rs(kAlphaFunc, kCmpGreater);
  Address(0, kAddressWrap);
  LinearFilters(0);
  if (state >= 5 && state <= 8) {
    VuvRenderer::pcSetTexture(1, VuvLight::_pShadowMapTexture);
    Address(1, VuvLight::_uiShadowMapWrapMode);
    Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    LinearFilters(1);
  }
  WriteTextureConstants(VuvColor{255, 255, 255, 255}, nullptr);
  s_colorDiffusePrev = VuvColor{255, 255, 255, 255};
  s_bTextureTransformPrev = false;
}

void pcNormalShader::End_Prog1(uint32_t, uint32_t) const {}

void pcNormalShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  const VuvColor c = MaterialColor(m_color, item->m_color);
  const uint32_t state = item->m_uiShaderState;
  const uint32_t s = state > 4 ? state - 4 : state;
  SetCullMode();
  const bool blended =
      IsTransparent() || c.a < 255 || (item->m_uiFlags & RENDERITEM_ZWRITINGTRANSPARENT);
  SetBlendRules(item, blended, true);
  SetAlphaTest((IsHardEdged() && s == 0) ? c.a >> 1 : 1);

  float t[6];
  const bool hasTransform = BindDiffuseTexture(item, t);
  if (hasTransform || s_bTextureTransformPrev || !(c == s_colorDiffusePrev)) {
    WriteTextureConstants(c, hasTransform ? t : nullptr);
    s_colorDiffusePrev = c;
    s_bTextureTransformPrev = hasTransform;
  }
  VuvRenderer::pcLoadFormat(m_pFormat);
  if (item->m_pPrim && (item->m_uiFlags & RENDERITEM_EXTRADRAWS)) {
    if (IsAnyAlpha() && c.a == 255 && (m_uiFlags & MATERIAL_ZWRITEPASS)) {
      Rs(kAlphaRef, 0xFC);
      Rs(kZWrite, 1);
      item->m_pPrim->Draw();
      Rs(kAlphaRef, 1);
      Rs(kZWrite, 0);
    }
    if ((m_uiFlags & MATERIAL_BACKFACESFIRST) && (m_uiFlags & MATERIAL_DOUBLESIDED)) {
      VuvRenderer::pcSetCullMode(pcVuvCull_Front);
      item->m_pPrim->Draw();
      VuvRenderer::pcSetCullMode(pcVuvCull_Back);
    }
  }
  if (item->m_pPrim) item->m_pPrim->Draw();
}

// ---- z-prepass ----

void pcNormalShader::RenderZPrepass(const RenderItem* item) const {
  SetCullMode();
  if (IsHardEdged()) {
    const VuvColor c = MaterialColor(m_color, item->m_color);
    float t[6];
    const bool hasTransform = BindDiffuseTexture(item, t);
    Address(0, kAddressWrap);
    Rs(kAlphaRef, c.a >> 1);
    WriteTextureConstants(c, hasTransform ? t : nullptr);
  }
  VuvRenderer::pcLoadFormat(m_pZPrepassFormat);
  if (item->m_pPrim) item->m_pPrim->Draw();
}
