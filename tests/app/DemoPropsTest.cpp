// The demo's ground, in process and headless: the mission script reads its ground level as the
// program does (ReadDataFile after the renderer's set-up). The terrain answers rays and holds
// soldiers at its height, the basin holds water that bobs as the water entity runs, a shot into
// the ground leaves a scorch decal fitted to the terrain, and the prop chunk plants grass patches
// and a collidable rock on the plain west of the field. Every rock of the map has its static
// collision object where the generator will draw it, and a soldier-sized sphere held against one
// meets it; without rendering nothing is drawn and the collision objects stay.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "DemoMissionFixture.h"
#include "DemoProgramRun.h"
#include "app/Skarnel.h"
#include "app/detail/GameHooksSetup.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionPrimitive.h"
#include "collision/CollisionObjectType.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "effects/DecalManager.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterObject.h"
#include "effects/SKEffect.h"
#include "effects/WeatherEffect.h"
#include "entity/EntitySoldier.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "tests/platform/ScopedEnvironment.h"
#include "support/ScriptedController.h"
#include "support/XvfbServer.h"
#include "vehicle/EntityHover.h"
#include "tests/collision/CollisionTestObject.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "tools/terrain/DemoTerrain.h"
#include "view/CameraManager.h"
#include "weapon/ExplosionClass.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/OrdnanceGrenade.h"
#include "world/PropCollisionObject.h"
#include "world/PropGenerator.h"
#include "world/PropModel.h"
#include "world/PropObject.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"

namespace {

int gRockDraws = 0;

class AppDemoProps : public DemoMissionTest {
 protected:
  void InstallProgramHooks() override {
    gRockDraws = 0;
    VuvModel::sRenderObserver = [](const VuvModel& model, const VekMatrix&, VuvColor, uint32_t) {
      if (model.GetNameHash() == VekHash("demo_rock").Get()) ++gRockDraws;
    };
  }
  void ResetProgramHooks() override { VuvModel::sRenderObserver = nullptr; }
  // The mission reads its ground itself: one read, as in the program.
  void EnterWithGround() {
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    ASSERT_TRUE(VuvTerrain::HasGrid());
  }
};

TEST_F(AppDemoProps, RocksCollideWhereTheGeneratorPlacesThem) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  ASSERT_TRUE(PropGenerator::mLoaded);
  const int rocks = PropGenerator::CollisionObjectCount();
  ASSERT_GT(rocks, 4);
  // Each collision object is the twin of a rock the clusters of the planted cells make.
  std::vector<const PropCollisionObject*> unmatched;
  for (int i = 0; i < rocks; ++i) unmatched.push_back(PropGenerator::GetCollisionObject(i));
  const int w = PropGenerator::mClusterMapWidth;
  for (int cz = 124; cz <= 131; ++cz) {
    for (int cx = 122; cx <= 128; ++cx) {
      VekList<PropObject> list;
      PropGenerator::AddObjectsFromClusterIndex(cx + cz * w, 0, list);
      while (PropObject* object = list.First()) {
        auto* mesh = static_cast<PropObjectMesh*>(object);
        if (mesh->mModel->mKind == kPropKindMesh) {
          mesh->Setup();
          // The rocks stand on the plain west of the field, clear of the posts, at the
          // terrain's height.
          const VekVector3 at = mesh->GetPos();
          EXPECT_LT(at.x, -40.0f);
          EXPECT_NEAR(at.y, VuvTerrain::GetInterpolatedHeight(at.x, at.z), 0.05f);
          auto twin = std::find_if(unmatched.begin(), unmatched.end(), [&](const PropCollisionObject* c) {
            return std::memcmp(&c->GetMatrix(), &mesh->mMatrix, sizeof(VekMatrix)) == 0;
          });
          EXPECT_NE(twin, unmatched.end());
          if (twin != unmatched.end()) unmatched.erase(twin);
        }
        object->Release();
        list.Remove(&object->mNode);
      }
    }
  }
  EXPECT_TRUE(unmatched.empty());
  // One of them stands in the mission camera's view, where the screenshot test looks for it.
  int inView = 0;
  for (int i = 0; i < rocks; ++i) {
    const VekVector3 at = PropGenerator::GetCollisionObject(i)->GetMatrix().GetTranslation();
    inView += Length(at - demo_program::kDemoRockInView) < 0.01f;
  }
  EXPECT_EQ(inView, 1);

