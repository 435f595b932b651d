// The sun flare: its definitions, the sun distance and sizes, the rings it writes, the capture's
// rectangles and the flare-outs.

#include "effects/SunFlare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "EffectChunkFile.h"
#include "core/Thread.h"
#include "effects/EffectKeys.h"
#include "effects/LensFlare.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "support/LogCapture.h"
#include "world/VuvWater.h"

namespace sun_flare_test {

constexpr uint32_t kSunAngles = 0xad544418;
constexpr uint32_t kFlareOutCount = 0xe453be48;
constexpr uint32_t kFlareOutMaxSize = 0x4d609778;
constexpr uint32_t kDiscVisible = 0xe3c8d91e;
constexpr uint32_t kHaloStop1 = 0x5671ac28;

std::vector<SunFlareEffect::Drawn> sDrawn;

class EffectSunFlares : public testing::Test {
 protected:
  void SetUp() override {
    SunFlareEffect::Create();
    SunFlareEffect::s_pInstance->Init();
    camera.SetPerspective(1.0f, 1000.0f, 1.5f, 1.0f);
    camera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&camera);
    SKRenderer::SetFarSceneRange(0.0f, 0.0f);
    sDrawn.clear();
    SunFlareEffect::sDrawObserver = [](const SunFlareEffect::Drawn& d) { sDrawn.push_back(d); };
    VuvWater::m_bSetSpecularDirection = false;
  }
  void TearDown() override {
    SunFlareEffect::sDrawObserver = nullptr;
    Thread::Reset();
    SunFlareEffect::Destroy();
    VuvRenderer::SetCamera(nullptr);
    VuvWater::m_bSetSpecularDirection = false;
  }
  static void Define(const std::function<void(EffectWriter&)>& items) {
    ReadEffectChunk("sun", [&](EffectWriter& fx) {
      fx.BeginClass(effect_keys::kSunFlare, "sun");
      items(fx);
      fx.EndScope();
    });
  }
  // The latest sun flare read.
  static SunFlare* Last() { return LastOf(); }
  static SunFlare* LastOf() {
    SunFlare* last = nullptr;
    for (auto it = SunFlareEffect::s_pInstance->GetFlares().Begin(); it != SunFlareEffect::s_pInstance->GetFlares().End();
         ++it) {
      last = it;
    }
    return last;
  }
  VuvCamera camera;
};

// The scope: angles, colours clamped, counts truncated; the water's direction is set once;
// a definition without angles faces the renderer's sunlight; both suns draw in reading order.
TEST_F(EffectSunFlares, DefinitionsReadTheirScope) {
  VuvRenderer::SetSunlightDirectionVector(VekVector3(0.0f, -1.0f, 0.0f));
  Define([](EffectWriter& fx) {
    fx.Item(kSunAngles, {90.0f});
    fx.Item(effect_keys::kColor, {300.0f, -5.0f, 10.0f});
    fx.Item(kFlareOutCount, {2.9f});
    fx.Item(kHaloStop1, {7.0f, 10.0f, 20.0f, 30.0f});
  });
  SunFlare* first = Last();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsEffectActive());
  EXPECT_NEAR(first->mSunDirection.x, 1.0f, 1e-3f);
  EXPECT_NEAR(first->mSunDirection.y, 0.0f, 1e-3f);
  EXPECT_EQ(first->mDiscColor, VuvColor(255, 0, 10, 255));
  EXPECT_EQ(first->mFlareOutCount, 2);
  EXPECT_EQ(first->mHaloRadius[1], 7.0f);
  EXPECT_EQ(first->mHaloColor[1], VuvColor(10, 20, 30, 255));
  EXPECT_EQ(first->mStarSize, 0.0f);  // no star without its keys
  EXPECT_TRUE(VuvWater::m_bSetSpecularDirection);
  EXPECT_NEAR(VuvWater::m_vSpecularDirection.x, -1.0f, 1e-3f);

  Define([](EffectWriter& fx) { fx.Item(kSunAngles, {180.0f, 0.0f}); });
  EXPECT_NEAR(VuvWater::m_vSpecularDirection.x, -1.0f, 1e-3f);  // set by the first only
  Define([](EffectWriter&) {});
  SunFlare* third = LastOf();
  EXPECT_NEAR(third->mSunDirection.y, 1.0f, 1e-5f);  // against the sunlight, which falls
  EXPECT_EQ(third->mFlareOutCount, 0);
  EXPECT_EQ(SunFlareEffect::s_pInstance->GetFlares().GetCount(), 3);
  EXPECT_EQ(SKEffect::s_EffectClasses.Count(), 0u);

  // The sky pass draws them in reading order.
  SunFlareEffect::s_pInstance->RenderSky(0);
  ASSERT_EQ(sDrawn.size(), 3u);
  EXPECT_EQ(sDrawn[0].sun, first);
  EXPECT_EQ(sDrawn[2].sun, third);
}

