/*
 * Draws transparent surfaces either as a plain diffuse blend or as a bump-distorted view of the
 * scene behind them. GetState picks the variant from the near-scene flag, the distortion switches
 * and the presence of a diffuse texture; Begin sets the states and builds the shared matrices;
 * Render reads the variant back from the item and binds textures and constants to match. The bump
 * and refraction matrices are static, so they hold the values of the last group that built them
 * and Render must follow its own Begin. SetDistortedPass serves both the fixed path's own programs
 * and the distorted Prog1 states.
 */
#include "render/shaders/pcRefractionShader.h"

#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/LitMaterialRules.h"
#include "render/shaders/detail/WaterKindRules.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DTexture.h"

using namespace lit;

namespace {

// Rows are indexed by FixedState, so their order must follow the enum.
constexpr pcVuvShaderDef::FixedFunctionStateT
    kRefractionFFStates[pcRefractionShader::kFixedStateCount] = {
    {1, {0x42, 0, 0, 0}}, {2, {0x21, 0x42, 0, 0}}, {1, {0x42, 0, 0, 0}},
    {1, {0x21, 0, 0, 0}}, {1, {0x42, 0, 0, 0}},
};

// Diffuse x texture in colour and alpha, blended by source alpha, stage 1 off.
void DiffuseBlendStates() {
  Rs(kColorWrite, 7);
  Rs(kSrcBlend, kBlendSrcAlpha);
  Rs(kDestBlend, kBlendInvSrcAlpha);
  Rs(kAlphaBlend, 1);
  Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  DisableStage(1);
}

// The device's projection times the mapping of the view's clip space onto the refracted
// texture: the view over the whole texture (a copy of the view), or over its own place for a
// map laid out as the screen. On an image the device drew the rows count from the bottom, so
// the view's top is there at 1 - y, not at y: read as an uploaded image, it would come out
// upside down.
VekMatrix RefractionTexMatrix(const VuvTexture* map, bool atViewPlace) {
  VekMatrix p;
  if (IDirect3DDevice9* device = VuvRenderer::pcGetDevice()) {
    BXMatrix44 m;
    device->GetTransform(D3DTS_PROJECTION, &m);
    for (int r = 0; r < 4; ++r) p[r] = VekVector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
  }
  // The default covers the whole texture, which suits a copy of the view.
  VuvRenderer::VuvViewport view{0.0f, 0.0f, 1.0f, 1.0f};
  if (atViewPlace) VuvRenderer::pcGetViewport(view);
  const bool bottomUp = map != nullptr && map->SampledBottomUp();
  const float su = 0.5f * view.width, sv = (bottomUp ? 0.5f : -0.5f) * view.height;
  const float ou = view.x + 0.5f * view.width;
  const float ov = bottomUp ? 1.0f - view.y - 0.5f * view.height : view.y + 0.5f * view.height;
  VekMatrix t;
  // Works on row vectors: clip (x, y, z, w) becomes (su*x + ou*w, sv*y + ov*w, w, w). Clip z is
  // dropped and w lands in the third component, the divisor for a projected three-component
  // coordinate. For a view at y 0.25 with height 0.5, the top edge (y/w = 1) gets v = -0.25 + 0.5
  // = 0.25, or 0.25 + 0.5 = 0.75 when the rows count from the bottom.
  t[0] = VekVector4(su, 0.0f, 0.0f, 0.0f);
  t[1] = VekVector4(0.0f, sv, 0.0f, 0.0f);
  t[2] = VekVector4(0.0f, 0.0f, 0.0f, 0.0f);
  t[3] = VekVector4(ou, ov, 1.0f, 1.0f);
  return p * t;
}

}  // namespace

pcVuvShaderDef pcRefractionShader::s_shaderDef("refration_shader.xml");
pcRefractionShader* pcRefractionShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcRefractionShader::s_tables;
BXIDirect3DVertexShader* pcRefractionShader::s_pVertexShader = nullptr;
BXIDirect3DPixelShader* pcRefractionShader::s_pPixelShader = nullptr;
// Selects the value written to c36 in a distorted pass. Prog1 also refuses to distort while this
// is false; the fixed path does not test it.
bool pcRefractionShader::s_projectedBump = true;
bool pcRefractionShader::s_bumpEnable = false;
D3DMATERIAL9 pcRefractionShader::s_d3dMat = {};
// Rebuilt in Begin from the current shader's distortion scale and read by the distorted draws of
// that group.
VekMatrix pcRefractionShader::s_bumpMat;
VekMatrix pcRefractionShader::s_refractionTexMat;

