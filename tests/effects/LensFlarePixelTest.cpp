// Lens flares drawn on the test's own X server through the manager and the real clear, flare and
// sample shaders: the batches a frame makes, and the visibility measured on the device (the
// intensity texel saturates for a flare in view and stays 0 for one behind the scene).

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "effects/LensFlare.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/SKRenderer.h"
#include "render/shaders/pcNormalShader.h"
#include "tests/render/LitShaderFixture.h"

namespace lens_flare_pixel_test {

using namespace lit_test;

std::vector<LensFlareEffect::Batch> sBatches;

class LensFlarePixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    LensFlareEffect::Create();
    LensFlareEffect::s_pInstance->Init();
    sBatches.clear();
    LensFlareEffect::sBatchObserver = [](const LensFlareEffect::Batch& b) { sBatches.push_back(b); };
  }
  void TearDown() override {
    LensFlareEffect::sBatchObserver = nullptr;
    flares.clear();
    LensFlareEffect::Destroy();
    SKRenderer::SetCurrentViewport(0);
    LitShaderDraws::TearDown();
  }
  LensFlare& Add(const VekVector3& at, float size, const VuvColor& color) {
    flares.push_back(std::make_unique<LensFlare>());
    LensFlare& f = *flares.back();
    f.SetWorldPosition(at);
    f.SetSize(size);
    f.SetColor(color);
    f.SetRotation(0.0f);
    f.ActivateEffect();
    return f;
  }
  void RenderFrame(VuvColor clear, float depth = 1.0f) {
    ClearFrame(clear);
    if (depth != 1.0f) VuvRenderer::pcClear(2, clear, depth, 0);
    VuvRenderer::BeginScene();
    LensFlareEffect::s_pInstance->Render(0);
    VuvRenderer::pcFlush(0x1F);
  }
  // The texel of flare (col, row) of a batch: textures the device drew are sampled bottom row
  // first, so the texel sits in the mirrored row.
  static Rgba Texel(int col, int row) {
    const int x = col, y = 63 - row;
    auto* texture = static_cast<IDirect3DTexture9*>(LensFlareEffect::s_pInstance->GetIntensityTexture()->GetDeviceTexture());
    return D3DDeviceFixture::ReadPixel(texture->GetLevel(0), x, y);
  }
  std::vector<std::unique_ptr<LensFlare>> flares;
};

// 65 flares in view make two batches, 64 and 1; the second starts again at the first texel and
// cell. Each flare writes 69 vertices. A square across the frame's edge is clamped to it.
TEST_F(LensFlarePixels, BatchesOfSixtyFour) {
  for (int i = 0; i < 65; ++i) Add(VekVector3(float(i % 8) - 4.0f, float(i / 8) - 4.0f, -20.0f), 0.1f, kWhite);
  Add(VekVector3(9.0f, 0.0f, -10.0f), 1.0f, kWhite);  // across the right edge
  RenderFrame(VuvColor{0, 0, 0, 255});
  ASSERT_EQ(sBatches.size(), 2u);
  EXPECT_EQ(sBatches[0].flares.size(), 64u);
  EXPECT_EQ(sBatches[0].flareVertices, 64u * 69u);
  ASSERT_EQ(sBatches[1].flares.size(), 2u);
  const LensFlareEffect::Placed& first = sBatches[1].flares[0];
  EXPECT_FLOAT_EQ(first.u, 0.01f);
  EXPECT_FLOAT_EQ(first.v, 0.01f);
  EXPECT_EQ(first.cell[0], 0);
  EXPECT_EQ(first.cell[1], 0);
  const LensFlareEffect::Placed& seventeenth = sBatches[0].flares[16];
  EXPECT_EQ(seventeenth.cell[0], 0);
  EXPECT_EQ(seventeenth.cell[1], 16);
  EXPECT_FLOAT_EQ(seventeenth.u, 0.01f);
  EXPECT_FLOAT_EQ(seventeenth.v, 0.01f + 0.015625f);
  const LensFlareEffect::Placed& edge = sBatches[1].flares[1];
  EXPECT_EQ(edge.source[2], 64);
  EXPECT_LT(edge.source[0], 64);
}

