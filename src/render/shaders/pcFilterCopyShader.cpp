/*
 * Builds a weighted sum of shifted copies of one texture inside another, as a blur needs.
 * SetTextures and SetSamples supply the input before the item is drawn; both Render_ methods then
 * go through DrawIntoTarget, which switches the render target, runs the loop for its pipeline and
 * puts the old target back. The first draw replaces the target's content and later draws add to
 * it. The loops share a mutable cursor, m_uiCurSample, which lets a later pass carry on where the
 * earlier one stopped.
 */
#include "render/shaders/pcFilterCopyShader.h"

#include <algorithm>

#include "core/VekError.h"
#include "core/VekMatrix.h"
#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DTexture.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcFilterCopyShader::s_shaderDef("filtercopy_shader.xml");
pcFilterCopyShader* pcFilterCopyShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcFilterCopyShader::s_tables;

namespace {
constexpr uint32_t kFillSolid = 3;
constexpr uint32_t kMaxMipLevel = 9;  // D3DSAMP_MAXMIPLEVEL
}  // namespace

void pcFilterCopyShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcFilterCopyShader::Bind() { _BindPipeline(s_tables); }

// The texture hashes, flags and colours are ignored. A new shader has no textures and no samples,
// so it draws nothing until both setters have been called.
pcVuvShader* pcFilterCopyShader::_Create(uint32_t f, const uint32_t*, uint32_t, uint32_t,
                                         const VuvColor&, const VuvColor&) const {
  auto* shader = new pcFilterCopyShader();
  shader->Bind();
  shader->m_pFormat = pcVuvVertexFormat::Create(f, f);
  return shader;
}

void pcFilterCopyShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{1, {0x11, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0x10, 1, kStates);
}

// The pointers are kept and followed when the item is rendered, so both textures must live until
// then.
void pcFilterCopyShader::SetTextures(const VuvTexture* source, const VuvTexture* target) {
  m_pSource = source;
  m_pTarget = target;
}

void pcFilterCopyShader::SetSamples(uint32_t count, const FilterCopyShaderSample* samples) {
  if (count > kMaxSamples) {
    VEK_WARN("filter copy given %u samples: the first %u are kept", count, kMaxSamples);
    count = kMaxSamples;
  }
  // A null array must bring the count to 0 before the copy, which then has an empty range. The
  // samples are copied, so the caller's array may go away afterwards.
  if (!samples) count = 0;
  std::copy(samples, samples + count, m_aSamples);
  m_uiNumSamples = count;
}

uint32_t pcFilterCopyShader::GetState_Fixed(const RenderItem*) const {
  m_uiCurSample = 0;
  return 0;
}

uint32_t pcFilterCopyShader::GetState_Prog1(const RenderItem*) const {
  m_uiCurSample = 0;
  // The state is the number of samples left after the full groups: 6 gives 2, 8 gives 0 and 13
  // gives 1. Up to four samples fit in one group, so 3 gives 0 as well.
  return m_uiNumSamples <= 4 ? 0 : (m_uiNumSamples & 3);
}

void pcFilterCopyShader::BeginCommon() {
  VuvRenderer::pcSetCullMode(pcVuvCull_None);
  Rs(lit::kFogEnable, 0);
  Rs(lit::kZWrite, 0);
  Rs(kZEnable, 0);
  Rs(D3DRS_FILLMODE, kFillSolid);
  Rs(lit::kAlphaTest, 0);
  // Factors of one make a blended draw a plain addition. Blending itself is switched by the draw
  // loops, which leave it off for the first draw.
  Rs(lit::kSrcBlend, lit::kBlendOne);
  Rs(lit::kDestBlend, lit::kBlendOne);
}