void pcRefractionShader::_RegisterKind() { KindRegistration::Register(s_Factory, s_tables); }

void pcRefractionShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcRefractionShader::_Create(uint32_t vertexFormat, const uint32_t* textureHashes,
                                         uint32_t numTextures, uint32_t flags,
                                         const VuvColor& color0, const VuvColor&) const {
  auto* shader = new pcRefractionShader();
  shader->Bind();
  uint32_t mask = 0x2 | (vertexFormat & (RVF_NORMAL | RVF_WEIGHTMASK | RVF_TEX1));
  // At most one colour stream is kept, and the lighting colour wins when the format has both.
  if (vertexFormat & RVF_LIGHTINGCOLOR) {
    mask |= RVF_LIGHTINGCOLOR;
  } else if (vertexFormat & RVF_COLOR) {
    mask |= RVF_COLOR;
  }
  shader->m_pVertexFormat = pcVuvVertexFormat::Create(vertexFormat, mask);
  // A bump hash is taken here only beside a nonzero diffuse hash; a bump map without a diffuse one
  // is given through SetBumpMap.
  if (textureHashes && numTextures >= 1 && textureHashes[0] != 0) {
    shader->m_uiDiffuseTextureHash = textureHashes[0];
    shader->m_uiBumpTextureHash = numTextures >= 2 ? textureHashes[1] : 0;
  }
  shader->m_uiFlags = flags;
  shader->m_color = color0;
  // The programs are static, so all instances draw with the same pair. When this is skipped they
  // stay null and Distort() returns false.
  if (water::ArbFragmentPrograms()) {
    water::LoadVertexProgram(s_pVertexShader, "shaders/VS_refraction1.txt", kProgramId);
    water::LoadPixelProgram(s_pPixelShader, "shaders/PS_refraction1.txt", kProgramId);
  }
  return shader;
}

void pcRefractionShader::_StaticInit() {
  s_d3dMat = {};
  s_projectedBump = true;
  // The flag starts false, so neither pipeline distorts until this has run.
  s_bumpEnable = water::ArbFragmentPrograms();
}

void pcRefractionShader::InitFixedFunctionShaderDef() {
  s_shaderDef.InitFixedFunction(0x18, 5, kRefractionFFStates);
}

void pcRefractionShader::SetDiffuseMap(uint32_t textureHash, VuvTextureTransform* transform) {
  m_uiDiffuseTextureHash = textureHash;
  water::CopyTransform(m_diffuseTransform, transform);
}

void pcRefractionShader::SetBumpMap(uint32_t textureHash, VuvTextureTransform* transform) {
  m_uiBumpTextureHash = textureHash;
  water::CopyTransform(m_bumpTransform, transform);
}

bool pcRefractionShader::Distort() {
  return s_bumpEnable && s_pVertexShader && s_pPixelShader && water::DistortionEnabled();
}

void pcRefractionShader::SetCull() const {
  VuvRenderer::pcSetCullMode((m_uiFlags & kFlagTwoSided) ? pcVuvCull_None : pcVuvCull_Back);
}

uint32_t pcRefractionShader::GetRenderPhase(const VuvColor&, const VuvShadingState*) const {
  if (m_pRefractionMap == nullptr) VuvRenderer::pcWantRefractionBuffer();
  return 8;
}

const VuvTexture* pcRefractionShader::RefractedTexture() const {
  return m_pRefractionMap ? m_pRefractionMap : VuvRenderer::pcGetBufferTexture(2);
}

