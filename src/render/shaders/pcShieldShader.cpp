/*
 * Draws an additive energy surface with a sun highlight and a distance fade. SetData turns the
 * specular power into a highlight size, and the Begin methods set the states that the Render
 * methods build on. The programmable path sends colours, light axes and fade to vertex registers;
 * the fixed path uses a device light, a ramp texture and one of two stage setups, chosen by the
 * primitive's vertex format. Light axes, fade distances and the device material are static, so all
 * shields share them.
 */
#include "render/shaders/pcShieldShader.h"

#include <cmath>

#include "core/VekMatrix.h"
#include "render/RenderItem.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

#include "port/d3d/BXIDirect3DDevice.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcShieldShader::s_shaderDef("shield_shader.xml");
pcShieldShader* pcShieldShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcShieldShader::s_tables;
VekVector3 pcShieldShader::s_vLightDir{0, 0, 0};
VekVector3 pcShieldShader::s_vLightX{1, 0, 0};
VekVector3 pcShieldShader::s_vLightY{0, 0, 0};
float pcShieldShader::s_fFadeStart = 0.0f;
float pcShieldShader::s_fFadeEnd = 0.0f;

namespace {

constexpr uint32_t kSpecularSpot = VekHash("specularspot").Get();
constexpr uint32_t kLinearRamp = VekHash("linear_ramp").Get();
D3DMATERIAL9 s_d3dMat = {};
lit::SunFrame s_frame;

// Grows with the root of the power: 4 gives 0.6 and 32 gives about 1.70. The power must not be
// negative, or the result is not a number.
float SpotScale(float power) { return 0.3f * std::sqrt(power); }

// The camera-space fade onto the ramp: rising over the fade range in the near scene, falling
// beyond it; scale 0 for an empty range.
VekMatrix FadeMatrix() {
  const float range = pcShieldShader::s_fFadeEnd - pcShieldShader::s_fFadeStart;
  const float s = range != 0.0f ? 1.0f / range : 0.0f;
  VekMatrix m;
  m.Reset();
  // With the X and Y axes zeroed, only camera depth reaches the ramp coordinate.
  m.SetXAxis(0, 0, 0, 0);
  m.SetYAxis(0, 0, 0, 0);
  // For a fade from 100 to 200 the scale is 0.01. A depth of 150 gives 0.5 either way, while 200
  // gives 1 in the near scene and 0 beyond it.
  if (VuvRenderer::pcIsNearScene()) {
    m.SetZAxis(s, 0, 0, 0);
    m.SetTranslation(-pcShieldShader::s_fFadeStart * s, 0, 0, 1);
  } else {
    m.SetZAxis(-s, 0, 0, 0);
    m.SetTranslation(pcShieldShader::s_fFadeEnd * s, 0, 0, 1);
  }
  return m;
}

}  // namespace

void pcShieldShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcShieldShader::Bind() { _BindPipeline(s_tables); }

void pcShieldShader::SetData(float power, float) {
  m_fPower = power;
  // Kept in step with m_fPower; writing the power alone would leave the highlight at its old size.
  m_fSpotScale = SpotScale(power);
}

pcVuvShader* pcShieldShader::_Create(uint32_t f, const uint32_t* textureHashes,
                                     uint32_t numTextures, uint32_t, const VuvColor& color0,
                                     const VuvColor& color1) const {
  auto* shader = new pcShieldShader();
  shader->Bind();
  uint32_t input = 0x22;
  // At most one of the two bits is requested and 0x80 wins: a mesh with both asks for 0xA2, one
  // with only 0x200 for 0x222.
  if (f & 0x80) {
    input |= 0x80;
  } else if (f & 0x200) {
    input |= 0x200;
  }
  shader->m_uiTexture = (numTextures != 0 && textureHashes) ? textureHashes[0] : 0;
  shader->m_color = color0;
  shader->m_colorSpecular = color1;
  shader->SetData(32.0f, 0.0f);
  shader->m_pFormat = pcVuvVertexFormat::Create(f, input);
  // Creating a shield also clears the state shared by all shields, so fade distances have to be
  // set after the last one is created.
  s_vLightDir = VekVector3{0, 0, 0};
  s_frame = lit::SunFrame{};
  s_fFadeStart = s_fFadeEnd = 0.0f;
  s_d3dMat = {};
  return shader;
}

void pcShieldShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[kFixedStateCount] = {
      {1, {0x141, 0, 0, 0}}, {1, {0x241, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x28, kFixedStateCount, kStates);
}

uint32_t pcShieldShader::GetState_Fixed(const RenderItem* item) const {
  // The test reads the primitive's own format, not m_pFormat. An item without a primitive counts
  // as untextured.
  return (item->m_pPrim && (item->m_pPrim->GetFormatFlags() & 0x200)) ? kFixedTextured
                                                                        : kFixedUntextured;
}

// ---- Prog1 ----

void pcShieldShader::Begin_Prog1(uint32_t, uint32_t) const {
  Rs(lit::kColorWrite, 7);
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kAlphaBlend, 1);
  // Depth is left unwritten so that the see-through surface does not hide what is drawn after it.
  Rs(lit::kZWrite, 0);
  Rs(lit::kSrcBlend, lit::kBlendOne);
  Rs(lit::kDestBlend, lit::kBlendOne);
  VuvRenderer::pcSetFogForBlendMode(1);
  Rs(lit::kAlphaTest, 1);
  Rs(lit::kAlphaFunc, lit::kCmpGreater);
  // Alpha values 0 and 1 out of 255 are dropped.
  Rs(lit::kAlphaRef, 1);
  lit::Samp(0, D3DSAMP_ADDRESSU, lit::kAddressWrap);
  lit::Samp(0, D3DSAMP_ADDRESSV, lit::kAddressClamp);
  lit::LinearFilters(0);
  lit::Address(1, lit::kAddressClamp);
  lit::LinearFilters(1);
  lit::Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
  lit::BindTexture(1, kSpecularSpot);
  // When nothing is refreshed, the axes copied earlier stay in use.
  if (s_frame.Refresh()) {
    s_vLightDir = s_frame.dir;
    s_vLightX = s_frame.x;
    s_vLightY = s_frame.y;
  }
}

void pcShieldShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  lit::BindTexture(0, m_uiTexture);
  pcVuvVertexShaderConstantRegister* r =
      VuvRenderer::pcLockVertexShaderConstants(kColorRegister, kRegisterCount);
  // Without a lock the constants are skipped, yet the item is still drawn with whatever the
  // registers hold.
  if (r) {
    const VuvColor c = lit::MaterialColor(m_color, item->m_color);
    constexpr float k255 = lit::kInv255;
    r[kColorRegister].Set(c.r * k255, c.g * k255, c.b * k255, c.a * k255);
    const VuvColor& s = m_colorSpecular;
    // Below a power of 4 the highlight is dimmed rather than widened alone. Power 2 gives k = 0.5,
    // so a channel of 201 becomes floor(100.5) = 100 before scaling to 0..1. At 4 the factor would
    // reach 1, so the colour does not jump.
    if (m_fPower < 4.0f) {
      const float k = 0.25f * m_fPower;
      r[kHighlightRegister].Set(std::floor(s.r * k) * k255, std::floor(s.g * k) * k255,
                                std::floor(s.b * k) * k255, 1.0f);
    } else {
      r[kHighlightRegister].Set(s.r * k255, s.g * k255, s.b * k255, s.a * k255);
    }
    pcVuvVertexShaderConstantRegister* frame = &r[kLightFrameRegister];
    // Scaling the light axes by the spot scale is how the power reaches the vertex program.
    frame[0].v[0] = s_vLightX.x * m_fSpotScale;
    frame[0].v[1] = s_vLightX.y * m_fSpotScale;
    frame[0].v[2] = s_vLightX.z * m_fSpotScale;
    frame[1].v[0] = s_vLightY.x * m_fSpotScale;
    frame[1].v[1] = s_vLightY.y * m_fSpotScale;
    frame[1].v[2] = s_vLightY.z * m_fSpotScale;
    r[kParamsRegister].Set(m_afParams[0], m_afParams[1], m_afParams[2], m_afParams[3]);
    // The fade needs a start above 0 and an end beyond it; otherwise the register holds slope 0
    // and offset 1, a constant 1.
    if (0.0f < s_fFadeStart && s_fFadeStart < s_fFadeEnd) {
      const float f = 1.0f / (s_fFadeEnd - s_fFadeStart);
      // The item's flag picks the rising or falling fade here, whereas FadeMatrix asks the
      // renderer which scene is current.
      if (item->m_uiFlags & 0x20000) {
        r[kFadeRegister].Set(f, -s_fFadeStart * f, 0, 0);
      } else {
        r[kFadeRegister].Set(-f, s_fFadeEnd * f, 0, 0);
      }
    } else {
      r[kFadeRegister].Set(0, 1, 0, 0);
    }
    VuvRenderer::pcUnlockVertexShaderConstants(r);
  }
  lit::DrawWith(item, m_pFormat);
}

// ---- Fixed ----

