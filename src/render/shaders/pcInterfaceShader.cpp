/*
 * Draws flat interface elements at once, with depth testing and fog off. Each Render call binds
 * the textures, loads the vertex format of the current mode, sets the item's colour and draws.
 * With a drop shadow the item is drawn three times over: MarkItem records its pixels in the
 * stencil, the shifted dark copy fills the pixels around them, and UnmarkWith draws the visible
 * item. The fixed-function path moves and darkens the copy through the world matrix and texture
 * factor, the program path through shader constants. _StaticInit must have created the shared
 * vertex formats before the first draw.
 */
#include "render/shaders/pcInterfaceShader.h"

#include "core/VekMatrix.h"
#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvSegment.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

#include "port/d3d/BXD3DStates.h"
#include "port/d3d/BXIDirect3DDevice.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcInterfaceShader::s_shaderDef("interface_shader.xml");
pcInterfaceShader* pcInterfaceShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcInterfaceShader::s_tables;
const pcVuvVertexFormat* pcInterfaceShader::s_pBitmapTexVertexFormat = nullptr;
const pcVuvVertexFormat* pcInterfaceShader::s_pBitmapPosVertexFormat = nullptr;
const pcVuvVertexFormat* pcInterfaceShader::s_pMaskedVertexFormat = nullptr;
const pcVuvVertexFormat* pcInterfaceShader::s_pVectorVertexFormat = nullptr;
const pcVuvVertexFormat* pcInterfaceShader::s_pColouredVertexFormat = nullptr;

namespace {

// Direct3D's index for the first world matrix, D3DTS_WORLD.
constexpr uint32_t kWorld = 256;

// The shadow's colour: black at half the item's alpha.
VuvColor ShadowColor(const VuvColor& item) {
  // The shift rounds down: alpha 255 gives 127, and alpha 1 gives 0, which leaves no visible
  // shadow.
  return VuvColor{VuvColor::BLACK.r, VuvColor::BLACK.g, VuvColor::BLACK.b,
                  static_cast<uint8_t>(item.a >> 1)};
}

// The result refers to the item's own matrix or to the global identity, so a caller that wants to
// change it must copy it first.
const VekMatrix& WorldOf(const RenderItem* item) {
  return item->m_pmObjWorld ? *item->m_pmObjWorld : gMatrixIdentity;
}

void Draw(const RenderItem* item) {
  if (item->m_pPrim) item->m_pPrim->Draw();
}

// A drop shadow lies behind its item: it darkens only what the item leaves uncovered, so that a
// translucent item (a text in a side's colour, a fading line) never shows its own shadow through
// itself as a second, offset outline. Every pixel the item covers at all is marked in one
// stencil bit before the shadow (the filtered edges of a stroke one pixel wide are covered by
// less than half, and a shadow seen through them doubles the stroke), the shadow draws where the
// bit is clear, and the item's own drawing clears the bit again.
constexpr uint32_t kStencilZero = 2, kStencilReplace = 3;
constexpr uint32_t kShadowMaskBit = 0x80;

void MarkItem(const RenderItem* item) {
  Rs(D3DRS_STENCILENABLE, 1);
  Rs(D3DRS_STENCILREF, kShadowMaskBit);
  // Both masks are 0x80, so the other seven stencil bits neither influence the test nor get
  // changed.
  Rs(D3DRS_STENCILMASK, kShadowMaskBit);
  Rs(kStencilWriteMask, kShadowMaskBit);
  Rs(D3DRS_STENCILFAIL, kStencilKeep);
  Rs(D3DRS_STENCILZFAIL, kStencilKeep);
  Rs(D3DRS_STENCILFUNC, kCmpAlways);
  Rs(D3DRS_STENCILPASS, kStencilReplace);
  // This first draw touches the stencil alone. The alpha test drops pixels of alpha 0, so the
  // empty parts of a bitmap stay unmarked and can still receive the shadow.
  Rs(lit::kColorWrite, 0);
  Rs(lit::kAlphaTest, 1);
  Rs(lit::kAlphaFunc, lit::kCmpGreater);
  Rs(lit::kAlphaRef, 0);
  Draw(item);
  Rs(lit::kAlphaTest, 0);
  Rs(lit::kColorWrite, 0xF);
  // From here a draw passes only where the bit is clear, since the reference 0x80 must differ from
  // the stored bit. The stencil test stays enabled for the shadow, so UnmarkWith has to follow to
  // switch it off.
  Rs(D3DRS_STENCILFUNC, kCmpNotEqual);
  Rs(D3DRS_STENCILPASS, kStencilKeep);
}

// Draws the item itself, everywhere, and writes zero under the write mask MarkItem left in force,
// which clears just the marked bit. World, colour and stages must be back to the values used for
// marking, or some marks would survive into a later shadow.
void UnmarkWith(const RenderItem* item) {
  Rs(D3DRS_STENCILFUNC, kCmpAlways);
  Rs(D3DRS_STENCILPASS, kStencilZero);
  Draw(item);
  Rs(D3DRS_STENCILENABLE, 0);
}

void PixelColor(const VuvColor& c) {
  if (BXIDirect3DDevice* device = VuvRenderer::pcGetDevice()) {
    const float v[4] = {c.r * lit::kInv255, c.g * lit::kInv255, c.b * lit::kInv255,
                        c.a * lit::kInv255};
    device->SetPixelShaderConstantF(pcInterfaceShader::kPixelColorRegister, v, 1);
  }
}

// The offset goes into the last two components of the register, the first two being 1. If the lock
// yields null, the constant keeps its former value.
void ShadowOffsetConstant(float x, float y) {
  constexpr uint32_t offset = pcInterfaceShader::kShadowOffsetRegister;
  if (pcVuvVertexShaderConstantRegister* r = VuvRenderer::pcLockVertexShaderConstants(offset, 3)) {
    r[offset].Set(1.0f, 1.0f, x, y);
    VuvRenderer::pcUnlockVertexShaderConstants(r);
  }
}

}  // namespace

void pcInterfaceShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcInterfaceShader::Bind() { _BindPipeline(s_tables); }

// The vertex format argument is ignored because the mode chooses the format at draw time. Textures
// are kept as name hashes and bound by hash on every draw, so SetTexture takes effect at the next
// one; an absent first texture is stored as 0.
pcVuvShader* pcInterfaceShader::_Create(uint32_t, const uint32_t* textureHashes,
                                        uint32_t numTextures, uint32_t flags, const VuvColor&,
                                        const VuvColor&) const {
  auto* shader = new pcInterfaceShader();
  shader->Bind();
  shader->m_uiTexture0 = (numTextures >= 1 && textureHashes) ? textureHashes[0] : 0;
  shader->m_uiTexture1 = lit::SecondTexture(textureHashes, numTextures);
  shader->m_uiFlags = flags;
  return shader;
}

void pcInterfaceShader::_StaticInit() {
  s_pBitmapTexVertexFormat = pcVuvVertexFormat::Create(0x202, 0x202);
  // Describes the same 0x202 vertices as the line above but requests only 0x002, so a bitmap
  // without a texture can use the same vertex layout.
  s_pBitmapPosVertexFormat = pcVuvVertexFormat::Create(0x202, 0x002);
  s_pMaskedVertexFormat = pcVuvVertexFormat::Create(0x402, 0x402);
  s_pVectorVertexFormat = pcVuvVertexFormat::Create(0x082, 0x082);
  s_pColouredVertexFormat = pcVuvVertexFormat::Create(kColouredBitmapFormat, kColouredBitmapFormat);
}

bool pcInterfaceShader::DrawsColouredBitmaps() { return !s_shaderDef.HasPrograms(); }

