// The walker instance on the walker rig over a flat collision-mesh floor at height 0: its
// lifecycle (leg pairs, Kill and Die, the wreck and removal), the update (water, the walk on
// the floor), the collision response, the foot effects and drawing. Stepped at 20 turns per
// second.

#include "vehicle/EntityWalker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/ConfigChunkFile.h"
#include "sound/Music.h"
#include "tools/sound/StreamWriter.h"
#include "render/VuvDebug.h"
#include "ai/AIUtil.h"
#include "tools/anim/WalkerRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "collision/CollisionResult.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "tests/vehicle/VehicleMusicCases.h"
#include "tests/vehicle/VehiclePathingRadiusCases.h"
#include "collision/Restrictor.h"
#include "core/PerformanceTimer.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "effects/DecalManager.h"
#include "effects/SKEffectClass.h"
#include "support/RecordingEffect.h"
#include "tests/vehicle/FullEmitterPool.h"
#include "entity/AnimationClock.h"
#include "entity/EntitySoldier.h"
#include "entity/GameHooks.h"
#include "entity/GameObjectInterpolator.h"
#include "entity/NetRecordHooks.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/transport/NetPktGroup.h"
#include "tests/entity/GeometryTestKind.h"
#include "render/VuvAnimation.h"
#include "rules/Character.h"
#include "support/AnimationWrappers.h"
#include "support/ArenaHeap.h"
#include "support/ExactBuffer.h"
#include "support/FollowedUnit.h"
#include "support/LogCapture.h"
#include "support/NetRecordImage.h"
#include "support/NetUpdateRound.h"
#include "support/StatsSlots.h"
#include "support/TestGameObject.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityFlyerClass.h"
#include "vehicle/VehiclePools.h"
#include "tests/vehicle/VehicleTestFloor.h"
#include "vehicle/WalkerAnimation.h"
#include "vehicle/WalkerLegPair.h"
#include "view/CameraManager.h"
#include "view/FirstPerson.h"
#include "view/Tracker.h"
#include "weapon/ExplosionClass.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"

namespace {

constexpr float kWalkerTurn = 0.05f;
constexpr uint32_t kWalkerTerrainCollision = 0xafe693ce;  // a foot body
constexpr uint32_t kWalkerLeftFootBody = 0x21322adb;
constexpr uint32_t kRightFootBody = 0xb62deb24;
constexpr uint32_t kWalkerLeftHipJoint = 0x03fd0638;
constexpr uint32_t kWalkerRightHipJoint = 0xc42be48d;
constexpr uint32_t kWalkerLeftLiftJoint = 0x580f4d75;
constexpr uint32_t kRightLiftJoint = 0x9eb9fc8e;
constexpr uint32_t kWalkerDrownDamage = 0x829299ad;
constexpr uint32_t kFootprintDecal = 0x9b650367;
constexpr uint32_t kWalkerWreckEffect = 0x07fe74d0;

// A driver at a player slot, as far as the vehicle's music can tell.
class WalkerMusicDriver : public Controllable {
 public:
  explicit WalkerMusicDriver(int player) : Controllable(nullptr, player) {}
  const VekMatrix& GetMatrix() const override { return gMatrixIdentity; }
};

// A soldier as far as a walker's foot can tell.
class FakeSoldier : public TestGameObject {
 public:
  bool IsRtti(uint32_t hash) const override {
    return hash == EntitySoldier::rttiHashEntitySoldier || TestGameObject::IsRtti(hash);
  }
};

class VehicleWalker : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
    EntityWalkerClass::ResetReadingState();
    ASSERT_NO_FATAL_FAILURE(floor.Make());

    ChunkWriter w;
    WriteWalkerRig(w, "rig");
    ReadAnimationWrappers(w);
    root = std::make_unique<EntityWalkerClass>(VekHash("walker").Get());
    type = Derive("strider", 2);
    VehiclePools::Walker().SetCount(4);
  }
  void TearDown() override {
    walkers.clear();
    floor.Reset();
    types.clear();
    type = nullptr;
    root.reset();
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
    CollisionMesh::ClearAll();
    CollisionWorld::TearDown();
    Thread::Reset();
    GameHooks::Reset();
    GameSound::sPlayObserver = nullptr;
    DecalManager::sAddObserver = nullptr;
    UnloadWater();
  }

  // A type on the rig with the given number of leg pairs: a foot sphere of 0.3 m standing on
  // each foot joint (its lowest point at the joint), a hull sphere of 1 m at 3 m.
  EntityWalkerClass* Derive(const char* name, int pairs) {
    types.emplace_back(static_cast<EntityWalkerClass*>(root->Derive(VekHash(name).Get())));
    EntityWalkerClass& d = *types.back();
    d.SetProperty(EntityWalkerClass::kAnimationName, "rig");
    d.SetProperty(EntityGeometryClass::kRigidCollisionPrim, "hull sphere none 0 3 0 1 0 0");
    const char* feet[2][2] = {{"foot_fl", "foot_fr"}, {"foot_rl", "foot_rr"}};
    for (int p = 0; p < 2; ++p) {
      for (const char* f : feet[p]) {
        d.SetProperty(EntityGeometryClass::kRigidCollisionPrim, (std::string(f) + " sphere " + f + " 0 0.3 0 0.3 0 0").c_str());
      }
    }
    for (int p = 0; p < pairs; ++p) {
      for (const char* f : feet[p]) d.SetProperty(kWalkerTerrainCollision, f);
    }
    d.SetProperty(EntityWalkerClass::kLegPairCount, std::to_string(pairs).c_str());
    const char* hips[2][2] = {{"hip_fl", "hip_fr"}, {"hip_rl", "hip_rr"}};
    const char* lifts[2][2] = {{"lift_fl", "lift_fr"}, {"lift_rl", "lift_rr"}};
    for (int p = 0; p < pairs; ++p) {
      d.SetProperty(EntityWalkerClass::kWalkerLegPair, "");
      d.SetProperty(kWalkerLeftHipJoint, hips[p][0]);
      d.SetProperty(kWalkerRightHipJoint, hips[p][1]);
      d.SetProperty(kWalkerLeftLiftJoint, lifts[p][0]);
      d.SetProperty(kRightLiftJoint, lifts[p][1]);
      d.SetProperty(kWalkerLeftFootBody, feet[p][0]);
      d.SetProperty(kRightFootBody, feet[p][1]);
    }
    d.SetProperty(GameObjectClass::kMaxHealth, "100");
    return &d;
  }

  struct Deleter {
    void operator()(EntityWalker* w) const { delete w; }
  };
  EntityWalker* Place(const VekVector3& at, EntityWalkerClass* definition = nullptr) {
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.matrix.SetTranslation(at);
    auto* w = static_cast<EntityWalker*>((definition ? definition : type)->Build(desc));
    if (w) {
      w->Init();
      walkers.emplace_back(w);
    }
    return w;
  }
  void Turns(EntityWalker* w, int n, float thrust, float turn = 0.0f) {
    for (int i = 0; i < n; ++i) {
      w->SetAxis(EntityWalker::kAxisThrust, thrust);
      w->SetAxis(EntityWalker::kAxisStrafe, turn);
      Thread::UpdateAll(kWalkerTurn, false, false);
    }
  }
  static std::vector<uint8_t> WorldMatrices(EntityWalker* w) {
    std::vector<uint8_t> out(sizeof(VekMatrix) * kWalkerRigJointCount);
    for (int j = 0; j < kWalkerRigJointCount; ++j) {
      std::memcpy(&out[sizeof(VekMatrix) * j], &w->GetMotion().GetSkeleton().GetWorldMatrix(j), sizeof(VekMatrix));
    }
    return out;
  }
  // The height of a foot joint over the walker's origin, set in the drawn pose.
  static void SetFootJointHeight(EntityWalker* w, const char* joint, float y) {
    const int j = w->GetWalkerClass()->FindJoint(joint);
    VekMatrix& m = w->GetMotion().GetSkeleton().GetWorldMatrix(j);
    VekVector3 p = m.GetTranslation();
    p.y = y;
    m.SetTranslation(p);
  }

  ArenaHeap heap{32 << 20};
  VehicleTestFloor floor;
  std::unique_ptr<EntityWalkerClass> root;
  std::vector<std::unique_ptr<EntityWalkerClass>> types;
  EntityWalkerClass* type = nullptr;
  std::vector<std::unique_ptr<EntityWalker, Deleter>> walkers;
};