  // A soldier-sized sphere (0.5 m) held against the first rock's side meets it; 3 m away it
  // does not.
  auto& rock = const_cast<PropCollisionObject&>(*PropGenerator::GetCollisionObject(0));
  const VekVector3 centre = rock.GetGridEntry().GetCollisionCenter();
  CollisionPrimitive sphere;
  sphere.SetSphere(0.5f);
  CollisionModel soldierModel;
  soldierModel.AddBody(new CollisionBodyPrimitive(sphere, "soldier", gMatrixIdentity, 0));
  for (const float gap : {0.6f, 3.0f}) {
    SCOPED_TRACE(gap);
    collision_test::TestObject soldier(kCollisionSoft, &soldierModel);
    const VekVector3 at = centre - VekVector3(gap, 0.0f, 0.0f);
    soldier.SetPosition(at);
    soldier.SetStepPosition(at);
    soldier.GetGridEntry().SetCollisionCenter(at);
    soldier.GetGridEntry().SetCollisionRadius(0.5f);
    soldier.RecalculateAABB();
    const bool touched = soldier.CheckForCollision(&rock, nullptr);
    EXPECT_EQ(touched, gap < 1.0f);
    EXPECT_EQ(!soldier.contacts.empty(), gap < 1.0f);
  }
  // The mesh tests leave their scratch behind; the tests that follow expect it as at start.
  CollisionPrimitive::sTriList->Clear();
  CollisionPrimitive::sCollTriList->Clear();
  CollisionObject::sCollidingWithMesh = false;
  CollisionObject::sCollideTrisWithAllPrimitives = false;
}

TEST_F(AppDemoProps, HeadlessFramesDrawNothingAndKeepTheCollision) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  const int rocks = PropGenerator::CollisionObjectCount();
  ASSERT_GT(rocks, 0);
  for (int frame = 0; frame < 30; ++frame) {
    clock.Advance(33333);
    GameState::Update();
  }
  EXPECT_EQ(gRockDraws, 0);
  EXPECT_EQ(PropGenerator::CollisionObjectCount(), rocks);
}

// ---- the terrain, the water and the decals under the mission's loop ----

// The soldiers on the host's turn list.
std::vector<EntitySoldier*> GroundTestSoldiers() {
  std::vector<EntitySoldier*> soldiers;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
       n != Thread::HostTurnList().GetSentinel(); n = n->next) {
    if (auto* s = dynamic_cast<EntitySoldier*>(n->object)) soldiers.push_back(s);
  }
  return soldiers;
}

EntitySoldier* GroundTestSoldierAt(float x, float z) {
  for (EntitySoldier* s : GroundTestSoldiers()) {
    const VekVector3 p = s->GetPosition();
    if (std::fabs(p.x - x) < 0.5f && std::fabs(p.z - z) < 0.5f) return s;
  }
  return nullptr;
}

// The hill west of the field (16 m over the plain at its top, 60 m in radius) and the plain.
// A point 40 m from the hill's top lies on its flank, 4 m up.
constexpr float kHillTopX = -130.0f, kHillTopZ = -110.0f;
constexpr float kFlankX = -90.0f, kFlankZ = -110.0f;

// Rays straight down meet the terrain where no prop stands: at the hill's top, on its flank and
// on the plain, at the terrain's height and with its normal. A soldier put on the flank stands
// there at the terrain's height after the mission's frames have run.
TEST_F(AppDemoProps, RaysAndSoldiersMeetTheTerrainAtItsHeight) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  struct Probe {
    float x, z, height;
  };
  for (const Probe& p : {Probe{kHillTopX, kHillTopZ, 15.9f}, Probe{kFlankX, kFlankZ, 3.9f},
                         Probe{-40.0f, 30.0f, -0.1f}}) {
    SCOPED_TRACE(p.x);
    const float ground = VuvTerrain::GetInterpolatedHeight(p.x, p.z);
    EXPECT_NEAR(ground, p.height, 0.1f);
    CollisionObject* hit = nullptr;
    VekVector3 normal{0, 0, 0};
    const float f = CollisionManager::RayHit(VekVector3{p.x, 30.0f, p.z}, VekVector3{0, -1, 0}, 40.0f,
                                             hit, &normal, nullptr, 0, 0, false);
    ASSERT_LT(f, 1.0f);
    EXPECT_NEAR(30.0f - 40.0f * f, ground, 0.02f);
    const VekVector3 want = VuvTerrain::GetInterpolatedNormal(p.x, p.z);
    EXPECT_NEAR(DotProduct(normal, want), 1.0f, 1e-3f);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetCollisionType(), kCollisionTerrain);
  }
  // The flank leans away from the hill's top (+x here), the plain is level.
  EXPECT_GT(VuvTerrain::GetInterpolatedNormal(kFlankX, kFlankZ).x, 0.2f);
  EXPECT_NEAR(VuvTerrain::GetInterpolatedNormal(-40.0f, 30.0f).y, 1.0f, 1e-4f);

  // The unteamed soldier standing on the floor, put 2 m over the flank: he drops onto it and
  // stands at the terrain's height, well above the floor's.
  EntitySoldier* soldier = GroundTestSoldierAt(-10.0f, 0.0f);
  ASSERT_NE(soldier, nullptr);
  soldier->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ,
                               {kFlankX, VuvTerrain::GetInterpolatedHeight(kFlankX, kFlankZ) + 2.0f, kFlankZ}));
  for (int frame = 0; frame < 90; ++frame) {
    clock.Advance(33333);
    GameState::Update();
  }
  const VekVector3 at = soldier->GetPosition();
  EXPECT_TRUE(soldier->IsAlive());
  EXPECT_LT(std::hypot(at.x - kFlankX, at.z - kFlankZ), 5.0f);
  EXPECT_NEAR(at.y, VuvTerrain::GetInterpolatedHeight(at.x, at.z), 0.05f);
  EXPECT_GT(at.y, 2.0f);
}

