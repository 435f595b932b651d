// The world shadow map: what the level's configuration switches in the lighting, and the
// drifting offset of the projection.

#include "effects/WorldShadowMapEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/VekHash.h"
#include "EffectChunkFile.h"
#include "effects/EffectKeys.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvStencilShadow.h"
#include "support/LogCapture.h"
#include "support/TerrainProgramsDef.h"

namespace k = effect_keys;

namespace {

class EffectWorldShadowMap : public testing::Test {
 protected:
  void SetUp() override {
    VuvRenderer::pcSetPipelineLevel(1);
    WorldShadowMapEffect::Create();
    WorldShadowMapEffect::s_pInstance->Init();
  }
  void TearDown() override {
    WorldShadowMapEffect::Destroy();
    VuvRenderer::pcSetPipelineLevel(0);
    VuvLight::SetShadowMap(0, 0.0f);
    VuvLight::_bShadowMapEnable = false;
    VuvStencilShadow::s_bShadowsEnabled = true;
  }
  static WorldShadowMapEffect& W() { return *WorldShadowMapEffect::s_pInstance; }
  // Reads one "WorldShadowMap" scope of the level's effect chunk.
  static void Configure(const std::function<void(EffectWriter&)>& items) {
    ReadEffectChunk("shadow", [&](EffectWriter& fx) {
      fx.BeginManager("WorldShadowMap");
      items(fx);
      fx.EndScope();
    });
  }
};

}  // namespace

// Init allows the map with a programmable pipeline only, and sets no texture; without a
// configured texture the map is the screen-space mask, which only a terrain drawing by its
// programs builds and reads. The level's definitions come after Init: the first update asks
// again, once, so the shadow quad's clearing of the switch holds for later frames.
TEST_F(EffectWorldShadowMap, InitAllowsTheMapOnlyWhenTheTerrainsProgramsMakeIt) {
  EXPECT_FALSE(VuvLight::_bShadowMapEnable);  // the fixture's terrain has no programs
  EXPECT_EQ(VuvLight::_uiShadowMapHash, 0u);
  W().Update(0.0f);
  EXPECT_FALSE(VuvLight::_bShadowMapEnable);
  {
    TerrainProgramsDef programs;
    W().Update(0.0f);  // asked once only
    EXPECT_FALSE(VuvLight::_bShadowMapEnable);

    VuvStencilShadow::s_bShadowsEnabled = false;
    W().Init();
    EXPECT_TRUE(VuvLight::_bShadowMapEnable);
    EXPECT_TRUE(VuvStencilShadow::s_bShadowsEnabled);
    VuvRenderer::pcSetPipelineLevel(0);
    W().Init();
    EXPECT_FALSE(VuvLight::_bShadowMapEnable);
    W().Update(0.0f);
    EXPECT_FALSE(VuvLight::_bShadowMapEnable);
    VuvRenderer::pcSetPipelineLevel(1);
  }
  // The terrain's programs read after Init: the first update switches the map on, and a
  // cleared switch stays cleared afterwards.
  W().Init();
  EXPECT_FALSE(VuvLight::_bShadowMapEnable);
  {
    TerrainProgramsDef programs;
    W().Update(0.0f);
    EXPECT_TRUE(VuvLight::_bShadowMapEnable);
    VuvLight::_bShadowMapEnable = false;
    W().Update(0.0f);
    EXPECT_FALSE(VuvLight::_bShadowMapEnable);
  }
}

// A level whose configured map switched stencil shadows off does not take them from the next:
// Init switches them back on with either pipeline, whether or not the terrain's programs are
// in yet. A level that disables the manager keeps the map Init allows, though the manager no
// longer updates: its configuration asks for the terrain's programs, read by then.
TEST_F(EffectWorldShadowMap, EachStateStartsWithStencilShadowsAndADisabledManagerKeepsTheMask) {
  for (const uint32_t level : {1u, 0u}) {
    SCOPED_TRACE(level);
    VuvRenderer::pcSetPipelineLevel(level);
    W().Init();
    Configure([](EffectWriter& fx) { fx.Item(k::kTexture, {"clouds"}); });
    EXPECT_FALSE(VuvStencilShadow::s_bShadowsEnabled);
    W().Init();
    EXPECT_TRUE(VuvStencilShadow::s_bShadowsEnabled);
    EXPECT_FALSE(VuvLight::_bShadowMapEnable);  // no terrain programs
  }
  VuvRenderer::pcSetPipelineLevel(1);
  W().Init();
  EXPECT_FALSE(VuvLight::_bShadowMapEnable);
  {
    TerrainProgramsDef programs;
    Configure([](EffectWriter& fx) { fx.Item(k::kEnable, {0.0f}); });
    EXPECT_FALSE(W().IsEnabled());
    EXPECT_TRUE(VuvLight::_bShadowMapEnable);
    EXPECT_TRUE(VuvStencilShadow::s_bShadowsEnabled);
    EXPECT_EQ(VuvLight::_uiShadowMapHash, 0u);
  }
}