// The sun distance, the disc's radius and the largest flare-out's size; DiscVisible 0 keeps
// the halo only; reflections draw nothing; Cleanup deletes the suns and Init works again.
TEST_F(EffectSunFlares, DistanceSizesAndPasses) {
  Define([](EffectWriter& fx) {
    fx.Item(kSunAngles, {180.0f});  // straight up
    fx.Item(effect_keys::kSize, {2.0f});
    fx.Item(kFlareOutMaxSize, {5.0f});
  });
  SunFlare* sun = Last();
  ASSERT_NE(sun, nullptr);
  SKRenderer::SetNearSceneRange(300.0f, 300.0f, 400.0f, 400.0f);
  SKRenderer::SetFarSceneRange(3000.0f, 3000.0f);
  EXPECT_FLOAT_EQ(SunFlare::SunDistance(), 2000.0f);
  SKRenderer::SetFarSceneRange(200.0f, 200.0f);
  EXPECT_FLOAT_EQ(SunFlare::SunDistance(), 900.0f);

  // Looking up at it: P straight ahead at D; zoom 2 halves R but not F.
  VekMatrix up = gMatrixIdentity;
  up.SetZAxis(VekVector3(0, -1, 0));
  up.SetYAxis(VekVector3(0, 0, 1));
  camera.SetMatrix(up);
  sun->RenderFinished();
  ASSERT_EQ(sDrawn.size(), 1u);
  EXPECT_FALSE(sDrawn[0].captured);  // no device to capture on
  EXPECT_NEAR(sDrawn[0].P.z, -900.0f, 1e-2f);
  EXPECT_NEAR(sDrawn[0].R, 2.0f * 900.0f * 0.00833f, 1e-3f);
  EXPECT_NEAR(sDrawn[0].F, 5.0f * 900.0f * 0.00833f, 1e-3f);
  camera.SetZoom(2.0f);
  sun->RenderFinished();
  ASSERT_EQ(sDrawn.size(), 2u);
  EXPECT_NEAR(sDrawn[1].R, sDrawn[0].R / 2.0f, 1e-3f);
  EXPECT_NEAR(sDrawn[1].F, sDrawn[0].F, 1e-3f);

  sDrawn.clear();
  SunFlareEffect::s_pInstance->RenderSky(0);
  ASSERT_EQ(sDrawn.size(), 1u);
  EXPECT_EQ(sDrawn[0].haloVertices, 254u);  // halo and disc, 30 segments each
  sun->mDiscVisible = false;
  sDrawn.clear();
  SunFlareEffect::s_pInstance->RenderSky(0);
  EXPECT_EQ(sDrawn.at(0).haloVertices, 127u);
  sDrawn.clear();
  SunFlareEffect::s_pInstance->Render(SunFlareEffect::kReflectionPass);
  sun->RenderFinished();  // hidden disc: nothing over the scene either
  EXPECT_TRUE(sDrawn.empty());

  SunFlareEffect::s_pInstance->Cleanup();
  EXPECT_EQ(SunFlareEffect::s_pInstance->GetFlares().GetCount(), 0);
  SunFlareEffect::s_pInstance->Init();
  Define([](EffectWriter& fx) { fx.Item(kSunAngles, {180.0f}); });
  EXPECT_EQ(SunFlareEffect::s_pInstance->GetFlares().GetCount(), 1);
}

