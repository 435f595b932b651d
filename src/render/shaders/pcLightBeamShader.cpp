/*
 * Draws beams as blended, double-sided geometry that leaves the depth buffer unwritten. The
 * fixed-function path fades them by camera distance, using a ramp texture whose coordinate
 * FadeMatrix derives from camera-space depth; the program path binds no texture and passes on the
 * item's colour as a constant. Begin sets the shared states, Render the blend factor and colour of
 * each item.
 */
#include "render/shaders/pcLightBeamShader.h"

#include <cmath>

#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvSegment.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcLightBeamShader::s_shaderDef("lightbeam_shader.xml");
pcLightBeamShader* pcLightBeamShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcLightBeamShader::s_tables;

namespace {
constexpr uint32_t kuiLinearRamp = VekHash("linear_ramp").Get();
}  // namespace

void pcLightBeamShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcLightBeamShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcLightBeamShader::_Create(uint32_t f, const uint32_t*, uint32_t, uint32_t flags,
                                        const VuvColor&, const VuvColor&) const {
  auto* shader = new pcLightBeamShader();
  shader->Bind();
  // Colour components are kept only if the source vertices have them. No texture coordinates are
  // requested, since the fixed-function path generates its own.
  shader->m_pFormat = pcVuvVertexFormat::Create(f, (f & (RVF_COLOR | RVF_LIGHTINGCOLOR)) | 0x2);
  shader->m_uiFlags = flags;
  return shader;
}

void pcLightBeamShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{1, {0x21, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x4, 1, kStates);
}

VekMatrix pcLightBeamShader::FadeMatrix(float start, float end) {
  const float range = end - start;
  // The matrix yields u = (z - start) / (end - start). With start 10 and end 30, s is 0.05 and the
  // offset -0.5, so depth 20 gives 0.5.
  float s = range != 0.0f ? 1.0f / range : 0.0f;
  float offset = -start * s;
  // A tiny range can overflow the division; zeroing both values then gives u = 0 at every depth,
  // as an empty range does.
  if (!std::isfinite(s) || !std::isfinite(offset)) s = offset = 0.0f;
  VekMatrix m;
  m.Reset();
  m.SetXAxis(0, 0, 0, 0);
  m.SetYAxis(0, 0, 0, 0);
  m.SetZAxis(s, 0, 0, 0);
  m.SetTranslation(offset, 0, 0, 1);
  return m;
}

void pcLightBeamShader::BlendStates() {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kZWrite, 0);
  Rs(lit::kAlphaBlend, 1);
  Rs(lit::kSrcBlend, lit::kBlendSrcAlpha);
  Rs(lit::kAlphaTest, 0);
}

void pcLightBeamShader::Begin_Prog1(uint32_t, uint32_t) const {
  BlendStates();
  VuvRenderer::pcSetTexture(0, nullptr);
}

void pcLightBeamShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  SetEffectDestBlend(m_uiFlags, true);
  WriteColorConstant(item->m_color);
  lit::DrawWith(item, m_pFormat);
}

void pcLightBeamShader::Begin_Fixed(uint32_t, uint32_t) const {
  VertexColorMaterial();
  BlendStates();
  lit::BindTexture(0, kuiLinearRamp);
  lit::Address(0, lit::kAddressClamp);
  lit::LinearFilters(0);
  lit::ColorOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
  // The ramp scales alpha alone; stage 1 then multiplies colour and alpha by the item's tint.
  lit::AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  lit::ColorOp(1, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT);
  lit::AlphaOp(1, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT);
  lit::DisableStage(2);
  lit::Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  lit::Tss(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  // Set once in Begin, so the items drawn after it share one fade range.
  VuvRenderer::pcFFSetTextureTransform(
      0, FadeMatrix(VuvRenderer::pcGetNearSceneStart(), VuvRenderer::pcGetNearSceneEnd()));
}

void pcLightBeamShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  SetEffectDestBlend(m_uiFlags, true);
  Rs(lit::kTextureFactor, D3DColor(item->m_color));
  lit::DrawWith(item, m_pFormat);
}
