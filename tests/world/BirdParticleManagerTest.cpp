// Ambient birds: the type table, the three spawn timers, the ground birds and their take-off,
// the flocks, the scatter points and bursts, and the mesh each bird is drawn as.

#include "world/BirdParticleManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "collision/CollisionManager.h"
#include "collision/CollisionObjectType.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "support/TerrainFile.h"
#include "support/TestSphereBody.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"

namespace {

constexpr float kGround = 2.0f;

// Flat ground at kGround for the collision rays (the terrain object of a level).
class GroundPlane : public TestSphereBody {
 public:
  GroundPlane() : TestSphereBody(nullptr, VekVector3(0, kGround, 0), 500.0f, kCollisionTerrain) {}
  float RayHit(const VekVector3& origin, const VekVector3& direction, float length, VekVector3*,
               int*, bool) const override {
    if (direction.y >= 0.0f || origin.y < kGround || length <= 0.0f) return 1.0f;
    const float t = (origin.y - kGround) / -direction.y;
    return t <= length ? t / length : 1.0f;
  }
  bool RayTest(const VekVector3& o, const VekVector3& d, float length) const override {
    return RayHit(o, d, length, nullptr, nullptr, false) < 1.0f;
  }
};

TerrainSource FlatTerrain() {
  TerrainSource s;
  s.metersPerPoint = 4.0f;  // 256 m around the origin
  s.height = [](float, float) { return kGround; };
  return s;
}

// Where the intruder stands; any game object pointer leads there.
VekVector3 gIntruderAt(0, 0, 0);

class WorldBirds : public ::testing::Test {
 protected:
  WorldBirds() : terrain(FlatTerrain()) {
    VekRandom::_Global.SetState(12345u);
    CameraManager::Create(1);
    PlaceCamera(VekVector3(0.0f, kGround + 2.0f, 0.0f));
    EXPECT_TRUE(CollisionManager::Create(VekVector3(-512, -512, -512), VekVector3(512, 512, 512)));
    EXPECT_TRUE(CollisionManager::SetTerrain(&ground));
    BirdParticleManager::Create();
    manager = BirdParticleManager::GetInstance();
    CameraHooks::objectMatrix = [](const GameObject*) {
      VekMatrix m = gMatrixIdentity;
      m.SetTranslation(gIntruderAt);
      return m;
    };
  }
  ~WorldBirds() override {
    BirdParticleManager::Destroy();
    CollisionManager::Destroy();
    CameraHooks::objectMatrix = nullptr;
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
    Thread::Reset();
  }
  static void PlaceCamera(const VekVector3& eye, const VekMatrix& turn = gMatrixIdentity) {
    VuvCamera* camera = SKRenderer::GetViewCamera(0);
    ASSERT_NE(camera, nullptr);
    VekMatrix m = turn;
    m.SetTranslation(eye);
    camera->SetMatrix(m);
  }
  static void OneType(float size = 1.0f) {
    BirdParticleManager::SetNumBirdTypes(1);
    BirdParticleManager::SetBirdType(0, size, "crow");
  }
  std::vector<BirdParticle*> Birds(BirdParticle::BirdState state) {
    std::vector<BirdParticle*> out;
    for (int i = 0; i < BirdParticleManager::kPoolSize; ++i) {
      BirdParticle& b = manager->GetBird(i);
      if (b.IsActive() && b.GetState() == state) out.push_back(&b);
    }
    return out;
  }
  void FreeAll() {
    for (int i = 0; i < BirdParticleManager::kPoolSize; ++i) manager->GetBird(i).Free();
  }
  // Draws every active bird, as the scene manager does for birds in view.
  void DrawAll() {
    for (int i = 0; i < BirdParticleManager::kPoolSize; ++i) {
      if (manager->GetBird(i).IsActive()) manager->GetBird(i).Render(0, 1.0f, 0);
    }
  }

  LoadedTerrain terrain;
  GroundPlane ground;
  BirdParticleManager* manager = nullptr;
};

}  // namespace

