// The sun flare over a finished frame on the test's own X server, through the manager and the
// real clear, flare and sample shaders: in view and unhidden its intensity texel saturates and the
// rings light the frame; behind the scene (depth nearer everywhere) the texel stays 0 and the
// flare-outs and rings, though drawn, leave the frame as it was.

#include <gtest/gtest.h>

#include <vector>

#include "EffectChunkFile.h"
#include "core/Thread.h"
#include "effects/EffectKeys.h"
#include "effects/SunFlare.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/SKRenderer.h"
#include "tests/render/LitShaderFixture.h"

namespace sun_flare_pixel_test {

using namespace lit_test;

std::vector<SunFlareEffect::Drawn> sSunDraws;

class SunFlarePixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SKRenderer::SetFarSceneRange(0.0f, 0.0f);
    SunFlareEffect::Create();
    SunFlareEffect::s_pInstance->Init();
    sSunDraws.clear();
    SunFlareEffect::sDrawObserver = [](const SunFlareEffect::Drawn& d) { sSunDraws.push_back(d); };
  }
  void TearDown() override {
    SunFlareEffect::sDrawObserver = nullptr;
    SunFlareEffect::Destroy();
    Thread::Reset();
    LitShaderDraws::TearDown();
  }
  // The intensity texel, where the rings' texture coordinate (0, 0) reads it: textures the
  // device drew are sampled bottom row first.
  static Rgba IntensityTexel() {
    auto* texture = static_cast<IDirect3DTexture9*>(SunFlareEffect::s_pInstance->GetIntensityTexture()->GetDeviceTexture());
    return D3DDeviceFixture::ReadPixel(texture->GetLevel(0), 0, 63);
  }
  // writeMask: the colour writes an earlier drawing left set.
  void RenderFrame(float depth, uint32_t writeMask = 15) {
    ClearFrame(VuvColor{20, 30, 40, 255});
    if (depth != 1.0f) VuvRenderer::pcClear(2, VuvColor{20, 30, 40, 255}, depth, 0);
    VuvRenderer::BeginScene();
    VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, writeMask);
    SunFlareEffect::s_pInstance->Render(0);
    VuvRenderer::pcFlush(0x1F);
  }

  // The sun straight ahead (-z), a green disc and star, six flare-outs.
  static void ReadGreenSunAhead() {
    ReadEffectChunk("sun", [](EffectWriter& fx) {
      fx.BeginClass(effect_keys::kSunFlare, "sun");
      fx.Item(0xad544418, {90.0f, -90.0f});
      fx.Item(effect_keys::kSize, {20.0f});
      fx.Item(effect_keys::kColor, {40.0f, 255.0f, 40.0f});
      fx.Item(0xb9baa468, {40.0f, 255.0f, 40.0f, 255.0f});
      fx.Item(0xacaaecac, {40.0f});
      fx.Item(0x4d609778, {40.0f});
      fx.Item(0xe453be48, {6.0f});
      fx.EndScope();
    });
  }
};

TEST_F(SunFlarePixels, VisibilityMeasuredOnTheDevice) {
  ReadGreenSunAhead();
  ASSERT_EQ(SunFlareEffect::s_pInstance->GetFlares().GetCount(), 1);
  RenderFrame(1.0f);
  ASSERT_EQ(sSunDraws.size(), 1u);
  EXPECT_TRUE(sSunDraws[0].captured);
  EXPECT_EQ(IntensityTexel()[3], 255);
  const Rgba centre = Pixel(32, 32);
  // The star, the rings and the flare-outs pile up over the sun: far brighter than the frame.
  for (int c = 0; c < 3; ++c) EXPECT_GT(centre[c], 200) << c;
  EXPECT_EQ(centre[1], 255);
  // Beside the white-hot middle the star and rings glow in the sun's green.
  const Rgba glow = Pixel(38, 32);
  EXPECT_GT(glow[1], glow[0] + 30);
  EXPECT_GT(glow[1], glow[2] + 30);

  // An earlier drawing left alpha unwritten (as the scene's lit materials do): the same.
  sSunDraws.clear();
  RenderFrame(1.0f, 7);
  ASSERT_EQ(sSunDraws.size(), 1u);
  EXPECT_EQ(IntensityTexel()[3], 255);
  EXPECT_EQ(Pixel(32, 32)[1], 255);
  VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, 15);
  // From a camera away from the world's origin: the same measure.
  VekMatrix placed = gMatrixIdentity;
  placed.SetTranslation(VekVector3(-4.0f, 12.0f, 22.0f));
  camera.SetMatrix(placed);
  RenderFrame(1.0f);
  EXPECT_EQ(IntensityTexel()[3], 255);
  EXPECT_EQ(Pixel(32, 32)[1], 255);
  camera.SetMatrix(gMatrixIdentity);

  sSunDraws.clear();
  RenderFrame(0.0f);
  ASSERT_EQ(sSunDraws.size(), 1u);
  EXPECT_TRUE(sSunDraws[0].captured);
  EXPECT_GT(sSunDraws[0].flareOutVertices, 0u);
  EXPECT_EQ(IntensityTexel()[3], 0);
  for (auto [x, y] : {std::pair{32, 32}, std::pair{28, 36}, std::pair{40, 30}, std::pair{10, 50}}) {
    const Rgba p = Pixel(x, y);
    EXPECT_EQ(p[0], 20) << x << "," << y;
    EXPECT_EQ(p[1], 30) << x << "," << y;
    EXPECT_EQ(p[2], 40) << x << "," << y;
  }
}

// A split screen's view away from the screen's top left corner (the lower half, the lower
// right quarter) measures its sun where it draws it: in view, the texel saturates and the
// view's middle is white-hot; behind the scene, the texel stays 0 and the view keeps the frame's
// colour.
TEST_F(SunFlarePixels, VisibilityMeasuredInASplitView) {
  ReadGreenSunAhead();
  struct Case {
    VuvRenderer::VuvViewport view;
    int x, y;  // the view's middle pixel
  };
  const Case cases[] = {{{0.0f, 0.5f, 1.0f, 0.5f}, 32, 48}, {{0.5f, 0.5f, 0.5f, 0.5f}, 48, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "the view at " << c.view.x << ", " << c.view.y);
    VuvRenderer::pcSetViewport(c.view);
    RenderFrame(1.0f);
    EXPECT_EQ(IntensityTexel()[3], 255);
    EXPECT_EQ(Pixel(c.x, c.y)[1], 255);
    RenderFrame(0.0f);
    EXPECT_EQ(IntensityTexel()[3], 0);
    const Rgba p = Pixel(c.x, c.y);
    EXPECT_EQ(p[0], 20);
    EXPECT_EQ(p[1], 30);
    EXPECT_EQ(p[2], 40);
  }
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
}

}  // namespace sun_flare_pixel_test