// The basin's water: at its centre the surface lies at the water's height (within the bob), on
// the field and on the hill there is none; as the mission's frames run the water entity moves
// the water's clock and the surface rises and falls.
TEST_F(AppDemoProps, TheBasinHoldsWaterThatBobsAsTheMissionRuns) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  EXPECT_EQ(VuvWater::GetNumReads(), 2);  // the configuration and the terrain's map, once each
  const VekVector3 centre{-110.0f, 0.0f, 120.0f};
  float height = 0.0f;
  EXPECT_FALSE(VuvWater::GetWaterHeight(VekVector3(0, 0, 0), height));
  EXPECT_FALSE(VuvWater::GetWaterHeight(VekVector3(kHillTopX, 0, kHillTopZ), height));
  // The basin's floor lies under the water.
  EXPECT_LT(VuvTerrain::GetInterpolatedHeight(centre.x, centre.z), -3.0f);
  const float clockBefore = VuvWater::GetWaterTime();
  float lowest = 1e9f, highest = -1e9f;
  for (int frame = 0; frame < 120; ++frame) {
    clock.Advance(33333);
    GameState::Update();
    ASSERT_TRUE(VuvWater::GetWaterHeight(centre, height)) << frame;
    lowest = std::min(lowest, height);
    highest = std::max(highest, height);
  }
  EXPECT_GT(VuvWater::GetWaterTime(), clockBefore + 3.0f);
  EXPECT_NEAR(0.5f * (lowest + highest), -1.1f, 0.5f);
  EXPECT_GT(highest - lowest, 0.01f);
  // The two halves finished the water: its patch grid is usable.
  EXPECT_TRUE(VuvWater::IsDrawable());
}

// A shot into the ground: the unteamed soldier, put on the hill's flank, fires his rifle down
// at the ground before him; the bullets strike the terrain and leave the rifle's scorch decals,
// each laid over the terrain's grid at its height.
TEST_F(AppDemoProps, AShotIntoTheGroundLeavesAScorchOnTheTerrain) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  const auto* scorch = dynamic_cast<const DecalClass*>(SKEffect::FindEffectClass(VekHash("demo_scorch").Get()));
  ASSERT_NE(scorch, nullptr);
  EXPECT_EQ(scorch->GetDecals().GetCount(), 0);
  EntitySoldier* soldier = GroundTestSoldierAt(-10.0f, 0.0f);
  ASSERT_NE(soldier, nullptr);
  soldier->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ,
                               {kFlankX, VuvTerrain::GetInterpolatedHeight(kFlankX, kFlankZ), kFlankZ}));
  for (int frame = 0; frame < 30 && scorch->GetDecals().GetCount() == 0; ++frame) {
    soldier->SetAimPitch(-0.8f);  // about 45 degrees down
    soldier->SetFireRequest(true, false);
    clock.Advance(33333);
    GameState::Update();
  }
  soldier->SetFireRequest(false, false);
  ASSERT_GT(scorch->GetDecals().GetCount(), 0);
  const Decal* decal = scorch->GetDecals().First();
  // Before him, on the flank, at the terrain's height.
  EXPECT_LT(std::hypot(decal->centre.x - kFlankX, decal->centre.z - kFlankZ), 6.0f);
  EXPECT_NEAR(decal->centre.y, VuvTerrain::GetInterpolatedHeight(decal->centre.x, decal->centre.z), 0.1f);
  EXPECT_GT(decal->centre.y, 2.0f);
  ASSERT_GT(decal->vertexCount, 3u);
  ASSERT_EQ(decal->vertices.size(), size_t(decal->vertexCount));
  for (const Decal::DecalVertex& v : decal->vertices) {
    // A grid point's height, lifted a little over it.
    const float ground = VuvTerrain::GetInterpolatedHeight(v.x, v.z);
    EXPECT_GT(v.y, ground);
    EXPECT_LT(v.y, ground + 0.1f);
  }
}

// ---- the same mission drawn ----

// Rendering on, on a window of the test's own X server, as the program makes it.
class AppDemoPropsDrawn : public DrawnDemo<AppDemoProps> {
 protected:
  // The player waits out a respawn delay: his spawn screen, whose class preview stands over
  // the middle of the view, stays closed.
  void SetUp() override {
    mEnv.Set("KORVALEN_PLAYER_WAITS", "1");
    DrawnDemo<AppDemoProps>::SetUp();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(33333);
      GameState::Update();
    }
  }
  ScopedEnvironment mEnv;
};

std::vector<VekVector3> sRifleImpacts;

