/*
 * Draws geometry purely for its stencil mark. Begin_Fixed sets up the cull, fog, stencil and
 * colour-write states, and Render_Fixed then changes just the stencil reference before its draw,
 * so it relies on Begin_Fixed having run first. State 0 is the single state, and the one row of
 * the fixed-function table belongs to it.
 */
#include "render/shaders/pcPreReflectionShader.h"

#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcPreReflectionShader::s_shaderDef("prereflection_shader.xml");
pcPreReflectionShader* pcPreReflectionShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcPreReflectionShader::s_tables;

namespace {
constexpr uint32_t kStencilReplace = 3;
constexpr uint32_t kStencilFail = 53;
}  // namespace

// Both pipelines run the same functions.
void pcPreReflectionShader::_RegisterKind() {
  using Registration = shader_detail::KindRegistration;
  Registration::Register<Registration::Prog1::kFixed>(s_Factory, s_tables);
}

void pcPreReflectionShader::Bind() { _BindPipeline(s_tables); }

// The texture hashes and both colours are ignored, since nothing here samples a texture or writes
// colour.
pcVuvShader* pcPreReflectionShader::_Create(uint32_t f, const uint32_t*, uint32_t, uint32_t flags,
                                            const VuvColor&, const VuvColor&) const {
  auto* shader = new pcPreReflectionShader();
  shader->Bind();
  shader->m_uiFlags = flags;
  shader->m_pFormat = pcVuvVertexFormat::Create(f, 0x2);
  return shader;
}

void pcPreReflectionShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{1, {0x11, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0, 1, kStates);
}

void pcPreReflectionShader::Begin_Fixed(uint32_t, uint32_t) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kFogEnable, 0);
  Rs(D3DRS_STENCILENABLE, 1);
  Rs(D3DRS_STENCILFUNC, kCmpAlways);
  Rs(D3DRS_STENCILREF, 0);
  Rs(D3DRS_STENCILMASK, 0xFFFFFFFFu);
  Rs(kStencilWriteMask, 0xFFFFFFFFu);
  // The stencil test passes everywhere, so the depth test alone decides what is marked: a pixel
  // behind nearer geometry keeps its old stencil value.
  Rs(D3DRS_STENCILZFAIL, kStencilKeep);
  Rs(kStencilFail, kStencilKeep);
  Rs(D3DRS_STENCILPASS, kStencilReplace);
  Rs(lit::kColorWrite, 0);
}

void pcPreReflectionShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  // Replaces the 0 set by Begin_Fixed. The identifier is read at draw time, so a value written
  // after creation still counts.
  Rs(D3DRS_STENCILREF, static_cast<uint32_t>(static_cast<int32_t>(m_reflectionID)));
  lit::DrawWith(item, m_pFormat);
}