bool pcRefractionShader::SetDistortedPass(const RenderItem* item) const {
  const VuvTexture* refracted = RefractedTexture();
  // Tested before the constants are locked, so this early return leaves no lock open.
  if (!refracted) return false;
  // Ten registers, c30 to c39, reach the second row of the bump matrix. The pointer is indexed by
  // absolute register number, not from the start of the locked range.
  pcVuvVertexShaderConstantRegister* r =
      VuvRenderer::pcLockVertexShaderConstants(kColorRegister, 10);
  water::ColorFloats(ItemColor(item), r[kColorRegister].v);
  water::SetRows(r, kDiffuseTransformRegister, m_diffuseTransform);
  water::SetRows(r, kBumpTransformRegister, m_bumpTransform);
  r[kProjectionRegister].Set(0.5f, -0.5f, 0.0f, 1.0f);
  if (s_projectedBump) {
    r[kProjectedBumpRegister].Set(0.0f, 1.0f, 0.0f, 0.0f);
  } else {
    r[kProjectedBumpRegister].Set(1.0f, 0.0f, 0.0f, 0.0f);
  }
  // The kind's own program text reads the bump matrix from c38, c39.
  water::SetBumpRows(r, kBumpMatrixRegister, s_bumpMat);
  VuvRenderer::pcUnlockVertexShaderConstants(r);
  Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
  water::SetBumpEnvStates(1, s_bumpMat);
  // The distorted pass has the bump map on stage 0, the refracted scene on 1 and the diffuse map
  // on 2, whereas the undistorted states sample the diffuse map from stage 0.
  BindTexture(0, m_uiBumpTextureHash);
  VuvRenderer::pcSetTexture(1, refracted);
  BindTexture(2, m_uiDiffuseTextureHash);
  return true;
}

// ---- Fixed ----

uint32_t pcRefractionShader::GetState_Fixed(const RenderItem*) const {
  const bool nearScene = VuvRenderer::pcIsNearScene();
  if (Distort()) {
    // Tested before the near-scene flag, so a surface without a diffuse map distorts in the far
    // scene too. One with a diffuse map distorts only in the near scene.
    if (m_uiDiffuseTextureHash == 0) return kFixedDistortedWithoutDiffuse;
    return nearScene ? kFixedDistortedPrograms : kFixedFarScene;
  }
  return nearScene ? kFixedNear : kFixedFarScene;
}