// Shots at the hill: the unteamed soldier, put on the hill's flank at three places 2.5 m
// apart, fires down at the slope before him from each. Each bullet's impact (its blast,
// "demo_rifle_impact", made just off the point it struck) has the rifle's scorch decal at that
// point, on the terrain. A camera placed as the mission's script places its camera, 10 m to the side of the
// hits and 6 m over them, sees them in the frames the program then draws, once the blasts'
// smoke has cleared: each scorch (its middle's texels 48 of 255, which the decal's blend
// doubles into the ground's colour) is between a quarter and a half as bright as the slope 6 m
// further up from the soldier, where no shot fell.
TEST_F(AppDemoPropsDrawn, ShotsAtTheHillLeaveADarkScorchAtEachHit) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  const auto* scorch = dynamic_cast<const DecalClass*>(SKEffect::FindEffectClass(VekHash("demo_scorch").Get()));
  ASSERT_NE(scorch, nullptr);
  static const ExplosionClass* sImpact = nullptr;
  sImpact = ExplosionClass::Find(VekHash("demo_rifle_impact").Get());
  ASSERT_NE(sImpact, nullptr);
  sRifleImpacts.clear();
  ExplosionClass::sCreateObserver = [](const ExplosionClass& e, const VekVector3& at, const DamageOwner&) {
    if (&e == sImpact && std::hypot(at.x - kFlankX, at.z - kFlankZ) < 20.0f) sRifleImpacts.push_back(at);
  };
  EntitySoldier* soldier = GroundTestSoldierAt(-10.0f, 0.0f);
  ASSERT_NE(soldier, nullptr);
  const VekVector3 stand{kFlankX, VuvTerrain::GetInterpolatedHeight(kFlankX, kFlankZ), kFlankZ};
  for (const float across : {-2.5f, 0.0f, 2.5f}) {
    SCOPED_TRACE(across);
    const VekVector3 at{kFlankX + across, VuvTerrain::GetInterpolatedHeight(kFlankX + across, kFlankZ), kFlankZ};
    const VekMatrix placed(gVectorUnitX, gVectorUnitY, gVectorUnitZ, at);
    soldier->SetMatrix(placed);
    const size_t before = sRifleImpacts.size();
    for (int frame = 0; frame < 30 && sRifleImpacts.size() == before; ++frame) {
      soldier->SetMatrix(placed);
      soldier->SetAimPitch(-0.6f);
      soldier->SetFireRequest(true, false);
      Frames(1);
    }
    soldier->SetFireRequest(false, false);
    ASSERT_GT(sRifleImpacts.size(), before);
    Frames(5);  // the rest of the shot's impacts, if it made more than one
  }
  ExplosionClass::sCreateObserver = nullptr;
  ASSERT_GE(sRifleImpacts.size(), 3u);
  // He goes back to the floor, out of the way of the camera's view of the hits.
  soldier->SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {-10.0f, 0.0f, 0.0f}));

  // A scorch at each hit, on the terrain.
  VekVector3 centre{0, 0, 0};
  for (const VekVector3& hit : sRifleImpacts) {
    SCOPED_TRACE(testing::Message() << hit.x << ", " << hit.z);
    const Decal* found = nullptr;
    for (const Decal* d : scorch->GetDecals()) {
      if (std::hypot(d->centre.x - hit.x, d->centre.z - hit.z) < 0.25f) found = d;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_NEAR(found->centre.y, VuvTerrain::GetInterpolatedHeight(found->centre.x, found->centre.z), 0.1f);
    centre += hit * (1.0f / float(sRifleImpacts.size()));
  }
  EXPECT_EQ(scorch->GetDecals().GetCount(), int(sRifleImpacts.size()));

  // The camera 16 m to the side of the hits and 9.6 m over them, looking at their middle: the
  // views' lens takes in the hits and the slope 6 m beyond each.
  VekVector3 ahead = centre - stand;
  ahead.y = 0.0f;
  ahead = Normalize(ahead);
  const VekVector3 side = CrossProduct(VekVector3(0, 1, 0), ahead);
  const VekVector3 eye = centre + side * 16.0f + VekVector3(0, 9.6f, 0);
  const VekVector3 z = Normalize(eye - centre);
  const VekVector3 x = Normalize(CrossProduct(VekVector3(0, 1, 0), z));
  CameraManager::Instance().SetChaseCameraMatrix(0, VekMatrix(x, CrossProduct(z, x), z, eye));
  Frames(75);  // the impacts' dark blasts clear away; the scorches stay
  for (const VekVector3& hit : sRifleImpacts) {
    SCOPED_TRACE(testing::Message() << hit.x << ", " << hit.z);
    VekVector3 up = hit + ahead * 6.0f;
    up.y = VuvTerrain::GetInterpolatedHeight(up.x, up.z);
    std::array<uint8_t, 3> at{}, beside{};
    ASSERT_TRUE(ColourAt(hit, at));
    ASSERT_TRUE(ColourAt(up, beside));
    const int dark = at[0] + at[1] + at[2], ground = beside[0] + beside[1] + beside[2];
    // About 0.38 of the slope's brightness: the scorch, not a blast's smoke (near black).
    EXPECT_LT(dark, ground / 2) << "the scorch " << demo_program::Describe(at.data()) << ", the slope beside "
                                << demo_program::Describe(beside.data());
    EXPECT_GT(dark, ground / 4) << "the scorch " << demo_program::Describe(at.data());
  }
}

// Where the flash instances a frame draws stand.
std::vector<VekVector3> sFlashesDrawn;

