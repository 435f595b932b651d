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
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvTexture.h"
#include "render/VuvVideoConfig.h"
#include "render/pcVuvStencilShadow.h"
#include "render/shaders/detail/LitMaterialRules.h"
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

// A surface in the shadowed state of the fixed-function kinds: the light system's shadow map on
// stage 0, projected from camera-space positions, its colour drawn as it is.
void MaskReaderStates() {
  lit::ShadowMapStage(0);
  StateShader::ColourFrom(D3DTA_TEXTURE);
  lit::DisableStage(1);
}

// A scrolled surface in its shadowed state (the mask on stage 1), its stage 0 white.
void ScrolledMaskReaderStates() {
  lit::BeginNormalFixed(lit::kNormalFixedShadowed, 0, true);
  VuvRenderer::pcSetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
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
// buffer 1's size is made at Init and the mask, drawn on the view made white, is copied into
// it, the view's own colour put back afterwards.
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
    // Either way the mask is the share of the light (not the view's colours darkened) and the
    // view and the far scene are left as they were.
    const VuvTexture* mask = copy ? quad.GetCopyTexture() : quad.GetMaskTexture();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(quad.GetMaskTexture() == nullptr, copy);
    EXPECT_EQ(VuvLight::_pShadowMapTexture, mask);
    EXPECT_EQ(mask->GetWidth(), bufferLevel->GetWidth());
    const auto* maskLevel = static_cast<IDirect3DTexture9*>(mask->GetDeviceTexture())->GetLevel(0);
    ExpectShadowed(read(maskLevel, 10), Rgba{255, 255, 255, 255}, 255);
    EXPECT_EQ(read(maskLevel, 50), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(read(bufferLevel, 10), inBuffer);
    EXPECT_EQ(read(bufferLevel, 50), inBuffer);
    EXPECT_EQ(Pixel(10, 32), back);
    EXPECT_EQ(Pixel(50, 32), back);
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

// A caster's mark over the top left quarter of the view: a surface drawn by the fixed-function
// kinds' shadowed stage, under a camera, takes the mask's share of the light (195/255) right
// under the mark, up to its last row and column, and full light elsewhere; not mirrored about
// the view's middle (GL's window rows run from the bottom) nor half a texel off (GL samples a
// texel's centre at a pixel's centre). The same holds for each view of a split screen, whose
// mask lies where the view does in a target of its own and fills the whole texture of a copy,
// and for a scrolled surface, whose shadowed state reads the mask on its second stage.
TEST_F(ShadowQuadPixels, AFixedFunctionSurfaceTakesTheMaskUnderTheMark) {
  if (!RendererUp()) return;
  StateKind shadowKind(pcShadowQuadRenderable::kuiShadowQuadShader, &ShadowQuadStates);
  StateKind clearKind(pcShadowQuadRenderable::kuiClearShader, &ClearAlphaStates, true);
  const uint32_t markHash = VekHash("StencilMark").Get(), readerHash = VekHash("MaskReader").Get();
  StateKind markKind(markHash, &StateShader::MarkStencil);
  const uint32_t scrolledHash = VekHash("ScrolledMaskReader").Get();
  StateKind readerKind(readerHash, &MaskReaderStates);
  StateKind scrolledKind(scrolledHash, &ScrolledMaskReaderStates);
  const RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
  RenderOptionsT stencil = options;
  stencil.values[5] = 2;
  VuvRenderer::pcSetRenderOptions(stencil);
  const uint32_t level = VuvRenderer::pcGetPipelineLevel();
  VuvRenderer::pcSetPipelineLevel(1);
  const TerrainProgramsDef terrainPrograms;
  const VuvCamera* keptCamera = VuvRenderer::GetCamera();
  VuvCamera camera;
  camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
  camera.SetMatrix(gMatrixIdentity);

  const VuvRenderer::VuvViewport views[3] = {{0, 0, 1, 1}, {0, 0, 1, 0.5f}, {0, 0.5f, 1, 0.5f}};
  struct Reader {
    const char* what;
    uint32_t hash;
  };
  const Reader readers[2] = {{"the lit kinds' stage", readerHash}, {"a scrolled surface", scrolledHash}};
  for (const Reader& read : readers) {
    for (const VuvRenderer::VuvViewport& view : views) {
      for (bool copy : {false, true}) {
        SCOPED_TRACE(::testing::Message() << read.what << (copy ? " through a copy" : " from a target of its own")
                                          << ", the view at y " << view.y << " of height " << view.height);
        VuvVideoConfig::m_MultiSampleDriverControlled = copy;
        pcShadowQuadRenderable quad;
        quad.Init();
        ASSERT_EQ(quad.GetCopyTexture() != nullptr, copy);
        VuvRenderer::pcSetClearColor(VuvColor{200, 100, 50, 255});
        VuvRenderer::BeginFrame();
        VuvRenderer::pcSetViewport(view);
        // The caster's shadow volume, as the scene draws it under the camera, at depth 5.
        VuvRenderer::SetCamera(&camera);
        pcVuvShader* mark = pcVuvShader::Create(markHash, 2, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
        pcVuvPrimitive* corner = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 2, 12, 4, 0, false);
        const float corners[12] = {-10, 0, -5, -10, 10, -5, 0, 0, -5, 0, 10, -5};
        std::memcpy(corner->BeginVertexData(), corners, sizeof corners);
        corner->EndVertexData();
        VuvRenderer::pcRenderPrimitive(corner, mark, gMatrixIdentity, VuvColor::WHITE, 0x200, nullptr, 0, nullptr,
                                       false);
        corner->Release();
        VuvLight::_bShadowMapEnable = true;
        quad.Render(0);
        VuvRenderer::pcFlush(63);
        VuvLight::_bShadowMapEnable = false;

        // A surface across the whole view at depth 5.
        VuvRenderer::SetCamera(&camera);
        pcVuvShader* reader = pcVuvShader::Create(read.hash, 2, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
        pcVuvPrimitive* wall = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 2, 12, 4, 0, false);
        const float wallCorners[12] = {-5, 5, -5, 5, 5, -5, -5, -5, -5, 5, -5, -5};
        std::memcpy(wall->BeginVertexData(), wallCorners, sizeof wallCorners);
        wall->EndVertexData();
        VuvRenderer::pcRenderPrimitive(wall, reader, gMatrixIdentity, VuvColor::WHITE, 0x200, nullptr, 0, nullptr,
                                       false);
        VuvRenderer::pcFlush(63);
        wall->Release();
        // Pixels of the view, counted from its top left corner where the screen shows it; the
        // mark covers its left half of columns and upper half of rows.
        const RECT onScreen = VuvRenderer::pcGetViewportRect();
        const int rows = onScreen.bottom - onScreen.top, half = rows / 2;
        struct At {
          int x, y;
          bool shadowed;
        };
        for (const At at : {At{10, half / 3, true}, At{31, half - 1, true}, At{31, 0, true}, At{0, half - 1, true},
                            At{32, half / 3, false}, At{10, half, false}, At{10, rows - 1, false},
                            At{50, rows - 2, false}}) {
          SCOPED_TRACE(::testing::Message() << "pixel " << at.x << ", " << at.y << " of the view");
          const Rgba pixel = Pixel(onScreen.left + at.x, onScreen.top + at.y);
          for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], at.shadowed ? 195 : 255, 2) << "channel " << c;
        }
        VuvRenderer::pcSetViewport({0, 0, 1, 1});
        VuvRenderer::EndFrame();
        reader->Release();
        mark->Release();
        quad.Cleanup();
      }
    }
  }
  VuvVideoConfig::m_MultiSampleDriverControlled = false;
  VuvRenderer::SetCamera(keptCamera);
  VuvRenderer::pcSetPipelineLevel(level);
  VuvRenderer::pcSetRenderOptions(options);
}
