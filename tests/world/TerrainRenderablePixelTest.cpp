// Pixels of the terrain's render patches on the test's own X server (fixed function): the
// writer's layer weights decide which layer texture covers the ground.

#include <gtest/gtest.h>

#include "render/VuvLight.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/shaders/pcTerrainShader.h"
#include "support/TerrainFile.h"
#include "tests/render/LitShaderFixture.h"
#include "world/TerrainRenderable.h"

namespace {

using namespace lit_test;

class WorldTerrainPixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RemakeDeviceObjects(true);
    // Flat textures, texels B, G, R, A.
    std::vector<uint8_t> red, green;
    for (int i = 0; i < 16; ++i) {
      red.insert(red.end(), {0, 0, 255, 255});
      green.insert(green.end(), {0, 255, 0, 255});
    }
    ASSERT_NE(LoadTexels("ground_red", 4, 4, red), nullptr);
    ASSERT_NE(LoadTexels("ground_green", 4, 4, green), nullptr);
    mAmbient = VuvLight::_colorAmbient;
    VuvLight::_colorAmbient = VuvColor(0, 0, 0, 255);
  }
  void TearDown() override {
    VuvLight::_colorAmbient = mAmbient;
    TerrainRenderable::Get().Deinit();
    TerrainRenderable::Get().Init();
    VuvTerrain::Cleanup();
    LitShaderDraws::TearDown();
  }
  VuvColor mAmbient{};
};

TEST_F(WorldTerrainPixels, LayerWeightsChooseTheTexture) {
  // One 16 m patch of flat ground: red where x < 0, green where x > 0.
  TerrainSource s;
  s.pointsPerDimension = 16;
  s.patchPoints = 16;
  s.blockPoints = 8;
  s.metersPerPoint = 1.0f;
  TerrainLayerSource red{"ground_red", 4.0f, 0, [](float x, float, float) { return x < 0.0f ? 1.0f : 0.0f; }};
  TerrainLayerSource green{"ground_green", 4.0f, 0, [](float x, float, float) { return x > 0.0f ? 1.0f : 0.0f; }};
  s.layers = {red, green};
  s.renderPatches = true;
  LoadTerrain(s);
  ASSERT_EQ(TerrainRenderable::Get().GetPatches().size(), 1u);

  // From 10 m above the middle, looking straight down (+X to the right of the frame).
  camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
  camera.SetMatrix(VekMatrix(VekVector3(1.0f, 0.0f, 0.0f), VekVector3(0.0f, 0.0f, -1.0f), VekVector3(0.0f, 1.0f, 0.0f),
                             VekVector3(0.0f, 10.0f, 0.0f)));
  VuvRenderer::SetCamera(&camera);
  VuvRenderer::pcSetNearScene(true);
  SetOption(2, 0);  // terrain lighting level 0: no near detail texture (the level has none)
  ClearFrame(VuvColor{0, 0, 0, 0});
  VuvRenderer::BeginScene();
  VuvTerrain::Render(0);
  VuvRenderer::pcFlush(0x1F);
  ASSERT_FALSE(draws.empty());
  const Rgba left = Pixel(12, 32), right = Pixel(52, 32);
  EXPECT_NEAR(left[0], 255, 2);
  EXPECT_NEAR(left[1], 0, 2);
  EXPECT_NEAR(left[2], 0, 2);
  EXPECT_NEAR(right[0], 0, 2);
  EXPECT_NEAR(right[1], 255, 2);
  EXPECT_NEAR(right[2], 0, 2);
}

}  // namespace
