/*
 * Draws textured cards lit by their vertex colours, through the fixed-function pipeline or through
 * programs. On either path GetState picks a state from the item's alpha and shadowing, Begin sets
 * what that state and pass share, and Render adds what depends on the item or the material flags,
 * then draws. Opaque fixed-function items take two passes: colour into RGB, then a fade into the
 * frame's alpha. _Create settles the texture, flags and vertex formats that the drawing methods
 * read later, while s_d3dMat is one material shared by all shaders of the kind and refilled for
 * each item.
 */
#include "render/shaders/pcFoliageShader.h"

#include "render/RenderItem.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/LitMaterialRules.h"

using namespace lit;

namespace {

// Fixed-function states: opaque (colour, fade); blended; opaque shadowed (colour, fade).
constexpr pcVuvShaderDef::FixedFunctionStateT
    kFoliageFFStates[pcFoliageShader::kFixedStateCount] = {
    {2, {0x42, 0x21, 0, 0}},
    {1, {0x42, 0, 0, 0}},
    {2, {0x42, 0x21, 0, 0}},
};

// The fade into the frame's alpha from stage 0.
void FadePass() {
  // Mask 8 writes alpha alone, the channel that the colour pass leaves out with its mask 7, so
  // neither pass overwrites the other's result.
  Rs(kColorWrite, 8);
  Rs(kZWrite, 0);
  Rs(kAlphaBlend, 0);
  Rs(kAlphaTest, 0);
  FadeRampStage(0);
  ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  DisableStage(1);
}

void WrapModulateColorAndAlpha() {
  Address(0, kAddressWrap);
  ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
  AlphaOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
}

}  // namespace

pcVuvShaderDef pcFoliageShader::s_shaderDef("foliage_shader.xml");
pcFoliageShader* pcFoliageShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcFoliageShader::s_tables;
D3DMATERIAL9 pcFoliageShader::s_d3dMat = {};

void pcFoliageShader::_RegisterKind() { shader_detail::KindRegistration::Register(s_Factory, s_tables); }

uint32_t pcFoliageShader::GetRenderPhase(const VuvColor& color, const VuvShadingState*) const {
  // An alpha of 254 already means the blended phase. IsOpaqueItem draws the same line, and the two
  // must agree, or an item would be queued in one phase and drawn with the states of the other.
  return (lit::IsTransparent(m_uiFlags) || color.a != 255) ? 8 : 1;
}

void pcFoliageShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcFoliageShader::_Create(uint32_t vertexFormat, const uint32_t* textureHashes,
                                      uint32_t numTextures, uint32_t flags, const VuvColor&,
                                      const VuvColor&) const {
  auto* shader = new pcFoliageShader();
  shader->Bind();
  // A null array or a count of zero gives name 0.
  const uint32_t name = (textureHashes && numTextures != 0) ? textureHashes[0] : 0;
  shader->m_pTexture = VuvTexture::FindOrWarn(name);
  shader->m_uiFlags = flags;
  // The 0x180 bits are requested only where the source vertices have them; 0x2 and the texture
  // coordinates are requested regardless.
  const uint32_t requested = 0x2 | RVF_TEX1 | (vertexFormat & 0x180);
  shader->m_pFormat = pcVuvVertexFormat::Create(vertexFormat, requested);
  // A hard-edged material needs its texture coordinates in the prepass for the alpha test; the
  // others request 0x2 alone. A transparent material keeps a null prepass format.
  if (!lit::IsTransparent(flags)) {
    shader->m_pZPrepassFormat =
        pcVuvVertexFormat::Create(vertexFormat, IsHardEdged(flags) ? requested : 0x2);
  }
  return shader;
}

void pcFoliageShader::_StaticInit() { s_d3dMat = {}; }

void pcFoliageShader::InitFixedFunctionShaderDef() {
  s_shaderDef.InitFixedFunction(0x14, 3, kFoliageFFStates);
}

bool pcFoliageShader::IsOpaqueItem(const RenderItem* item) const {
  return !lit::IsTransparent(m_uiFlags) && item->m_color.a == 255;
}

uint32_t pcFoliageShader::GetState_Fixed(const RenderItem* item) const {
  // Blending is tested first, so a fading item takes no shadow on this path; GetState_Prog1 has a
  // separate state for that case.
  if (!IsOpaqueItem(item)) return kFixedBlended;
  return IsShadowed(item) ? kFixedShadowed : kFixedOpaque;
}

uint32_t pcFoliageShader::GetState_Prog1(const RenderItem* item) const {
  const bool shadowed = IsShadowed(item);
  if (IsOpaqueItem(item)) return shadowed ? kProg1ShadowedOpaque : kProg1Opaque;
  return shadowed ? kProg1ShadowedBlended : kProg1Blended;
}