// Rings: 127 and 27 vertices; the ghost rings' alpha B is the largest disc channel at the
// screen centre, half of it at an edge, none in a corner; a black disc writes no star.
TEST_F(EffectSunFlares, SunRingsFadeTowardsTheCorners) {
  std::vector<FlareVertex> out(800);
  FlareVertex* w = out.data();
  LensFlare::EmitRing(w, VekVector3(0, 0, -10), 0.0f, 0, 1, 2, VuvColor::WHITE, VuvColor::WHITE, VuvColor::WHITE, 30,
                      0, 0);
  EXPECT_EQ(w - out.data(), 127);
  w = out.data();
  LensFlare::EmitRing(w, VekVector3(0, 0, -10), 0.0f, 0, 1, 2, VuvColor::WHITE, VuvColor::WHITE, VuvColor::WHITE, 5, 0,
                      0);
  EXPECT_EQ(w - out.data(), 27);

  Define([](EffectWriter& fx) {
    fx.Item(kSunAngles, {180.0f});
    fx.Item(effect_keys::kColor, {200.0f, 100.0f, 50.0f});
    fx.Item(0xacaaecac, {1.0f});  // StarSize
  });
  SunFlare* sun = Last();
  const VekMatrix proj = VuvRenderer::GetProjectionMatrix();
  const float z = -100.0f;
  const float ex = -z / proj.GetXAxis().x, ey = -z / proj.GetYAxis().y;  // px, py = 1 at the edges
  struct Case {
    const char* name;
    VekVector3 P;
    int B;
  };
  const Case cases[] = {{"centre", {0, 0, z}, 200}, {"edge", {ex, 0, z}, 100}, {"corner", {ex, ey, z}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w = out.data();
    sun->EmitSunRings(w, c.P, 1.0f, 0.0f, 0.0f);
    ASSERT_EQ(w - out.data(), 611);
    // The first ghost ring's inner band starts after the star (13) and the halo ring (127).
    EXPECT_EQ(out[13 + 127 + 1].color[3], c.B);
    EXPECT_EQ(out[2].color[3], 128);  // the star's centre
  }
  sun->mDiscColor = VuvColor(0, 0, 0, 255);
  w = out.data();
  sun->EmitSunRings(w, VekVector3(0, 0, z), 1.0f, 0.0f, 0.0f);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(out[i].x, 0.0f);
    EXPECT_EQ(out[i].y, 0.0f);
  }
  EXPECT_EQ(out[13 + 127 + 1].color[3], 0);
}

// Flare-outs: alphas 70, 51, 35, 24, 15, 8, 4 for ten, the first just larger than the disc;
// one flare-out is the largest at the full alpha.
TEST_F(EffectSunFlares, FlareOutsGrowAndFade) {
  std::vector<FlareVertex> out;
  const SunFlare::Rect rect{0, 0, 0.5f, 0.25f};
  SunFlare::EmitFlareOuts(out, VekVector3(0, 0, -10), 1.0f, rect, 11.0f, 10, 70);
  ASSERT_EQ(out.size(), 7u * 6u);
  const int alphas[7] = {70, 51, 35, 24, 15, 8, 4};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[size_t(i) * 6].color[3], alphas[i]) << i;
  EXPECT_FLOAT_EQ(out[1].x, 2.0f);  // R + step
  EXPECT_EQ(out[0].v, 0.25f);       // (left, bottom)
  out.clear();
  SunFlare::EmitFlareOuts(out, VekVector3(0, 0, -10), 1.0f, rect, 11.0f, 1, 70);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_FLOAT_EQ(out[1].x, 11.0f);
  EXPECT_EQ(out[0].color[3], 70);
}