int gPlays = 0;
uint32_t gWatched = 0;
void CountPlays(const GameSound& sound, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
  if (sound.GetID() == gWatched) ++gPlays;
}

}  // namespace

// A type without a clip bank builds nothing (a warning); one or two leg pairs each leave their
// legs out of the body's joints; the walker's numbers are those of its kind; Init enters idle.
TEST_F(VehicleWalker, BuildAndLegPairs) {
  EntityWalkerClass* bare = static_cast<EntityWalkerClass*>(root->Derive(VekHash("bare").Get()));
  types.emplace_back(bare);
  {
    LogCapture log;
    EXPECT_EQ(Place({0.0f, 0.0f, 0.0f}, bare), nullptr);
    EXPECT_TRUE(log.Contains("clip bank"));
  }
  EntityWalkerClass* one = Derive("onepair", 1);
  for (EntityWalkerClass* d : {one, type}) {
    EntityWalker* w = Place({0.0f, 0.0f, 0.0f}, d);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetLegPairCount(), d->mLegPairCount);
    uint64_t legs = 0;
    for (int i = 0; i < w->GetLegPairCount(); ++i) legs |= w->GetMotion().GetLegPair(i)->GetLegMask();
    EXPECT_NE(legs, 0u);
    EXPECT_EQ(w->GetMotion().GetBodyJointMask() & legs, 0u);
    EXPECT_EQ(w->GetState(), WalkerMotion::kIdle);
  }
  EntityWalker* w = walkers.back().get();
  EXPECT_EQ(w->GetEntityType(), 3);
  EXPECT_TRUE(w->CollideTrisWithAllPrimitives());  // a used polygon serves every body
  EXPECT_EQ(w->GetGameObjectType(), 24);
  EXPECT_EQ(w->GetMaxStrafe(), 0.0f);
  // The pilot's fate when the walker dies comes from its definition: 1 dies inside, 0 is thrown.
  EXPECT_EQ(w->GetPilotDeathType(), 1);
  w->GetWalkerClass()->mControllableClass.pilotDeath = 0;
  EXPECT_EQ(w->GetPilotDeathType(), 0);
  EXPECT_EQ(w->GetCollisionType(), kCollisionRigid);
  EXPECT_TRUE(w->IsRtti(EntityWalker::rttiHashEntityWalker));
  EXPECT_EQ(VehiclePools::Walker().GetInUse(), 2u);
}

// A type whose data names no health type is a vehicle by its root: it is targeted as one,
// takes a hit by the vehicle scale, not the soldier's, and is lit as a moving model.
TEST_F(VehicleWalker, ARootsTypeIsTargetedAndDamagedAsAVehicle) {
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetTargetCategory(), DamageDesc::kVehicle);
  EXPECT_TRUE(type->IsDynamic());
  EXPECT_EQ(type->mControllableClass.pilotType, ControllableClass::kPilotVehicle);
  DamageDesc hit;
  hit.damage = 10.0f;
  hit.scale[DamageDesc::kVehicle] = 0.5f;
  EXPECT_TRUE(w->ApplyDamage(hit, {1.0f, 0.0f, 0.0f}, w->GetMatrix().GetTranslation(), -1, Damageable::kDamageHealth));
  EXPECT_FLOAT_EQ(w->GetCurHealth(), 95.0f);
}

// With the AI debug output and its pathing-radius option on, every update rings a walker within
// 50 m of the first view's camera in grey at its AI collision radius; a farther one, or one with
// the option off, gets no ring.
TEST_F(VehicleWalker, PathingRadiusNearTheFirstView) {
  vehicle_test::CheckPathingRadiusNearTheFirstView(
      [&](const VekVector3& at) -> const GameObject* {
        EntityWalker* w = Place(at);
        return w != nullptr && w->Update(kWalkerTurn) ? w : nullptr;
      },
      [&] { walkers.clear(); });
}

// The walker's music plays for a human driver when one player plays at this machine, whatever
// his player slot; two players sharing the screen hear none, nor does a bot.
TEST_F(VehicleWalker, MusicForTheOneLocalDriver) {
  vehicle_test::CheckMusicForTheOneLocalDriver(type->mVehicleMusicClass, [&](int player) -> uint8_t {
    WalkerMusicDriver driver(player);
    EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
    if (w == nullptr) return 0xFF;
    w->SetPilot(&driver);
    EXPECT_TRUE(w->Update(kWalkerTurn));
    const uint8_t cue = w->GetVehicleMusic().GetCue(0).GetState();
    w->SetPilot(nullptr);
    walkers.clear();
    return cue;
  });
}