void pcFilterCopyShader::Begin_Prog1(uint32_t, uint32_t) const {
  BeginCommon();
  // One sampler for each sample of a group, all reading the same source. Clamping makes offsets
  // past the border repeat the edge texels instead of bringing in the opposite side.
  for (uint32_t s = 0; s < 4; ++s) {
    lit::Address(s, lit::kAddressClamp);
    lit::Samp(s, kMaxMipLevel, 0);
    lit::Samp(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    lit::Samp(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    lit::Samp(s, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  }
}

void pcFilterCopyShader::Begin_Fixed(uint32_t, uint32_t) const {
  BeginCommon();
  // The primitive is already in clip space, so these transforms must leave it unchanged.
  VuvRenderer::pcSetTransform(2, gMatrixIdentity);
  VuvRenderer::pcSetTransform(3, gMatrixIdentity);
  lit::Address(0, lit::kAddressClamp);
  lit::Samp(0, kMaxMipLevel, 0);
  lit::Samp(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  lit::Samp(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  lit::Samp(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  // The texture factor carries the sample's weight, so each draw yields texture x weight in colour
  // and alpha.
  lit::ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
  lit::AlphaOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
  lit::DisableStage(1);
}

bool pcFilterCopyShader::DrawIntoTarget(const RenderItem* item, uint32_t pass, bool fixed) const {
  if (!m_pSource || !m_pTarget || !m_pTarget->GetDeviceTexture()) return false;
  // The cursor belongs to one item: every item starts again at its first sample (the states
  // of all queued items are taken before any is drawn).
  if (pass == kFirstPass) m_uiCurSample = 0;
  // The target, depth surface and viewport are read before the switch so that they can be put back
  // after drawing.
  IDirect3DTexture9* previous = VuvRenderer::pcGetRenderTarget();
  BXIDirect3DSurface* previousDepth = VuvRenderer::pcGetDepthTarget();
  VuvRenderer::VuvViewport viewport{};
  VuvRenderer::pcGetViewport(viewport);
  VuvRenderer::pcSetRenderTarget(static_cast<IDirect3DTexture9*>(m_pTarget->GetDeviceTexture()),
                                 nullptr);
  VuvRenderer::pcLoadFormat(m_pFormat);
  if (fixed) {
    DrawFixedSamples(item);
  } else {
    DrawProg1Groups(item, pass);
  }
  // The target goes back before the viewport, because setting a render target in Direct3D 9 resets
  // the viewport to the full surface.
  VuvRenderer::pcSetRenderTarget(previous, previousDepth);
  VuvRenderer::pcSetViewport(viewport);
  return true;
}

void pcFilterCopyShader::DrawFixedSamples(const RenderItem* item) const {
  // Offsets are in source texels and are divided by the size to give texture coordinates: 2 texels
  // of a 256 wide source are 0.0078125. The lower bound of 1 prevents a division by zero.
  const float w = static_cast<float>(std::max<uint32_t>(m_pSource->GetWidth(), 1));
  const float h = static_cast<float>(std::max<uint32_t>(m_pSource->GetHeight(), 1));
  Rs(lit::kAlphaBlend, 0);
  while (m_uiCurSample < m_uiNumSamples) {
    const FilterCopyShaderSample& s = m_aSamples[m_uiCurSample];
    VuvRenderer::pcSetTexture(0, m_pSource);
    const uint32_t b = UnitByte(s.fWeight);
    // The same byte goes into the four channels, so 0x40 becomes 0x40404040 and alpha is weighted
    // like colour.
    Rs(lit::kTextureFactor, (b << 24) | (b << 16) | (b << 8) | b);
    VekMatrix t;
    t.Reset();
    // Two-dimensional coordinates enter the texture matrix as (u, v, 1), so its third row acts as
    // the shift.
    t.SetZAxis(s.fOffsetX / w, s.fOffsetY / h, 1, 0);
    VuvRenderer::pcFFSetTextureTransform(0, t);
    lit::Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    ++m_uiCurSample;
    if (item->m_pPrim) item->m_pPrim->Draw();
    Rs(lit::kAlphaBlend, 1);
  }
}

void pcFilterCopyShader::DrawProg1Groups(const RenderItem* item, uint32_t pass) const {
  const float w = static_cast<float>(std::max<uint32_t>(m_pSource->GetWidth(), 1));
  const float h = static_cast<float>(std::max<uint32_t>(m_pSource->GetHeight(), 1));
  BXIDirect3DDevice* device = VuvRenderer::pcGetDevice();
  // A later pass holds leftover samples and must add to what the first pass drew.
  Rs(lit::kAlphaBlend, pass == kFirstPass ? 0 : 1);
  while (m_uiCurSample < m_uiNumSamples) {
    pcVuvVertexShaderConstantRegister* r =
        VuvRenderer::pcLockVertexShaderConstants(kSampleOffsetRegister, kSamplesPerGroup);
    for (uint32_t k = 0; k < kSamplesPerGroup; ++k) {
      float weight[4] = {0, 0, 0, 0};
      if (m_uiCurSample < m_uiNumSamples) {
        const FilterCopyShaderSample& s = m_aSamples[m_uiCurSample];
        VuvRenderer::pcSetTexture(k, m_pSource);
        std::fill(weight, weight + 4, s.fWeight);
        if (r) r[kSampleOffsetRegister + k].Set(s.fOffsetX / w, s.fOffsetY / h, 0, 0);
      } else {
        // Unused slots get no texture, offset or weight, so nothing from an earlier group leaks
        // into the sum.
        VuvRenderer::pcSetTexture(k, nullptr);
        if (r) r[kSampleOffsetRegister + k].Set(0, 0, 0, 0);
      }
      if (device) device->SetPixelShaderConstantF(kPixelSampleWeightRegister + k, weight, 1);
      // Padding advances the cursor too, so it can pass the sample count: 6 samples end at 8.
      ++m_uiCurSample;
    }
    if (r) VuvRenderer::pcUnlockVertexShaderConstants(r);
    if (item->m_pPrim) item->m_pPrim->Draw();
    Rs(lit::kAlphaBlend, 1);
    // Fewer than four left ends the pass. With 6 samples, pass 0 draws four and stops, and pass 1
    // draws two plus two empty slots; with 8, pass 0 draws both groups. The min keeps the unsigned
    // subtraction from wrapping once the cursor is past the end.
    if (m_uiNumSamples - std::min(m_uiCurSample, m_uiNumSamples) < 4) break;
  }
}

void pcFilterCopyShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  DrawIntoTarget(item, pass, true);
}

void pcFilterCopyShader::Render_Prog1(const RenderItem* item, uint32_t pass) const {
  DrawIntoTarget(item, pass, false);
}
