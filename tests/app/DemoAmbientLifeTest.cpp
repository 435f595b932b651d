// The demo's ambient life through the program's own loop: the mission script sets one bird and
// one fish type, and within the first half minute of game time the frame task the game state
// made sends a flock of five across the view ahead of the mission's camera.

#include <gtest/gtest.h>

#include "DemoMissionFixture.h"
#include "core/VekHash.h"
#include "render/VuvCamera.h"
#include "view/CameraManager.h"
#include "world/BirdParticleManager.h"
#include "world/FishParticleManager.h"

namespace {

class AppDemoAmbientLife : public DemoMissionTest {
 protected:
  void Frame() {
    clock.Advance(33333);
    GameState::Update();
  }
};

TEST_F(AppDemoAmbientLife, TheScriptsTypesBringAFlockAcrossTheView) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_EQ(BirdParticleManager::GetNumBirdTypes(), 1);
  EXPECT_EQ(BirdParticleManager::GetBirdType(0).mTextureHash, VekHash("demo_bird").Get());
  ASSERT_EQ(FishParticleManager::GetNumFishTypes(), 1);
  EXPECT_EQ(FishParticleManager::GetFishType(0).mSize, 0.8f);
  BirdParticleManager* birds = BirdParticleManager::GetInstance();
  ASSERT_NE(birds, nullptr);

  int flockBirds = 0;
  VekVector3 leader(0, 0, 0);
  for (int frame = 0; frame < 30 * 30 && flockBirds == 0; ++frame) {
    Frame();
    ASSERT_EQ(GameState::GetState(), GameState::kMissionHash);
    for (int i = 0; i < BirdParticleManager::kPoolSize; ++i) {
      const BirdParticle& b = birds->GetBird(i);
      if (b.IsActive() && b.GetState() == BirdParticle::kFlock) {
        if (flockBirds == 0) leader = b.GetMatrix().GetTranslation();
        ++flockBirds;
      }
    }
  }
  ASSERT_EQ(flockBirds, 5);
  // 30 m to 50 m ahead of a view's camera, flying across it.
  const VekMatrix& eye = CameraManager::Instance().GetViewCamera(0).GetMatrix();
  VekVector3 flat = leader - eye.GetTranslation();
  flat.y = 0.0f;
  EXPECT_GE(Length(flat), 25.0f);
  EXPECT_LE(Length(flat), 60.0f);
}

}  // namespace