// Standing, the walker keeps its origin on the floor; walking forward it moves along its nose
// by root motion alone (the body level) and stays on the floor.
TEST_F(VehicleWalker, StandsAndWalksOnTheFloor) {
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  Turns(w, 20, 0.0f);
  EXPECT_NEAR(w->GetMatrix().GetTranslation().y, 0.0f, 1e-4f);
  EXPECT_EQ(w->GetState(), WalkerMotion::kIdle);
  float rootMotion = 0.0f;
  float steepest = 0.0f;
  for (int i = 0; i < 60; ++i) {
    Turns(w, 1, 1.0f);
    rootMotion += w->GetMotion().GetLastDisplacement();
    steepest = std::max(steepest, std::fabs(w->GetMotion().GetBodyPitch()));
  }
  EXPECT_EQ(steepest, 0.0f);
  // The collision step's stepping keeps back its tolerance (0.0001) of every move.
  EXPECT_NEAR(w->GetMatrix().GetTranslation().z, rootMotion, 60 * 1e-4f);
  EXPECT_GT(w->GetMatrix().GetTranslation().z, 1.0f);
  EXPECT_NEAR(w->GetMatrix().GetTranslation().x, 0.0f, 1e-4f);
  EXPECT_NEAR(w->GetMatrix().GetTranslation().y, 0.0f, 0.01f);
}

// Killed by its health: the next update dies (static collision, the death explosion once, a
// second Die makes no other); the death clip plays to the dead state, whose update makes the
// wreck explosion (the death explosion's, without a wreck explosion of its own), counts the
// vehicle kill and removes the walker. Dying effects come every interval while dying and stop
// at the dead state; those made at a body's bone ride it with the walker.
TEST_F(VehicleWalker, DeathToWreckToRemoval) {
  ExplosionClass boom("ExplosionClass", VekHash("walker_boom").Get());
  boom.sound.SetID("walker_boom");
  type->mDeathExplosion = &boom;
  RecordingEffectClass smoke;
  ASSERT_TRUE(SKEffect::s_EffectClasses.Add(VekHash("smoke").Get(), &smoke));
  type->SetProperty(kWalkerWreckEffect, "smoke");
  gWatched = VekHash("walker_boom").Get();
  gPlays = 0;
  GameSound::sPlayObserver = &CountPlays;
  AnimationClock::deltaTime = [] { return 0.25f; };

  Character attacker;
  const StatsSlots stats{&attacker};
  DamageOwner owner;
  owner.character = &attacker;
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  w->SetCurHealth(0.0f, false, &owner);
  w->SetAlive(false);
  EXPECT_TRUE(w->Update(kWalkerTurn));
  EXPECT_TRUE(w->IsDead());
  EXPECT_EQ(w->GetCollisionType(), kCollisionStatic);  // a wreck lies on the static list
  EXPECT_EQ(gPlays, 1);
  w->Die();
  EXPECT_EQ(gPlays, 1);

  int made = 0;
  int riding = 0;  // made at a body's bone: they ride it with the walker
  int turns = 0;
  bool removed = false;
  while (turns++ < 200) {
    const int state = w->GetState();
    const int before = smoke.GetBuiltCount();
    w->Render(0, 1.0f, 0);
    made += smoke.GetBuiltCount() - before;
    for (int i = before; i < smoke.GetBuiltCount(); ++i) {
      if (smoke.GetBuilt(i)->GetFollowedObject() == static_cast<const SKEffectTarget*>(w)) ++riding;
    }
    if (state == WalkerMotion::kDead) {
      EXPECT_EQ(smoke.GetBuiltCount(), before) << "no dying effects once dead";
    }
    if (!w->Update(kWalkerTurn)) {
      removed = true;
      break;
    }
    w->PostCollisionUpdate(kWalkerTurn);
  }
  EXPECT_TRUE(removed);
  EXPECT_EQ(w->GetState(), WalkerMotion::kDead);
  EXPECT_GT(made, 0);
  EXPECT_GT(riding, 0);
  EXPECT_EQ(gPlays, 2);
  EXPECT_TRUE(w->IsWreckExplosionDone());
  EXPECT_EQ(stats[0].GetVehiclesDestroyed(-1), 1);
  SKEffect::s_EffectClasses.Remove(VekHash("smoke").Get());
  type->mDeathExplosion = nullptr;
}

// With every particle emitter in use a dying walker's wreck effect is refused: the walker goes
// on dying and drawing with no effect placed, and the pool stays full.
TEST_F(VehicleWalker, WreckEffectsWithAFullEmitterPool) {
  SustainedParticles smoke("smoke");
  type->SetProperty(kWalkerWreckEffect, "smoke");
  AnimationClock::deltaTime = [] { return 0.25f; };
  {
    FullEmitterPool full(smoke);
    const int live = ParticleEmitterObject::LiveCount();
    ASSERT_GT(live, 0);
    EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
    ASSERT_NE(w, nullptr);
    w->SetAlive(false);
    EXPECT_TRUE(w->Update(kWalkerTurn));
    ASSERT_TRUE(w->IsDead());
    for (int i = 0; i < 20; ++i) w->Render(0, 1.0f, 0);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), live);
  }
  smoke.Unfile();
  AnimationClock::deltaTime = nullptr;
}

// At its death-shake time a dying walker shakes the first view once, by 1 - d^2 / R^2 for the
// followed unit d from it; a unit beyond R feels nothing.
TEST_F(VehicleWalker, DeathShakeOnceByTheFollowedUnitsDistance) {
  type->mDeathShakeTime = 0.5f;
  type->mDeathShakeMagnitude = 2.0f;
  type->mDeathShakeDuration = 4.0f;
  type->mDeathShakeRadius = 10.0f;
  AnimationClock::deltaTime = [] { return 0.25f; };
  CameraManager::Create(1);
  CameraManager& cameras = CameraManager::Instance();
  const struct {
    float distance, k;
  } cases[] = {{0.0f, 1.0f}, {5.0f, 0.75f}, {12.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
    ASSERT_NE(w, nullptr);
    w->SetCurHealth(0.0f, false, nullptr);
    w->SetAlive(false);
    w->Update(kWalkerTurn);
    TestGameObject unit;
    unit.matrix.SetTranslation(VekVector3(c.distance, 0.0f, 0.0f));
    FollowedUnit followed(&unit);
    cameras.Chase(&followed, 0);
    for (int frame = 0; frame < 8; ++frame) w->Render(0, 1.0f, 0);
    ChaseCamera& chase = cameras.GetChaseCamera(0);
    EXPECT_EQ(chase.GetShakeCount(), c.k > 0.0f ? 1 : 0);
    chase.Update(0.0f);
    EXPECT_FLOAT_EQ(chase.GetShakeAmount(), 2.0f * c.k);
    chase.Update(4.0f * c.k);  // the shake lasts 4 k seconds
    EXPECT_EQ(chase.GetShakeCount(), 0);
    cameras.ForgetTrackable(&followed);
    walkers.clear();
  }
  cameras.SetNumCameras(0);
  CameraManager::Create(0);
}

// A walker whose definition sets CollisionFlag destroys a landed flyer that touches it; without
// the flag the flyer stands.
TEST_F(VehicleWalker, ItsCollisionFlagDestroysALandedFlyerThatTouchesIt) {
  geometry_test::FileGameModel("jet", geometry_test::Box({-2.0f, -2.0f, -3.0f}, {2.0f, 1.0f, 3.0f}));
  EntityFlyerClass flyerRoot(VekHash("flyer").Get());
  std::unique_ptr<EntityFlyerClass> jet(
      static_cast<EntityFlyerClass*>(flyerRoot.Derive(VekHash("jet_type").Get())));
  jet->SetProperty(EntityGeometryClass::kGeometryName, "jet");
  ASSERT_TRUE(VehiclePools::Flyer().SetCount(2));
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    EntityWalkerClass* d = Derive(flag ? "crusher" : "gentle", 1);
    if (flag) d->SetProperty(0x7fdeedf1, "1");  // CollisionFlag
    EntityWalker* w = Place({0.0f, 0.0f, 0.0f}, d);
    ASSERT_NE(w, nullptr);
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.matrix.SetTranslation(VekVector3(6.0f, 2.0f, 0.0f));
    auto* flyer = static_cast<EntityFlyer*>(jet->Build(desc));
    ASSERT_NE(flyer, nullptr);
    flyer->Update(kWalkerTurn);  // standing landed it is a static body
    ASSERT_EQ(flyer->GetCollisionType(), kCollisionStatic);
    CollisionResult r;
    r.body = 0;
    r.normal = VekVector3{-1.0f, 0.0f, 0.0f};
    r.depth = 0.01f;
    w->CollisionCallback(r, flyer, nullptr);
    EXPECT_EQ(flyer->IsAlive(), !flag);
    delete flyer;
    walkers.clear();
  }
  EntityFlyerClass::ReleaseBodies();
  geometry_test::ClearFixtures();
}