// A flare hidden in view 1 is drawn in view 0 only and takes no texel in view 1.
TEST_F(LensFlarePixels, HiddenInOneView) {
  Add(VekVector3(0.0f, 0.0f, -10.0f), 0.5f, kWhite).SetHiddenViews(0x2);
  Add(VekVector3(1.0f, 0.0f, -10.0f), 0.5f, kWhite);
  RenderFrame(VuvColor{0, 0, 0, 255});
  ASSERT_EQ(sBatches.size(), 1u);
  EXPECT_EQ(sBatches[0].flares.size(), 2u);
  sBatches.clear();
  SKRenderer::SetCurrentViewport(1);
  RenderFrame(VuvColor{0, 0, 0, 255});
  ASSERT_EQ(sBatches.size(), 1u);
  ASSERT_EQ(sBatches[0].flares.size(), 1u);
  EXPECT_EQ(sBatches[0].flares[0].flare, flares[1].get());
  EXPECT_FLOAT_EQ(sBatches[0].flares[0].u, 0.01f);
  // In a reflection pass nothing is drawn.
  sBatches.clear();
  LensFlareEffect::s_pInstance->Render(LensFlareEffect::kReflectionPass);
  EXPECT_TRUE(sBatches.empty());
}

// In the compressed geometry mode a flare whose geometry would leave the +-512 box (its steps
// would wrap and land elsewhere) is skipped; one inside is written in the 16-byte layout.
TEST_F(LensFlarePixels, CompressedFlaresStayInTheirBox) {
  Add(VekVector3(0.0f, 0.0f, -600.0f), 1.0f, kWhite).SetMaxDistanceSq(0.0f);
  Add(VekVector3(0.0f, 0.0f, -50.0f), 1.0f, kWhite);
  camera.SetPerspective(1.0f, 1000.0f, 1.5f, 1.0f);
  RenderCapsT caps;
  caps.geometry = 1;
  VuvRenderer::pcSetRenderCaps(caps);
  LensFlareEffect::s_pInstance->Init();  // the shaders of the compressed layout
  RenderFrame(VuvColor{0, 0, 0, 255});
  VuvRenderer::pcSetRenderCaps(RenderCapsT{});
  LensFlareEffect::s_pInstance->Init();
  ASSERT_EQ(sBatches.size(), 1u);
  ASSERT_EQ(sBatches[0].flares.size(), 1u);
  EXPECT_EQ(sBatches[0].flares[0].flare, flares[1].get());
  EXPECT_EQ(sBatches[0].format, FlareCompressedVertex::kFormat);
}

// In view, the flare's square fills its cell: the texel saturates and the star shows its colour.
// Behind the scene (depth nearer than the flare everywhere) the texel stays 0 and the frame's
// colour is unchanged. Behind an opaque quad drawn in the same scene, 5 units ahead and 8
// across (the flare's square, 2.5 at 10 units, lies wholly behind it), the same: texel 0 and
// the frame exactly as the quad alone leaves it.
TEST_F(LensFlarePixels, VisibilityMeasuredOnTheDevice) {
  LensFlare& flare = Add(VekVector3(0.0f, 0.0f, -10.0f), 2.5f, VuvColor{255, 40, 0, 255});
  RenderFrame(VuvColor{0, 0, 0, 255});
  ASSERT_EQ(sBatches.size(), 1u);
  EXPECT_EQ(Texel(0, 0)[3], 255);  // the first flare's texel
  const Rgba centre = Pixel(32, 32);
  EXPECT_GT(centre[0], 150);
  EXPECT_LT(centre[2], 40);

  RenderFrame(VuvColor{0, 0, 0, 255}, 0.0f);
  EXPECT_EQ(Texel(0, 0)[3], 0);
  for (auto [x, y] : {std::pair{32, 32}, std::pair{30, 34}, std::pair{40, 32}}) {
    const Rgba p = Pixel(x, y);
    EXPECT_EQ(p[0], 0) << x << "," << y;
    EXPECT_EQ(p[1], 0) << x << "," << y;
  }

  // The quad: a plain opaque material on Quad() (2 x 2 at 5 units) widened four times across.
  const uint32_t texture = VekHash("diffuse").Get();
  pcVuvShader* wall = pcVuvShader::Create(pcNormalShader::s_uiRenderTypeHash, 0x222, &texture, 1, 0, kWhite, VuvColor{0, 0, 0, 0});
  ASSERT_NE(wall, nullptr);
  pcVuvPrimitive* quad = Quad();
  VekMatrix wide = gMatrixIdentity;
  wide.SetXAxis(VekVector3(4.0f, 0.0f, 0.0f));
  wide.SetYAxis(VekVector3(0.0f, 4.0f, 0.0f));
  // Over a dark blue clear the quad leaves black (its material unlit here).
  auto frameWithQuad = [&] {
    ClearFrame(VuvColor{0, 0, 90, 255});
    VuvRenderer::BeginScene();
    VuvRenderer::pcRenderPrimitive(quad, wall, wide, kWhite, 0, nullptr, 0, nullptr);
    VuvRenderer::pcFlush(0x1F);  // the scene's opaque items are drawn before the flares' phase
    LensFlareEffect::s_pInstance->Render(0);
    VuvRenderer::pcFlush(0x1F);
  };
  const std::pair<int, int> probes[] = {{32, 32}, {30, 34}, {40, 32}};
  frameWithQuad();
  EXPECT_EQ(Texel(0, 0)[3], 0);
  std::vector<Rgba> behind;
  for (auto [x, y] : probes) behind.push_back(Pixel(x, y));
  flare.DeactivateEffect();
  frameWithQuad();
  for (size_t n = 0; n < std::size(probes); ++n) {
    const auto [x, y] = probes[n];
    const Rgba alone = Pixel(x, y);
    EXPECT_EQ(alone[2], 0) << "no quad at " << x << "," << y;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(behind[n][size_t(c)], alone[size_t(c)]) << x << "," << y << " channel " << c;
  }
  quad->Release();
  wall->Release();
}