TEST_F(WorldBirds, TypeTableIsClampedAndClearedByCreate) {
  EXPECT_FALSE(BirdParticleManager::Create());
  BirdParticleManager::SetBirdType(0, 2.0f, "crow");  // before any count: ignored
  EXPECT_EQ(BirdParticleManager::GetBirdType(0).mSize, 0.0f);
  BirdParticleManager::SetNumBirdTypes(7);
  EXPECT_EQ(BirdParticleManager::GetNumBirdTypes(), 3);
  BirdParticleManager::SetBirdType(3, 2.0f, "crow");
  BirdParticleManager::SetBirdType(2, 0.5f, "gull");
  EXPECT_EQ(BirdParticleManager::GetBirdType(2).mSize, 0.5f);
  EXPECT_EQ(BirdParticleManager::GetBirdType(2).mTextureHash, VekHash("gull").Get());
  BirdParticleManager::SetNumBirdTypes(-2);
  EXPECT_EQ(BirdParticleManager::GetNumBirdTypes(), 0);
  BirdParticleManager::SetNumBirdTypes(2);
  BirdParticleManager::SetFlockMinHeight(40.0f);
  EXPECT_TRUE(BirdParticleManager::Destroy());
  EXPECT_FALSE(BirdParticleManager::Destroy());
  EXPECT_EQ(BirdParticleManager::GetNumBirdTypes(), 0);
  ASSERT_TRUE(BirdParticleManager::Create());
  manager = BirdParticleManager::GetInstance();
  EXPECT_EQ(BirdParticleManager::GetBirdType(2).mSize, 0.0f);
  EXPECT_EQ(BirdParticleManager::GetFlockMinHeight(), -1025.0f);
  EXPECT_TRUE(BirdParticleManager::CreateClient());
}

// Without types only the timers run; once types exist every timer past its limit fires in the
// next frame: an empty scatter slot gives a silent, birdless burst, a flock of five and three
// walking birds.
TEST_F(WorldBirds, WithoutTypesOnlyTheTimersRunAndEveryDueTimerFiresOnceTypesExist) {
  manager->Update(40.0f);
  EXPECT_EQ(manager->GetActiveCount(), 0);
  EXPECT_EQ(manager->GetScatterTimer(), 40.0f);
  EXPECT_EQ(manager->GetGroundTimer(), 40.0f);
  OneType();
  manager->Update(0.0f);
  EXPECT_EQ(manager->GetScatterTimer(), 0.0f);
  EXPECT_EQ(manager->GetFlockTimer(), 0.0f);
  EXPECT_EQ(manager->GetGroundTimer(), 0.0f);
  EXPECT_EQ(Birds(BirdParticle::kFlock).size(), 5u);
  EXPECT_EQ(Birds(BirdParticle::kWalking).size(), 3u);
  EXPECT_EQ(Birds(BirdParticle::kScatter).size(), 0u);
  for (BirdParticle* b : Birds(BirdParticle::kWalking)) {
    // 60 m to 68 m ahead, on the ground plus an eighth of the size.
    const VekVector3 p = b->GetMatrix().GetTranslation();
    EXPECT_LE(p.z, -60.0f + 2.0f);
    EXPECT_GE(p.z, -68.0f - 2.0f);
    EXPECT_NEAR(p.y, kGround + 0.125f, 1e-3f);
  }
}

// Three walking birds suppress a ground spawn (the timer restarts anyway); a startled bird does
// not count, so one startled and two walking let one more walk.
TEST_F(WorldBirds, WalkingBirdsCapGroundSpawnsAtThree) {
  OneType();
  manager->SetTimers(0.0f, 0.0f, 36.0f);
  manager->Update(0.0f);
  ASSERT_EQ(Birds(BirdParticle::kWalking).size(), 3u);
  manager->SetTimers(0.0f, 0.0f, 36.0f);
  manager->Update(0.0f);
  EXPECT_EQ(Birds(BirdParticle::kWalking).size(), 3u);
  EXPECT_EQ(manager->GetGroundTimer(), 0.0f);
}

TEST_F(WorldBirds, StartledBirdsLeaveRoomForAnotherWalker) {
  OneType();
  const BirdParticleType& type = BirdParticleManager::GetBirdType(0);
  // A walker far off (on a circle of at most 2 m), startled by a soldier 15 m east of its
  // centre; two walkers ahead.
  manager->TakeBird().RespawnGroundBird(VekVector3(100, kGround, -100), type);
  gIntruderAt = VekVector3(115, kGround, -100);
  static char someone;
  TestSphereBody soldier(reinterpret_cast<GameObject*>(&someone), gIntruderAt, 0.5f, kCollisionSoft);
  ASSERT_TRUE(soldier.AddSoftToCollisionManager());
  manager->Update(0.0f);
  soldier.RemoveFromCollisionManager();
  const auto startled = Birds(BirdParticle::kStartled);
  ASSERT_EQ(startled.size(), 1u);
  EXPECT_LT(startled[0]->GetVelocity().x, -8.0f);  // away from the soldier, at 9 m/s
  EXPECT_NEAR(Length(startled[0]->GetVelocity()), 9.0f, 1e-3f);
  manager->TakeBird().RespawnGroundBird(VekVector3(0, kGround, -60), type);
  manager->TakeBird().RespawnGroundBird(VekVector3(2, kGround, -62), type);
  manager->SetTimers(0.0f, 0.0f, 36.0f);
  manager->Update(0.0f);
  EXPECT_EQ(Birds(BirdParticle::kWalking).size(), 3u);
  EXPECT_EQ(Birds(BirdParticle::kStartled).size(), 1u);
}

