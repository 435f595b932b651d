// Rain drawn on the test's own X server through the precipitation manager and the real rain
// shader: pale streaks of the colour times itself over a dark frame, none in a reflection pass.

#include <gtest/gtest.h>

#include <algorithm>

#include "EffectChunkFile.h"
#include "effects/EffectKeys.h"
#include "effects/WeatherEffect.h"
#include "tests/render/LitShaderFixture.h"

namespace {

using namespace lit_test;

class WeatherPixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WindEffect::Create();
    PrecipitationEffect::Create();
  }
  void TearDown() override {
    if (PrecipitationEffect::s_pInstance != nullptr) PrecipitationEffect::s_pInstance->Cleanup();
    PrecipitationEffect::Destroy();
    WindEffect::Destroy();
    LitShaderDraws::TearDown();
  }
  // The pixels of the frame brighter than the dark clear colour, and how many are grey (rain).
  static int RainPixels() {
    int rain = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const auto p = Pixel(x, y);
        if (p[0] > 60 && p[1] > 60 && p[2] > 60) ++rain;
      }
    }
    return rain;
  }
};

}  // namespace

TEST_F(WeatherPixels, RainStreaksOverADarkFrame) {
  namespace k = effect_keys;
  ReadEffectChunk("rain", [](EffectWriter& fx) {
    fx.BeginManager("Precipitation");
    fx.Item(k::kEnable, {1.0f});
    fx.Item(k::kType, {"Streaks"});
    fx.Item(k::kParticleDensity, {6.0f});
    fx.Item(k::kRange, {8.0f});
    fx.Item(k::kParticleSize, {1.0f});  // wide enough on screen for the full alpha
    fx.Item(k::kColor, {230.0f, 230.0f, 230.0f, 255.0f});
    fx.Item(k::kAlphaMinMax, {1.0f});
    fx.Item(k::kVelocity, {60.0f});  // long streaks: 2 units at the default streak time
    fx.Item(k::kVelocityRange, {0.0f});
    fx.EndScope();
  });
  PrecipitationEffect& rain = *PrecipitationEffect::s_pInstance;
  ASSERT_TRUE(rain.IsEnabled());
  ASSERT_NE(rain.GetShader(), nullptr);
  rain.Update(0.0f);

  // A reflection pass leaves the frame as it was.
  ClearFrame(VuvColor{20, 20, 40, 255});
  VuvRenderer::BeginScene();
  rain.Render(PrecipitationEffect::kReflectionPass);
  VuvRenderer::pcFlush(0x1F);
  EXPECT_EQ(RainPixels(), 0);
  EXPECT_EQ(Pixel(32, 32)[2], 40);

  ClearFrame(VuvColor{20, 20, 40, 255});
  draws.clear();
  VuvRenderer::BeginScene();
  rain.Render(0);
  VuvRenderer::pcFlush(0x1F);
  EXPECT_FALSE(draws.empty());
  // Streaks cross the frame here and there; most of the frame stays dark.
  const int lit = RainPixels();
  EXPECT_GT(lit, 30);
  EXPECT_LT(lit, 64 * 64 / 4);
  // A streak's head, at full alpha, shows the colour times itself (the rain shader multiplies
  // the vertex colour by the item colour, both the configured one): 230 x 230 / 255.
  int brightest = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) brightest = std::max(brightest, int(Pixel(x, y)[0]));
  }
  EXPECT_NEAR(brightest, 207, 3);
}