// Kill acts once; a walker below y = -500 is removed by its update without an explosion.
TEST_F(VehicleWalker, KillOnceAndFallingOutOfTheWorld) {
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  w->Kill();
  EXPECT_TRUE(w->IsKilled());
  EXPECT_FALSE(w->IsAlive());
  w->Kill();
  EntityWalker* lost = Place({10.0f, -500.1f, 0.0f});
  ASSERT_NE(lost, nullptr);
  EXPECT_FALSE(lost->Update(kWalkerTurn));
  EXPECT_FALSE(lost->IsDead());
}

// A soldier touched from above (normal y 0.95) by a foot dies; by the hull, or by a foot from
// the side, he only gets the default push.
TEST_F(VehicleWalker, AFootFromAboveCrushesASoldier) {
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  const int foot = type->mFootBodies[0];
  const int hull = type->GetCollisionModel().GetMaskId(VekHash("hull").Get());
  ASSERT_GE(foot, 0);
  ASSERT_GE(hull, 0);
  struct Case {
    const char* name;
    int body;
    float ny;
    bool dies;
  };
  const Case cases[] = {{"foot from above", foot, 0.95f, true},
                        {"hull from above", hull, 0.95f, false},
                        {"foot from the side", foot, 0.5f, false}};
  for (const Case& c : cases) {
    FakeSoldier soldier;
    soldier.SetMaxHealth(100.0f);
    soldier.SetCurHealth(100.0f, false, nullptr);
    collision_world_test::WorldObject body(kCollisionSoft, nullptr, {0.0f, 0.0f, 1.0f}, 0.5f, &soldier);
    CollisionResult r;
    r.body = uint8_t(c.body);
    r.normal = Normalize(VekVector3{0.0f, c.ny, std::sqrt(1.0f - c.ny * c.ny)});
    r.depth = 0.01f;
    w->CollisionCallback(r, &body, nullptr);
    EXPECT_EQ(soldier.IsAlive(), !c.dies) << c.name;
  }
}

// A vehicle closing along the normal within the allowance (7.5) costs nothing; past it the
// square of the excess (10 - 7.5 = 2.5 gives 6.25).
TEST_F(VehicleWalker, RamsCostOnlyPastTheAllowance) {
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  w->SetCurHealth(100.0f, false, nullptr);
  TestGameObject ram;
  collision_world_test::WorldObject body(kCollisionRigid, nullptr, {0.0f, 1.0f, 3.0f}, 1.0f, &ram);
  CollisionResult r;
  r.body = 0;
  r.normal = VekVector3{0.0f, 0.0f, -1.0f};  // toward the walker, from ahead
  r.depth = 0.01f;
  ram.velocity = VekVector3{0.0f, 0.0f, -5.0f};
  w->CollisionCallback(r, &body, nullptr);
  EXPECT_FLOAT_EQ(w->GetCurHealth(), 100.0f);
  ram.velocity = VekVector3{0.0f, 0.0f, -10.0f};
  w->CollisionCallback(r, &body, nullptr);
  EXPECT_FLOAT_EQ(w->GetCurHealth(), 100.0f - 6.25f);
}

// A building under a foot (normal y 0.2) stops the fall and does not push; the hull against a
// wall is pushed out sideways, recording the push's direction and the wall's normal.
TEST_F(VehicleWalker, FeetStandOnBuildingsTheHullIsPushed) {
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  collision_world_test::WorldObject building(kCollisionStatic, nullptr, {0.0f, 0.0f, 0.0f}, 5.0f);
  Restrictor restrictor;
  CollisionResult r;
  r.body = uint8_t(type->mFootBodies[0]);
  r.normal = Normalize(VekVector3{0.0f, 0.2f, std::sqrt(1.0f - 0.04f)});
  r.normal.y = 0.2f;
  r.depth = 0.1f;
  w->SetVelocity(VekVector3{0.0f, -3.0f, 0.0f});
  const VekVector3 before = w->GetMatrix().GetTranslation();
  EXPECT_FALSE(w->CollisionCallback(r, &building, &restrictor));
  EXPECT_EQ(w->GetVelocity().y, 0.0f);
  EXPECT_EQ(restrictor.GetCount(), 0);
  EXPECT_EQ(w->GetMatrix().GetTranslation().z, before.z);

  r.body = uint8_t(type->GetCollisionModel().GetMaskId(VekHash("hull").Get()));
  r.normal = VekVector3{0.0f, 0.0f, -1.0f};
  EXPECT_TRUE(w->CollisionCallback(r, &building, &restrictor));
  EXPECT_EQ(restrictor.GetCount(), 2);
  EXPECT_LT(w->GetMatrix().GetTranslation().z, before.z);
}

// Two AI units pushed apart make the walker hold its place for 7.5 s of mission time.
TEST_F(VehicleWalker, HoldsAfterAPushApart) {
  static float now = 0.0f;
  now = 10.0f;
  GameHooks::missionTime = [] { return now; };
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  EntityWalker* other = Place({10.0f, 0.0f, 0.0f});
  ASSERT_NE(other, nullptr);
  w->SetVelocity(VekVector3{1.0f, 0.0f, 0.0f});
  other->SetVelocity(VekVector3{0.0f, 0.0f, 1.0f});
  CollisionResult r;
  r.normal = VekVector3{-1.0f, 0.0f, 0.0f};
  r.depth = 0.01f;
  w->CollisionCallback(r, other, nullptr);
  EXPECT_EQ(w->GetPushedTime(), 10.0f);
  for (float t : {10.0f, 17.4f}) {
    now = t;
    w->UpdateIndirect(kWalkerTurn);
    EXPECT_TRUE(w->IsHoldingPosition()) << t;
  }
  now = 17.6f;
  w->UpdateIndirect(kWalkerTurn);
  EXPECT_FALSE(w->IsHoldingPosition());
}

