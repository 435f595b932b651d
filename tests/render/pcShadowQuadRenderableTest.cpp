// The shadow quad on the test's X server: with a test "ShadowQuad" kind that sets the states
// the quad relies on, the pixels whose stencil value is not 0 keep 195/255 of their colour;
// with programs the mask goes into buffer 1, or through a copy where buffer 1 does not match
// the back buffer.

#include "render/pcShadowQuadRenderable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "RendererWindowFixture.h"
#include "StateShader.h"
#include "core/VekMatrix.h"
#include "port/d3d/BXD3DStates.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/VuvLight.h"
#include "render/VuvTexture.h"
#include "render/VuvVideoConfig.h"
#include "render/pcVuvStencilShadow.h"
#include "render/shaders/pcTerrainShader.h"
#include "support/TerrainProgramsDef.h"

namespace {

// Identity view and projection: positions are the screen's -1..1.
void ScreenSpace() {
  VuvRenderer::pcSetTransform(D3DTS_VIEW, gMatrixIdentity);
  VuvRenderer::pcSetTransform(D3DTS_PROJECTION, gMatrixIdentity);
}

// "ShadowQuad": stencil not-equal 0, black at alpha 60 blended over, red, green, blue only.
void ShadowQuadStates() {
  VuvRenderer::pcSetRenderState(D3DRS_STENCILENABLE, 1);
  VuvRenderer::pcSetRenderState(D3DRS_STENCILFUNC, 6);  // NOTEQUAL
  VuvRenderer::pcSetRenderState(D3DRS_STENCILREF, 0);
  VuvRenderer::pcSetRenderState(D3DRS_STENCILMASK, 255);
  StateShader::Blend(5, 6);  // SRCALPHA, INVSRCALPHA
  VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, 7);
  VuvRenderer::pcSetRenderState(D3DRS_TEXTUREFACTOR, 0x3C000000);
  StateShader::ColourFrom(D3DTA_TFACTOR);
  ScreenSpace();
}

// A marker writing stencil 1 and no colour.
void StencilMarkStates() {
  StateShader::MarkStencil();
  ScreenSpace();
}

// "Clear" under flag 0x80000: the item's colour through the texture factor, alpha only.
void ClearAlphaStates() {
  VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, 8);
  StateShader::ColourFrom(D3DTA_TFACTOR);
}

class ShadowQuadPixels : public RendererWindowFixture {
 protected:
  // The left half of the view marked in the stencil, as shadow volumes would.
  static void MarkLeftHalf(pcVuvShader* mark) {
    pcVuvPrimitive* left = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 2, 12, 4, 0, false);
    const float corners[12] = {-1, -1, 0.5f, 0, -1, 0.5f, -1, 1, 0.5f, 0, 1, 0.5f};
    std::memcpy(left->BeginVertexData(), corners, sizeof corners);
    left->EndVertexData();
    VuvRenderer::pcRenderPrimitive(left, mark, gMatrixIdentity, VuvColor::WHITE, 0x200, nullptr, 0, nullptr, false);
    left->Release();
  }
  static void ExpectShadowed(const Rgba& pixel, const Rgba& lit, uint8_t alpha) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], lit[c] * 195 / 255, 1) << "channel " << c;
    EXPECT_EQ(pixel[3], alpha);
  }
};

}  // namespace

// On the fixed-function pipeline, on a programmable one whose terrain has no programs to read a
// screen-space mask, and where the terrain has them but the world shadow map is off (no item
// is drawn in a state that reads the mask), the quad darkens the marked pixels of the view
// itself.
TEST_F(ShadowQuadPixels, MarkedStencilKeeps195Of255) {
  if (!RendererUp()) return;
  const uint32_t level = VuvRenderer::pcGetPipelineLevel();
  struct Case {
    uint32_t pipeline;
    bool terrainPrograms;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{1, true}}) {
    SCOPED_TRACE(::testing::Message() << c.pipeline << (c.terrainPrograms ? " with terrain programs" : ""));
    VuvRenderer::pcSetPipelineLevel(c.pipeline);
    std::optional<TerrainProgramsDef> programs;
    if (c.terrainPrograms) programs.emplace();
    ASSERT_EQ(pcTerrainShader::RunsPrograms(), c.terrainPrograms);
    VuvLight::_bShadowMapEnable = false;
    StateKind shadowKind(pcShadowQuadRenderable::kuiShadowQuadShader, &ShadowQuadStates);
    const uint32_t markHash = VekHash("StencilMark").Get();
    StateKind markKind(markHash, &StencilMarkStates);
    const RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
    RenderOptionsT stencil = options;
    stencil.values[5] = 2;  // stencil shadows on
    VuvRenderer::pcSetRenderOptions(stencil);

    pcShadowQuadRenderable quad;
    quad.Init();
    VuvRenderer::pcSetClearColor(VuvColor{200, 100, 50, 255});
    VuvRenderer::BeginFrame();
    pcVuvShader* mark = pcVuvShader::Create(markHash, 2, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
    MarkLeftHalf(mark);
    quad.Render(0);
    VuvRenderer::pcFlush(63);
    const Rgba shadowed = Pixel(10, 32);
    EXPECT_NEAR(shadowed[0], 153, 1);
    EXPECT_NEAR(shadowed[1], 76, 1);
    EXPECT_NEAR(shadowed[2], 38, 1);
    EXPECT_EQ(Pixel(50, 32), (Rgba{200, 100, 50, 255}));
    VuvRenderer::EndFrame();
    mark->Release();
    quad.Cleanup();
    VuvRenderer::pcSetRenderOptions(options);
  }
  VuvRenderer::pcSetPipelineLevel(level);
}