// A startled bird runs 1.5 s, then takes off climbing within a right angle of its run.
TEST_F(WorldBirds, StartledBirdTakesOffAlongItsRun) {
  OneType();
  for (int seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    VekRandom::_Global.SetState(uint32_t(seed) * 7919u);
    BirdParticle& bird = manager->TakeBird();
    bird.RespawnGroundBird(VekVector3(0, kGround, -60), BirdParticleManager::GetBirdType(0));
    gIntruderAt = VekVector3(-5.0f, kGround, -58.0f);
    static char someone;
    TestSphereBody soldier(reinterpret_cast<GameObject*>(&someone), gIntruderAt, 0.5f, kCollisionSoft);
    ASSERT_TRUE(soldier.AddSoftToCollisionManager());
    bird.UpdateStandingBird(0.0f);
    soldier.RemoveFromCollisionManager();
    ASSERT_EQ(bird.GetState(), BirdParticle::kStartled);
    const VekVector3 run = Normalize(bird.GetVelocity());
    for (int i = 0; i < 20 && bird.GetState() == BirdParticle::kStartled; ++i) bird.UpdateStandingBird(0.1f);
    ASSERT_EQ(bird.GetState(), BirdParticle::kScatter);
    EXPECT_GE(DotProduct(Normalize(bird.GetVelocity()), run), 0.0f);
    EXPECT_GT(bird.GetVelocity().y, 0.0f);
    bird.Free();
  }
}

// A full pool re-launches the bird at the cursor for each of the five V places: one flock bird,
// at the last place.
TEST_F(WorldBirds, FullPoolFlockEndsAsOneBirdAtTheLastPlace) {
  OneType(2.0f);
  for (int i = 0; i < BirdParticleManager::kPoolSize; ++i) {
    manager->TakeBird().RespawnScatterBird(VekVector3(0, 20, 0), BirdParticleManager::GetBirdType(0),
                                           VekVector3(0, -1, 0));
  }
  ASSERT_EQ(manager->GetActiveCount(), 15);
  const VekVector3 start(0, 30, -40);
  manager->FlockRandomBirds(start, VekVector3(5, 0, 0));
  const auto flock = Birds(BirdParticle::kFlock);
  ASSERT_EQ(flock.size(), 1u);
  // B = 1.5 along +X, L = 0.37 along -Z; the last place is 4s (-L - B) behind the leader.
  const VekVector3 expected = start + VekVector3(-1.5f, 0.0f, 0.37f) * 8.0f;
  EXPECT_LT(Length(flock[0]->GetMatrix().GetTranslation() - expected), 1e-4f);
  EXPECT_EQ(manager->GetFlockTimer(), 0.0f);
}

// Scatter birds vanish 5 s after launch even on screen; flock birds live while drawn.
TEST_F(WorldBirds, ScatterBirdsEndAfterFiveSecondsDrawnOrNot) {
  OneType();
  manager->ScatterRandomBirds(2, VekVector3(0, 5, -20));
  manager->FlockRandomBirds(VekVector3(0, 30, -40), VekVector3(5, 0, 0));
  for (int i = 0; i < 60; ++i) {
    DrawAll();
    manager->Update(0.1f);
  }
  EXPECT_EQ(Birds(BirdParticle::kScatter).size(), 0u);
  EXPECT_EQ(Birds(BirdParticle::kFlock).size(), 5u);
  manager->Update(5.5f);  // not drawn for more than 5 s
  EXPECT_EQ(manager->GetActiveCount(), 0);
}

