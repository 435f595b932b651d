// Pixels of the star fields on the test's own X server (fixed function): a single star lights the
// pixel its direction projects to.

#include <gtest/gtest.h>

#include <memory>

#include "core/VekConfig.h"
#include "render/SKRenderer.h"
#include "render/pcVuvVertexBuffer.h"
#include "support/ConfigChunkFile.h"
#include "tests/render/LitShaderFixture.h"
#include "view/CameraManager.h"
#include "world/SkyStars.h"

namespace {

using namespace lit_test;

class WorldStarPixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RemakeDeviceObjects(false);
    CameraManager::Create(1);
  }
  void TearDown() override {
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
    LitShaderDraws::TearDown();
  }
};

TEST_F(WorldStarPixels, OneStarLightsItsPixel) {
  // One star: the horizon band's last field holds it.
  auto stars = std::make_unique<SkyStars>();
  ChunkWriter w;
  w.BeginConfig("sky_", "stars");
  w.Item(SkyStars::kNumStars, {1});
  w.Item(SkyStars::kBrightStarPercent, {100});  // full brightness
  w.Item(SkyStars::kTwinkleAmount, {0});
  w.EndConfig();
  ReadSavedChunk(w, [&](VekFileChunk& chunk) {
    VekConfig config(&chunk);
    stars->Read(config);
  });
  ASSERT_EQ(stars->GetFields()[15].mStars.size(), 1u);
  const VekVector3 dir = stars->GetFields()[15].mStars[0].mPos;

  // The view looks straight at the star from 3 m up.
  VuvCamera* view = SKRenderer::GetViewCamera(0);
  ASSERT_NE(view, nullptr);
  const VekVector3 z = Normalize(-dir);
  const VekVector3 x = Normalize(CrossProduct(VekVector3(0.0f, 1.0f, 0.0f), z));
  view->SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
  view->SetMatrix(VekMatrix(x, CrossProduct(z, x), z, VekVector3(0.0f, 3.0f, 0.0f)));
  SKRenderer::SetCurrentViewport(0);
  VuvRenderer::SetCamera(view);
  ClearFrame(VuvColor{0, 0, 0, 0});
  VuvRenderer::BeginScene();
  stars->Render(0x20211);
  VuvRenderer::pcFlush(0x1F);
  ASSERT_FALSE(draws.empty());
  int lit = 0;
  for (int py = 30; py <= 33; ++py) {
    for (int px = 30; px <= 33; ++px) lit = std::max(lit, int(Pixel(px, py)[0]));
  }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(Pixel(5, 5)[0], 0);
  EXPECT_EQ(Pixel(58, 50)[0], 0);
}

}  // namespace