// With the terrain's programs and the world shadow map on, the view becomes a mask the light
// system samples: with buffer 1 matching the back buffer it is drawn straight into a target of
// its own of buffer 1's size, white where the light is kept and the marked half darkened to
// 195/255 (the share of the light the items reading it keep there), leaving buffer 1 (the far
// scene) as it was, and no copy is made; with the driver multisampling, a copy texture of
// buffer 1's size is made at Init and the back buffer's pixels are copied into it, its alpha
// cleared again afterwards.
TEST_F(ShadowQuadPixels, ProgrammableMaskIntoATargetOfItsOwnOrACopy) {
  if (!RendererUp()) return;
  StateKind shadowKind(pcShadowQuadRenderable::kuiShadowQuadShader, &ShadowQuadStates);
  StateKind clearKind(pcShadowQuadRenderable::kuiClearShader, &ClearAlphaStates, true);
  const uint32_t markHash = VekHash("StencilMark").Get();
  StateKind markKind(markHash, &StencilMarkStates);
  const RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
  RenderOptionsT stencil = options;
  stencil.values[5] = 2;
  VuvRenderer::pcSetRenderOptions(stencil);
  const uint32_t level = VuvRenderer::pcGetPipelineLevel();
  VuvRenderer::pcSetPipelineLevel(1);
  const TerrainProgramsDef terrainPrograms;
  ASSERT_TRUE(pcTerrainShader::RunsPrograms());
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  BXIDirect3DSurface* depth = device->GetDepthStencilSurface();
  IDirect3DTexture9* buffer = VuvRenderer::pcGetBuffer(1);
  ASSERT_NE(buffer, nullptr);
  const Rgba back{200, 100, 50, 255}, inBuffer{40, 80, 120, 0};
  for (bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "through a copy" : "into buffer 1");
    VuvVideoConfig::m_MultiSampleDriverControlled = copy;
    pcShadowQuadRenderable quad;
    quad.Init();
    ASSERT_EQ(quad.GetCopyTexture() != nullptr, copy);
    VuvRenderer::pcSetClearColor(VuvColor{back[0], back[1], back[2], back[3]});
    VuvRenderer::BeginFrame();
    VuvRenderer::pcSetRenderTarget(buffer, depth);
    VuvRenderer::pcClear(1, VuvColor{inBuffer[0], inBuffer[1], inBuffer[2], inBuffer[3]}, 1.0f, 0);
    VuvRenderer::pcSetRenderTarget(nullptr, depth);
    pcVuvShader* mark = pcVuvShader::Create(markHash, 2, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
    MarkLeftHalf(mark);
    VuvLight::_bShadowMapEnable = true;
    quad.Render(0);
    VuvRenderer::pcFlush(63);
    VuvLight::_bShadowMapEnable = false;
    const BXIDirect3DSurface* bufferLevel = buffer->GetLevel(0);
    auto read = [](const BXIDirect3DSurface* s, int x) { return D3DDeviceFixture::ReadPixel(s, x, 32); };
    if (!copy) {
      const VuvTexture* own = quad.GetMaskTexture();
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(VuvLight::_pShadowMapTexture, own);
      EXPECT_EQ(own->GetWidth(), bufferLevel->GetWidth());
      const auto* maskLevel = static_cast<IDirect3DTexture9*>(own->GetDeviceTexture())->GetLevel(0);
      ExpectShadowed(read(maskLevel, 10), Rgba{255, 255, 255, 255}, 255);
      EXPECT_EQ(read(maskLevel, 50), (Rgba{255, 255, 255, 255}));
      EXPECT_EQ(read(bufferLevel, 10), inBuffer);
      EXPECT_EQ(Pixel(10, 32), back);
    } else {
      const VuvTexture* texture = quad.GetCopyTexture();
      EXPECT_EQ(VuvLight::_pShadowMapTexture, texture);
      const auto* copyLevel = static_cast<IDirect3DTexture9*>(texture->GetDeviceTexture())->GetLevel(0);
      ExpectShadowed(read(copyLevel, 10), back, 255);
      EXPECT_EQ(read(copyLevel, 50), back);
      ExpectShadowed(Pixel(10, 32), back, 0);
      EXPECT_EQ(Pixel(50, 32), (Rgba{200, 100, 50, 0}));
      EXPECT_EQ(read(bufferLevel, 50), inBuffer);
    }
    EXPECT_EQ(VuvLight::_uiShadowMapWrapMode, 3u);
    EXPECT_EQ(VuvRenderer::pcGetRenderTarget(), nullptr);
    EXPECT_EQ(VuvRenderer::pcGetDepthTarget(), depth);
    EXPECT_EQ(VuvRenderer::pcGetRenderState(D3DRS_COLORWRITEENABLE), 15u);
    VuvRenderer::EndFrame();
    mark->Release();
    quad.Cleanup();
    EXPECT_EQ(VuvLight::_pShadowMapTexture, nullptr);
  }
  VuvVideoConfig::m_MultiSampleDriverControlled = false;
  VuvRenderer::pcSetPipelineLevel(level);
  VuvRenderer::pcSetRenderOptions(options);
}