// Submerged deeper than its bounding sphere, the walker takes the drowning damage in every
// update once the drowning time has run out; out of the water the timer starts again.
TEST_F(VehicleWalker, DrowningDamageEveryUpdateAfterTheDrowningTime) {
  type->SetProperty(kWalkerDrownDamage, "5");
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  w->SetCurHealth(100.0f, false, nullptr);
  LoadWater(WaterPlane(50.0f));
  int hurt = 0;
  for (int i = 0; i < 30; ++i) {
    const float before = w->GetCurHealth();
    w->Update(kWalkerTurn);
    if (w->GetCurHealth() < before) {
      EXPECT_FLOAT_EQ(before - w->GetCurHealth(), 5.0f);
      ++hurt;
    } else {
      EXPECT_EQ(hurt, 0) << "no update is spared once the damage started";
    }
  }
  // The timer runs out after 20 updates of 0.05 s (the twentieth when rounding leaves it just
  // below 0), then every update hurts.
  EXPECT_GE(hurt, 10);
  EXPECT_LE(hurt, 11);
  UnloadWater();
  w->Update(kWalkerTurn);
  EXPECT_FLOAT_EQ(w->GetWaterTimer(), type->mDrownTime);
}

// Foot effects on a foot whose drawn height the test sets. Mode 0 with impact height 0.15: with
// the lowest point at 0.0, heights 1.0, 0.5, 0.12 land on the third. The set-down sound: 0.95
// then 0.93 (one tenth) is silent, 0.95 then 0.85 plays.
TEST_F(VehicleWalker, FootLandingAndSetDownSound) {
  type->mFootDownSound.SetID("walker_down");
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  auto step = [&](float height) {
    SetFootJointHeight(w, "foot_fl", height);
    w->DoFootImpactEffects();
    return (w->GetFootSoundFlags() & 1u) != 0;
  };
  EXPECT_FALSE(step(0.0f));
  EXPECT_EQ(w->GetFootLowestHeight(0), 0.0f);
  EXPECT_FALSE(step(1.0f));
  EXPECT_FALSE(step(0.5f));
  EXPECT_TRUE(step(0.12f));
  EXPECT_FALSE(step(0.12f));

  gWatched = VekHash("walker_down").Get();
  GameSound::sPlayObserver = &CountPlays;
  struct Case {
    float from, to;
    int plays;
  };
  for (const Case& c : {Case{0.95f, 0.93f, 0}, Case{0.95f, 0.85f, 1}}) {
    step(0.99f);  // rising: the bit clears
    gPlays = 0;
    step(c.from);
    const int atFrom = gPlays;
    step(c.to);
    EXPECT_EQ(gPlays - atFrom, c.plays) << c.from << " " << c.to;
  }
}

// A foot that steps into water leaves one ring on the surface (2 s, size 0.1) as it splashes;
// standing on in the water it leaves no more.
TEST_F(VehicleWalker, AFootSplashingIntoWaterLeavesARing) {
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  LoadWater(WaterPlane(1.0f));
  SetFootJointHeight(w, "foot_fl", 0.5f);
  w->DoFootImpactEffects();
  // Every foot of the walker stands in the plane's water: one ring each.
  const size_t rings = VuvWater::GetWaterEvents().size();
  ASSERT_GE(rings, 1u);
  for (const VuvWater::WaterEvent& ring : VuvWater::GetWaterEvents()) {
    EXPECT_EQ(ring.m_kind, VuvWater::kEventRing);
    EXPECT_FLOAT_EQ(ring.m_size, 0.1f);
    EXPECT_NEAR(ring.m_endTime - ring.m_startTime, 2.0f, 1e-5f);
  }
  w->DoFootImpactEffects();
  EXPECT_EQ(VuvWater::GetWaterEvents().size(), rings);
  UnloadWater();
}

// A foot that lands in water rings the surface once where it strikes the ground (3 s, size 0.5),
// besides the splash of stepping into the water.
TEST_F(VehicleWalker, AFootLandingInWaterRingsWhereItStrikes) {
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  LoadWater(WaterPlane(2.0f));  // every foot stands in it throughout
  auto step = [&](float height) {
    SetFootJointHeight(w, "foot_fl", height);
    w->DoFootImpactEffects();
  };
  for (float height : {0.0f, 1.0f, 0.5f}) step(height);
  const size_t before = VuvWater::GetWaterEvents().size();
  step(0.12f);
  ASSERT_NE(w->GetFootSoundFlags() & 1u, 0u);
  const VekVector3 foot = w->GetMotion().GetSkeleton().GetWorldMatrix(w->GetWalkerClass()->FindJoint("foot_fl")).GetTranslation();
  ASSERT_EQ(VuvWater::GetWaterEvents().size(), before + 1);
  const VuvWater::WaterEvent& ring = VuvWater::GetWaterEvents().back();
  EXPECT_EQ(ring.m_kind, VuvWater::kEventRing);
  EXPECT_FLOAT_EQ(ring.m_size, 0.5f);
  EXPECT_NEAR(ring.m_endTime - ring.m_startTime, 3.0f, 1e-5f);
  EXPECT_NEAR(ring.m_position.x, foot.x, 1e-4f);
  EXPECT_NEAR(ring.m_position.z, foot.z, 1e-4f);
  step(0.12f);  // standing: no more
  EXPECT_EQ(VuvWater::GetWaterEvents().size(), before + 1);
  UnloadWater();
}

// Drawing blends between clip frames and puts the simulation pose back bit for bit, also when
// it draws the recorded turns of network play.
TEST_F(VehicleWalker, DrawingLeavesTheSimulationPose) {
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  Turns(w, 7, 1.0f);
  for (bool network : {false, true}) {
    if (network) GameHooks::isNetworkPlay = [] { return true; };
    Turns(w, 1, 1.0f);
    const std::vector<uint8_t> before = WorldMatrices(w);
    w->Render(0, 1.0f, 0);
    EXPECT_EQ(WorldMatrices(w), before) << network;
  }
}

