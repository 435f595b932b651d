/*
 * Draws a lit material whose texture coordinates shift with time, leaving the other states to the
 * shared lit rules. _StaticInit stamps the clock for the whole family, SetData stores a speed per
 * shader, and GetOffsets multiplies that speed by the time since the stamp. Nothing is accumulated
 * from frame to frame, so the depth prepass and the colour pass get equal offsets as long as the
 * counter has not moved between them. SetData may be called at any time, but a new speed applies
 * to the whole elapsed time, so the texture jumps.
 */
#include "render/shaders/pcScrollShader.h"

#include <cmath>

#include "core/VekTimeBase.h"
#include "render/RenderItem.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvVertexFormat.h"

using namespace lit;

pcVuvShaderDef pcScrollShader::s_shaderDef("scroll_shader.xml");
pcScrollShader* pcScrollShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcScrollShader::s_tables;
D3DMATERIAL9 pcScrollShader::s_d3dMat = {};
// Shared by all scroll shaders. Until _StaticInit runs its time base is null, which makes
// ElapsedSeconds return 0.
pcScrollShader::TimeStamp pcScrollShader::s_TimeStamp;

void pcScrollShader::_RegisterKind() { shader_detail::KindRegistration::Register(s_Factory, s_tables); }

uint32_t pcScrollShader::GetRenderPhase(const VuvColor& color, const VuvShadingState*) const {
  // Any one source of translucency is enough: an item alpha of 254 already moves an opaque
  // material to phase 8.
  return (IsTransparent() || color.a < 255 || m_color.a < 255) ? 8 : 1;
}

void pcScrollShader::SetData(float u, float v) {
  // Both speeds are checked before either is written, so a refused call keeps the old pair. For
  // (0.5, 0) the stored U speed is -0.5, and after 3 seconds the U offset is -1.5.
  if (!MaterialDataIsFinite("Scroll", u, v)) return;
  m_fScrollU = -u;
  m_fScrollV = -v;
}

void pcScrollShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcScrollShader::_Create(uint32_t vertexFormat, const uint32_t* textureHashes,
                                     uint32_t numTextures, uint32_t flags, const VuvColor& color0,
                                     const VuvColor&) const {
  auto* shader = new pcScrollShader();
  shader->Bind();
  const uint32_t requested =
      RequestedFormat(0x22, vertexFormat, (vertexFormat & RVF_TEX1) != 0);
  shader->m_uiTexture = (textureHashes && numTextures != 0) ? textureHashes[0] : 0;
  // The filtered flags are stored first because MakeFormats below and the later state choices must
  // work from the same set.
  shader->m_uiFlags = KeepFlags(flags);
  shader->m_color = color0;
  MakeFormats(vertexFormat, requested, shader->m_uiFlags, 0x39E, 0x1E, &shader->m_pFormat,
              &shader->m_pZPrepassFormat);
  return shader;
}

void pcScrollShader::_StaticInit() {
  s_d3dMat = {};
  // Without a time base there is no stamp, and the offsets stay 0.
  s_TimeStamp.timeBase = VuvRenderer::GetTimeBase();
  s_TimeStamp.counter = s_TimeStamp.timeBase ? s_TimeStamp.timeBase->Counter() : 0;
}

void pcScrollShader::InitFixedFunctionShaderDef() {
  s_shaderDef.InitFixedFunction(0x28, 5, kNormalFixedStates);
}

float pcScrollShader::ElapsedSeconds() {
  const VekTimeBase* timeBase = s_TimeStamp.timeBase;
  // The counters are unsigned, so a clock that is behind the stamp would wrap to a huge time; it
  // counts as 0 instead.
  if (!timeBase || timeBase->Counter() < s_TimeStamp.counter) return 0.0f;
  // Subtracting and shifting as integers keeps precision, as only the elapsed ticks are turned
  // into a float, not the full counter.
  const uint64_t ticks = (timeBase->Counter() - s_TimeStamp.counter) >> VekTimeBase::TICK_SHIFT;
  return static_cast<float>(ticks) * VekTimeBase::SecondsPerTick();
}