// An empty slot makes a silent, birdless burst that still restarts the timer.
TEST_F(WorldBirds, EmptyScatterSlotGivesNoBirds) {
  OneType();
  static int plays = 0;
  plays = 0;
  GameSound::sPlayObserver = [](const GameSound&, const VekVector3*, const VekVector3*,
                                const Snd::VoiceVirtual*) { ++plays; };
  manager->GetScatterSound().SetID("bird_scatter");
  manager->ScatterRandomBirds(0, VekVector3(0, 5, -20));
  EXPECT_EQ(manager->GetActiveCount(), 0);
  EXPECT_EQ(manager->GetScatterTimer(), 0.0f);
  EXPECT_EQ(plays, 0);
  manager->ScatterRandomBirds(2, VekVector3(0, 5, -20));  // a burst: its one sound
  EXPECT_EQ(manager->GetActiveCount(), 2);
  EXPECT_EQ(plays, 1);
  GameSound::sPlayObserver = nullptr;
}

// Flock starts: 10 m to 15 m above the ground by default, within 5 m above a set height.
TEST_F(WorldBirds, FlockStartHeights) {
  OneType();
  struct Case {
    float setHeight, low, high;
  };
  const Case cases[] = {{-1025.0f, kGround + 10.0f, kGround + 15.0f},
                        {-1024.0f, -1024.0f, -1019.0f},
                        {40.0f, 40.0f, 45.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setHeight);
    BirdParticleManager::SetFlockMinHeight(c.setHeight);
    for (int i = 0; i < 10; ++i) {
      FreeAll();
      manager->SetTimers(0.0f, 26.0f, 0.0f);
      manager->Update(0.0f);
      const auto flock = Birds(BirdParticle::kFlock);
      ASSERT_EQ(flock.size(), 5u);
      const float y = flock[0]->GetMatrix().GetTranslation().y;
      EXPECT_GE(y, c.low - 0.1f);  // the wing-beat dip is at most 0.1 m
      EXPECT_LE(y, c.high + 0.1f);
    }
  }
}

// Offered foliage points: a known point changes nothing; with all slots filled and in view, a
// new point replaces the farthest slot only when it is in view and nearer.
TEST_F(WorldBirds, ScatterPointsKeepTheBestPlacedFoliage) {
  // Far from the origin, where the empty slots' points lie: they are the farthest and fill
  // first, in order.
  PlaceCamera(VekVector3(0, 4, 100));
  for (int k = 0; k < 5; ++k) {
    BirdParticleManager::SetPotentialScatterPoint(VekVector3(0, 0, 90.0f - 10.0f * k), 2);
  }
  BirdParticleManager::SetPotentialScatterPoint(VekVector3(0, 0, 89.9995f), 7);  // known
  std::vector<float> z;
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(manager->GetScatterCount(k), 2);
    z.push_back(manager->GetScatterPoint(k).z);
  }
  EXPECT_EQ(z, (std::vector<float>{90, 80, 70, 60, 50}));
  BirdParticleManager::SetPotentialScatterPoint(VekVector3(0, 0, 145), 3);  // behind: no
  BirdParticleManager::SetPotentialScatterPoint(VekVector3(0, 0, 30), 3);   // farther: no
  EXPECT_EQ(manager->GetScatterPoint(4).z, 50.0f);
  BirdParticleManager::SetPotentialScatterPoint(VekVector3(5, 0, 75), 4);  // in view, nearer
  EXPECT_EQ(manager->GetScatterPoint(4), VekVector3(5, 0, 75));
  EXPECT_EQ(manager->GetScatterCount(4), 4);
  // Turned away, the farthest slot is out of view: any point takes it.
  const VekMatrix back(VekVector3(-1, 0, 0), VekVector3(0, 1, 0), VekVector3(0, 0, -1), VekVector3(0, 0, 0));
  PlaceCamera(VekVector3(0, 4, 100), back);
  BirdParticleManager::SetPotentialScatterPoint(VekVector3(0, 0, 20), 1);
  EXPECT_EQ(manager->GetScatterPoint(3), VekVector3(0, 0, 20));  // z = 60 was the farthest
  BirdParticleManager::Destroy();
  BirdParticleManager::SetPotentialScatterPoint(VekVector3(0, 0, -5), 4);  // no manager: nothing
  BirdParticleManager::Create();
  manager = BirdParticleManager::GetInstance();
}

// A camera looking straight down has no flat forward: no spawn, no division by zero.
TEST_F(WorldBirds, CameraLookingStraightDownSkipsSpawns) {
  OneType();
  const VekMatrix down(VekVector3(1, 0, 0), VekVector3(0, 0, -1), VekVector3(0, 1, 0), VekVector3(0, 0, 0));
  PlaceCamera(VekVector3(0, 50, 0), down);
  manager->SetTimers(0.0f, 26.0f, 36.0f);
  manager->Update(0.0f);
  EXPECT_EQ(manager->GetActiveCount(), 0);
  CameraManager::Instance().SetNumCameras(0);
  manager->SetTimers(0.0f, 26.0f, 36.0f);
  manager->Update(0.0f);
  EXPECT_EQ(manager->GetActiveCount(), 0);
}

