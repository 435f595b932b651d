// Ambient fish: the type table, handing out the pool, swimming fish over deep enough water and
// their turns at a beach, the 5 s unseen rule, and floating fish rising, drifting and ending
// ashore.

#include "world/FishParticleManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "support/TerrainFile.h"
#include "support/WaterFile.h"
#include "view/CameraManager.h"

namespace {

// Deep water (ground at -10) west of x = 20, a beach rising to +5 at x = 40, land beyond; the
// water surface at 0 covers x < 64 (map patches of 8 m).
TerrainSource Basin() {
  TerrainSource s;
  s.metersPerPoint = 4.0f;  // 256 m around the origin
  s.height = [](float x, float) {
    if (x < 20.0f) return -10.0f;
    if (x > 40.0f) return 5.0f;
    return -10.0f + 15.0f * (x - 20.0f) / 20.0f;
  };
  return s;
}

WaterSource Lake() {
  WaterSource s;
  s.mapSize = 64;
  s.metersPerPatch = 8.0f;
  s.worldCenterX = s.worldCenterZ = 256.0f;
  s.height = 0.0f;
  s.wet = [](float x, float) { return x < 64.0f; };
  return s;
}

class WorldFish : public ::testing::Test {
 protected:
  WorldFish() : terrain(Basin()), water(Lake()) {
    VekRandom::_Global.SetState(4242u);
    CameraManager::Create(1);
    VuvCamera* camera = SKRenderer::GetViewCamera(0);
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(VekVector3(0.0f, 5.0f, 0.0f));  // looking along -Z over deep water
    camera->SetMatrix(m);
    FishParticleManager::Create();
    manager = FishParticleManager::GetInstance();
  }
  ~WorldFish() override {
    FishParticleManager::Destroy();
    VuvWater::m_velocityU = VuvWater::m_velocityV = 0.0f;
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
    Thread::Reset();
  }
  static void OneType(float size = 1.0f) {
    FishParticleManager::SetNumFishTypes(1);
    FishParticleManager::SetFishType(0, size, "carp");
  }
  std::vector<FishParticle*> Active() {
    std::vector<FishParticle*> out;
    for (int i = 0; i < FishParticleManager::kPoolSize; ++i) {
      if (manager->GetFish(i).IsActive()) out.push_back(&manager->GetFish(i));
    }
    return out;
  }
  // A swimming fish at the point heading within about 25 degrees of +X.
  FishParticle& SwimmingEast(const VekVector3& at) {
    FishParticle& fish = manager->GetFish(0);
    for (int i = 0; i < 200; ++i) {
      fish.RespawnFish(at, FishParticleManager::GetFishType(0), FishParticle::kSwimming);
      if (fish.GetSwimMatrix().GetZAxis().x > 0.9f) break;
    }
    EXPECT_GT(fish.GetSwimMatrix().GetZAxis().x, 0.9f);
    return fish;
  }

  LoadedTerrain terrain;
  LoadedWater water;
  FishParticleManager* manager = nullptr;
};

}  // namespace

TEST_F(WorldFish, TypeTableIsClampedAndClearedByCreate) {
  EXPECT_FALSE(FishParticleManager::Create());
  FishParticleManager::SetNumFishTypes(7);
  EXPECT_EQ(FishParticleManager::GetNumFishTypes(), 3);
  FishParticleManager::SetNumFishTypes(-2);
  EXPECT_EQ(FishParticleManager::GetNumFishTypes(), 0);
  manager->Update(1.0f);
  FishParticleManager::SpawnFloatingFish(VekVector3(0, -1, -20), 1.0f, 3);
  EXPECT_TRUE(Active().empty());  // no types, no fish
  FishParticleManager::SetNumFishTypes(1);
  FishParticleManager::SetFishType(1, 2.0f, "pike");  // outside the count
  FishParticleManager::SetFishType(0, 0.5f, "carp");
  EXPECT_EQ(FishParticleManager::GetFishType(1).mSize, 0.0f);
  EXPECT_EQ(FishParticleManager::GetFishType(0).mSize, 0.5f);
  EXPECT_EQ(FishParticleManager::GetFishType(0).mTextureHash, VekHash("carp").Get());
  // Types set before the manager exists are lost.
  EXPECT_TRUE(FishParticleManager::Destroy());
  EXPECT_FALSE(FishParticleManager::Destroy());
  FishParticleManager::SetNumFishTypes(2);
  FishParticleManager::SetFishType(1, 2.0f, "pike");
  ASSERT_TRUE(FishParticleManager::Create());
  manager = FishParticleManager::GetInstance();
  EXPECT_EQ(FishParticleManager::GetNumFishTypes(), 0);
  EXPECT_EQ(FishParticleManager::GetFishType(1).mSize, 0.0f);
  EXPECT_TRUE(FishParticleManager::CreateClient());
}

