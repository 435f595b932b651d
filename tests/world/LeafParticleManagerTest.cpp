// Falling leaves: the pool's cursor, restarts and their spawners, the gusts, the push, the
// flutter, and the square each leaf is drawn as.

#include "world/LeafParticleManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "collision/CollisionManager.h"
#include "collision/CollisionObjectType.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "sound/GameSound.h"
#include "support/TestSphereBody.h"
#include "view/CameraManager.h"
#include "world/FallingLeafParticle.h"
#include "world/FogCloudWind.h"
#include "world/LeafSpawner.h"

namespace {

// Counts the leaves it is told about.
struct CountingSpawner : LeafSpawner {
  void DeactivateLeaf() override { ++told; }
  int told = 0;
};

class WorldFallingLeaves : public ::testing::Test {
 protected:
  WorldFallingLeaves() {
    CameraManager::Create(1);
    LeafParticleManager::Create();
    manager = LeafParticleManager::GetInstance();
    FogCloudWind::sWind = VekVector3(0.0f, 0.0f, 0.0f);
  }
  ~WorldFallingLeaves() override {
    LeafParticleManager::Destroy();
    CollisionManager::Destroy();
    FogCloudWind::sWind = VekVector3(0.0f, 0.0f, 0.0f);
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
    Thread::Reset();  // the camera manager's own task too
  }
  int Index(const FallingLeafParticle* leaf) const { return manager->GetLeafIndex(leaf); }
  int ActiveCount() const {
    int n = 0;
    for (int i = 0; i < LeafParticleManager::kPoolSize; ++i) n += manager->GetLeaf(i).IsActive();
    return n;
  }
  // The view's camera at eye looking along -Z (its Z axis +Z).
  static void PlaceCamera(int view, const VekVector3& eye) {
    VuvCamera* camera = SKRenderer::GetViewCamera(uint32_t(view));
    ASSERT_NE(camera, nullptr);
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(eye);
    camera->SetMatrix(m);
  }

  LeafParticleManager* manager = nullptr;
};

}  // namespace

TEST_F(WorldFallingLeaves, SingletonLifeCycle) {
  EXPECT_FALSE(LeafParticleManager::Create());
  EXPECT_TRUE(LeafParticleManager::Destroy());
  EXPECT_FALSE(LeafParticleManager::Destroy());
  EXPECT_EQ(LeafParticleManager::GetFreeLeaf(), nullptr);
  EXPECT_TRUE(LeafParticleManager::CreateClient());
  ASSERT_TRUE(LeafParticleManager::Create());
  manager = LeafParticleManager::GetInstance();
  EXPECT_EQ(Index(LeafParticleManager::GetFreeLeaf()), 0);  // the first leaf right after Create
}

TEST_F(WorldFallingLeaves, FreeLeavesComeFromTheEndOfThePool) {
  manager->Update(0.0f);
  std::vector<int> handed;
  for (int i = 0; i < 5; ++i) {
    FallingLeafParticle* leaf = LeafParticleManager::GetFreeLeaf();
    handed.push_back(Index(leaf) + 1);
    leaf->RespawnLeaf(VekVector3(0.0f, 10.0f, 0.0f), nullptr, FallingLeafParticle::kFlutter);
  }
  EXPECT_EQ(handed, (std::vector<int>{100, 99, 98, 97, 96}));
}

