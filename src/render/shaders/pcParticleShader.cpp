/*
 * Draws unculled, alpha-blended particles from one texture, tinted by the item's colour, with an
 * optional blur mode that also samples a copy of the screen. Begin sets the group's states and,
 * for blur, builds s_blurTexMatrix from view and projection; Render joins it to the item's world
 * matrix. That matrix is one static for both pipelines, which build it differently, so each
 * pipeline's Begin must run before its own Render.
 */
#include "render/shaders/pcParticleShader.h"

#include "render/RenderItem.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvSegment.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcParticleShader::s_shaderDef("particle_shader.xml");
pcParticleShader* pcParticleShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcParticleShader::s_tables;
VekMatrix pcParticleShader::s_blurTexMatrix;

namespace {

constexpr uint32_t kZWriteFlag = 0x40000;

// The screen's projection onto the blur buffer. The buffer is a copy of the screen that GL
// drew, whose first row is the view's bottom: v grows up the view. The programmable pipeline's
// projection (GetProjectionMatrix) flips y for a device whose rows start at the top, which the
// y axis turns back; the device's own projection keeps y up.
VekMatrix ScaleTexMatrix(bool prog1) {
  VekMatrix m;
  m.Reset();
  if (prog1) {
    m.SetXAxis(0.5f, 0, 0, 0);
    m.SetYAxis(0, -0.5f, 0, 0);
    m.SetZAxis(0, 0, 0.5f, 0);
    // The translation row is scaled by w, so the offset survives the later divide: clip x -2 with
    // w 4 gives -1 + 2 = 1, and 1 / 4 = 0.25, the same as 0.5 * -0.5 + 0.5.
    m.SetTranslation(0.5f, 0.5f, 0, 1);
  } else {
    m.SetXAxis(0.5f, 0, 0, 0);
    m.SetYAxis(0, 0.5f, 0, 0);
    // The third output is made equal to w, because a three-component projected transform divides
    // by the third coordinate. The lookup has no use for clip depth.
    m.SetZAxis(0, 0, 0, 0);
    m.SetTranslation(0.5f, 0.5f, 1, 1);
  }
  return m;
}

// The inverse of m with its translation replaced by (0, 0, 0, 1).
VekMatrix InverseRotation(const VekMatrix& m) {
  VekMatrix r = m.GetInverse();
  r.SetTranslation(0, 0, 0, 1);
  return r;
}

const VekMatrix& WorldOf(const RenderItem* item) {
  return item->m_pmObjWorld ? *item->m_pmObjWorld : gMatrixIdentity;
}

}  // namespace

void pcParticleShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcParticleShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcParticleShader::_Create(uint32_t f, const uint32_t* textureHashes,
                                       uint32_t numTextures, uint32_t flags, const VuvColor&,
                                       const VuvColor&) const {
  auto* shader = new pcParticleShader();
  shader->Bind();
  shader->m_uiTexture = (numTextures != 0 && textureHashes) ? textureHashes[0] : 0;
  shader->m_uiFlags = flags;
  shader->m_pFormat = pcVuvVertexFormat::Create(f, f);
  return shader;
}

void pcParticleShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[kFixedStateCount] = {
      {1, {0x21, 0, 0, 0}}, {1, {0x41, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x14, kFixedStateCount, kStates);
}

uint32_t pcParticleShader::GetRenderPhase(const VuvColor& color, const VuvShadingState*) const {
  return ((m_uiFlags & 0x84) != 0 || color.a < 255) ? 8 : 1;
}

// ---- Prog1 ----

void pcParticleShader::Begin_Prog1(uint32_t, uint32_t) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kAlphaBlend, 1);
  Rs(lit::kAlphaFunc, lit::kCmpGreater);
  Rs(lit::kAlphaRef, 1);
  lit::Address(0, lit::kAddressWrap);
  lit::LinearFilters(0);
  if (m_bBlur) {
    const VuvCamera* camera = VuvRenderer::GetCamera();
    // The inverse of the camera's matrix takes world to view; with no camera the view falls back
    // to identity.
    const VekMatrix view = camera ? camera->GetMatrix().GetInverse() : gMatrixIdentity;
    s_blurTexMatrix = view * VuvRenderer::GetProjectionMatrix() * ScaleTexMatrix(true);
    lit::Address(1, lit::kAddressClamp);
    lit::LinearFilters(1);
    lit::Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
  }
}

void pcParticleShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  if (m_bBlur && !m_pBlurTexture) return;  // the screen buffer could not be made
  if (m_bAlphaOnly) {
    Rs(lit::kColorWrite, 8);
    // Scales destination alpha by one minus source alpha and leaves colour alone: 0.8 under a
    // source of 0.25 becomes 0.6.
    Rs(lit::kSrcBlend, lit::kBlendZero);
    Rs(lit::kDestBlend, lit::kBlendInvSrcAlpha);
  } else {
    Rs(lit::kColorWrite, 7);
    Rs(lit::kSrcBlend, lit::kBlendSrcAlpha);
    SetEffectDestBlend(m_uiFlags, true);
  }
  Rs(lit::kAlphaTest, (m_uiFlags & MATERIAL_HARDEDGED) ? 1 : 0);
  Rs(lit::kZWrite, (m_uiFlags & kZWriteFlag) ? 1 : 0);
  // The defaults give a constant 1. With the fade on, the line x * scale + bias is 0 at
  // kfFadeStart and 1 at kfFadeEnd: if those were 2 and 6, scale would be 0.25 and bias -0.5, and
  // 4 would give 0.5.
  float scale = 0.0f;
  float bias = 1.0f;
  if (m_bNearFade) {
    scale = 1.0f / (kfFadeEnd - kfFadeStart);
    bias = -kfFadeStart * scale;
  }
  if (m_bBlur) Rs(lit::kFogEnable, 0);
  // The blur matrix needs four registers beyond the usual three, hence 7. If the lock gives null,
  // the constants are skipped and the draw still goes ahead.
  if (pcVuvVertexShaderConstantRegister* r =
          VuvRenderer::pcLockVertexShaderConstants(kColorRegister, m_bBlur ? 7 : 3)) {
    const VuvColor& c = item->m_color;
    r[kColorRegister].Set(c.r * lit::kInv255, c.g * lit::kInv255, c.b * lit::kInv255,
                          c.a * lit::kInv255);
    r[kNearFadeRegister].Set(scale, bias, 0.0f, 0.0f);
    r[kScaleRegister].Set(m_fScale, m_fScale, 0.0f, 0.0f);
    if (m_bBlur) r[kBlurMatrixRegister].SetMatrix4x4(WorldOf(item) * s_blurTexMatrix);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
  }
  lit::BindTexture(0, m_uiTexture);
  if (m_bBlur) VuvRenderer::pcSetTexture(1, m_pBlurTexture);
  lit::DrawWith(item, m_pFormat);
}

// ---- Fixed ----

void pcParticleShader::Begin_Fixed(uint32_t state, uint32_t) const {
  VertexColorMaterial();
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kColorWrite, 7);
  Rs(lit::kAlphaBlend, 1);
  Rs(lit::kSrcBlend, lit::kBlendSrcAlpha);
  Rs(lit::kAlphaFunc, lit::kCmpGreater);
  Rs(lit::kAlphaTest, 1);
  lit::Address(0, lit::kAddressWrap);
  lit::LinearFilters(0);
  if (state == kFixedBlur) {
    s_blurTexMatrix = VuvRenderer::pcGetView() * VuvRenderer::pcGetProjection() *
                      ScaleTexMatrix(false);
    lit::Address(1, lit::kAddressClamp);
    lit::LinearFilters(1);
    lit::Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    // The stage takes its coordinate from the vertex normal, which Render_Fixed turns back into
    // object space and uses as a point. Its length therefore matters, and normalising would move
    // the lookup, so that is switched off below.
    lit::Tss(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    Rs(lit::kNormalizeNormals, 0);
    // Here the particle texture gives only alpha; the colour is vertex colour by item colour, then
    // by the screen copy in stage 1.
    lit::ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR);
    lit::AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    lit::ColorOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
    lit::AlphaOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR);
  } else {
    lit::ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    lit::AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    lit::ColorOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR);
    lit::AlphaOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR);
  }
  lit::DisableStage(2);
}

void pcParticleShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  if (item->m_uiShaderState == 1 && !m_pBlurTexture) return;  // no screen buffer
  SetEffectDestBlend(m_uiFlags, true);
  // 127 cuts hard-edged particles at half, passing alpha 128 and up; a reference of 1 drops only 0
  // and 1.
  Rs(lit::kAlphaRef, (m_uiFlags & MATERIAL_HARDEDGED) ? 127 : 1);
  Rs(lit::kZWrite, (m_uiFlags & kZWriteFlag) ? 1 : 0);
  lit::BindTexture(0, m_uiTexture);
  if (item->m_uiShaderState == 1) {
    const VekMatrix& world = WorldOf(item);
    // The camera-space normal is first freed of the view's rotation, then of the world's, which
    // gives back the object-space vector. World and s_blurTexMatrix then carry that vector, as a
    // position, to coordinates in the screen copy.
    VuvRenderer::pcFFSetTextureTransform(1, InverseRotation(VuvRenderer::pcGetView()) *
                                                InverseRotation(world) * world *
                                                s_blurTexMatrix);
    VuvRenderer::pcSetTexture(1, m_pBlurTexture);
  }
  Rs(lit::kTextureFactor, D3DColor(item->m_color));
  lit::DrawWith(item, m_pFormat);
}
