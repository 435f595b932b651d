// A dust effect drawn on the test's own X server (fixed function): one white particle blends
// into the ground colour by its alpha where it lies, and leaves the ground elsewhere.

#include <gtest/gtest.h>

#include <memory>

#include "tests/render/LitShaderFixture.h"
#include "view/CameraManager.h"
#include "world/entities/DustEffect.h"
#include "world/entities/DustEffectClass.h"
#include "world/entities/DustEffectRenderData.h"

namespace {

using namespace lit_test;

constexpr VuvColor kGround{60, 90, 120, 255};

class WorldDustPixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RemakeDeviceObjects(false);
    CameraManager::Create(1);
  }
  void TearDown() override {
    effect.reset();
    DustEffectClass::Reset();
    type.reset();
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
    Thread::Reset();  // the camera manager's own task too
    LitShaderDraws::TearDown();
  }

  std::unique_ptr<DustEffectClass> type;
  std::unique_ptr<DustEffect> effect;
};

TEST_F(WorldDustPixels, OneWhiteParticleBrightensTheGroundByItsAlpha) {
  LoadFlat("pixel_smoke", 255);  // white, opaque
  type = std::make_unique<DustEffectClass>(VekHash("pixel_dust").Get());
  type->SetProperty(DustEffectClass::kParticleCount, "1");
  type->SetProperty(DustEffectClass::kTexture, "pixel_smoke");
  type->SetProperty(DustEffectClass::kVerticalScale, "1");
  EntityDesc desc;
  effect.reset(static_cast<DustEffect*>(type->Build(desc)));
  ASSERT_NE(effect, nullptr);
  // One particle 5 m ahead, 2 m across, at 60 % alpha.
  DustEffectClass::DustParticle& p = type->mParticles[0];
  p.mPosition = VekVector3(0.0f, 0.0f, -5.0f);
  p.mSize = 2.0f;
  p.mAlpha = 0.6f;
  p.mRed = p.mGreen = p.mBlue = 1.0f;

  ClearFrame(kGround);
  VuvRenderer::BeginScene();
  type->mRenderData->Render(0);
  effect->Render(0, 1.0f, 0);
  VuvRenderer::pcFlush(0x1F);
  ASSERT_FALSE(draws.empty());

  const float a = float(uint8_t(0.6f * 255.0f)) / 255.0f;
  const uint8_t ground[3] = {kGround.r, kGround.g, kGround.b};
  const Rgba middle = Pixel(32, 32);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(float(middle[c]), float(ground[c]) + a * (255.0f - float(ground[c])), 2.0f)
        << "channel " << c;
  }
  // The sprite covers about a fifth of the frame's width: the corners keep the ground.
  for (const auto& [x, y] : {std::pair{3, 3}, std::pair{60, 3}, std::pair{3, 60}, std::pair{60, 60}}) {
    const Rgba q = Pixel(x, y);
    EXPECT_EQ(q[0], kGround.r) << x << "," << y;
    EXPECT_EQ(q[1], kGround.g) << x << "," << y;
    EXPECT_EQ(q[2], kGround.b) << x << "," << y;
  }
}

}  // namespace