// The mesh: the body at size 1, the compressed first vertex, and the folded ground wings.
TEST_F(WorldBirds, MeshBodyAndWings) {
  OneType(1.0f);
  BirdParticle& bird = manager->TakeBird();
  bird.RespawnGroundBird(VekVector3(0, kGround, -60), BirdParticleManager::GetBirdType(0));
  AmbientLife::MeshVertex mesh[BirdParticle::kMeshVertices];
  bird.BuildMesh(mesh);
  EXPECT_EQ(mesh[0].position, VekVector3(0.0f, -0.25f, -0.5f));
  EXPECT_EQ(mesh[0].u, 0.0f);
  EXPECT_EQ(mesh[0].v, 1.0f);
  EXPECT_EQ(mesh[2].position, VekVector3(0.0f, 0.25f, 0.5f));
  // Folded: the inner segment runs back from the shoulder (0, 0, 0.325), the outer one ends
  // behind the elbow; the mirrored wing is the reflection in the YZ plane.
  const VekVector3 elbow = mesh[8].position - bird.GetInnerWingMatrix().GetZAxis() * 0.25f;
  EXPECT_LT(elbow.z, 0.325f);
  EXPECT_LT(mesh[20].position.z, elbow.z + 0.25f);
  for (int i = 6; i < 12; ++i) {
    EXPECT_NEAR(mesh[i].position.x, -mesh[i + 6].position.x, 1e-5f);
    EXPECT_NEAR(mesh[i].position.y, mesh[i + 6].position.y, 1e-5f);
  }

  // The compressed form: vertices 18 and 19 trade places, and in the box -1 .. 1 the first
  // vertex (0, -0.25, -0.5) with (u, v) = (0, 1) is stored as (0, -8191, -16383), (0, 2048).
  AmbientLife::MeshVertex packed[BirdParticle::kMeshVertices];
  bird.BuildMesh(packed, true);
  EXPECT_EQ(packed[18].position, mesh[19].position);
  EXPECT_EQ(packed[19].position, mesh[18].position);
  EXPECT_EQ(packed[20].position, mesh[20].position);
  uint8_t bytes[16 * BirdParticle::kMeshVertices];
  AmbientLife::WriteMeshVertices(bytes, packed, BirdParticle::kMeshVertices, 1.0f, true);
  int16_t first[8];
  std::memcpy(first, bytes, 16);
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(first[1], -8191);
  EXPECT_EQ(first[2], -16383);
  EXPECT_EQ(first[6], 0);
  EXPECT_EQ(first[7], 2048);
  EXPECT_EQ(bytes[8], 204);  // light grey, opaque: B, G, R, A
  EXPECT_EQ(bytes[11], 255);

  // At rest (flight phase 0) a flying bird's inner wing points outward and 45 degrees back,
  // level with the shoulder (0, 0, 0.325); the other wing mirrors it.
  bird.RespawnFlockBird(VekVector3(0, 20, -40), VekVector3(5, 0, 0), BirdParticleManager::GetBirdType(0));
  bird.SetPhase(0.0f);
  bird.UpdateFlying(0.0f);
  bird.BuildMesh(mesh);
  const VekVector3 shoulder(0.0f, 0.0f, 0.325f);
  const VekVector3 elbowAtRest = (mesh[8].position + mesh[11].position) * 0.5f;  // E + z, E - z
  const VekVector3 mirroredElbow = (mesh[14].position + mesh[17].position) * 0.5f;
  const float reach = 0.5f * std::sqrt(0.5f);  // s = 0.5 at 45 degrees
  EXPECT_NEAR(elbowAtRest.x - shoulder.x, reach, 1e-5f);
  EXPECT_NEAR(elbowAtRest.y - shoulder.y, 0.0f, 1e-5f);
  EXPECT_NEAR(elbowAtRest.z - shoulder.z, -reach, 1e-5f);
  EXPECT_NEAR(mirroredElbow.x, -elbowAtRest.x, 1e-5f);
  EXPECT_NEAR(mirroredElbow.y, elbowAtRest.y, 1e-5f);
  EXPECT_NEAR(mirroredElbow.z, elbowAtRest.z, 1e-5f);
}
