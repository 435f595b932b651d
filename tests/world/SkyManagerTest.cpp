#include "world/SkyManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render/SKRenderer.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "support/ConfigChunkFile.h"
#include "support/LogCapture.h"

namespace {

using Value = ChunkWriter::Value;

// Writes a "sky_" chunk with the writer's top-level items and reads it.
void SkyManagerReadSky(const std::function<void(ChunkWriter&)>& items) {
  ReadConfigChunkFile("sky_", "sky", items, [](VekFileChunk& chunk) { SkyManager::Read(chunk); });
}

// A scope of one key holding one item.
void Scope(ChunkWriter& w, uint32_t scope, uint32_t key, std::initializer_list<Value> values) {
  w.BeginScope(scope);
  w.Item(key, values);
  w.EndScope();
}

bool Same(const VuvColor& a, const VuvColor& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class WorldSky : public ::testing::Test {
 protected:
  void SetUp() override {
    VuvRenderer::pcSetRenderOptions(RenderOptionsT{});  // lowest quality: the low ends
    VuvLight::SetSunlightDirection(VekVector3(0.0f, -1.0f, 0.0f));
    VuvLight::SetSunlightColor(VuvColor(255, 255, 255, 255));
    VuvLight::SetAmbientColor(VuvColor(10, 10, 10, 255));
  }
};

TEST_F(WorldSky, SunAngleColourAndShadowColour) {
  // One angle: 30 degrees from the vertical, no turn: (-sin a, cos a, 0).
  SkyManagerReadSky([](ChunkWriter& w) {
    w.BeginScope(SkyManager::kSunInfo);
    w.Item(SkyManager::kAngle, {30.0f});
    w.Item(SkyManager::kColor, {300.0f, -5.0f, 128.0f});
    w.Item(SkyManager::kShadowColor, {12.9f, 0.0f, 255.0f, 64.0f});
    w.EndScope();
  });
  const VekVector3 d = VuvRenderer::GetSunlightDirection();
  EXPECT_NEAR(d.x, -0.5f, 1e-6f);
  EXPECT_NEAR(d.y, 0.8660254f, 1e-6f);
  EXPECT_NEAR(d.z, 0.0f, 1e-6f);
  EXPECT_TRUE(Same(VuvLight::_colorSunlight, VuvColor(255, 0, 128, 255)));
  EXPECT_NEAR(VuvLight::_colorvalueShadow.r, 12.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(VuvLight::_colorvalueShadow.b, 1.0f, 1e-6f);

  // Two angles: 220 degrees from the vertical (slanted down), turned 90 about it.
  SkyManagerReadSky([](ChunkWriter& w) { Scope(w, SkyManager::kSunInfo, SkyManager::kAngle, {220.0f, 90.0f}); });
  const float a = 220.0f * 0.017453292f;
  const VekVector3 t = VuvRenderer::GetSunlightDirection();
  EXPECT_NEAR(t.y, std::cos(a), 1e-5f);
  EXPECT_NEAR(std::hypot(t.x, t.z), std::fabs(std::sin(a)), 1e-5f);
  EXPECT_NEAR(t.x, 0.0f, 1e-5f);  // the slant now lies along Z

  // Three angles are not an angle: the direction stays.
  SkyManagerReadSky([](ChunkWriter& w) { Scope(w, SkyManager::kSunInfo, SkyManager::kAngle, {1.0f, 2.0f, 3.0f}); });
  EXPECT_NEAR(VuvRenderer::GetSunlightDirection().y, std::cos(a), 1e-5f);
}

TEST_F(WorldSky, SkyRangesAndAmbientColours) {
  SkyManagerReadSky([](ChunkWriter& w) {
    w.BeginScope(SkyManager::kSkyInfo);
    w.Item(SkyManager::kFarSceneRange, {2000.0f});
    w.Item(SkyManager::kNearSceneRange, {0.0f, 200.0f, 400.0f});  // the first value is unused
    w.Item(SkyManager::kAmbientColor, {40.0f, 50.0f, 60.0f});
    w.Item(SkyManager::kBottomAmbientColor, {255.0f, 0.0f, 0.0f});
    w.EndScope();
  });
  EXPECT_FLOAT_EQ(SKRenderer::GetFarSceneRange(), 1000.0f);
  EXPECT_FLOAT_EQ(SKRenderer::GetNearSceneFadeStart(), 100.0f);
  EXPECT_FLOAT_EQ(SKRenderer::GetNearSceneFadeEnd(), 300.0f);
  EXPECT_TRUE(Same(VuvLight::_colorAmbient, VuvColor(40, 50, 60, 255)));
  // The bottom colour alone: the top one becomes black.
  VuvColorValue top{}, bottom{};
  VuvLight::GetDirectionalAmbientColors(top, bottom);
  EXPECT_FLOAT_EQ(top.r, 0.0f);
  EXPECT_FLOAT_EQ(top.a, 1.0f);
  EXPECT_FLOAT_EQ(bottom.r, 1.0f);

  // At the highest quality the high ends apply.
  RenderOptionsT high{};
  high.levels[2] = high.levels[3] = 1.0f;
  VuvRenderer::pcSetRenderOptions(high);
  EXPECT_FLOAT_EQ(SKRenderer::GetFarSceneRange(), 3000.0f);
  EXPECT_FLOAT_EQ(SKRenderer::GetNearSceneFadeStart(), 300.0f);
  EXPECT_FLOAT_EQ(SKRenderer::GetNearSceneFadeEnd(), 500.0f);

  // Counts the table does not list, and ranges that are not numbers, change nothing.
  SkyManagerReadSky([](ChunkWriter& w) {
    w.BeginScope(SkyManager::kSkyInfo);
    w.Item(SkyManager::kFarSceneRange, {1.0f, 2.0f, 3.0f});
    w.Item(SkyManager::kFarSceneRange, {NAN});
    w.Item(SkyManager::kNearSceneRange, {1.0f, INFINITY, 3.0f, 4.0f});
    w.Item(SkyManager::kNearSceneRange, {1.0f, 2.0f});
    w.Item(SkyManager::kAmbientColor, {1.0f, 2.0f});
    w.EndScope();
  });
  EXPECT_FLOAT_EQ(SKRenderer::GetFarSceneRange(), 3000.0f);
  EXPECT_FLOAT_EQ(SKRenderer::GetNearSceneFadeEnd(), 500.0f);
  EXPECT_TRUE(Same(VuvLight::_colorAmbient, VuvColor(40, 50, 60, 255)));
}

// Other top-level scopes are read past, so the sun that follows them still applies; a chunk
// with only its header changes nothing. None of it warns.
TEST_F(WorldSky, OtherScopesAreSkippedQuietly) {
  LogCapture log;
  SkyManagerReadSky([](ChunkWriter&) {});
  EXPECT_NEAR(VuvRenderer::GetSunlightDirection().y, -1.0f, 1e-6f);
  SkyManagerReadSky([](ChunkWriter& w) {
    w.Item(SkyManager::kSkyName, {"demo_sky"});
    Scope(w, SkyManager::kDomeInfo, SkyManager::kAngle, {0.0f});   // no dome: skipped
    Scope(w, 0x12345678u, SkyManager::kAngle, {0.0f});             // unknown: dropped
    Scope(w, SkyManager::kSunInfo, SkyManager::kAngle, {90.0f});
  });
  EXPECT_NEAR(VuvRenderer::GetSunlightDirection().x, -1.0f, 1e-6f);
  EXPECT_EQ(log.Count(), 0u);
}

}  // namespace
