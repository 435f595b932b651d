// Grass and leaf patches drawn on the test's own X server (fixed function): a blade covers the
// pixels it projects to and leaves the ground's colour elsewhere; a leaf patch at 80 % of its
// range is drawn blended into the ground.

#include <gtest/gtest.h>

#include <memory>

#include "render/SKRenderer.h"
#include "render/pcVuvVertexBuffer.h"
#include "tests/render/LitShaderFixture.h"
#include "view/CameraManager.h"
#include "world/entities/GrassPatchClass.h"
#include "world/entities/GrassPatchRenderable.h"
#include "world/entities/LeafPatchClass.h"
#include "world/entities/LeafPatchRenderable.h"

namespace {

using namespace lit_test;

constexpr VuvColor kGroundColor{60, 60, 60, 255};

class WorldPatchPixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RemakeDeviceObjects(false);
    CameraManager::Create(1);
  }
  void TearDown() override {
    GrassPatchClass::Reset();
    LeafPatchClass::Reset();
    grass.reset();
    leaves.reset();
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
    Thread::Reset();  // the camera manager's own task too
    LitShaderDraws::TearDown();
  }
  // Draws what the lambda queues in a fresh frame on the ground colour.
  template <class F>
  void Frame(F&& queue) {
    ClearFrame(kGroundColor);
    VuvRenderer::BeginScene();
    queue();
    VuvRenderer::pcFlush(0x1F);
  }

  std::unique_ptr<GrassPatchClass> grass;
  std::unique_ptr<LeafPatchClass> leaves;
};

TEST_F(WorldPatchPixels, BladeCoversItsPixelsOnly) {
  LoadTexels("pixel_blade", 4, 4, [] {
    std::vector<uint8_t> texels;
    for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {0, 200, 0, 255});  // B, G, R, A
    return texels;
  }());
  grass = std::make_unique<GrassPatchClass>(VekHash("pixel_grass").Get());
  grass->mPatchType = 1;
  grass->mTextureHash = VekHash("pixel_blade").Get();
  grass->mNumParticles = 1;
  grass->mParticles = new GrassPatchClass::GrassParticle[1]();
  GrassPatchClass::GrassParticle& blade = grass->mParticles[0];
  blade.mPosition = VekVector3(0.0f, 0.0f, -5.0f);
  blade.mSize = 1.0f;     // 1.1 m wide
  blade.mHeight = 2.0f;
  blade.mUprightness = 1.0f;
  blade.mColor = VuvColorValue{1.0f, 1.0f, 1.0f, 1.0f};
  grass->CreateRenderData();
  // The patch stands a metre below the eye; its blade rises from its ground to 1 m above the eye.
  VekMatrix at = gMatrixIdentity;
  at.SetTranslation(VekVector3(0.0f, -1.0f, 0.0f));
  Frame([&] {
    grass->mRenderData->Render(0);
    grass->RenderMaxDist(at, 100.0f, VuvColorValue{1, 1, 1, 1}, 0);
  });
  ASSERT_FALSE(draws.empty());
  const Rgba middle = Pixel(32, 32);
  EXPECT_EQ(middle[0], 0);
  EXPECT_EQ(middle[1], 200);
  EXPECT_EQ(middle[2], 0);
  for (const auto& [x, y] : {std::pair{3, 3}, std::pair{60, 32}, std::pair{32, 60}, std::pair{3, 60}}) {
    const Rgba p = Pixel(x, y);
    EXPECT_EQ(p[0], kGroundColor.r) << x << "," << y;
    EXPECT_EQ(p[1], kGroundColor.g) << x << "," << y;
  }
}

// In its fade band a leaf patch draws its back-to-front quads blended. The fixed-function
// foliage pass takes its alpha from the vertex colours (the draw colour's fading alpha only
// chooses the blended pass there), so the leaf here carries half alpha itself.
TEST_F(WorldPatchPixels, LeafPatchInItsFadeBandIsBlendedIntoTheGround) {
  LoadTexels("pixel_leaf", 4, 4, [] {
    std::vector<uint8_t> texels;
    for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {40, 220, 180, 255});
    return texels;
  }());
  leaves = std::make_unique<LeafPatchClass>(VekHash("pixel_leaves").Get());
  leaves->mPatchType = 1;
  leaves->mTextureHash = VekHash("pixel_leaf").Get();
  leaves->mNumParticles = 1;
  leaves->mParticles = new LeafPatchClass::LeafParticle[1]();
  leaves->mParticles[0].mSize = 20.0f;
  leaves->mParticles[0].mColor = VuvColorValue{1.0f, 1.0f, 1.0f, 0.5f};
  leaves->mRadius = 10.0f;
  leaves->CreateRenderData();
  const float range = 10.0f;
  const float D = range * camera.GetZoom();
  VekMatrix at = gMatrixIdentity;
  at.SetTranslation(VekVector3(0.0f, 0.0f, -0.8f * D));
  float unused = 0.0f;
  Frame([&] {
    leaves->mRenderData->Render(0);
    EXPECT_TRUE(leaves->RenderMaxDist(at, unused, 0, range, VuvColorValue{1, 1, 1, 1}));
  });
  ASSERT_FALSE(draws.empty());
  const Rgba p = Pixel(32, 32);
  const uint8_t leaf[3] = {180, 220, 40};
  const uint8_t ground[3] = {kGroundColor.r, kGroundColor.g, kGroundColor.b};
  for (int c = 0; c < 3; ++c) {
    const float a = 127.0f / 255.0f;
    EXPECT_NEAR(float(p[c]), a * float(leaf[c]) + (1.0f - a) * float(ground[c]), 2.0f) << "channel " << c;
  }
}

}  // namespace