void pcScrollShader::GetOffsets(float* u, float* v) const {
  // The time is read once so that U and V belong to the same moment.
  const float t = ElapsedSeconds();
  *u = m_fScrollU * t;
  *v = m_fScrollV * t;
}

void pcScrollShader::RenderZPrepass(const RenderItem* item) const {
  float ou = 0.0f;
  float ov = 0.0f;
  GetOffsets(&ou, &ov);
  // An identity 2x2 part followed by the shift. It matches Render_Prog1, so alpha-tested holes in
  // the depth line up with the colour pass.
  const float t[6] = {1.0f, 0.0f, 0.0f, 1.0f, ou, ov};
  lit::RenderZPrepass(item, m_uiFlags, m_color, m_uiTexture, m_pZPrepassFormat, t);
}

// ---- Fixed ----

uint32_t pcScrollShader::GetState_Fixed(const RenderItem* item) const {
  return NormalFixedState(m_uiFlags, m_color.a, item);
}

void pcScrollShader::Begin_Fixed(uint32_t state, uint32_t pass) const {
  BeginNormalFixed(state, pass, true);
}

void pcScrollShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  const VuvColor c = MaterialColor(m_color, item->m_color);
  // The material is static and rewritten for each draw; only diffuse and ambient change, the rest
  // stays as _StaticInit cleared it.
  s_d3dMat.Diffuse = ColorValue(c);
  s_d3dMat.Ambient = ColorValue(c);
  SetDeviceMaterial(s_d3dMat);
  if (NormalFixedItemStates(item, pass, m_uiFlags, c)) {
    BindTexture(0, m_uiTexture);
    // Shifted by the fractions of the offsets.
    float ou = 0.0f;
    float ov = 0.0f;
    GetOffsets(&ou, &ov);
    VekMatrix m;
    m.Reset();
    // Two-component coordinates enter the fixed-function transform as (u, v, 1), so the shift
    // belongs in the third row. Truncation keeps the sign: -1.5 becomes -0.5, which under wrap
    // addressing reads the same texel as 0.5.
    m.SetZAxis(ou - std::trunc(ou), ov - std::trunc(ov), 1.0f, 0.0f);
    VuvRenderer::pcFFSetTextureTransform(0, m);
  }
  DrawWith(item, m_pFormat);
}

// ---- Prog1 ----

uint32_t pcScrollShader::GetState_Prog1(const RenderItem* item) const {
  return NormalProg1State(m_uiFlags, m_color.a, item);
}

void pcScrollShader::Begin_Prog1(uint32_t state, uint32_t) const {
  // Removing the shadowed variant first lets one comparison choose the colour mask for both.
  const uint32_t s = NormalProg1Unshadowed(state);
  // Mask 7 leaves the target's alpha untouched, while 15 writes it too.
  Rs(kColorWrite, (s == kNormalProg1FarScene || s == kNormalProg1Blended) ? 7 : 15);
  Rs(kAlphaFunc, kCmpGreater);
  // Wrapping is required here, since the offsets grow without limit.
  Address(0, kAddressWrap);
  LinearFilters(0);
  if (IsNormalProg1Shadowed(state)) {
    VuvRenderer::pcSetTexture(1, VuvLight::_pShadowMapTexture);
    Address(1, kAddressWrap);
    LinearFilters(1);
  }
}

void pcScrollShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  const VuvColor c = MaterialColor(m_color, item->m_color);
  NormalProg1ItemStates(item, m_uiFlags, c);
  BindTexture(0, m_uiTexture);
  float ou = 0.0f;
  float ov = 0.0f;
  GetOffsets(&ou, &ov);
  // The offsets are not wrapped here.
  const float t[6] = {1.0f, 0.0f, 0.0f, 1.0f, ou, ov};
  WriteTextureConstants(c, t);
  DrawWith(item, m_pFormat);
}
