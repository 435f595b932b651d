// The demo's ambient life through the program's own loop, drawn on the test's own X server: the
// mission script sets one bird and one fish type and reads the air's sub-level, which places a
// dust haze over the plain and a cloud bank in the far western sky. Within the first half minute
// of game time the frame task the game state made sends a flock of five across the view ahead
// of the mission's camera; looking from the basin's eastern bank west over its water, fish swim
// there and are drawn, and the cloud bank beyond it is drawn from the copies of its dust type.

#include <gtest/gtest.h>

#include <cmath>

#include "DemoMissionFixture.h"
#include "app/detail/GameHooksSetup.h"
#include "core/VekHash.h"
#include "core/VekQuaternion.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "support/XvfbServer.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/FirstPersonHooks.h"
#include "world/BirdParticleManager.h"
#include "world/FishParticleManager.h"
#include "world/entities/CloudClusterClass.h"
#include "world/entities/DustEffect.h"
#include "world/entities/DustEffectClass.h"
#include "world/entities/DustEffectRenderData.h"

namespace {

// The basin (tools/terrain/DemoTerrain.cpp): its flat floor of 20 m round (-110, 120).
constexpr float kBasinX = -110.0f, kBasinZ = 120.0f, kBasinFloor = 20.0f;

class AppDemoAmbientLife : public DrawnDemo<DemoMissionTest> {
 protected:
  // One frame of the program's loop; seconds counts the game time it covered.
  void Frame(uint64_t microseconds = 33333) {
    clock.Advance(microseconds);
    GameState::Update();
    seconds += double(microseconds) * 1e-6;
  }
  // Swimming fish in the basin's water drawn in the last frame.
  static int DrawnFishInTheBasin() {
    FishParticleManager* fish = FishParticleManager::GetInstance();
    int seen = 0;
    for (int i = 0; fish != nullptr && i < FishParticleManager::kPoolSize; ++i) {
      const FishParticle& f = fish->GetFish(i);
      if (!f.IsActive() || f.GetState() != FishParticle::kSwimming) continue;
      const VekVector3 at = f.GetMatrix().GetTranslation();
      if (std::hypot(at.x - kBasinX, at.z - kBasinZ) < kBasinFloor && f.GetTimeSinceDrawn() < 0.05f) {
        ++seen;
      }
    }
    return seen;
  }

  double seconds = 0.0;
};

TEST_F(AppDemoAmbientLife, TheDrawnMissionShowsAFlockFishDustAndClouds) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  ASSERT_EQ(BirdParticleManager::GetNumBirdTypes(), 1);
  EXPECT_EQ(BirdParticleManager::GetBirdType(0).mTextureHash, VekHash("demo_bird").Get());
  EXPECT_NE(BirdParticleManager::GetBirdType(0).mShader, nullptr);
  ASSERT_EQ(FishParticleManager::GetNumFishTypes(), 1);
  EXPECT_EQ(FishParticleManager::GetFishType(0).mSize, 0.8f);
  BirdParticleManager* birds = BirdParticleManager::GetInstance();
  ASSERT_NE(birds, nullptr);

  // The air's sub-level: the haze over the plain, built (so simulating) with its type.
  ASSERT_EQ(DustEffectClass::GetEffects().GetCount(), 1);
  const DustEffect* haze = DustEffectClass::GetEffects().First();
  EXPECT_EQ(haze->GetMatrix().GetTranslation(), VekVector3(25.0f, 0.0f, -25.0f));
  EXPECT_EQ(haze->GetClass()->GetTypeId(), VekHash("demo_dust").Get());
  EXPECT_NE(haze->GetClass()->mParticles, nullptr);
  EXPECT_TRUE(haze->GetClass()->IsThreadActive());
  // The cloud bank's type, with its dust type not yet used.
  auto* bank = static_cast<CloudClusterClass*>(EntityClass::Find(VekHash("demo_clouds").Get()));
  ASSERT_NE(bank, nullptr);
  ASSERT_TRUE(bank->IsRtti(CloudClusterClass::rttiHashCloudClusterClass));
  ASSERT_EQ(bank->mNumTypes, 1);
  DustEffectClass* cloud = bank->mTypes[0];
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(cloud->mParticles, nullptr);

  // The flock, ahead of the mission's camera.
  int flockBirds = 0;
  VekVector3 leader(0, 0, 0);
  // Drawn frames are dear: the wait for the first flock runs at 10 frames a second.
  while (seconds < 60.0 && flockBirds == 0) {
    Frame(100000);
    ASSERT_EQ(GameState::GetState(), GameState::kMissionHash);
    for (int i = 0; i < BirdParticleManager::kPoolSize; ++i) {
      const BirdParticle& b = birds->GetBird(i);
      if (b.IsActive() && b.GetState() == BirdParticle::kFlock) {
        if (flockBirds == 0) leader = b.GetMatrix().GetTranslation();
        ++flockBirds;
      }
    }
  }
  ASSERT_EQ(flockBirds, 5) << "after " << seconds << " s";
  // 30 m to 50 m ahead of a view's camera, flying across it.
  const VekMatrix& eye = CameraManager::Instance().GetViewCamera(0).GetMatrix();
  VekVector3 flat = leader - eye.GetTranslation();
  flat.y = 0.0f;
  EXPECT_GE(Length(flat), 25.0f);
  EXPECT_LE(Length(flat), 60.0f);

  // The viewer looks from the basin's eastern bank, 15 degrees down, west over its water: a
  // shot of the view's chase camera beside the mission's own two.
  CameraManager& cameras = CameraManager::Instance();
  cameras.AddChaseCameraShot(VekQuaternion(-0.0922963f, 0.7010574f, 0.0922963f, 0.7010574f),
                             VekVector3(-72.0f, 9.0f, 120.0f));
  cameras.SetChaseCameraShot(0, cameras.GetShotCount() - 1);
  int fish = 0;
  while (seconds < 60.0 && (fish == 0 || cloud->mParticles == nullptr)) {
    Frame();
    ASSERT_EQ(GameState::GetState(), GameState::kMissionHash);
    fish = DrawnFishInTheBasin();
  }
  const VekMatrix& basinEye = CameraManager::Instance().GetViewCamera(0).GetMatrix();
  EXPECT_GT(basinEye.GetZAxis().x, 0.9f) << "the basin shot looks west (along -Z)";
  EXPECT_GE(fish, 1) << "after " << seconds << " s";
  // The cloud bank was drawn: its first draw made its type's particles and render data.
  ASSERT_NE(cloud->mParticles, nullptr) << "after " << seconds << " s";
  ASSERT_NE(cloud->mRenderData, nullptr);
  EXPECT_TRUE(cloud->IsThreadActive());
  Frame();
  EXPECT_NE(cloud->mRenderData->GetPrimitive(), nullptr);
}

}  // namespace