// The developer's profiler counts one "EntityWalker" per turn's update and one "WalkerRender"
// per drawing.
TEST_F(VehicleWalker, ProfilerTimesUpdateAndDrawing) {
  const PerformanceTimer* update = PerformanceTimer::Find("EntityWalker");
  const PerformanceTimer* render = PerformanceTimer::Find("WalkerRender");
  ASSERT_NE(update, nullptr);
  ASSERT_NE(render, nullptr);
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  const int updates = update->CallCount();
  const int draws = render->CallCount();
  Turns(w, 3, 1.0f);
  w->Render(0, 1.0f, 0);
  EXPECT_EQ(update->CallCount() - updates, 3);
  EXPECT_EQ(render->CallCount() - draws, 1);
}

// Each foot impact leaves one footprint, at the foot's lowest point (near the floor, within a
// step's travel of the foot), laid along the walker's nose.
TEST_F(VehicleWalker, OneFootprintPerImpact) {
  type->SetProperty(kFootprintDecal, "print");
  static std::vector<std::pair<VekVector3, VekVector3>> prints;
  prints.clear();
  DecalManager::sAddObserver = [](uint32_t, const VekVector3& at, const VekVector3& along, float) {
    prints.push_back({at, along});
  };
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  int impacts = 0;
  for (int i = 0; i < 80; ++i) {
    Turns(w, 1, 1.0f);
    impacts += __builtin_popcount(w->GetFootSoundFlags() & 0x3fu);
    w->Render(0, 1.0f, 0);
  }
  EXPECT_GT(impacts, 0);
  EXPECT_EQ(int(prints.size()), impacts);
  for (const auto& [at, along] : prints) {
    EXPECT_LT(std::fabs(at.y), kWalkerRigLift);
    EXPECT_NEAR(DotProduct(along, w->GetMatrix().GetZAxis()), 1.0f, 1e-5f);
  }
}

// A zoomed pilot gets the first-person camera even in third person: the first one records the
// camera bone's rest position and sits at the eye point; as the bone moves up by 0.1 the camera
// bobs by twice that (the bone scale 1). The chase camera asks through the walker's Trackable.
TEST_F(VehicleWalker, FirstPersonCameraBobsWithTheCameraBone) {
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetCameraBoneRest().x, -66.6f);
  w->zoomed = true;
  const Trackable& followed = *w;
  VekMatrix out;
  followed.SetupCameraTrackMatrix(out, kWalkerTurn);
  const VekVector3 eye = type->mCameraTrack.CalcEyePoint(w->GetMatrix());
  const int bone = type->FindJoint("bone_root");
  ASSERT_GE(bone, 0);
  VekMatrix& joint = w->GetMotion().GetSkeleton().GetWorldMatrix(bone);
  EXPECT_EQ(w->GetCameraBoneRest().y, joint.GetTranslation().y);
  EXPECT_NEAR(Length(out.GetTranslation() - eye), 0.0f, 1e-5f);
  joint.SetTranslation(joint.GetTranslation() + VekVector3{0.0f, 0.1f, 0.0f});
  followed.SetupCameraTrackMatrix(out, kWalkerTurn);
  EXPECT_NEAR(out.GetTranslation().y - eye.y, 0.2f, 1e-5f);
}

// A player driving in first person sees the walker's cockpit as a cockpit, not as a hover's.
TEST_F(VehicleWalker, FirstPersonPilotSeesTheCockpit) {
  Tracker::Cleanup();
  FirstPerson::PreInit();
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  Character player;
  player.Init(1, "driver", 0);
  WalkerMusicDriver driver(0);
  driver.SetCharacter(&player);
  w->SetPilot(&driver);
  ASSERT_NE(w->GetTracker(), nullptr);
  Tracker::SetFirstPersonView(0, true);
  ASSERT_TRUE(w->IsFirstPersonView());
  w->Update(kWalkerTurn);
  EXPECT_EQ(FirstPerson::GetViewKind(0), FirstPerson::kCockpit);
  w->SetPilot(nullptr);
  walkers.clear();
  Tracker::Cleanup();
  FirstPerson::PreInit();
  GameHooks::Reset();
}

// On a slope whose body pitch passes 0.25 the walker walks downhill with no input: forward
// from idle for a nose-down pitch, backward for a nose-up one.
TEST_F(VehicleWalker, ASteepSlopeWalksTheWalker) {
  struct Case {
    float pitch;
    int state;
    int direction;
  };
  for (const Case& c : {Case{0.3f, WalkerMotion::kIdleToLeft, 1}, Case{-0.3f, WalkerMotion::kLeftToIdle, 2},
                        Case{0.2f, WalkerMotion::kIdle, 0}}) {
    EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
    ASSERT_NE(w, nullptr);
    w->GetMotion().SetBodyPitch(c.pitch);
    w->Update(kWalkerTurn);
    EXPECT_EQ(w->GetState(), c.state) << c.pitch;
    EXPECT_EQ(w->GetMotion().GetDirection(), c.direction) << c.pitch;
    walkers.clear();
  }
}

// A tow cable is pulled toward the offset of the first listing of its body; an unlisted body
// gives the zero offset.
TEST_F(VehicleWalker, TowCableOffsetsOfTheFirstListing) {
  type->mTowCableBodies[0] = 3;
  type->mTowCableOffsets[0] = VekVector3{1.0f, 0.0f, 0.0f};
  type->mTowCableBodies[1] = 3;
  type->mTowCableOffsets[1] = VekVector3{2.0f, 0.0f, 0.0f};
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetTowCableCollisionOffset(3).x, 1.0f);
  EXPECT_EQ(Length(w->GetTowCableCollisionOffset(7)), 0.0f);
}

namespace {

// The walker's record and a marker after it, read back into a copy (cut at a byte count).
std::vector<uint8_t> WalkerRecord(EntityWalker* w, int* bits = nullptr) { return net_record_image::Write(*w, bits); }
bool ReadWalker(const std::vector<uint8_t>& bytes, EntityWalker* copy, size_t size = SIZE_MAX) {
  return net_record_image::Read(bytes, *copy, size);
}

// Every blend of the walker: the body's, then each leg pair's.
std::vector<WalkerBlend*> Blends(EntityWalker* w) {
  std::vector<WalkerBlend*> out{w->GetMotion().GetBlend()};
  for (int i = 0; i < w->GetLegPairCount(); ++i) out.push_back(&w->GetMotion().GetLegPair(i)->GetBlend());
  return out;
}

}  // namespace