// An earlier drawing that left the colour writes at red, green and blue (alpha off), as the
// scene's lit materials do: the measure still marks the flare's seen part in the frame's alpha
// and counts it, and the flare shows.
TEST_F(LensFlarePixels, VisibilityIgnoresAnEarlierDrawingsWriteMask) {
  Add(VekVector3(0.0f, 0.0f, -10.0f), 2.5f, VuvColor{255, 40, 0, 255});
  ClearFrame(VuvColor{0, 0, 0, 255});
  VuvRenderer::BeginScene();
  VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, 7);
  LensFlareEffect::s_pInstance->Render(0);
  VuvRenderer::pcFlush(0x1F);
  ASSERT_EQ(sBatches.size(), 1u);
  EXPECT_EQ(Texel(0, 0)[3], 255);
  const Rgba centre = Pixel(32, 32);
  EXPECT_GT(centre[0], 150);
  EXPECT_LT(centre[2], 40);
}

// The same from a camera away from the world's origin: the sample points that add up the
// measure lie in the sample texture's own space, wherever the camera stands.
TEST_F(LensFlarePixels, VisibilityMeasuredFromACameraAwayFromTheOrigin) {
  VekMatrix placed = gMatrixIdentity;
  placed.SetTranslation(VekVector3(-4.0f, 12.0f, 22.0f));
  camera.SetMatrix(placed);
  Add(VekVector3(-4.0f, 12.0f, 12.0f), 2.5f, VuvColor{255, 40, 0, 255});
  RenderFrame(VuvColor{0, 0, 0, 255});
  ASSERT_EQ(sBatches.size(), 1u);
  EXPECT_EQ(Texel(0, 0)[3], 255);
  const Rgba centre = Pixel(32, 32);
  EXPECT_GT(centre[0], 150);
  EXPECT_LT(centre[2], 40);
}

// A split screen's view away from the screen's top left corner (the lower half, the lower
// right quarter) measures its flare where it draws it: in view, the texel saturates and the
// view's middle shows the star; behind the scene, the texel stays 0 and the view is left black.
TEST_F(LensFlarePixels, VisibilityMeasuredInASplitView) {
  Add(VekVector3(0.0f, 0.0f, -10.0f), 2.5f, VuvColor{255, 40, 0, 255});
  struct Case {
    VuvRenderer::VuvViewport view;
    int x, y;  // the view's middle pixel
  };
  const Case cases[] = {{{0.0f, 0.5f, 1.0f, 0.5f}, 32, 48}, {{0.5f, 0.5f, 0.5f, 0.5f}, 48, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "the view at " << c.view.x << ", " << c.view.y);
    VuvRenderer::pcSetViewport(c.view);
    RenderFrame(VuvColor{0, 0, 0, 255});
    EXPECT_EQ(Texel(0, 0)[3], 255);
    EXPECT_GT(Pixel(c.x, c.y)[0], 150);
    RenderFrame(VuvColor{0, 0, 0, 255}, 0.0f);
    EXPECT_EQ(Texel(0, 0)[3], 0);
    EXPECT_EQ(Pixel(c.x, c.y)[0], 0);
  }
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
}

}  // namespace lens_flare_pixel_test