// The capture's rectangles: a sun half beyond the left edge, a square larger than the texture,
// and the sky pass's scale from a smaller far-scene buffer.
TEST_F(EffectSunFlares, CaptureRectangles) {
  const float view[4] = {0, 0, 800, 600};
  SunFlare::Capture c;
  const float half[4] = {-20, 100, 20, 140};
  ASSERT_TRUE(SunFlare::PlanCapture(half, view, 256, 256, 1, 1, c));
  EXPECT_EQ(c.source[0], 0);
  EXPECT_EQ(c.source[2], 20);
  EXPECT_EQ(c.destination[0], 20);  // sx x the clipped width
  EXPECT_EQ(c.destination[2], 40);
  EXPECT_FLOAT_EQ(c.rect.right, 40.0f / 256.0f);  // the whole unclipped square

  const float big[4] = {100, 100, 400, 380};
  ASSERT_TRUE(SunFlare::PlanCapture(big, view, 256, 256, 1, 1, c));
  EXPECT_FLOAT_EQ(c.rect.right, 1.0f);
  EXPECT_FLOAT_EQ(c.rect.bottom, 280.0f / 256.0f);
  EXPECT_EQ(c.destination[2], 256);
  EXPECT_EQ(c.destination[3], 280);

  const float small[4] = {100, 100, 164, 164};
  ASSERT_TRUE(SunFlare::PlanCapture(small, view, 256, 256, 800.0f / 512.0f, 600.0f / 512.0f, c));
  EXPECT_EQ(c.destination[2], 100);  // 64 x 800 / 512
  EXPECT_EQ(c.destination[3], 75);   // 64 x 600 / 512

  const float outside[4] = {-50, 100, -10, 140};
  EXPECT_FALSE(SunFlare::PlanCapture(outside, view, 256, 256, 1, 1, c));
}

// A damaged definition: an item holding a value that is no number is passed over with a
// warning and the setting keeps its value; a flare-out count beyond what 16-bit vertex counts
// hold is held to 10,922.
TEST_F(EffectSunFlares, DamagedDefinitionsKeepTheirSettings) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  Define([&](EffectWriter& fx) {
    fx.Item(effect_keys::kSize, {2.0f});
    fx.Item(effect_keys::kSize, {nan});
    fx.Item(kSunAngles, {90.0f});
    fx.Item(kSunAngles, {inf, 0.0f});
    fx.Item(kFlareOutMaxSize, {-inf});
    fx.Item(kHaloStop1, {nan, 10.0f, 20.0f, 30.0f});
    fx.Item(kFlareOutCount, {1e9f});
  });
  SunFlare* sun = Last();
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->mDiscSize, 2.0f);
  EXPECT_NEAR(sun->mSunDirection.x, 1.0f, 1e-3f);
  EXPECT_EQ(sun->mFlareOutMaxSize, 0.0f);
  EXPECT_EQ(sun->mHaloRadius[1], 5.0f);
  EXPECT_EQ(sun->mHaloColor[1], VuvColor(255, 255, 0, 128));
  EXPECT_EQ(sun->mFlareOutCount, SunFlare::kMaxFlareOuts);
  EXPECT_TRUE(log.Contains("not a number"));
  EXPECT_TRUE(log.Contains("FlareOutCount"));
  // The count held, the flare-outs written stay within it.
  std::vector<FlareVertex> out;
  SunFlare::EmitFlareOuts(out, VekVector3(0, 0, -10), 1.0f, SunFlare::Rect{}, 11.0f, sun->mFlareOutCount, 255);
  EXPECT_LE(out.size(), size_t(6 * SunFlare::kMaxFlareOuts));
}

// A disc of no measure (a size near the float's end, seen through a narrow zoom) projects to a
// square at infinity or of no number: there is nothing to capture.
TEST_F(EffectSunFlares, CaptureOfADiscOfNoMeasure) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float view[4] = {0, 0, 800, 600};
  const float squares[][4] = {{-inf, -inf, inf, inf}, {nan, 100, 200, 200}, {100, 100, 200, nan},
                              {-3e38f, -3e38f, 3e38f, 3e38f}};
  for (const auto& square : squares) {
    SCOPED_TRACE(testing::Message() << square[0] << " " << square[1] << " " << square[2] << " " << square[3]);
    SunFlare::Capture c;
    EXPECT_FALSE(SunFlare::PlanCapture(square, view, 256, 256, 1, 1, c));
  }
}

}  // namespace sun_flare_test