// An enabled scope switches stencil shadows off and sets the texture with its size; the
// amplitudes take exactly two values; a scope without a texture sets hash 0.
TEST_F(EffectWorldShadowMap, TheConfigurationSetsTheLighting) {
  VuvLight::_uiShadowMapWrapMode = 3;
  Configure([](EffectWriter& fx) {
    fx.Item(k::kTexture, {"clouds"});
    fx.Item(WorldShadowMapEffect::kTextureScale, {64.0f});
    fx.Item(WorldShadowMapEffect::kAnimationFrequency, {0.5f});
    fx.Item(WorldShadowMapEffect::kAnimationAmplitude0, {3.0f, 4.0f});
    fx.Item(WorldShadowMapEffect::kAnimationAmplitude1, {1.0f, 2.0f, 9.0f});  // three: ignored
  });
  EXPECT_EQ(VuvLight::_uiShadowMapHash, VekHash("clouds").Get());
  EXPECT_EQ(VuvLight::_fShadowMapScale, 64.0f);
  EXPECT_TRUE(VuvLight::_bShadowMapEnable);
  EXPECT_FALSE(VuvStencilShadow::s_bShadowsEnabled);
  EXPECT_EQ(VuvLight::_uiShadowMapWrapMode, 1u);
  EXPECT_EQ(W().GetFrequency(), 0.5f);
  EXPECT_EQ(W().GetAmplitude0(), (VekVector3{3.0f, 0.0f, 4.0f}));
  EXPECT_EQ(W().GetAmplitude1(), (VekVector3{0.0f, 0.0f, 0.0f}));

  // Three values leave either amplitude as it was, here the one just set.
  Configure([](EffectWriter& fx) {
    fx.Item(WorldShadowMapEffect::kAnimationAmplitude0, {7.0f, 8.0f, 9.0f});
    fx.Item(WorldShadowMapEffect::kAnimationAmplitude1, {5.0f, 6.0f});
    fx.Item(WorldShadowMapEffect::kAnimationAmplitude1, {1.0f, 2.0f, 3.0f});
  });
  EXPECT_EQ(W().GetAmplitude0(), (VekVector3{3.0f, 0.0f, 4.0f}));
  EXPECT_EQ(W().GetAmplitude1(), (VekVector3{5.0f, 0.0f, 6.0f}));

  Configure([](EffectWriter& fx) { fx.Item(WorldShadowMapEffect::kTextureScale, {8.0f}); });
  EXPECT_EQ(VuvLight::_uiShadowMapHash, 0u);

  // A disabled scope leaves the lighting as it was.
  VuvStencilShadow::s_bShadowsEnabled = true;
  Configure([](EffectWriter& fx) {
    fx.Item(k::kEnable, {0.0f});
    fx.Item(k::kTexture, {"clouds"});
  });
  EXPECT_FALSE(W().IsEnabled());
  EXPECT_TRUE(VuvStencilShadow::s_bShadowsEnabled);
  EXPECT_EQ(VuvLight::_uiShadowMapHash, 0u);
}

// An item holding a value that is no number is passed over with a warning: the map keeps its
// world size of 1 and the offset its ellipse.
TEST_F(EffectWorldShadowMap, DamagedItemsArePassedOver) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  Configure([&](EffectWriter& fx) {
    fx.Item(k::kTexture, {"clouds"});
    fx.Item(WorldShadowMapEffect::kTextureScale, {nan});
    fx.Item(WorldShadowMapEffect::kAnimationFrequency, {0.25f});
    fx.Item(WorldShadowMapEffect::kAnimationFrequency, {inf});
    fx.Item(WorldShadowMapEffect::kAnimationAmplitude0, {10.0f, 0.0f});
    fx.Item(WorldShadowMapEffect::kAnimationAmplitude0, {nan, 1.0f});
  });
  EXPECT_EQ(VuvLight::_fShadowMapScale, 1.0f);
  EXPECT_EQ(W().GetFrequency(), 0.25f);
  EXPECT_EQ(W().GetAmplitude0(), (VekVector3{10.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(log.Contains("not a number"));
}

// Amplitudes (10, 0, 0) and (0, 0, 10) at 0.25 Hz run a circle of radius 10 in 4 s from
// (10, 0); with frequency 0 the offset stays at amplitude 0.
TEST_F(EffectWorldShadowMap, TheOffsetRunsRoundItsEllipse) {
  Configure([](EffectWriter& fx) {
    fx.Item(k::kTexture, {"clouds"});
    fx.Item(WorldShadowMapEffect::kAnimationAmplitude0, {10.0f, 0.0f});
    fx.Item(WorldShadowMapEffect::kAnimationAmplitude1, {0.0f, 10.0f});
  });
  W().Update(0.0f);
  EXPECT_NEAR(VuvLight::_fShadowMapOffsetX, 10.0f, 1e-3f);
  EXPECT_NEAR(VuvLight::_fShadowMapOffsetZ, 0.0f, 1e-3f);
  W().Update(3.0f);
  EXPECT_NEAR(VuvLight::_fShadowMapOffsetX, 10.0f, 1e-3f);  // frequency 0: no drift
  EXPECT_NEAR(VuvLight::_fShadowMapOffsetZ, 0.0f, 1e-3f);

  WorldShadowMapEffect::Destroy();
  WorldShadowMapEffect::Create();
  W().Init();
  Configure([](EffectWriter& fx) {
    fx.Item(k::kTexture, {"clouds"});
    fx.Item(WorldShadowMapEffect::kAnimationFrequency, {0.25f});
    fx.Item(WorldShadowMapEffect::kAnimationAmplitude0, {10.0f, 0.0f});
    fx.Item(WorldShadowMapEffect::kAnimationAmplitude1, {0.0f, 10.0f});
  });
  const float want[5][2] = {{10, 0}, {0, 10}, {-10, 0}, {0, -10}, {10, 0}};
  for (int quarter = 0; quarter < 5; ++quarter) {
    W().Update(quarter == 0 ? 0.0f : 1.0f);
    EXPECT_NEAR(VuvLight::_fShadowMapOffsetX, want[quarter][0], 0.01f) << quarter;
    EXPECT_NEAR(VuvLight::_fShadowMapOffsetZ, want[quarter][1], 0.01f) << quarter;
    EXPECT_NEAR(std::hypot(VuvLight::_fShadowMapOffsetX, VuvLight::_fShadowMapOffsetZ), 10.0f, 0.01f);
  }
}