void pcShieldShader::Begin_Fixed(uint32_t state, uint32_t) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kZWrite, 0);
  Rs(lit::kColorWrite, 7);
  Rs(lit::kAlphaBlend, 1);
  Rs(lit::kDestBlend, lit::kBlendOne);
  // Source alpha weights the added light, so the fade can work through the alpha stages below.
  Rs(lit::kSrcBlend, lit::kBlendSrcAlpha);
  VuvRenderer::pcSetFogForBlendMode(1);
  lit::LinearFilters(0);
  lit::LinearFilters(1);
  const VekMatrix fade = FadeMatrix();
  if (state == kFixedUntextured) {
    VertexColorMaterial();
    Rs(lit::kAlphaTest, 0);
    Rs(kLighting, 1);
    Rs(lit::kSpecularEnable, 1);
    // Specular is taken from the material that LightAndMaterial sets, not from vertex colours.
    Rs(lit::kSpecularSource, D3DMCS_MATERIAL);
    lit::BindTexture(0, kLinearRamp);
    lit::Address(0, lit::kAddressClamp);
    lit::Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    lit::Tss(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    VuvRenderer::pcFFSetTextureTransform(0, fade);
    lit::ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, D3DTA_TFACTOR);
    // ADDSMOOTH computes a + b - a * b: 0.5 and 0.5 give 0.75. A factor alpha of 1 hides the ramp
    // completely, and 0 leaves the ramp alone.
    lit::AlphaOp(0, D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_TFACTOR);
    lit::DisableStage(1);
  } else {
    Rs(lit::kAlphaTest, 1);
    Rs(lit::kAlphaFunc, lit::kCmpGreater);
    Rs(lit::kAlphaRef, 1);
    Rs(kLighting, 1);
    Rs(lit::kSpecularEnable, 1);
    lit::Samp(0, D3DSAMP_ADDRESSU, lit::kAddressWrap);
    lit::Samp(0, D3DSAMP_ADDRESSV, lit::kAddressClamp);
    lit::Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // Puts stage 0 back on the mesh's own coordinates, because the untextured state makes it
    // generate them from the camera position.
    lit::Tss(0, D3DTSS_TEXCOORDINDEX, 0);
    // The ramp moves to stage 1 here, since the shield's own texture occupies stage 0.
    lit::BindTexture(1, kLinearRamp);
    lit::Address(1, lit::kAddressClamp);
    lit::Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    lit::Tss(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    VuvRenderer::pcFFSetTextureTransform(1, fade);
    // 0x60 is 96, so the texture is dimmed to 96 / 255, about 0.38, before the highlight is added
    // in stage 1.
    Rs(lit::kTextureFactor, 0xFF606060u);
    lit::ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
    lit::AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    lit::ColorOp(1, D3DTOP_ADD, D3DTA_SPECULAR, D3DTA_CURRENT);
    lit::AlphaOp(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    lit::DisableStage(2);
  }
}

void pcShieldShader::LightAndMaterial() const {
  Rs(lit::kAmbient, D3DColor(VuvColor::BLACK));
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  if (!device) return;
  // A copy is changed, so the doubled specular does not reach other users of the sun light.
  D3DLIGHT9 sun = VuvLight::_d3dSunLight;
  sun.Specular.r *= 2.0f;
  sun.Specular.g *= 2.0f;
  sun.Specular.b *= 2.0f;
  sun.Specular.a *= 2.0f;
  device->SetLight(0, &sun);
  device->LightEnable(0, true);
  s_d3dMat.Specular = lit::ColorValue(m_colorSpecular);
  s_d3dMat.Power = m_fPower;
  device->SetMaterial(&s_d3dMat);
}

void pcShieldShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  // Must be the state Begin_Fixed was run with, as the stages set there differ.
  const uint32_t state = item->m_uiShaderState;
  if (state == kFixedUntextured) {
    const VuvColor c = lit::MaterialColor(m_color, item->m_color);
    const float fade = 255.0f * (1.0f - m_afParams[2]);
    // Clamped before the cast, because converting a negative float to unsigned is undefined. A
    // third parameter of 0.25 gives 191.25 and so alpha 191.
    const uint32_t alpha = static_cast<uint32_t>(std::fmax(0.0f, std::fmin(255.0f, fade)));
    // Each colour channel is halved, so 200 becomes 100.
    Rs(lit::kTextureFactor, (alpha << 24) | (uint32_t(c.r >> 1) << 16) |
                                (uint32_t(c.g >> 1) << 8) | uint32_t(c.b >> 1));
  } else {
    lit::BindTexture(0, m_uiTexture);
    VekMatrix offset;
    offset.Reset();
    // The third row carries the shift, as two-component coordinates enter the transform as (u, v,
    // 1).
    offset.SetZAxis(m_afParams[0], m_afParams[1], 0, 0);
    VuvRenderer::pcFFSetTextureTransform(0, offset);
  }
  LightAndMaterial();
  lit::DrawWith(item, m_pFormat);
  // The untextured state draws the primitive a second time to add the highlight. Selecting
  // specular alone with one plus one blending keeps it from being weighted by the fade alpha.
  if (state == kFixedUntextured) {
    LightAndMaterial();
    Rs(lit::kAlphaBlend, 1);
    Rs(lit::kSrcBlend, lit::kBlendOne);
    Rs(lit::kDestBlend, lit::kBlendOne);
    lit::ColorOp(0, D3DTOP_SELECTARG1, D3DTA_SPECULAR);
    lit::AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
    lit::DisableStage(1);
    // Draws directly, relying on the vertex format given to DrawWith for the first pass.
    if (item->m_pPrim) item->m_pPrim->Draw();
  }
  // Light 0 was switched on only for this item, so it is switched off before other items are
  // drawn.
  if (IDirect3DDevice9* device = VuvRenderer::pcGetDevice()) device->LightEnable(0, false);
}
