// Pixels of the sky dome on the test's own X server (fixed function): a dome layer of a flat
// blue texture fills the sky that nothing else covers, drawn alone and through the frame's far
// pass and sky fog plane as the program draws it.

#include <gtest/gtest.h>

#include <vector>

#include "core/VekMemChunk.h"
#include "render/InterfaceScreenArea.h"
#include "render/SKRenderer.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/pcVuvVertexBuffer.h"
#include "support/ConfigChunkFile.h"
#include "tests/render/LitShaderFixture.h"
#include "tools/terrain/DemoSky.h"
#include "world/SkyDome.h"
#include "world/SkyManager.h"

namespace {

using namespace lit_test;

class WorldSkyDomePixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RemakeDeviceObjects(true);
    mAmbient = VuvLight::_colorAmbient;
  }
  void TearDown() override {
    VuvLight::_colorAmbient = mAmbient;
    SkyManager::Reset();
    VuvModel::ClearAll();
    LitShaderDraws::TearDown();
  }
  VuvColor mAmbient{};
  std::vector<uint8_t> mModelBytes;
};

TEST_F(WorldSkyDomePixels, AFlatBlueLayerFillsTheEmptySky) {
  std::vector<uint8_t> blue;
  for (int i = 0; i < 16; ++i) blue.insert(blue.end(), {255, 0, 0, 255});  // B, G, R, A
  ASSERT_NE(LoadTexels("sky_blue", 4, 4, blue), nullptr);
  ChunkWriter model;
  WriteDemoSkyDomeModel(model, "test_dome", 50.0f, "sky_blue");
  mModelBytes = model.Data();
  VekMemChunk chunk(mModelBytes.data(), mModelBytes.size());
  ASSERT_NE(VuvModel::Read(chunk), nullptr);
  ReadConfigChunkFile(
      "sky_", "sky",
      [](ChunkWriter& w) {
        w.BeginScope(SkyManager::kSkyInfo);
        w.Item(SkyManager::kDomeEnable, {1.0f});
        w.EndScope();
        w.BeginScope(SkyManager::kDomeInfo);
        w.BeginScope(SkyDome::kDomeLayer);
        w.Item(SkyDome::kModelName, {"test_dome"});
        w.EndScope();
        w.EndScope();
      },
      [](VekFileChunk& c) { SkyManager::Read(c); });
  ASSERT_NE(SkyDome::sInstance, nullptr);
  ASSERT_EQ(SkyDome::sInstance->mNumLayers, 1);

  // From 2 m up, looking level along -Z: the upper half of the view is sky.
  camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
  camera.SetMatrix(VekMatrix(gMatrixIdentity.GetXAxis(), gMatrixIdentity.GetYAxis(), gMatrixIdentity.GetZAxis(),
                             VekVector3(0.0f, 2.0f, 0.0f)));
  VuvRenderer::SetCamera(&camera);
  VuvLight::_colorAmbient = VuvColor(255, 255, 255, 255);
  ClearFrame(VuvColor{0, 0, 0, 0});
  VuvRenderer::BeginScene();
  SkyDome::sInstance->Render(0);
  VuvRenderer::pcFlush(0x1F);
  ASSERT_FALSE(draws.empty());
  for (const auto& [x, y] : {std::pair{5, 5}, std::pair{32, 10}, std::pair{58, 20}, std::pair{32, 28}}) {
    const Rgba p = Pixel(x, y);
    EXPECT_NEAR(p[0], 0, 2) << x << ", " << y;
    EXPECT_NEAR(p[1], 0, 2) << x << ", " << y;
    EXPECT_NEAR(p[2], 255, 2) << x << ", " << y;
  }
}

// The demo's sky as the program draws it: the dome 1000 m across the camera, far beyond the
// near scene, with the demo's far fog and ranges; the frame's far pass draws it into the far
// scene's buffer and the sky fog plane brings that into the frame where the near scene left the
// sky empty. The layer is not fogged: the sky keeps its own colour.
TEST_F(WorldSkyDomePixels, TheFramesFarPassBringsTheDomeIntoTheSky) {
  std::vector<uint8_t> blue;
  for (int i = 0; i < 16; ++i) blue.insert(blue.end(), {255, 0, 0, 255});  // B, G, R, A
  ASSERT_NE(LoadTexels("sky_blue", 4, 4, blue), nullptr);
  ChunkWriter model;
  WriteDemoSkyDomeModel(model, kDemoSkyDomeModel, kDemoSkyDomeRadius, "sky_blue");
  mModelBytes = model.Data();
  VekMemChunk chunk(mModelBytes.data(), mModelBytes.size());
  ASSERT_NE(VuvModel::Read(chunk), nullptr);

  SKRenderer::Init();
  camera.SetMatrix(VekMatrix(gMatrixIdentity.GetXAxis(), gMatrixIdentity.GetYAxis(), gMatrixIdentity.GetZAxis(),
                             VekVector3(0.0f, 2.0f, 0.0f)));
  ASSERT_EQ(SKRenderer::AddView({0.0f, 0.0f, 1.0f, 1.0f}, &camera), 0u);
  ChunkWriter sky;
  WriteDemoSkyConfig(sky);
  ReadSavedChunk(sky, [](VekFileChunk& c) { SkyManager::Read(c); });
  ASSERT_NE(SkyDome::sInstance, nullptr);
  ASSERT_GT(SKRenderer::GetFarSceneRange(), kDemoSkyDomeRadius);
  VuvLight::_colorAmbient = VuvColor(255, 255, 255, 255);

  // Sky above the horizon; at the bottom, beyond the dome's skirt, nothing (the far scene's
  // black: an image brought in upside down would show sky there).
  FrameProbe::sAt = {{5, 5}, {32, 10}, {58, 20}, {32, 28}, {32, 60}};
  RenderInterfaceHooks hooks;
  hooks.renderCursor = &FrameProbe::Read;
  RenderInterfaceHooks::Install(&hooks);
  SKRenderer::Render();
  RenderInterfaceHooks::Install(nullptr);
  SkyManager::Reset();
  SKRenderer::Cleanup();

  ASSERT_EQ(FrameProbe::sSeen.size(), FrameProbe::sAt.size());
  for (size_t i = 0; i < FrameProbe::sAt.size(); ++i) {
    const auto [x, y] = FrameProbe::sAt[i];
    const Rgba p = FrameProbe::sSeen[i];
    const int blue = y < 32 ? 255 : 0;
    EXPECT_NEAR(p[0], 0, 2) << x << ", " << y;
    EXPECT_NEAR(p[1], 0, 2) << x << ", " << y;
    EXPECT_NEAR(p[2], blue, 2) << x << ", " << y;
  }
}

}  // namespace