// Swimming fish only over water deeper than the ground, at the middle of the column.
TEST_F(WorldFish, SwimmingFishNeedDeepEnoughWater) {
  FishParticleManager::SetNumFishTypes(3);
  for (int t = 0; t < 3; ++t) FishParticleManager::SetFishType(t, 1.0f, "carp");
  FishParticleManager::SpawnSwimmingFish(VekVector3(50, 0, 0), 5.0f, 10);  // the dry beach
  FishParticleManager::SpawnSwimmingFish(VekVector3(100, 0, 0), 5.0f, 10);  // land, no water
  EXPECT_TRUE(Active().empty());
  FishParticleManager::SpawnSwimmingFish(VekVector3(-30, 0, -30), 8.0f, 4);
  const auto fish = Active();
  ASSERT_EQ(fish.size(), 4u);
  for (const FishParticle* f : fish) {
    EXPECT_EQ(f->GetState(), FishParticle::kSwimming);
    EXPECT_NEAR(f->GetMatrix().GetTranslation().y, -5.0f, 1e-3f);
    EXPECT_LE(Length(f->GetMatrix().GetTranslation() - VekVector3(-30, -5, -30)), 8.0f + 1e-3f);
    EXPECT_NEAR(Length(f->GetVelocity()), 3.0f, 1e-4f);
  }
}

// With all 20 busy, the fish handed out last is restarted.
TEST_F(WorldFish, FullPoolRestartsTheLastHandedOut) {
  OneType();
  FishParticleManager::SpawnFloatingFish(VekVector3(0, -5, -30), 2.0f, 20);
  ASSERT_EQ(Active().size(), 20u);
  // Handed out: 0, then 19 down to 1.
  FishParticleManager::SpawnFloatingFish(VekVector3(-50, -5, -50), 0.0f, 1);
  EXPECT_EQ(Active().size(), 20u);
  EXPECT_EQ(manager->GetFish(1).GetMatrix().GetTranslation(), VekVector3(-50, -5, -50));
}

// A fish undrawn for more than 5 s is freed; with more than 10 free a new one appears 25 m to
// 45 m ahead of the camera in the next frame; a drawn fish lives on.
TEST_F(WorldFish, UnseenFishAreFreedAndNewOnesAppearAhead) {
  OneType();
  manager->Update(0.1f);
  auto fish = Active();
  ASSERT_EQ(fish.size(), 1u);
  FishParticle* first = fish[0];
  const VekVector3 p = first->GetMatrix().GetTranslation();
  EXPECT_LE(Length(VekVector3(p.x, 0, p.z) - VekVector3(0, 0, -35)), 10.0f + 0.2f);
  for (int i = 0; i < 60; ++i) {
    for (FishParticle* f : Active()) f->Render(0, 1.0f, 0);
    manager->Update(0.1f);
  }
  EXPECT_TRUE(first->IsActive());
  const size_t before = Active().size();
  EXPECT_EQ(before, 10u);  // one a frame while more than 10 are free
  manager->Update(5.5f);  // none drawn: all freed, one new
  fish = Active();
  ASSERT_EQ(fish.size(), 1u);
  EXPECT_EQ(fish[0]->GetTimeSinceDrawn(), 0.0f);
}

// A fish swimming at the beach turns by the same angle every update until the way ahead is deep
// enough, and never leaves the water.
TEST_F(WorldFish, FishTurnsAwayFromTheBeachInEqualSteps) {
  OneType();
  FishParticle& fish = SwimmingEast(VekVector3(28, -2, 0));
  auto yaw = [&] {
    const VekVector3 z = fish.GetSwimMatrix().GetZAxis();
    return std::atan2(z.x, z.z);
  };
  int turns = 0;
  float angle = 0.0f;
  for (int i = 0; i < 100; ++i) {
    const float before = yaw();
    fish.UpdateSwimmingFish(0.05f);
    float change = yaw() - before;
    if (change > 3.14159265f) change -= 6.2831853f;
    if (change < -3.14159265f) change += 6.2831853f;
    if (std::fabs(change) < 1e-5f) continue;
    if (turns > 0 && angle == fish.GetTurnAngle()) {
      EXPECT_NEAR(change, angle, 1e-3f) << i;
    }
    angle = fish.GetTurnAngle();
    ++turns;
    EXPECT_GE(std::fabs(angle), 3.14159265f / 16.0f - 1e-5f);
    EXPECT_LE(std::fabs(angle), 3.14159265f / 4.0f);
  }
  EXPECT_GE(turns, 2);
  EXPECT_LT(fish.GetSwimMatrix().GetTranslation().x, 34.0f);  // still in water
}