// A walking walker's record: the size of the two-pair example (no player, no turrets, 2 bits
// for its empty driver's seat, no align markers without the network game's hooks); the copy
// takes the host's movement state and direction without SetState, and every blend of the copy
// is set up from the same clip set and advanced to the host's time and clip position, forwards
// and backwards, with the host's unit weights; read again over a copy in the same state, the
// same.
TEST_F(VehicleWalker, NetRecordRebuildsThePose) {
  EntityWalker* host = Place({0.0f, 0.0f, 0.0f});
  EntityWalker* copy = Place({5.0f, 0.0f, 5.0f});
  ASSERT_TRUE(host && copy);
  for (float thrust : {1.0f, -1.0f}) {
    SCOPED_TRACE(thrust);
    Turns(host, thrust > 0.0f ? 13 : 37, thrust);
    ASSERT_NE(host->GetState(), WalkerMotion::kIdle);
    ASSERT_EQ(host->GetMotion().GetDirection(), thrust > 0.0f ? 1 : 2);
    int bits = 0;
    const std::vector<uint8_t> record = WalkerRecord(host, &bits);
    int blendBits = 0;
    for (WalkerBlend* b : Blends(host)) blendBits += 24 + 2 + 11 * b->mActiveUnits;
    EXPECT_EQ(bits, 162 + 63 + 6 + blendBits + 34 + 63 + 9 + 66 + 2 * 15 + 28 + 12 + 1 + 96 + 2);
    ASSERT_TRUE(ReadWalker(record, copy));
    EXPECT_EQ(copy->GetState(), host->GetState());
    EXPECT_EQ(copy->GetMotion().GetDirection(), host->GetMotion().GetDirection());
    const std::vector<WalkerBlend*> want = Blends(host), got = Blends(copy);
    ASSERT_EQ(got.size(), 3u);
    for (size_t b = 0; b < got.size(); ++b) {
      SCOPED_TRACE(b);
      EXPECT_EQ(got[b]->mReversed, thrust < 0.0f);
      EXPECT_NEAR(got[b]->mTime, want[b]->mTime, 1e-4f);
      ASSERT_EQ(got[b]->mActiveUnits, want[b]->mActiveUnits);
      for (int u = 0; u < got[b]->mActiveUnits; ++u) {
        EXPECT_EQ(got[b]->GetUnit(u)->pose.GetAnim(), want[b]->GetUnit(u)->pose.GetAnim());
        EXPECT_NEAR(got[b]->GetUnit(u)->pose.mPosition, want[b]->GetUnit(u)->pose.mPosition, 1e-3f);
        EXPECT_NEAR(got[b]->GetUnit(u)->mWeight, want[b]->GetUnit(u)->mWeight, 1e-3f);
      }
    }
    // The same record over a copy already in that state sets the blends up again from the same
    // clip set and advances them to the same times (never twice).
    ASSERT_TRUE(ReadWalker(record, copy));
    for (size_t b = 0; b < got.size(); ++b) {
      EXPECT_NEAR(got[b]->mTime, want[b]->mTime, 1e-4f) << b;
      EXPECT_EQ(got[b]->GetUnit(0)->pose.GetAnim(), want[b]->GetUnit(0)->pose.GetAnim()) << b;
    }
    const VekVector3 at = host->GetMatrix().GetTranslation();
    EXPECT_NEAR(copy->GetMatrix().GetTranslation().z, at.z, 0.01f);
    EXPECT_NEAR(copy->GetMotion().GetRootTransform().translation.z,
                host->GetMotion().GetRootTransform().translation.z, 0.01f);
  }
}

// The dead state over a copy in another state plays the dying set at its full duration and
// drops the received time; the heading pair is rescaled to unit length, (0.6, 0.81) by
// 0.992046.
TEST_F(VehicleWalker, NetRecordDeadStateAndPairs) {
  EntityWalker* host = Place({0.0f, 0.0f, 0.0f});
  EntityWalker* copy = Place({5.0f, 0.0f, 5.0f});
  ASSERT_TRUE(host && copy);
  ASSERT_TRUE(copy->GetMotion().SetState(WalkerMotion::kTurnRightState));
  ASSERT_TRUE(host->GetMotion().SetState(WalkerMotion::kDying));
  for (WalkerBlend* b : Blends(host)) b->Update(0.2f);
  ASSERT_TRUE(host->GetMotion().SetState(WalkerMotion::kDead));
  host->GetMotion().SetPendingTurn(VekAngle(0.6f, 0.81f));
  ASSERT_TRUE(ReadWalker(WalkerRecord(host), copy));
  EXPECT_EQ(copy->GetState(), WalkerMotion::kDead);
  const ZephyrAnim* dying = type->GetAnimation(WalkerMotion::kDying)->GetClip(0);
  for (WalkerBlend* b : Blends(copy)) {
    EXPECT_EQ(b->GetUnit(0)->pose.GetAnim(), dying);
    EXPECT_FLOAT_EQ(b->mTime, b->mDuration);
  }
  const VekAngle heading = copy->GetMotion().GetPendingTurn();
  EXPECT_NEAR(heading.cosine * heading.cosine + heading.sine * heading.sine, 1.0f, 1e-6f);
  EXPECT_NEAR(heading.cosine, 0.6f * 0.992046f, 1e-3f);
  EXPECT_NEAR(heading.sine, 0.81f * 0.992046f, 1e-3f);
  EXPECT_NEAR(WalkerMotion::Renormalise(VekAngle(0.6f, 0.81f)).cosine, 0.6f * 0.992046f, 1e-6f);
}

