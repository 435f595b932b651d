// A bird drawn on the test's own X server (fixed function): flying across the view 5 m ahead,
// its side-on body covers the pixels it projects to in its texture's flat colour, shaded by
// the mesh's light grey, and leaves the ground colour elsewhere.

#include <gtest/gtest.h>

#include "tests/render/LitShaderFixture.h"
#include "world/BirdParticleManager.h"

namespace {

using namespace lit_test;

constexpr VuvColor kGround{40, 40, 40, 255};

class WorldBirdPixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RemakeDeviceObjects(false);
    ASSERT_TRUE(BirdParticleManager::Create());
  }
  void TearDown() override {
    BirdParticleManager::Destroy();
    LitShaderDraws::TearDown();
  }
};

TEST_F(WorldBirdPixels, TheBodyCoversThePixelItProjectsTo) {
  // A flat blue-green texture, B, G, R, A.
  LoadTexels("pixel_bird", 4, 4, [] {
    std::vector<uint8_t> texels;
    for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {200, 150, 0, 255});
    return texels;
  }());
  BirdParticleManager::SetNumBirdTypes(1);
  BirdParticleManager::SetBirdType(0, 2.0f, "pixel_bird");
  BirdParticleManager::PlatformInit();
  ASSERT_NE(BirdParticleManager::GetBirdType(0).mShader, nullptr);
  // Flying along +X 5 m ahead: its body (2 m long, 1 m high) faces the camera.
  BirdParticle& bird = BirdParticleManager::GetInstance()->GetBird(0);
  bird.RespawnFlockBird(VekVector3(0.0f, 0.0f, -5.0f), VekVector3(4.0f, 0.0f, 0.0f),
                        BirdParticleManager::GetBirdType(0));

  ClearFrame(kGround);
  VuvRenderer::BeginScene();
  bird.Render(0, 1.0f, 0);
  VuvRenderer::pcFlush(0x1F);
  ASSERT_FALSE(draws.empty());

  // The texel modulated by the vertices' grey (204 of 255).
  const Rgba body = Pixel(32, 32);
  EXPECT_NEAR(float(body[0]), 0.0f, 2.0f);
  EXPECT_NEAR(float(body[1]), 150.0f * 204.0f / 255.0f, 2.0f);
  EXPECT_NEAR(float(body[2]), 200.0f * 204.0f / 255.0f, 2.0f);
  for (const auto& [x, y] : {std::pair{3, 3}, std::pair{60, 3}, std::pair{3, 60}, std::pair{60, 60}}) {
    const Rgba q = Pixel(x, y);
    EXPECT_EQ(q[0], kGround.r) << x << "," << y;
    EXPECT_EQ(q[1], kGround.g) << x << "," << y;
  }
}

}  // namespace