// The rifle's muzzle flash as the program draws it: the unteamed soldier, put on the plain west
// of the field and firing west, is seen by a camera 4 m to his side and 2 m over his muzzle. A
// frame that draws the flash's instance ("demo_muzzle_flash", whose "fx_flash" texture adds a
// warm yellow to the frame) shows that yellow round the point the instance stands at: red and
// green well brighter than there between his shots, blue less so. Held still, he fires from the
// same muzzle each time: his first shot shows where, the place is taken once the flash has played
// out, then his next shot's first drawn frame is compared with it.
TEST_F(AppDemoPropsDrawn, TheRiflesMuzzleFlashShowsAtTheMuzzle) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  ASSERT_NE(PrecipitationEffect::s_pInstance, nullptr);
  PrecipitationEffect::s_pInstance->Enable(false);  // no rain streak crosses the muzzle
  const auto* flash =
      dynamic_cast<const ParticleEmitterClass*>(SKEffect::FindEffectClass(VekHash("demo_muzzle_flash").Get()));
  ASSERT_NE(flash, nullptr);
  EntitySoldier* soldier = GroundTestSoldierAt(-10.0f, 0.0f);
  ASSERT_NE(soldier, nullptr);
  // Facing -x (his z axis) on the plain, 0.1 m under the floor.
  const VekVector3 stand{-30.0f, VuvTerrain::GetInterpolatedHeight(-30.0f, 0.0f), 0.0f};
  const VekMatrix placed({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, stand);
  const VekVector3 look = stand + VekVector3(-0.5f, 1.3f, 0.0f);
  const VekVector3 eye = look + VekVector3(0.0f, 2.0f, -4.0f);
  const VekVector3 z = Normalize(eye - look);
  const VekVector3 x = Normalize(CrossProduct(VekVector3(0, 1, 0), z));
  const VekMatrix camera(x, CrossProduct(z, x), z, eye);
  sFlashesDrawn.clear();
  ParticleEmitterObject::sRenderObserver = [](const ParticleEmitterObject& instance) {
    sFlashesDrawn.push_back(instance.GetMatrix().GetTranslation());
  };
  // One frame of him held in place, firing or not; the place of a flash the frame drew within
  // 2 m of his middle, if any.
  const auto frame = [&](bool fire, VekVector3* drawn) {
    soldier->SetMatrix(placed);
    soldier->SetAimPitch(0.0f);
    soldier->SetFireRequest(fire, false);
    CameraManager::Instance().SetChaseCameraMatrix(0, camera);
    sFlashesDrawn.clear();
    Frames(1);
    bool found = false;
    for (const VekVector3& p : sFlashesDrawn) {
      if (Length(p - (stand + VekVector3(0, 1, 0))) > 2.0f) continue;
      if (drawn) *drawn = p;
      found = true;
    }
    return found;
  };
  const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
  const int w = int(back->GetWidth()), h = int(back->GetHeight());
  constexpr int kReach = 10;  // pixels each way round the flash's place
  const auto picture = [&](std::pair<int, int> at) {
    std::vector<Rgba> out;
    for (int y = at.second - kReach; y <= at.second + kReach; ++y) {
      for (int x = at.first - kReach; x <= at.first + kReach; ++x) out.push_back(D3DDeviceFixture::ReadPixel(back, x, y));
    }
    return out;
  };

  frame(false, nullptr);
  const uint32_t made = flash->instancesMade;
  VekVector3 muzzle{0, 0, 0};
  bool fired = false;
  for (int i = 0; i < 40 && !fired; ++i) fired = frame(true, &muzzle);
  ASSERT_TRUE(fired) << "no frame drew a flash at his muzzle";
  EXPECT_GT(flash->instancesMade, made);
  EXPECT_LT(Length(muzzle - look), 1.0f);  // at the rifle's muzzle, before his chest
  const std::pair<int, int> at = demo_program::Project(camera, muzzle, w, h);
  ASSERT_TRUE(at.first >= kReach && at.second >= kReach && at.first < w - kReach && at.second < h - kReach);
  for (int i = 0; i < 10; ++i) frame(false, nullptr);  // the flash plays out
  const std::vector<Rgba> between = picture(at);
  VekVector3 again{0, 0, 0};
  fired = false;
  for (int i = 0; i < 40 && !fired; ++i) fired = frame(true, &again);
  soldier->SetFireRequest(false, false);
  ParticleEmitterObject::sRenderObserver = nullptr;
  ASSERT_TRUE(fired);
  EXPECT_LT(Length(again - muzzle), 0.05f);
  const std::vector<Rgba> shown = picture(at);
  int warm = 0, brightest = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    const int red = shown[i][0] - between[i][0], green = shown[i][1] - between[i][1];
    const int blue = shown[i][2] - between[i][2];
    brightest = std::max(brightest, red);
    warm += red >= 50 && green >= 40 && blue < red;
  }
  EXPECT_GE(warm, 4) << "the brightest gain in red round (" << at.first << ", " << at.second << ") is " << brightest;
}

// The shots in flight on the host's turn list, of one kind.
template <class Kind>
std::vector<Kind*> ShotsInFlight() {
  std::vector<Kind*> shots;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode(); n != Thread::HostTurnList().GetSentinel();
       n = n->next) {
    if (auto* shot = dynamic_cast<Kind*>(n->object)) shots.push_back(shot);
  }
  return shots;
}