// Floating fish: spawned above the surface it surfaces at once; on land it stays frozen;
// drifting with the flow onto the beach it vanishes.
TEST_F(WorldFish, FloatingFishSurfaceDriftAndEndAshore) {
  OneType(0.5f);
  FishParticle& high = manager->GetFish(0);
  high.RespawnFish(VekVector3(0, 2, -20), FishParticleManager::GetFishType(0), FishParticle::kFloating);
  high.UpdateFloatingFish(0.1f);
  EXPECT_FALSE(high.IsRising());
  EXPECT_NEAR(high.GetMatrix().GetTranslation().y, 0.0f, 0.005f + 1e-5f);

  FishParticle& deep = manager->GetFish(1);
  deep.RespawnFish(VekVector3(0, -5, -20), FishParticleManager::GetFishType(0), FishParticle::kFloating);
  deep.UpdateFloatingFish(1.0f);
  EXPECT_TRUE(deep.IsRising());
  EXPECT_GT(deep.GetMatrix().GetTranslation().y, -5.0f + 0.1f);  // rising at 0.15 to 0.3 m/s

  FishParticle& dry = manager->GetFish(2);
  dry.RespawnFish(VekVector3(100, 3, 0), FishParticleManager::GetFishType(0), FishParticle::kFloating);
  const VekMatrix frozen = dry.GetMatrix();
  for (int i = 0; i < 10; ++i) dry.UpdateFloatingFish(0.1f);
  EXPECT_TRUE(dry.IsActive());
  EXPECT_EQ(dry.GetMatrix().GetTranslation(), frozen.GetTranslation());

  // Still water: no drift.
  for (int i = 0; i < 10; ++i) high.UpdateFloatingFish(0.1f);
  EXPECT_NEAR(high.GetMatrix().GetTranslation().x, 0.0f, 1e-5f);
  // A flow toward the beach (+X) carries it at 1 m/s until the water ahead is too shallow.
  VuvWater::m_velocityU = 0.5f;
  high.RespawnFish(VekVector3(25, 0, -20), FishParticleManager::GetFishType(0), FishParticle::kFloating);
  int steps = 0;
  while (high.IsActive() && steps < 400) {
    high.UpdateFloatingFish(0.1f);
    ++steps;
  }
  EXPECT_FALSE(high.IsActive());
  EXPECT_NEAR(high.GetMatrix().GetTranslation().x, 33.3f - 0.5f, 0.3f);  // one size before dry
}

// The strip of a floating fish of size 2 (heading F = Z): 2 m from head to tail, 1 m from top
// to bottom, the centre row bulging 0.1 m to either side, in the strip's own vertex order.
TEST_F(WorldFish, StripOfAFloatingFish) {
  OneType(2.0f);
  FishParticle& fish = manager->GetFish(0);
  fish.RespawnFish(VekVector3(0, -5, -20), FishParticleManager::GetFishType(0), FishParticle::kFloating);
  AmbientLife::MeshVertex strip[FishParticle::kStripVertices];
  fish.BuildStrip(strip);
  VekVector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
  for (const AmbientLife::MeshVertex& v : strip) {
    lo = VekVector3(std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z));
    hi = VekVector3(std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z));
  }
  EXPECT_NEAR(hi.z - lo.z, 2.0f, 1e-4f);
  EXPECT_NEAR(hi.y - lo.y, 1.0f, 1e-4f);
  EXPECT_NEAR(hi.x, 0.1f, 1e-4f);
  EXPECT_NEAR(lo.x, -0.1f, 1e-4f);
  struct Expected {
    int index;
    VekVector3 position;
    float u, v;
  };
  const Expected expected[] = {{0, {0.0f, 0.5f, 1.0f}, 0.0f, 0.0f},          // point 0, the head
                               {1, {0.0f, 0.0f, 1.0f}, 0.0f, 0.5f},          // point 4
                               {3, {0.1f, 0.0f, 0.334f}, 0.333f, 0.5f},      // point 5
                               {14, {-0.1f, 0.0f, 0.334f}, 0.333f, 0.5f},    // point 5'
                               {24, {0.0f, -0.5f, -1.0f}, 1.0f, 1.0f},       // point 11, the tail
                               {32, {0.0f, 0.5f, -1.0f}, 1.0f, 0.0f}};       // point 3
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.index);
    EXPECT_LT(Length(strip[e.index].position - e.position), 1e-4f);
    EXPECT_EQ(strip[e.index].u, e.u);
    EXPECT_EQ(strip[e.index].v, e.v);
  }
}