void pcFoliageShader::Begin_Fixed(uint32_t state, uint32_t pass) const {
  LinearFilters(0);
  // Lit by the vertex colours.
  Rs(kColorVertex, 1);
  Rs(kEmissiveSource, D3DMCS_MATERIAL);
  Rs(kDiffuseSource, D3DMCS_COLOR1);
  Rs(kAmbientSource, D3DMCS_COLOR1);
  if ((state == kFixedOpaque || state == kFixedShadowed) && pass == kSecondPass) {
    // The alpha test of the colour pass leaves holes, and the equal-depth test keeps the fade out
    // of them. In the shadowed state this depends on the hard-edge flag, so Render_Fixed decides
    // it.
    if (state == kFixedOpaque) Rs(kZFunc, kCmpEqual);
    FadePass();
    return;
  }
  switch (state) {
    case kFixedOpaque:
      Rs(kColorWrite, 7);
      Rs(kAlphaBlend, 0);
      Rs(kAlphaTest, 1);
      Rs(kAlphaFunc, kCmpGreater);
      // With a vertex alpha of 255, a texel alpha of 128 passes and 127 is dropped.
      Rs(kAlphaRef, 0x7F);
      WrapModulateColorAndAlpha();
      DisableStage(1);
      break;
    case kFixedBlended:
      BlendedPassStates();
      Rs(kZWrite, 0);
      WrapModulateColorAndAlpha();
      FadeOnStage1(D3DTOP_MODULATE);
      break;
    case kFixedShadowed:
      Rs(kColorWrite, 7);
      Rs(kAlphaBlend, 0);
      Address(0, kAddressWrap);
      ColorOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
      // The alpha is the texture's alone, so vertex alpha does not shift the cutoff that
      // Render_Fixed sets for hard-edged materials.
      AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
      ShadowOnStage1();
      break;
    default:
      break;
  }
}

void pcFoliageShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  s_d3dMat.Diffuse = ColorValue(item->m_color);
  s_d3dMat.Ambient = ColorValue(item->m_color);
  SetDeviceMaterial(s_d3dMat);
  SetCullMode(m_uiFlags);
  const bool hard = IsHardEdged(m_uiFlags);
  // In the second pass stage 0 holds the fade ramp, which the card's texture must not replace. The
  // blended state turns this back on because its colour draw needs the texture.
  bool textured = pass == kFirstPass;
  switch (item->m_uiShaderState) {
    case kFixedOpaque:
      if (pass == kFirstPass) ZWriteUnlessPrepassed(item);
      break;
    case kFixedBlended:
      SetDestBlend(m_uiFlags);
      // The cutoff of a hard-edged card sinks with the item's alpha: 255 gives 127, 100 gives 50.
      Rs(kAlphaRef, hard ? item->m_color.a >> 1 : 1);
      textured = true;
      break;
    case kFixedShadowed:
      if (pass == kFirstPass) {
        Rs(kAlphaTest, hard ? 1 : 0);
        if (hard) {
          Rs(kAlphaFunc, kCmpGreater);
          Rs(kAlphaRef, 0x7F);
        }
        ZWriteUnlessPrepassed(item);
      } else if (hard) {
        // Only the alpha-tested colour pass left holes: its fade goes where it drew.
        Rs(kZFunc, kCmpEqual);
      }
      break;
    default:
      break;
  }
  if (textured) VuvRenderer::pcSetTexture(0, m_pTexture);
  DrawWith(item, m_pFormat);
}

void pcFoliageShader::Begin_Prog1(uint32_t state, uint32_t) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(kAlphaTest, 1);
  Rs(kAlphaFunc, kCmpGreater);
  Rs(kAlphaRef, 1);
  Address(0, kAddressClamp);
  LinearFilters(0);
  Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  // Stage 1 is set up for the shadowed states alone. The projected flag divides the coordinates by
  // their last component before the lookup.
  if (state == kProg1ShadowedOpaque || state == kProg1ShadowedBlended) {
    VuvRenderer::pcSetTexture(1, VuvLight::_pShadowMapTexture);
    Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    Address(1, VuvLight::_uiShadowMapWrapMode);
    LinearFilters(1);
  }
}

void pcFoliageShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  // The reverse of IsOpaqueItem's test, so the blending set here matches the state GetState_Prog1
  // chose.
  if (lit::IsTransparent(m_uiFlags) || item->m_color.a < 255) {
    Rs(kAlphaBlend, 1);
    Rs(kZWrite, 0);
    Rs(kSrcBlend, kBlendSrcAlpha);
    SetDestBlend(m_uiFlags);
  } else {
    Rs(kAlphaBlend, 0);
    ZWriteUnlessPrepassed(item);
  }
  VuvRenderer::pcSetTexture(0, m_pTexture);
  // The locked pointer is indexed by the absolute register number, not from the start of the
  // locked range.
  pcVuvVertexShaderConstantRegister* r =
      VuvRenderer::pcLockVertexShaderConstants(kMaterialColorRegister, 1);
  const VuvColor& c = item->m_color;
  r[kMaterialColorRegister].Set(c.r * kInv255, c.g * kInv255, c.b * kInv255, c.a * kInv255);
  VuvRenderer::pcUnlockVertexShaderConstants(r);
  DrawWith(item, m_pFormat);
}

void pcFoliageShader::RenderZPrepass(const RenderItem* item) const {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  VuvRenderer::pcSetTexture(0, m_pTexture);
  Rs(kAlphaRef, 0x40);
  Rs(kColorVertex, 1);
  Rs(kEmissiveSource, D3DMCS_MATERIAL);
  Rs(kDiffuseSource, D3DMCS_MATERIAL);
  Rs(kAmbientSource, D3DMCS_MATERIAL);
  Address(0, kAddressClamp);
  const VuvColor& c = item->m_color;
  // Alpha is forced to 255 so that an item's fade does not push texels below the 0x40 cutoff and
  // open extra holes in the depth.
  const VuvColor opaque{c.r, c.g, c.b, 255};
  WriteTextureConstants(opaque, nullptr);
  DrawWith(item, m_pZPrepassFormat);
}
