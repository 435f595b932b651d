/*
 * Draws rain whose opacity follows its distance from the camera. Both pipelines get their colour
 * from ItemColor, which measures the item's depth, passes it to ScaledAlpha and also sets the
 * destination blend factor, so it has to run before the draw. The fixed path reuses Begin_Prog1
 * for the common render states and adds the texture stages that multiply vertex colour by item
 * colour.
 */
#include "render/shaders/pcRainShader.h"

#include "render/RenderItem.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvSegment.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcRainShader::s_shaderDef("rain_shader.xml");
pcRainShader* pcRainShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcRainShader::s_tables;

void pcRainShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcRainShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcRainShader::_Create(uint32_t f, const uint32_t*, uint32_t, uint32_t flags,
                                   const VuvColor&, const VuvColor&) const {
  auto* shader = new pcRainShader();
  shader->Bind();
  // Vertex colours are kept only where the source format has them.
  shader->m_pFormat = pcVuvVertexFormat::Create(f, (f & (RVF_COLOR | RVF_LIGHTINGCOLOR)) | 0x2);
  shader->m_uiFlags = flags;
  return shader;
}

void pcRainShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{1, {0x21, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x4, 1, kStates);
}

uint8_t pcRainShader::ScaledAlpha(uint8_t alpha, float width, float maxScale, float F, float d) {
  const float p = width * F;
  // A zero width at depth 0 scales to 0, where p / d would be 0 / 0.
  float k = 0.0f;
  // Comparing d * maxScale with p caps the scale without dividing first, so with a positive p a
  // depth of 0 or less takes maxScale. With width 0.5, F 640 and cap 2, p is 320: depth 256 gives
  // 1.25 and turns alpha 100 into 125, while depth 100 hits the cap and gives 200.
  if (p != 0.0f || d != 0.0f) k = (d * maxScale >= p) ? p / d : maxScale;
  const float a = alpha * k;
  // Clamped before the cast, because converting an out-of-range float to uint8_t is undefined.
  if (a > 255.0f) return 255;
  return a > 0.0f ? static_cast<uint8_t>(a) : 0;
}

VuvColor pcRainShader::ItemColor(const RenderItem* item) const {
  SetEffectDestBlend(m_uiFlags, false);
  // Without a camera both stay 0, which makes the scale and so the alpha 0.
  float F = 0.0f;
  float d = 0.0f;
  if (const VuvCamera* camera = VuvRenderer::GetCamera()) {
    float n, f, w, h;
    camera->GetFrustum(n, f, w, h);
    float left, top, right, bottom;
    VuvRenderer::pcGetViewportExtents(left, top, right, bottom);
    F = w != 0.0f ? n * (right - left) / w : 0.0f;
    const VekMatrix& cam = camera->GetMatrix();
    const VekVector3 origin =
        item->m_pmObjWorld ? item->m_pmObjWorld->GetTranslation() : VekVector3{0, 0, 0};
    const VekVector3& e = cam.GetTranslation();
    const VekVector3& z = cam.GetZAxis();
    // Depth is measured along the camera's z axis from the item's matrix translation, and is
    // positive in front of the camera. The whole item shares this one depth, however far its
    // streaks spread.
    d = (e.x - origin.x) * z.x + (e.y - origin.y) * z.y + (e.z - origin.z) * z.z;
  }
  VuvColor c = item->m_color;
  c.a = ScaledAlpha(c.a, m_fWidth, m_fMaxAlphaScale, F, d);
  return c;
}

void pcRainShader::Begin_Prog1(uint32_t, uint32_t) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kZWrite, 0);
  Rs(lit::kAlphaBlend, 1);
  Rs(lit::kSrcBlend, lit::kBlendSrcAlpha);
  Rs(lit::kAlphaTest, 0);
  Rs(lit::kFogEnable, 0);
  VuvRenderer::pcSetTexture(0, nullptr);
}

void pcRainShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  WriteColorConstant(ItemColor(item));
  lit::DrawWith(item, m_pFormat);
}

void pcRainShader::Begin_Fixed(uint32_t state, uint32_t pass) const {
  VertexColorMaterial();
  // Sets everything but the destination factor, which ItemColor writes for each item.
  Begin_Prog1(state, pass);
  lit::ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR);
  lit::AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR);
  lit::DisableStage(1);
}

void pcRainShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  // The texture factor carries the item colour into the stage 0 operations set by Begin_Fixed.
  Rs(lit::kTextureFactor, D3DColor(ItemColor(item)));
  lit::DrawWith(item, m_pFormat);
}