// The aim values travel as raw bits: a record that carries angles no host's update leaves (past
// the class's limits, either way) is held within the limits on the copy; angles within them
// arrive as sent.
TEST_F(VehicleWalker, NetRecordAimStaysWithinTheClassLimits) {
  type->mAimPitchMin = -0.25f;
  type->mAimPitchMax = 0.5f;
  type->mAimYawMin = -1.0f;
  type->mAimYawMax = 1.25f;
  EntityWalker* host = Place({0.0f, 0.0f, 0.0f});
  EntityWalker* copy = Place({5.0f, 0.0f, 5.0f});
  ASSERT_TRUE(host && copy);
  int bits = 0;
  std::vector<uint8_t> record = WalkerRecord(host, &bits);
  const int aimPitch = bits - 2 - 96;  // three raw values, then its empty driver's seat
  const int aimYaw = aimPitch + 32;
  ASSERT_EQ(net_record_image::Bits32At(record, aimYaw), std::bit_cast<uint32_t>(host->GetAimYaw()));
  struct Case {
    float pitch, yaw;
    float wantPitch, wantYaw;
  };
  const Case cases[] = {
      {1e30f, -1e30f, 0.5f, -1.0f},
      {-3.0f, 2.0f, -0.25f, 1.25f},
      {0.125f, -0.75f, 0.125f, -0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    net_record_image::SetBits32At(record, aimPitch, std::bit_cast<uint32_t>(c.pitch));
    net_record_image::SetBits32At(record, aimYaw, std::bit_cast<uint32_t>(c.yaw));
    ASSERT_TRUE(ReadWalker(record, copy));
    EXPECT_EQ(copy->GetAimPitch(), c.wantPitch);
    EXPECT_EQ(copy->GetAimYaw(), c.wantYaw);
  }
}

// The dead flag: 1 for a living copy dies once (a static wreck), a later 1 changes nothing, a 0
// makes the copy a rigid body again.
TEST_F(VehicleWalker, NetRecordDeadFlag) {
  EntityWalker* host = Place({0.0f, 0.0f, 0.0f});
  EntityWalker* copy = Place({5.0f, 0.0f, 5.0f});
  ASSERT_TRUE(host && copy);
  host->Die();
  ASSERT_TRUE(ReadWalker(WalkerRecord(host), copy));
  EXPECT_TRUE(copy->IsDead());
  EXPECT_EQ(copy->GetCollisionType(), kCollisionStatic);
  ASSERT_TRUE(ReadWalker(WalkerRecord(host), copy));
  EXPECT_EQ(copy->GetCollisionType(), kCollisionStatic);
  EntityWalker* living = Place({9.0f, 0.0f, 9.0f});
  ASSERT_TRUE(ReadWalker(WalkerRecord(living), copy));
  EXPECT_FALSE(copy->IsDead());
  EXPECT_EQ(copy->GetCollisionType(), kCollisionRigid);
  EXPECT_TRUE(copy->IsInCollisionList());
}

// Cut short at every byte, a record is refused without reading past the data; a movement state
// beyond the table is refused where it stands.
TEST_F(VehicleWalker, NetRecordBadInput) {
  EntityWalker* host = Place({0.0f, 0.0f, 0.0f});
  EntityWalker* copy = Place({5.0f, 0.0f, 5.0f});
  ASSERT_TRUE(host && copy);
  Turns(host, 13, 1.0f);
  int bits = 0;
  const std::vector<uint8_t> record = WalkerRecord(host, &bits);
  for (size_t n = 0; n * 8 < size_t(bits) + 16; ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(ReadWalker(record, copy, n));
  }
  // Direction 1 and movement state 12 after the matrix and velocity.
  NetPktGroup g;
  g.BeginWrite();
  for (int i = 0; i < 225; ++i) g.WriteBits(0, 1);
  g.WriteBits(1, 2);
  g.WriteBits(12, 4);
  g.WriteBits(0, 32);
  LogCapture log;
  NetPktGroup bad(g.Bytes());
  copy->ReadObject(bad, nullptr);
  EXPECT_TRUE(bad.Failed());
  EXPECT_TRUE(log.Contains("movement state 12"));
  EXPECT_NE(copy->GetState(), 12);

  // A body blend of 3 units for a copy whose body blend has fewer (its unit pool ran short when
  // it was built): refused at the count, no unit beyond the copy's touched.
  WalkerBlend* body = copy->GetMotion().GetBlend();
  ASSERT_NE(body, nullptr);
  const int built = body->mUnitCount;
  body->mUnitCount = 2;
  NetPktGroup many;
  many.BeginWrite();
  for (int i = 0; i < 225; ++i) many.WriteBits(0, 1);
  many.WriteBits(1, 2);
  many.WriteBits(WalkerMotion::kIdleToLeft, 4);
  many.WriteBits(0, 24);
  many.WriteBits(3, 2);
  for (int u = 0; u < 3; ++u) many.WriteBits(0, 11);
  many.WriteBits(0, 32);
  NetPktGroup tooMany(many.Bytes());
  copy->ReadObject(tooMany, nullptr);
  EXPECT_TRUE(tooMany.Failed());
  EXPECT_TRUE(log.Contains("gives a blend 3 units"));
  EXPECT_LE(body->mActiveUnits, 2);
  body->mUnitCount = built;
}

// Smoothing passes the far limit 100 and the walker's driver; the drawn matrix is the record's.
TEST_F(VehicleWalker, NetSmoothFeedsTheSlotsRecord) {
  static float sFar;
  static int sOwner;
  sFar = 0.0f;
  sOwner = 99;
  NetRecordHooks::setSmoothMatrix = [](int, const VekMatrix&, float, float farDistance) { sFar = farDistance; };
  NetRecordHooks::setSmoothMotion = [](int, int owner, const VekVector3* velocity) {
    sOwner = owner;
    EXPECT_EQ(velocity, nullptr);
  };
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Smooth(kWalkerTurn));
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  w->SetNetSlot(2);
  EXPECT_TRUE(w->Smooth(kWalkerTurn));
  EXPECT_EQ(sFar, 100.0f);
  EXPECT_EQ(sOwner, -1);
  NetRecordHooks::Reset();
}

// On a client replaying several turns in one frame, the blends' turn states are recorded with
// the matrix of the turn that smoothing records, not overwritten by the turns between.
TEST_F(VehicleWalker, ClientRecordsTheTurnStatesWithTheRecordedTurn) {
  constexpr int kSlot = 7;
  static bool last = true;
  NetRecordHooks::isLastLocalTurn = [] { return last; };
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  GameHooks::turnRatio = [] { return 1.0f; };
  EntityWalker* w = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(w, nullptr);
  w->SetNetSlot(2);
  w->SetInterpolationSlot(kSlot);
  gameObjectInterpolator.SetNext(kSlot, nullptr);
  auto turn = [&] {
    w->SetAxis(EntityWalker::kAxisThrust, 1.0f);
    w->Update(kWalkerTurn);
    w->PostCollisionUpdate(kWalkerTurn);
  };
  for (int i = 0; i < 6; ++i) turn();
  const float recorded = gameObjectInterpolator.GetFloat(kSlot, 0);
  ASSERT_GT(recorded, 0.0f);  // the walk's clip has moved on
  last = false;
  for (int i = 0; i < 3; ++i) turn();
  EXPECT_EQ(gameObjectInterpolator.GetFloat(kSlot, 0), recorded);
  last = true;
  turn();
  EXPECT_GT(gameObjectInterpolator.GetFloat(kSlot, 0), recorded);
  gameObjectInterpolator.SetNext(kSlot, nullptr);
  walkers.clear();
  NetRecordHooks::Reset();
  GameHooks::Reset();
}

// A walker through the network game's update writer and reader, with the align markers of the
// installed record hooks: the client's copy is created from the create record and follows the
// host's walker within one step at each update, in the same movement state.
TEST_F(VehicleWalker, NetRecordThroughTheUpdate) {
  constexpr int kDest = 1;
  NetGame::Reset();
  NetGame::InstallRecordHooks();
  net_update_round::PlayAs(kDest);
  EntityWalker* host = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(host, nullptr);
  for (uint32_t turn = 1; turn <= 6; ++turn) {
    Turns(host, 4, 1.0f);
    GameObject* list[] = {host};
    ASSERT_EQ(net_update_round::Round(kDest, turn, list, 1), NetUpdate::ReadResult::kRead) << turn;
    auto* copy = dynamic_cast<EntityWalker*>(NetClientObjects::FindClientObject(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetState(), host->GetState());
    EXPECT_NEAR(copy->GetMatrix().GetTranslation().z, host->GetMatrix().GetTranslation().z, 0.01f);
  }
  net_update_round::Finish();
  NetRecordHooks::Reset();
  NetGame::Reset();
}