void pcRefractionShader::Begin_Fixed(uint32_t state, uint32_t) const {
  if (state == kFixedDistortedPrograms) {
    water::BindProgramsDirect(s_pVertexShader, s_pPixelShader);
    Rs(kColorWrite, 7);
    Rs(kSrcBlend, kBlendSrcAlpha);
    Rs(kDestBlend, kBlendInvSrcAlpha);
    // Blending is off in this state alone among the fixed ones, so the program's colour replaces
    // the pixel.
    Rs(kAlphaBlend, 0);
    for (uint32_t s = 0; s < 3; ++s) WrapLinear(s);
    // s_refractionTexMat is not built here, because the programs take their projection from vertex
    // constants instead.
    s_bumpMat = water::BumpMatrix(m_fDistortionScale);
    return;
  }
  WrapLinear(0);
  WrapLinear(1);
  if (state == kFixedDistortedWithoutDiffuse) {
    Rs(kColorWrite, 7);
    Rs(kSrcBlend, kBlendSrcAlpha);
    Rs(kDestBlend, kBlendInvSrcAlpha);
    Rs(kAlphaBlend, 1);
    Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    // Stage 1 takes the camera-space position as its coordinate, which is why s_refractionTexMat
    // starts at the projection and contains no view matrix.
    Tss(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    ColorOp(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    AlphaOp(1, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
    DisableStage(2);
  } else {
    // Has to come before the near-scene stages, as it switches off stage 1, which they turn on
    // again.
    DiffuseBlendStates();
    if (state == kFixedNear) {
      FadeRampStage(1, false);
      ColorOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
      // The ramp multiplies alpha only, so the surface fades out through blending while its colour
      // passes through stage 1 unchanged.
      AlphaOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
      DisableStage(2);
    }
  }
  // Distort() requires this flag too, so the distorted state without a diffuse map has both
  // matrices ready. The view's place matters only for a given map; the buffer copy is read over
  // its whole area.
  if (s_bumpEnable) {
    s_bumpMat = water::BumpMatrix(m_fDistortionScale);
    s_refractionTexMat = RefractionTexMatrix(RefractedTexture(), m_pRefractionMap != nullptr && m_bMapAtViewPlace);
  }
}

void pcRefractionShader::End_Fixed(uint32_t state, uint32_t) const {
  // Only this state bound programs directly in Begin_Fixed, so only it has any to unbind.
  if (state == kFixedDistortedPrograms) water::UnbindProgramsDirect();
}

void pcRefractionShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  const uint32_t state = item->m_uiShaderState;
  if (state == kFixedDistortedPrograms) {
    // Six registers, c2 to c7: the matrix fills c2 to c5 and the fade uses the last two components
    // of c7. This lock is released before SetDistortedPass takes its own.
    pcVuvVertexShaderConstantRegister* r =
        VuvRenderer::pcLockVertexShaderConstants(kViewProjectionRegister, 6);
    r[kViewProjectionRegister].SetMatrix4x4(VuvRenderer::pcGetViewProjection());
    water::FadeConstants(VuvRenderer::pcGetNearSceneStart(), VuvRenderer::pcGetNearSceneEnd(),
                         r[kFadeRegister].v[2], r[kFadeRegister].v[3]);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
    SetCull();
    if (!SetDistortedPass(item)) return;
    DrawWith(item, m_pVertexFormat);
    return;
  }
  const VuvColor c = ItemColor(item);
  s_d3dMat.Diffuse = ColorValue(c);
  s_d3dMat.Ambient = ColorValue(c);
  SetDeviceMaterial(s_d3dMat);
  SetVertexColorSources(item);
  SetCull();
  if (state == kFixedDistortedWithoutDiffuse) {
    const VuvTexture* refracted = RefractedTexture();
    // Skips the draw, since stage 1 would have no scene to show.
    if (!refracted) return;
    BindTexture(0, m_uiBumpTextureHash);
    VuvRenderer::pcFFSetTextureTransform(0, water::TextureMatrix(m_bumpTransform));
    VuvRenderer::pcSetTexture(1, refracted);
    VuvRenderer::pcFFSetTextureTransform(1, s_refractionTexMat);
    // The bump map is on stage 0 here, so its matrix goes there; the program states put it on
    // stage 1.
    water::SetBumpEnvStates(0, s_bumpMat);
  } else {
    BindTexture(0, m_uiDiffuseTextureHash);
    VuvRenderer::pcFFSetTextureTransform(0, water::TextureMatrix(m_diffuseTransform));
  }
  DrawWith(item, m_pVertexFormat);
}

// ---- Prog1 ----

uint32_t pcRefractionShader::GetState_Prog1(const RenderItem*) const {
  // Tests in the same order as GetState_Fixed but returns Prog1State values, which number the
  // variants differently: distorted with a diffuse map is 1 here and 4 there.
  const bool nearScene = VuvRenderer::pcIsNearScene();
  // The definition carries Prog1's programs: the files do not count here.
  if (s_projectedBump && s_bumpEnable && water::DistortionEnabled()) {
    if (m_uiDiffuseTextureHash == 0) return kProg1DistortedWithoutDiffuse;
    return nearScene ? kProg1Distorted : kProg1FarScene;
  }
  return nearScene ? kProg1Near : kProg1FarScene;
}

void pcRefractionShader::Begin_Prog1(uint32_t state, uint32_t) const {
  Rs(kColorWrite, 7);
  Rs(kSrcBlend, kBlendSrcAlpha);
  Rs(kDestBlend, kBlendInvSrcAlpha);
  // Only the two undistorted states blend; the distorted ones overwrite the pixel.
  Rs(kAlphaBlend, (state == kProg1FarScene || state == kProg1Near) ? 1 : 0);
  for (uint32_t s = 0; s < 3; ++s) WrapLinear(s);
  // The far-scene state draws without a bump map, so the matrix keeps its previous value.
  if (state != kProg1FarScene) s_bumpMat = water::BumpMatrix(m_fDistortionScale);
}

void pcRefractionShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  SetCull();
  const uint32_t state = item->m_uiShaderState;
  if (state == kProg1Distorted || state == kProg1DistortedWithoutDiffuse) {
    if (!SetDistortedPass(item)) return;
  } else {
    // Three registers are enough here: c30 for the colour, c31 and c32 for the diffuse transform.
    pcVuvVertexShaderConstantRegister* r =
        VuvRenderer::pcLockVertexShaderConstants(kColorRegister, 3);
    water::ColorFloats(ItemColor(item), r[kColorRegister].v);
    water::SetRows(r, kDiffuseTransformRegister, m_diffuseTransform);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
    BindTexture(0, m_uiDiffuseTextureHash);
  }
  DrawWith(item, m_pVertexFormat);
}