void pcInterfaceShader::InitFixedFunctionShaderDef() {
  // One entry for each value GetState_Fixed returns for the known modes, 0 to 3, and each takes a
  // single pass.
  static const pcVuvShaderDef::FixedFunctionStateT kStates[kStateCount] = {
      {1, {0x11, 0, 0, 0}}, {1, {0x11, 0, 0, 0}}, {1, {0x11, 0, 0, 0}}, {1, {0x11, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x28, kStateCount, kStates);
}

uint32_t pcInterfaceShader::GetState_Fixed(const RenderItem*) const {
  // Mode and state numbers overlap: kColouredBitmap and kStateTexturedBitmap are both 3. Both
  // bitmap modes therefore go by the texture, so a coloured bitmap without one gives state 2, not
  // 3.
  if (m_iMode == kBitmap || m_iMode == kColouredBitmap) {
    return m_uiTexture0 != 0 ? kStateTexturedBitmap : static_cast<uint32_t>(kBitmap);
  }
  return static_cast<uint32_t>(m_iMode);
}

void pcInterfaceShader::BeginCommon() {
  Rs(lit::kAlphaBlend, 1);
  // Only the source factor is common; the destination factor depends on m_uiFlags and is set for
  // each item in ItemTextures.
  Rs(lit::kSrcBlend, lit::kBlendSrcAlpha);
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(kZEnable, 0);
  Rs(lit::kFogEnable, 0);
  for (uint32_t s = 0; s < 2; ++s) {
    lit::Address(s, lit::kAddressClamp);
    lit::LinearFilters(s);
  }
}

void pcInterfaceShader::Begin_Fixed(uint32_t, uint32_t) const {
  BeginCommon();
  // Stage 1 reads the second set of texture coordinates, which the masked mode needs for its
  // second texture.
  lit::Tss(1, D3DTSS_TEXCOORDINDEX, 1);
}

void pcInterfaceShader::Begin_Prog1(uint32_t, uint32_t) const { BeginCommon(); }

void pcInterfaceShader::ItemTextures() const {
  lit::BindTexture(0, m_uiTexture0);
  lit::BindTexture(1, m_uiTexture1);
  SetEffectDestBlend(m_uiFlags, false);
}

const pcVuvVertexFormat* pcInterfaceShader::ModeFormat() const {
  switch (m_iMode) {
    case kBitmap: return m_uiTexture0 ? s_pBitmapTexVertexFormat : s_pBitmapPosVertexFormat;
    case kVector: return s_pVectorVertexFormat;
    case kMasked: return s_pMaskedVertexFormat;
    case kColouredBitmap: return s_pColouredVertexFormat;
    default: return nullptr;
  }
}

// The bitmap's stages: the colour (the factor, or the vertices' colour) times the texture.
void pcInterfaceShader::BitmapStages(bool vertexColour) const {
  if (vertexColour) {
    VertexColorMaterial();
  } else {
    Rs(lit::kColorVertex, 0);
  }
  const uint32_t colour = vertexColour ? D3DTA_DIFFUSE : D3DTA_TFACTOR;
  // Without a texture the stage passes the colour straight through and ignores the texture
  // argument.
  const uint32_t op = m_uiTexture0 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
  lit::ColorOp(0, op, colour, D3DTA_TEXTURE);
  lit::AlphaOp(0, op, colour, D3DTA_TEXTURE);
  // A texture without alpha leaves the alpha to the colour.
  const VuvTexture* t = m_uiTexture0 ? VuvTexture::Find(m_uiTexture0) : nullptr;
  // Must come after AlphaOp, whose modulate it replaces.
  if (t && t->GetFormat() == D3DFMT_X8R8G8B8) lit::Tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  lit::DisableStage(1);
}

void pcInterfaceShader::Render_Fixed(const RenderItem* item, uint32_t) const {
  ItemTextures();
  const pcVuvVertexFormat* format = ModeFormat();
  // An unknown mode has no format, and the draw then goes on with whichever one was loaded before.
  if (format) VuvRenderer::pcLoadFormat(format);
  const bool coloured = m_iMode == kColouredBitmap;
  if (m_iMode == kBitmap || coloured) {
    BitmapStages(coloured);
  } else if (m_iMode == kVector) {
    VertexColorMaterial();
    lit::ColorOp(0, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_DIFFUSE);
    lit::AlphaOp(0, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_DIFFUSE);
    lit::DisableStage(1);
  } else if (m_iMode == kMasked) {
    Rs(lit::kColorVertex, 0);
    lit::ColorOp(0, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_TEXTURE);
    lit::AlphaOp(0, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_TEXTURE);
    // Stage 1 multiplies the result of stage 0 by the second texture, alpha included: an item
    // alpha of 0.5, a first texel of 1 and a second of 0.5 give 0.25.
    lit::ColorOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
    lit::AlphaOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
    lit::DisableStage(2);
  }
  const VekMatrix& world = WorldOf(item);
  VuvRenderer::pcSetTransform(kWorld, world);
  Rs(lit::kTextureFactor, D3DColor(item->m_color));
  if (!m_bDropShadow) {
    Draw(item);
    return;
  }
  MarkItem(item);
  // A copy, because the original is needed again for the final draw. The shift is added to the
  // translation, so an item at (100, 50) casts its shadow at (102, 48).
  VekMatrix shifted = world;
  VekVector3& t = shifted.GetTranslation();
  t.x += 2.0f;
  t.y += -2.0f;
  VuvRenderer::pcSetTransform(kWorld, shifted);
  Rs(lit::kTextureFactor, D3DColor(ShadowColor(item->m_color)));
  // Coloured bitmaps cast the shadow of the factor, as one bitmap does.
  if (coloured) BitmapStages(false);
  Draw(item);
  // Stages, world and factor all return to the item's own before UnmarkWith, which draws the
  // visible element.
  if (coloured) BitmapStages(true);
  VuvRenderer::pcSetTransform(kWorld, world);
  Rs(lit::kTextureFactor, D3DColor(item->m_color));
  UnmarkWith(item);
}

void pcInterfaceShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  ItemTextures();
  if (const pcVuvVertexFormat* format = ModeFormat()) VuvRenderer::pcLoadFormat(format);
  // The constant outlives a draw, so a zero offset is written even for items without a shadow.
  ShadowOffsetConstant(0.0f, 0.0f);
  PixelColor(item->m_color);
  if (!m_bDropShadow) {
    Draw(item);
    return;
  }
  MarkItem(item);
  ShadowOffsetConstant(2.0f, -2.0f);
  PixelColor(ShadowColor(item->m_color));
  Draw(item);
  ShadowOffsetConstant(0.0f, 0.0f);
  PixelColor(item->m_color);
  UnmarkWith(item);
}

void pcInterfaceShader::SetAdditive(bool on) {
  // Changes the one bit and leaves the other flags alone; ItemTextures picks it up at the next
  // draw.
  m_uiFlags = on ? (m_uiFlags | MATERIAL_ADDITIVE) : (m_uiFlags & ~MATERIAL_ADDITIVE);
}
bool pcInterfaceShader::IsAdditive() const { return (m_uiFlags & MATERIAL_ADDITIVE) != 0; }