// Whatever flies, an update leaves the cursor on the last free leaf of the pool and moves every
// leaf in flight: with none flying (the update's short way) as with some (the walk), and after
// restarts of a leaf in flight and leaves outside the pool, which fly and end as well.
TEST_F(WorldFallingLeaves, AnUpdateMovesEveryLeafInFlightAndLeavesTheCursorOnTheLastFreeOne) {
  struct Case {
    const char* name;
    std::vector<int> started;  // pool leaves started, in order (a repeat restarts one in flight)
    bool outsider;             // a leaf outside the pool flies too
    float dt;                  // the update's frame time: 3.5 s unseen ends every leaf
    int cursor;                // the leaf handed out next
  };
  const Case cases[] = {
      {"none", {}, false, 0.1f, 99},
      {"lastFlies", {99}, false, 0.1f, 98},
      {"twoEnd", {99, 20}, false, 3.5f, 99},
      {"restartedThenEnds", {99, 99}, false, 3.5f, 99},
      {"outsiderOnly", {}, true, 0.1f, 99},
      {"outsiderAndLastFly", {99}, true, 0.1f, 98},
  };
  for (const Case& c : cases) {
    LeafParticleManager::Destroy();
    ASSERT_TRUE(LeafParticleManager::Create());
    manager = LeafParticleManager::GetInstance();
    for (int i : c.started) manager->GetLeaf(i).RespawnLeaf(VekVector3(0, 10, 0), nullptr, FallingLeafParticle::kSpin);
    auto outsider = std::make_unique<FallingLeafParticle>();
    if (c.outsider) outsider->RespawnLeaf(VekVector3(0, 10, 0), nullptr, FallingLeafParticle::kSpin);
    manager->Update(c.dt);
    for (int i : c.started) {
      const FallingLeafParticle& leaf = manager->GetLeaf(i);
      if (leaf.IsActive()) {
        EXPECT_LT(leaf.GetMatrix().GetTranslation().y, 10.0f) << c.name << " leaf " << i;
      }
      EXPECT_EQ(leaf.IsActive(), c.dt < 3.0f) << c.name << " leaf " << i;
    }
    EXPECT_EQ(Index(LeafParticleManager::GetFreeLeaf()), c.cursor) << c.name;
    // A second frame: a leaf started now flies in it whatever ended or was restarted before.
    FallingLeafParticle& late = manager->GetLeaf(50);
    late.RespawnLeaf(VekVector3(0, 10, 0), nullptr, FallingLeafParticle::kSpin);
    outsider.reset();  // one that goes while flying counts no more
    manager->Update(0.1f);
    EXPECT_LT(late.GetMatrix().GetTranslation().y, 10.0f) << c.name;
    late.RespawnLeaf(VekVector3(0, 10, 0), nullptr, FallingLeafParticle::kSpin);
    manager->Update(3.5f);
    EXPECT_FALSE(late.IsActive()) << c.name;
    EXPECT_EQ(FallingLeafParticle::InFlight(), 0) << c.name;
  }
}

TEST_F(WorldFallingLeaves, LastFreeLeafIsTakenOverAndItsSpawnerToldEachTime) {
  // All but leaf 41 busy.
  for (int i = 0; i < LeafParticleManager::kPoolSize; ++i) {
    if (i != 41) manager->GetLeaf(i).RespawnLeaf(VekVector3(0, 10, 0), nullptr, FallingLeafParticle::kFlutter);
  }
  manager->Update(0.0f);
  CountingSpawner patch;
  int counted = 0;
  for (int i = 0; i < 4; ++i) {
    FallingLeafParticle* leaf = LeafParticleManager::GetFreeLeaf();
    EXPECT_EQ(Index(leaf), 41);
    ++counted;
    leaf->RespawnLeaf(VekVector3(0, 10, 0), &patch, FallingLeafParticle::kRandom);
  }
  EXPECT_EQ(ActiveCount(), 100);
  EXPECT_EQ(counted - patch.told, 1);  // three restarts took the leaf back from the patch
  // Unseen for more than 3 s it ends and tells the patch once more.
  manager->Update(3.5f);
  EXPECT_EQ(counted - patch.told, 0);
  EXPECT_FALSE(manager->GetLeaf(41).IsActive());
}