// Ordnance in flight as the program draws it. The unteamed trooper and the second side's
// grenadier, each in turn put on the plain west of the field and firing west, are seen by a
// camera over or beside the path of their shots; each frame is compared with the frame before
// it. The first frame that holds the trooper's bullet ("demo_rifle_bullet", drawn as the tracer
// "demo_bullet", pale yellow added to the frame) shows that yellow round the middle of the
// tracer, 2 m behind the bullet along its flight, well ahead of the muzzle. A grenade
// thrown upward ("demo_grenade_shell", the small olive box "demo_grenade_model") shows, five
// frames into its flight, as a patch of changed colour against the sky round where it flies.
TEST_F(AppDemoPropsDrawn, TracersAndThrownGrenadesShowWhereTheyFly) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  ASSERT_NE(PrecipitationEffect::s_pInstance, nullptr);
  PrecipitationEffect::s_pInstance->Enable(false);  // no rain streak crosses the shots
  EntitySoldier* trooper = GroundTestSoldierAt(-10.0f, 0.0f);
  EntitySoldier* grenadier = GroundTestSoldierAt(-15.0f, 7.5f);
  ASSERT_NE(trooper, nullptr);
  ASSERT_NE(grenadier, nullptr);
  // Facing -x (his z axis) on the plain.
  const VekVector3 stand{-30.0f, VuvTerrain::GetInterpolatedHeight(-30.0f, 0.0f), 0.0f};
  const VekMatrix placed({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, stand);
  const VekMatrix aside(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {-10.0f, 0.0f, 0.0f});
  const auto cameraAt = [](const VekVector3& look, const VekVector3& eye) {
    const VekVector3 z = Normalize(eye - look);
    const VekVector3 x = Normalize(CrossProduct(VekVector3(0, 1, 0), z));
    return VekMatrix(x, CrossProduct(z, x), z, eye);
  };
  const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
  const int w = int(back->GetWidth()), h = int(back->GetHeight());
  // One frame of the shooter held in place, firing or not, seen through the camera; its picture.
  const auto frame = [&](EntitySoldier* shooter, const VekMatrix& camera, float pitch, bool fire) {
    shooter->SetMatrix(placed);
    shooter->SetAimPitch(pitch);
    shooter->SetFireRequest(fire, false);
    CameraManager::Instance().SetChaseCameraMatrix(0, camera);
    Frames(1);
    return D3DDeviceFixture::ReadSurface(back);
  };
  // Fires until a frame holds a new shot of the kind flying from the muzzle; that shot, with the
  // pictures of the frame before it and of that frame.
  struct Fired {
    Ordnance* shot = nullptr;
    std::vector<Rgba> before, with;
  };
  const auto fire = [&](auto kind, EntitySoldier* shooter, const VekMatrix& camera, float pitch) {
    using Kind = std::remove_pointer_t<decltype(kind)>;
    Fired out;
    out.with = frame(shooter, camera, pitch, false);
    const std::vector<Kind*> earlier = ShotsInFlight<Kind>();
    for (int i = 0; i < 45 && out.shot == nullptr; ++i) {
      out.before = std::move(out.with);
      out.with = frame(shooter, camera, pitch, true);
      for (Kind* s : ShotsInFlight<Kind>()) {
        if (std::find(earlier.begin(), earlier.end(), s) == earlier.end() && Length(s->GetPosition() - stand) < 30.0f) {
          out.shot = s;
        }
      }
    }
    shooter->SetFireRequest(false, false);
    return out;
  };
  constexpr int kReach = 8;  // pixels each way round a shot's place
  // The pixels round a point's projection whose colour changed as the test says.
  const auto changed = [&](const Fired& f, const VekMatrix& camera, const VekVector3& p, auto test) {
    const auto [px, py] = demo_program::Project(camera, p, w, h);
    EXPECT_TRUE(px >= kReach && py >= kReach && px < w - kReach && py < h - kReach) << p.x << ", " << p.y << ", " << p.z;
    int count = 0;
    for (int y = std::max(py - kReach, 0); y <= std::min(py + kReach, h - 1); ++y) {
      for (int x = std::max(px - kReach, 0); x <= std::min(px + kReach, w - 1); ++x) {
        const Rgba& a = f.before[size_t(x + y * w)];
        const Rgba& b = f.with[size_t(x + y * w)];
        count += test(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
      }
    }
    return count;
  };

  // The tracer: the camera 30 m over the ground 15 m ahead of the muzzle, looking straight down
  // (the rifle spreads its shots).
  const VekMatrix tracerView({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, stand + VekVector3(-15.0f, 30.0f, 0.0f));
  const Fired shot = fire(static_cast<OrdnanceBullet*>(nullptr), trooper, tracerView, 0.0f);
  ASSERT_NE(shot.shot, nullptr) << "no frame held the trooper's bullet in flight";
  const VekVector3 flight = Normalize(shot.shot->GetVelocity());
  EXPECT_LT(flight.x, -0.8f);  // westward
  const VekVector3 tracer = shot.shot->GetPosition() - flight * 2.0f;
  EXPECT_GT(Length(tracer - stand), 6.0f);
  const int warm = changed(shot, tracerView, tracer, [](int r, int g, int) { return r >= 50 && g >= 40; });
  EXPECT_GE(warm, 20) << "the tracer's pale yellow round its middle";
  trooper->SetMatrix(aside);

  // The grenade: thrown half a radian upward, seen from 10 m beside its path, from low down.
  for (int i = 0; i < 15; ++i) Frames(1);  // the trooper's shots and flashes end
  const VekMatrix grenadeView = cameraAt(stand + VekVector3(-3.0f, 3.0f, 0.0f), stand + VekVector3(-3.0f, 1.0f, 10.0f));
  Fired thrown = fire(static_cast<OrdnanceGrenade*>(nullptr), grenadier, grenadeView, 0.5f);
  ASSERT_NE(thrown.shot, nullptr) << "no frame held the grenadier's grenade in flight";
  const VekVector3 released = thrown.shot->GetPosition();
  for (int i = 0; i < 5; ++i) thrown.with = frame(grenadier, grenadeView, 0.5f, false);
  ASSERT_FALSE(ShotsInFlight<OrdnanceGrenade>().empty());
  const VekVector3 flying = thrown.shot->GetPosition();
  EXPECT_GT(Length(flying - released), 1.5f);  // well away from his hand
  const int patch = changed(thrown, grenadeView, flying,
                            [](int r, int g, int b) { return std::abs(r) + std::abs(g) + std::abs(b) >= 60; });
  EXPECT_GE(patch, 40) << "the grenade's colour round where it flies";
  grenadier->SetMatrix(aside);
}

// The hover on its pad at x 150 m, boarded by the unteamed soldier with the test's scripted
// controller at its controls: it settles over the pad, then eight seconds of full thrust along
// its nose take it off the pad's far edge (z 100 m) over the plain 0.1 m lower, where it holds its
// hover height above the terrain as it drives on and as it coasts to rest.
TEST_F(AppDemoProps, AHoverDrivenOffItsPadIsHeldAboveTheTerrain) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  constexpr float kHoverHeight = 1.5f;
  constexpr float kPadEdge = 100.0f;
  EntityHover* hover = nullptr;
  for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode(); n != Thread::HostTurnList().GetSentinel();
       n = n->next) {
    auto* h = dynamic_cast<EntityHover*>(n->object);
    if (h && std::fabs(h->GetMatrix().GetTranslation().x - 150.0f) < 1.0f) hover = h;
  }
  ASSERT_NE(hover, nullptr);
  EntitySoldier* soldier = GroundTestSoldierAt(-10.0f, 0.0f);
  ASSERT_NE(soldier, nullptr);
  Character driver;
  driver.SetPlayerIndex(-1);
  soldier->SetCharacter(&driver);
  ASSERT_TRUE(soldier->EnterVehicle(hover));
  hover->ReleaseController();
  auto* script =
      new ScriptedController(hover, {{3.0f, {0, 0, 0, 0}}, {11.0f, {1, 0, 0, 0}}, {1e9f, {0, 0, 0, 0}}});
  hover->AddController(script, false);

  int overPlain = 0;
  float farthest = 0.0f;
  for (int frame = 0; frame < 600 && script->GetTime() < 17.0f; ++frame) {
    clock.Advance(33333);
    GameState::Update();
    const VekVector3 at = hover->GetMatrix().GetTranslation();
    const float ground = VuvTerrain::GetInterpolatedHeight(at.x, at.z);
    if (script->GetTime() > 2.5f && at.z < kPadEdge - 5.0f) {
      ASSERT_NEAR(at.y, kHoverHeight, 0.05f) << "over the pad at z " << at.z;
    }
    if (at.z > kPadEdge) {
      EXPECT_NEAR(ground, -0.1f, 1e-4f);
      // The 0.1 m step down at the edge dips it briefly; it settles within 15 m.
      if (at.z < kPadEdge + 15.0f) {
        ASSERT_GT(at.y - ground, kHoverHeight - 0.2f) << "past the edge at z " << at.z;
        ASSERT_LT(at.y - ground, kHoverHeight + 0.2f) << "past the edge at z " << at.z;
      } else {
        ++overPlain;
        ASSERT_NEAR(at.y - ground, kHoverHeight, 0.05f) << "over the plain at z " << at.z;
      }
    }
    farthest = std::max(farthest, at.z);
  }
  EXPECT_GE(script->GetTime(), 17.0f);
  EXPECT_GT(farthest, kPadEdge + 40.0f);
  EXPECT_GT(overPlain, 60);  // two seconds of frames at least
  // At rest on the plain, at its hover height over the terrain.
  EXPECT_LT(Length(hover->GetVelocity()), 0.5f);
  const VekVector3 rest = hover->GetMatrix().GetTranslation();
  EXPECT_NEAR(rest.y - VuvTerrain::GetInterpolatedHeight(rest.x, rest.z), kHoverHeight, 0.02f);
  ASSERT_TRUE(soldier->ExitVehicle(false, true));
  soldier->SetCharacter(nullptr);
}


