/*
 * Draws model geometry with one diffuse texture and the product of the material's and the item's
 * colour. In each pipeline GetState sorts an item into a group, Begin sets the group's states, and
 * Render adds the item's own and draws. Prog1 remembers in two statics what the texture constants
 * last received, so Begin_Prog1 must run before the first Render_Prog1 of a group to bring
 * registers and statics into step.
 */
#include "render/shaders/pcNormalShader.h"

#include "render/RenderItem.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvShadingState.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace lit;

pcVuvShaderDef pcNormalShader::s_shaderDef("normal_shader.xml");
pcNormalShader* pcNormalShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcNormalShader::s_tables;
D3DMATERIAL9 pcNormalShader::s_d3dMat = {};
VuvColor pcNormalShader::s_colorDiffusePrev{255, 255, 255, 255};
bool pcNormalShader::s_bTextureTransformPrev = false;

void pcNormalShader::_RegisterKind() { shader_detail::KindRegistration::Register(s_Factory, s_tables); }

VuvColor pcNormalShader::MaterialColor(const VuvColor& m, const VuvColor& i) {
  // The lit:: is needed: unqualified, the name would find this member and recurse without end. A
  // material channel of 200 with an item channel of 128 gives trunc(100.39 + 0.5) = 100.
  return lit::MaterialColor(m, i);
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
  const uint32_t requested = RequestedFormat(2 | (vertexFormat & RVF_NORMAL), vertexFormat,
                                             (vertexFormat & RVF_TEX1) != 0);
  m_uiTexture = (numTextures != 0 && textureHashes) ? textureHashes[0] : 0;
  // The flags must be stored before the MakeFormats call, which takes them from the member.
  m_uiFlags = KeepFlags(flags);
  m_color = color;
  MakeFormats(vertexFormat, requested, m_uiFlags, 0x39E, 0x1E, &m_pFormat, &m_pZPrepassFormat);
}

// Render_Fixed rewrites only Diffuse and Ambient, so the zeros set here remain in the specular,
// emissive and power fields.
void pcNormalShader::_StaticInit() { s_d3dMat = {}; }

void pcNormalShader::InitFixedFunctionShaderDef() {
  s_shaderDef.InitFixedFunction(0x28, 5, kNormalFixedStates);
}

// ---- Fixed ----

uint32_t pcNormalShader::GetState_Fixed(const RenderItem* item) const {
  return NormalFixedState(m_uiFlags, m_color.a, item);
}

void pcNormalShader::Begin_Fixed(uint32_t state, uint32_t pass) const {
  BeginNormalFixed(state, pass, false);
}

void pcNormalShader::End_Fixed(uint32_t, uint32_t) const {}

void pcNormalShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  const VuvColor c = MaterialColor(m_color, item->m_color);
  s_d3dMat.Diffuse = ColorValue(c);
  s_d3dMat.Ambient = ColorValue(c);
  SetDeviceMaterial(s_d3dMat);
  const bool textured = NormalFixedItemStates(item, pass, m_uiFlags, c);
  if (textured) {
    float t[6];
    const bool hasTransform = BindDiffuseTexture(item, m_uiTexture, t);
    SetFixedTextureTransform(hasTransform ? t : nullptr);
  }
  DrawWith(item, m_pFormat);
}

// ---- Prog1 ----

uint32_t pcNormalShader::GetState_Prog1(const RenderItem* item) const {
  return NormalProg1State(m_uiFlags, m_color.a, item);
}

void pcNormalShader::Begin_Prog1(uint32_t state, uint32_t pass) const {
  const uint32_t s = NormalProg1Unshadowed(state);
  // 7 lets red, green and blue through, 15 alpha as well. Alpha is written only in the first pass
  // of a state that is neither far-scene nor blended; a shadowed state is judged by its unshadowed
  // counterpart.
  Rs(kColorWrite,
     (s == kNormalProg1FarScene || s == kNormalProg1Blended || pass != kFirstPass) ? 7 : 15);
  Rs(kAlphaFunc, kCmpGreater);
  Address(0, kAddressWrap);
  LinearFilters(0);
  if (IsNormalProg1Shadowed(state)) {
    VuvRenderer::pcSetTexture(1, VuvLight::_pShadowMapTexture);
    Address(1, VuvLight::_uiShadowMapWrapMode);
    Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    LinearFilters(1);
  }
  // Puts the registers into the condition that the two statics record below. Changing one side
  // without the other would make Render_Prog1 skip a write it needs.
  WriteTextureConstants(VuvColor{255, 255, 255, 255}, nullptr);
  s_colorDiffusePrev = VuvColor{255, 255, 255, 255};
  s_bTextureTransformPrev = false;
}

void pcNormalShader::End_Prog1(uint32_t, uint32_t) const {}

void pcNormalShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  const VuvColor c = MaterialColor(m_color, item->m_color);
  NormalProg1ItemStates(item, m_uiFlags, c);

  float t[6];
  const bool hasTransform = BindDiffuseTexture(item, m_uiTexture, t);
  // A transform on the previous item also forces a write, to clear it for an item that has none.
  // Straight after Begin_Prog1, white items without a transform write nothing.
  if (hasTransform || s_bTextureTransformPrev || !(c == s_colorDiffusePrev)) {
    WriteTextureConstants(c, hasTransform ? t : nullptr);
    s_colorDiffusePrev = c;
    s_bTextureTransformPrev = hasTransform;
  }
  VuvRenderer::pcLoadFormat(m_pFormat);
  if (item->m_pPrim && (item->m_uiFlags & RENDERITEM_EXTRADRAWS)) {
    // With a reference of 0xFC the alpha test passes only 253 and up, so this draw puts just the
    // near-solid texels into the depth buffer. Reference and depth write go back before the final
    // draw blends the softer rest.
    if (IsAnyAlpha() && c.a == 255 && (m_uiFlags & MATERIAL_ZWRITEPASS)) {
      Rs(kAlphaRef, 0xFC);
      Rs(kZWrite, 1);
      item->m_pPrim->Draw();
      Rs(kAlphaRef, 1);
      Rs(kZWrite, 0);
    }
    if ((m_uiFlags & MATERIAL_BACKFACESFIRST) && (m_uiFlags & MATERIAL_DOUBLESIDED)) {
      // Culling front faces draws the back ones first; the final draw below then lays the front
      // faces over them.
      VuvRenderer::pcSetCullMode(pcVuvCull_Front);
      item->m_pPrim->Draw();
      VuvRenderer::pcSetCullMode(pcVuvCull_Back);
    }
  }
  if (item->m_pPrim) item->m_pPrim->Draw();
}

// ---- z-prepass ----

void pcNormalShader::RenderZPrepass(const RenderItem* item) const {
  lit::RenderZPrepass(item, m_uiFlags, m_color, m_uiTexture, m_pZPrepassFormat);
}