TEST_F(WorldFallingLeaves, GustNeedsThirtySecondsALeafPatchAheadAndAWind) {
  ASSERT_TRUE(CollisionManager::Create(VekVector3(-512, -512, -512), VekVector3(512, 512, 512)));
  PlaceCamera(0, VekVector3(0.0f, 0.0f, 0.0f));
  FogCloudWind::sWind = VekVector3(3.0f, 0.0f, 0.0f);
  manager->Update(30.0f);
  EXPECT_EQ(ActiveCount(), 0) << "30 s is not more than 30 s";
  manager->Update(0.5f);
  EXPECT_EQ(ActiveCount(), 0) << "no leaf patch in the box";
  EXPECT_GT(manager->GetGustTimer(), 30.0f);
  // A leaf patch 20 m ahead of the camera (it looks along -Z), upwind.
  TestSphereBody patch(nullptr, VekVector3(-10.0f, 5.0f, -20.0f), 3.0f, kCollisionLeafPatch);
  ASSERT_TRUE(CollisionManager::AddLeafPatchBody(&patch));
  FogCloudWind::sWind = VekVector3(0.0f, 0.0f, 0.0f);
  manager->Update(0.1f);
  EXPECT_EQ(ActiveCount(), 0) << "a still fog blows no gust";
  FogCloudWind::sWind = VekVector3(3.0f, 0.0f, 0.0f);
  manager->Update(0.1f);
  EXPECT_EQ(ActiveCount(), LeafParticleManager::kGustLeaves);
  EXPECT_EQ(manager->GetGustTimer(), 0.0f);
  for (int i = 0; i < LeafParticleManager::kPoolSize; ++i) {
    const FallingLeafParticle& leaf = manager->GetLeaf(i);
    if (!leaf.IsActive()) continue;
    EXPECT_EQ(leaf.GetState(), FallingLeafParticle::kGround);
    EXPECT_EQ(leaf.GetWind(), VekVector3(5.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(leaf.GetVelocity().x, 4.5f);
    EXPECT_FLOAT_EQ(leaf.GetVelocity().y, 2.0f);
    const VekVector3 p = leaf.GetMatrix().GetTranslation();
    EXPECT_TRUE(p.z <= -15.0f && p.z >= -45.0f) << p.z;  // 15 to 45 m ahead
    EXPECT_TRUE(p.x <= -15.0f && p.x >= -45.0f) << p.x;  // 15 to 45 m upwind
    EXPECT_TRUE(p.y >= leaf.GetGroundHeight() + 1.0f && p.y <= leaf.GetGroundHeight() + 2.0f);
  }
  // From the next frame on they are held just above the ground.
  manager->Update(0.1f);
  for (int i = 0; i < LeafParticleManager::kPoolSize; ++i) {
    const FallingLeafParticle& leaf = manager->GetLeaf(i);
    if (leaf.IsActive()) {
      EXPECT_FLOAT_EQ(leaf.GetMatrix().GetTranslation().y, leaf.GetGroundHeight() + 0.1f);
    }
  }
  CollisionManager::RemoveBody(&patch);
}

TEST_F(WorldFallingLeaves, TwoViewsTwoGusts) {
  CameraManager::Instance().SetNumCameras(2);
  ASSERT_TRUE(CollisionManager::Create(VekVector3(-512, -512, -512), VekVector3(512, 512, 512)));
  PlaceCamera(0, VekVector3(0.0f, 0.0f, 0.0f));
  PlaceCamera(1, VekVector3(5.0f, 0.0f, 0.0f));
  TestSphereBody patch(nullptr, VekVector3(-10.0f, 5.0f, -20.0f), 3.0f, kCollisionLeafPatch);
  ASSERT_TRUE(CollisionManager::AddLeafPatchBody(&patch));
  FogCloudWind::sWind = VekVector3(1.0f, 0.0f, 0.0f);
  manager->Update(31.0f);
  EXPECT_EQ(ActiveCount(), 2 * LeafParticleManager::kGustLeaves);
  CollisionManager::RemoveBody(&patch);
}

TEST_F(WorldFallingLeaves, PushAndItsDecay) {
  FallingLeafParticle& leaf = manager->GetLeaf(0);
  leaf.RespawnLeaf(VekVector3(0.0f, 10.0f, 0.0f), nullptr, FallingLeafParticle::kGround);
  leaf.AddWindVelocity(VekVector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(leaf.GetVelocity(), VekVector3(0.0f, 0.0f, 0.0f));
  leaf.AddWindVelocity(VekVector3(2.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(leaf.GetVelocity().x, 1.8f);
  EXPECT_FLOAT_EQ(leaf.GetVelocity().y, 0.8f);
  EXPECT_EQ(leaf.GetVelocity().z, 0.0f);

  // A frame of 0.5 s stops the push at once; one of 1.5 s does not fling it back.
  struct Case {
    float dt;
  };
  for (const Case c : {Case{0.5f}, Case{1.5f}}) {
    leaf.RespawnLeaf(VekVector3(0.0f, 10.0f, 0.0f), nullptr, FallingLeafParticle::kGround);
    leaf.AddWindVelocity(VekVector3(2.0f, 0.0f, 0.0f));
    leaf.Update(c.dt);
    EXPECT_EQ(leaf.GetVelocity(), VekVector3(0.0f, 0.0f, 0.0f)) << c.dt;
  }
}

TEST_F(WorldFallingLeaves, CarryOfExactlyATenthNeitherTurnsNorMoves) {
  FallingLeafParticle& leaf = manager->GetLeaf(0);
  leaf.RespawnLeaf(VekVector3(1.0f, 10.0f, 2.0f), nullptr, FallingLeafParticle::kGround);
  leaf.SetVelocity(VekVector3(0.1f, 0.0f, 0.0f));
  const VekMatrix before = leaf.GetMatrix();
  leaf.Update(0.1f);
  const VekMatrix after = leaf.GetMatrix();
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(VekVector3(after[axis].x, after[axis].y, after[axis].z),
              VekVector3(before[axis].x, before[axis].y, before[axis].z));
  }
  EXPECT_EQ(after.GetTranslation().x, 1.0f);
  EXPECT_EQ(after.GetTranslation().z, 2.0f);
  EXPECT_EQ(leaf.GetVelocity().x, 0.1f);  // no decay either: the push step did not run
}

TEST_F(WorldFallingLeaves, StillFlutterSinksStraightDown) {
  FallingLeafParticle& leaf = manager->GetLeaf(0);
  leaf.RespawnLeaf(VekVector3(3.0f, 10.0f, -4.0f), nullptr, FallingLeafParticle::kFlutter);
  leaf.SetMotion(1.0f, 0.0f);  // variation 0: no rocking, no sway
  for (int i = 0; i < 10; ++i) leaf.Update(0.1f);
  const VekVector3 p = leaf.GetMatrix().GetTranslation();
  EXPECT_FLOAT_EQ(p.x, 3.0f);
  EXPECT_FLOAT_EQ(p.z, -4.0f);
  EXPECT_NEAR(p.y, 10.0f - 0.5f, 1e-4f);
  // It turns about its own vertical axis: the X axis stays level.
  EXPECT_NEAR(leaf.GetMatrix().GetXAxis().y, 0.0f, 1e-5f);
}

TEST_F(WorldFallingLeaves, LeafEndsWhenUnseenAndTellsItsSpawnerOnce) {
  CountingSpawner patch;
  FallingLeafParticle& leaf = manager->GetLeaf(7);
  leaf.RespawnLeaf(VekVector3(0.0f, 0.0f, 0.0f), &patch, FallingLeafParticle::kSpin);
  EXPECT_TRUE(leaf.IsSceneActive());
  for (int i = 0; i < 29 && leaf.IsActive(); ++i) {
    leaf.Render(0, 1.0f, 0);  // drawn every frame: it stays (no terrain: the ground is far down)
    manager->Update(0.1f);
  }
  EXPECT_TRUE(leaf.IsActive());
  for (int i = 0; i < 40; ++i) manager->Update(0.1f);
  EXPECT_FALSE(leaf.IsActive());
  EXPECT_FALSE(leaf.IsSceneActive());
  EXPECT_EQ(patch.told, 1);
}

TEST_F(WorldFallingLeaves, SquareInBothVertexForms) {
  EXPECT_EQ(FallingLeafParticle::GreyOf(0.0f), 102);
  EXPECT_EQ(FallingLeafParticle::GreyOf(0.5f), 178);
  const VuvColor grey(102, 102, 102, 255);
  pcVuvPrimitive* flat = FallingLeafParticle::CreateGeometry(0.17f, grey);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->GetFormatFlags(), 0x282u);
  EXPECT_EQ(flat->GetType(), uint32_t(pcVuvPrimitive::kTriangleStrip));
  EXPECT_EQ(flat->GetVertexCount(), 4u);
  flat->Release();
  pcVuvPrimitive* packed = FallingLeafParticle::CreateCompressedGeometry(0.17f, grey);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(packed->GetFormatFlags(), 0x9282u);
  EXPECT_EQ(packed->GetBoundingBox().GetMax(), VekVector3(0.25f, 0.25f, 0.25f));
  packed->Release();
  // The stored coordinates of the corners in the box of the compressed squares.
  EXPECT_EQ(CompressedPos::Encode(-0.17f, 0), -22281);
  EXPECT_EQ(CompressedPos::Encode(0.0f, 1), 0);
  EXPECT_EQ(CompressedPos::Encode(0.17f, 2), 22281);
}

TEST_F(WorldFallingLeaves, RestartKeepsAnActiveLeafInTheScene) {
  CountingSpawner first;
  CountingSpawner second;
  FallingLeafParticle& leaf = manager->GetLeaf(3);
  leaf.RespawnLeaf(VekVector3(0, 10, 0), &first, FallingLeafParticle::kFlutter);
  leaf.RespawnLeaf(VekVector3(5, 12, 1), &second, FallingLeafParticle::kRandom);
  EXPECT_TRUE(leaf.IsSceneActive());
  EXPECT_EQ(leaf.GetRenderPos(), VekVector3(5, 12, 1));
  EXPECT_EQ(leaf.GetSpawner(), &second);
  EXPECT_EQ(first.told, 1);
  EXPECT_EQ(second.told, 0);
}

// Every restart plays the manager's sound once where the leaf starts, a leaf taken over in
// flight too; the sound is the manager's one handle, bound by the mission script.
TEST_F(WorldFallingLeaves, EachRestartPlaysTheManagersSoundAtTheLeaf) {
  struct Heard {
    uint32_t id;
    VekVector3 at;
  };
  static std::vector<Heard> heard;
  heard.clear();
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3* position,
                                const VekVector3*, const Snd::VoiceVirtual*) {
    heard.push_back({sound.GetID(), position ? *position : VekVector3(-1, -1, -1)});
  };
  manager->GetSound().SetID("rustle", true);
  FallingLeafParticle& leaf = manager->GetLeaf(7);
  leaf.RespawnLeaf(VekVector3(1, 5, 2), nullptr, FallingLeafParticle::kFlutter);
  leaf.RespawnLeaf(VekVector3(-3, 6, 0), nullptr, FallingLeafParticle::kRandom);
  GameSound::sPlayObserver = nullptr;
  ASSERT_EQ(heard.size(), 2u);
  for (const Heard& h : heard) EXPECT_EQ(h.id, VekHash("rustle").Get());
  EXPECT_EQ(heard[0].at, VekVector3(1, 5, 2));
  EXPECT_EQ(heard[1].at, VekVector3(-3, 6, 0));
}