// The three posts stand on the plain beside the floor, their capture regions clear of it, each
// 1 m over the height function the terrain was written from. Through the mission's frames the
// first wave of both sides comes out at the posts' spawn points (10 s in): every soldier appears
// beside a post and comes to stand on his feet at the terrain's height, never under it.
TEST_F(AppDemoProps, SoldiersSpawnedAtThePostsStandAtTheTerrainsHeight) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  const CommandPostManager& posts = *CommandPostManager::sInstance;
  ASSERT_EQ(posts.GetCount(), 3);
  const VekVector3 floorHalf{20.0f, 1.0f, 20.0f};  // the floor prop, centred on the origin
  std::vector<VekVector3> postAt;
  for (int i = 0; i < posts.GetCount(); ++i) {
    const CommandPost* post = posts.FindPostFromIndex(i);
    ASSERT_NE(post, nullptr);
    ASSERT_NE(post->GetCarrier(), nullptr);
    const VekVector3 at = post->GetCarrier()->GetMatrix().GetTranslation();
    SCOPED_TRACE(at.z);
    EXPECT_NEAR(at.y, DemoTerrainHeight(at.x, at.z) + 1.0f, 1e-5f);
    EXPECT_NEAR(VuvTerrain::GetInterpolatedHeight(at.x, at.z), DemoTerrainHeight(at.x, at.z), 1e-5f);
    ASSERT_NE(post->GetCaptureRegion(), nullptr);
    EXPECT_TRUE(post->GetCaptureRegion()->IsPointInside(at));
    EXPECT_FALSE(post->GetCaptureRegion()->DoesAABoxIntersect(VekVector3{0, 0, 0}, floorHalf));
    postAt.push_back(at);
  }

  SpawnManager& spawns = *SpawnManager::Instance();
  // Per side and slot: the unit last seen there (compared, never ordered), and whether it has
  // been seen standing on the ground yet, or has fallen before it did.
  constexpr int kSlots = 64;
  const Controllable* last[3][kSlots] = {};
  bool stood[3][kSlots] = {};
  bool fell[3][kSlots] = {};
  int spawned = 0, standing = 0, fallen = 0, waiting = 0;
  // The first 15 s bring the first wave out; up to 30 s more let those still up on another's
  // shoulders come down (the soldiers near the camera push each other, and the first wave comes
  // out at four spawn points a side). Soldiers out later are not followed.
  for (int frame = 0; frame < 45 * 30 && (frame < 15 * 30 || waiting > 0); ++frame) {
    clock.Advance(33333);
    GameState::Update();
    const bool counting = frame < 15 * 30;
    waiting = 0;
    for (int side = 1; side <= 2; ++side) {
      const Team& team = *spawns.GetTeamPtr(side);
      for (int i = 0; i < std::min(team.GetCharacterCount(), kSlots); ++i) {
        const Controllable* unit = team.GetCharacter(i)->GetUnit();
        const auto* soldier = unit ? dynamic_cast<const EntitySoldier*>(unit->GetGameObject()) : nullptr;
        // Gone before he stood (killed, or out of his body).
        if (unit != last[side][i] && last[side][i] != nullptr && !stood[side][i] && !fell[side][i]) {
          fell[side][i] = true;
          ++fallen;
        }
        if (!soldier) continue;
        const VekVector3 at = soldier->GetPosition();
        if (unit != last[side][i]) {
          if (!counting) continue;
          last[side][i] = unit;
          stood[side][i] = fell[side][i] = false;
          ++spawned;
          float nearest = 1e9f;
          for (const VekVector3& p : postAt) nearest = std::min(nearest, std::hypot(at.x - p.x, at.z - p.z));
          EXPECT_LT(nearest, 6.0f) << "side " << side << " slot " << i << " came out at " << at.x << ", " << at.z;
          EXPECT_FALSE(std::fabs(at.x) < floorHalf.x && std::fabs(at.z) < floorHalf.z);
        }
        if (stood[side][i] || fell[side][i]) continue;
        if (!soldier->IsAlive()) {
          fell[side][i] = true;
          ++fallen;
          continue;
        }
        ++waiting;
        if (!soldier->IsOnGround()) continue;
        // On his feet he is never under the ground; on it he stands at its height. (His
        // collision's push out of what he stands on stops 2 cm short, keeping the contact.)
        const float ground = DemoTerrainHeight(at.x, at.z);
        EXPECT_GT(at.y, ground - 0.05f) << "at " << at.x << ", " << at.z;
        if (std::fabs(at.y - ground) > 0.05f) continue;  // on another's shoulders
        stood[side][i] = true;
        ++standing;
        --waiting;
        EXPECT_NEAR(at.y, VuvTerrain::GetInterpolatedHeight(at.x, at.z), 0.05f) << "at " << at.x << ", " << at.z;
      }
    }
  }
  RecordProperty("standing", standing);
  RecordProperty("fallen", fallen);
  EXPECT_GE(spawned, 30);  // both sides' first wave (the local player waits for the spawn screen)
  // Every one of them came to stand on the ground, unless he fell first.
  EXPECT_EQ(waiting, 0);
  EXPECT_EQ(standing + fallen, spawned);
  EXPECT_GE(standing, 25);
}
}  // namespace
