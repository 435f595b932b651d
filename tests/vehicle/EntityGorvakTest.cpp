// The Gorvak instance on the Gorvak rig over a flat collision-mesh floor at height 0: its state
// table and machine (walking, turn steps, the pending turn, folding, rolling, unfolding and the
// room for it), the update (water, death and its explosions), the contact response of the
// walking unit and the rolling ball, and drawing. Stepped at 20 turns per second.

#include "vehicle/EntityGorvak.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tools/anim/GorvakRig.h"
#include "ai/ControllerManager.h"
#include "ai/PlayerController.h"
#include "ai/ProcessedInputs.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionResult.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "collision/Restrictor.h"
#include "core/PerformanceTimer.h"
#include "core/VekHash.h"
#include "effects/SKEffect.h"
#include "entity/AnimationClock.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/NetRecordHooks.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/transport/NetPktGroup.h"
#include "tests/entity/GeometryTestKind.h"
#include "render/VuvAnimation.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/VuvRegion.h"
#include "rules/TriggerRegionManager.h"
#include "rules/Character.h"
#include "rules/Character.h"
#include "support/AnimationWrappers.h"
#include "support/ArenaHeap.h"
#include "support/LogCapture.h"
#include "tests/vehicle/FullEmitterPool.h"
#include "tests/vehicle/VehiclePathingRadiusCases.h"
#include "support/NetRecordImage.h"
#include "support/NetUpdateRound.h"
#include "support/RecordingEffect.h"
#include "support/TestGameObject.h"
#include "tests/entity/TestWeapon.h"
#include "vehicle/VehiclePools.h"
#include "tests/vehicle/EngineLoopSound.h"
#include "tests/vehicle/VehicleTestFloor.h"
#include "view/Tracker.h"
#include "weapon/ExplosionClass.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponShield.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"

namespace {

constexpr float kGorvakTurn = 0.05f;
constexpr float kPi = 3.14159265f;
constexpr uint32_t kDrownDamage = 0x829299ad;

// A weapon definition that builds test weapons.
class GorvakBuildingWeaponClass : public TestWeaponClass {
 public:
  GorvakBuildingWeaponClass() : TestWeaponClass("WeaponCannonClass") {}
  Weapon* Build(const WeaponDesc& desc) override { return new TestWeapon(this, desc.trigger); }
};

class VehicleGorvak : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    VuvAnimation::ClearTable();
    EntityGorvakClass::ResetReadingState();
    ASSERT_NO_FATAL_FAILURE(floor.Make());
    ChunkWriter w;
    WriteGorvakRig(w, "rig");
    ReadAnimationWrappers(w);
    root = std::make_unique<EntityGorvakClass>(VekHash("walkerdroid").Get());
    type.reset(static_cast<EntityGorvakClass*>(root->Derive(VekHash("gorvak").Get())));
    EntityGorvakClass& d = *type;
    d.SetProperty(EntityGorvakClass::kAnimationName, "rig");
    // The ball: a sphere of 1.5 around the centre 1.5 above the origin; a small head above it.
    d.SetProperty(EntityGeometryClass::kSoftCollisionPrim, "ball sphere none 0 1.5 0 1.5 0 0");
    d.SetProperty(EntityGeometryClass::kSoftCollisionPrim, "head sphere none 0 3.2 0 0.3 0 0");
    d.SetProperty(EntityGeometryClass::kBuildingCollision, "ball");  // stands on static bodies
    d.SetProperty(EntityGorvakClass::kBallCollision, "ball");
    d.SetProperty(EntityGorvakClass::kBallRadius, "1.5");
    d.SetProperty(EntityGorvakClass::kMaxRollSpeed, "10");
    d.SetProperty(EntityGorvakClass::kRollSpeedFactor, "2");
    d.SetProperty(EntityGorvakClass::kRollAcceleration, "8");
    d.SetProperty(EntityGorvakClass::kMaxRollSlope, "45");
    d.SetProperty(GameObjectClass::kMaxHealth, "100");
    ASSERT_TRUE(VehiclePools::Gorvak().SetCount(16));
  }
  void TearDown() override {
    units.clear();
    ControllerManager::Reset();
    obstacles.clear();
    obstacleModels.clear();
    floor.Reset();
    type.reset();
    root.reset();
    weapon.reset();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    VuvAnimation::ClearTable();
    CollisionMesh::ClearAll();
    CollisionWorld::TearDown();
    Thread::Reset();
    GameHooks::Reset();
    UnloadWater();
    SKEffect::s_EffectClasses.Clear();
  }

  struct Deleter {
    void operator()(EntityGorvak* g) const { delete g; }
  };
  // An AI Gorvak in combat (it stays unfolded) at `at`, facing +Z.
  EntityGorvak* Place(const VekVector3& at) {
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.matrix.SetTranslation(at + VekVector3{0.0f, 0.05f, 0.0f});  // settles onto the floor
    auto* g = static_cast<EntityGorvak*>(type->Build(desc));
    if (!g) return nullptr;
    g->aiRequests.modeValue = 1;
    g->Init();
    units.emplace_back(g);
    return g;
  }
  void Turns(EntityGorvak* g, int n, float thrust, float turn = 0.0f) {
    for (int i = 0; i < n; ++i) {
      g->SetAxis(EntityGorvak::kAxisThrust, thrust);
      g->SetAxis(EntityGorvak::kAxisTurn, turn);
      Thread::UpdateAll(kGorvakTurn, false, false);
    }
  }
  // The state machine alone until the state is `state` (at most n updates); true when reached.
  static bool StatesUntil(EntityGorvak* g, int state, int n, float thrust = 0.0f, float turn = 0.0f) {
    for (int i = 0; i < n && g->GetState() != state; ++i) {
      if (g->GetState() == EntityGorvak::kRolled) {
        g->UpdateStateRolling(kGorvakTurn, thrust, turn);
      } else {
        g->UpdateState(kGorvakTurn, thrust, turn);
      }
    }
    return g->GetState() == state;
  }
  // A static sphere obstacle of radius 0.3.
  void Obstacle(const VekVector3& at) {
    obstacleModels.push_back(collision_world_test::MakeModel(collision_world_test::Sphere(0.3f)));
    obstacles.push_back(std::make_unique<collision_world_test::WorldObject>(kCollisionStatic,
                                                                            obstacleModels.back().get(), at, 0.3f));
    ASSERT_TRUE(obstacles.back()->AddStaticToCollisionManager());
  }
  static float Phi(const EntityGorvak* g) { return std::atan2(g->GetPendingTurn().sine, g->GetPendingTurn().cosine); }

  ArenaHeap heap{32 << 20};
  VehicleTestFloor floor;
  std::unique_ptr<EntityGorvakClass> root;
  std::unique_ptr<EntityGorvakClass> type;
  std::unique_ptr<GorvakBuildingWeaponClass> weapon;
  std::vector<std::unique_ptr<CollisionModel>> obstacleModels;
  std::vector<std::unique_ptr<collision_world_test::WorldObject>> obstacles;
  std::vector<std::unique_ptr<EntityGorvak, Deleter>> units;
  // A drive-dust effect class a test files in the registry: it outlives the units, which stop
  // their dust as they go.
  RecordingEffectClass dust;
};

// A sink plane at y = -5, named "vehicle_sink", that the level's water names.
VuvRegionDesc GorvakSinkPlane() {
  VuvRegionDesc desc;
  desc.matrix.Reset();
  desc.matrix.SetTranslation(VekVector3{0.0f, -5.0f, 0.0f});
  desc.typeHash = VuvRegion::kPlaneHash;
  desc.nameHash = VekHash("vehicle_sink").Get();
  return desc;
}

}  // namespace

// A Gorvak is a soft body with its own pilot; Init leaves it idle.
TEST_F(VehicleGorvak, BuildAndIdentity) {
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->IsRtti(EntityGorvak::rttiHashEntityGorvak));
  EXPECT_TRUE(g->IsRtti(EntityGeometry::rttiHashEntityGeometry));
  EXPECT_EQ(g->GetCollisionType(), kCollisionSoft);
  EXPECT_EQ(g->GetState(), EntityGorvak::kIdle);
  EXPECT_EQ(g->GetDirection(), 0);
  EXPECT_FLOAT_EQ(g->GetSmallestCollisionDim(), 1.5f);
  EXPECT_EQ(g->GetGameObjectType(), 0x18);  // a vehicle, of the walking kind
  EXPECT_TRUE(g->CollideTrisWithAllPrimitives());  // a used polygon serves every body
  // The pilot's fate when the Gorvak dies comes from its definition: 1 dies inside, 0 is thrown.
  EXPECT_EQ(g->GetPilotDeathType(), 1);
  type->mControllableClass.pilotDeath = 0;
  EXPECT_EQ(g->GetPilotDeathType(), 0);
  EXPECT_EQ(VehiclePools::Gorvak().GetInUse(), 1u);
}

// Every one of the 112 entries: from each state, each input leads where the table says.
TEST_F(VehicleGorvak, StateTable) {
  const int expected[14][8] = {
      {0, 0, 5, 9, 1, 2, 3, 11},   {0, 0, 5, 9, 0, 0, 3, 11},    {0, 0, 5, 10, 0, 0, 3, 11},
      {4, 4, 4, 4, 4, 4, 4, 11},   {4, 4, 4, 4, 4, 4, 4, 11},    {9, 0, 7, 10, 9, 9, 3, 11},
      {10, 0, 8, 9, 10, 10, 3, 11}, {10, 5, 8, 8, 10, 10, 3, 11}, {9, 7, 7, 7, 9, 9, 3, 11},
      {0, 5, 5, 8, 1, 2, 3, 11},   {0, 7, 5, 7, 1, 2, 3, 11},    {12, 12, 12, 12, 12, 12, 4, 12},
      {13, 13, 12, 12, 12, 12, 4, 12}, {0, 0, 0, 0, 0, 0, 4, 0},
  };
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  for (int s = 0; s < 14; ++s) {
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(g->SetState(EntityGorvak::kIdle));  // direction 0
      ASSERT_TRUE(g->SetState(s));
      g->NextState(i);
      EXPECT_EQ(g->GetState(), expected[s][i]) << "state " << s << " input " << i;
    }
  }
  // A state outside the table is refused.
  LogCapture log;
  EXPECT_FALSE(g->SetState(14));
  EXPECT_FALSE(g->SetState(-1));
  EXPECT_TRUE(log.Contains("not 0 to 13"));
}

// Thrust 0.3 against turn 1.0 walks (1.5 > 1.0); thrust 0.2 stands. Idle with turn 0 starts no
// turn step and lets the pending turn be.
TEST_F(VehicleGorvak, WalkOrStand) {
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  g->UpdateState(kGorvakTurn, 0.3f, 1.0f);
  EXPECT_EQ(g->GetState(), EntityGorvak::kIdleToLeft);
  EXPECT_EQ(g->GetDirection(), 1);

  EntityGorvak* h = Place({10.0f, 0.0f, 0.0f});
  h->UpdateState(kGorvakTurn, 0.2f, 1.0f);
  EXPECT_EQ(h->GetState(), EntityGorvak::kIdle);

  const VekAngle beyond{std::cos(0.4f), std::sin(0.4f)};  // sine 0.389, beyond the 0.3 threshold
  h->SetPendingTurn(beyond);
  for (int i = 0; i < 5; ++i) h->UpdateState(kGorvakTurn, 0.0f, 0.0f);
  EXPECT_EQ(h->GetState(), EntityGorvak::kIdle);
  EXPECT_FLOAT_EQ(h->GetPendingTurn().sine, beyond.sine);
  EXPECT_FLOAT_EQ(h->GetPendingTurn().cosine, beyond.cosine);
}

// A turn step runs its whole clip and removes 30 degrees of pending heading (6 phi), starting
// only from idle with a turn input.
TEST_F(VehicleGorvak, TurnStepRemovesThirtyDegrees) {
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  const float phi0 = 0.4f;
  g->SetPendingTurn({std::cos(phi0), std::sin(phi0)});
  const float phiStart = phi0;
  g->UpdateState(kGorvakTurn, 0.0f, 1e-4f);
  ASSERT_EQ(g->GetState(), EntityGorvak::kTurnRight);
  ASSERT_TRUE(StatesUntil(g, EntityGorvak::kIdle, 100));
  EXPECT_NEAR(6.0f * (phiStart - Phi(g)), kPi / 6.0f, 2e-3f);
}

// The root motion runs along the legs' heading, 6 phi from the world matrix's: the sixfold
// angle from the identities matches the trigonometry.
TEST_F(VehicleGorvak, RootMotionFollowsTheLegs) {
  for (float phi : {0.0f, 0.05f, -0.08f, 0.12f}) {
    EntityGorvak* g = Place({20.0f * phi, 0.0f, 0.0f});
    ASSERT_NE(g, nullptr);
    g->UpdateState(kGorvakTurn, 1.0f, 0.0f);  // idle to the first step
    ASSERT_EQ(g->GetState(), EntityGorvak::kIdleToLeft);
    g->SetPendingTurn({std::cos(phi), std::sin(phi)});
    const VekVector3 before = g->GetMatrix().GetTranslation();
    g->UpdateState(kGorvakTurn, 1.0f, 0.0f);
    const VekVector3 step = g->GetMatrix().GetTranslation() - before;
    ASSERT_GT(Length(step), 0.0f);
    EXPECT_NEAR(step.x / Length(step), std::sin(6.0f * phi), 1e-4f) << phi;
    EXPECT_NEAR(step.z / Length(step), std::cos(6.0f * phi), 1e-4f) << phi;
    units.pop_back();
  }
}

// A forward walk through 0, 5, 7, 8 at the clip lengths moves the unit by the clips' root
// motion; the velocity follows the motion.
TEST_F(VehicleGorvak, WalksByRootMotion) {
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  std::vector<int> states{g->GetState()};
  for (int i = 0; i < 60; ++i) {
    g->UpdateState(kGorvakTurn, 1.0f, 0.0f);
    if (states.back() != g->GetState()) states.push_back(g->GetState());
  }
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(states[0], 0);
  EXPECT_EQ(states[1], 5);
  EXPECT_EQ(states[2], 7);
  EXPECT_EQ(states[3], 8);
  // 3 seconds: idle_to_leftfoot (2/3 s, 1 m), then walk clips of 1 s and 2 m each.
  const float expected = 1.0f + 2.0f * (3.0f - 20.0f / 30.0f);
  EXPECT_NEAR(g->GetMatrix().GetTranslation().z, expected, 0.1f);
  EXPECT_GT(g->GetVelocity().z, 1.5f);
}

// Folding deselects the weapons of both channels and zeroes the roll; the ball spins up to its
// cap in either direction, an AI's steering alone does not spin it; leaving the roll zeroes the
// velocity and straightens the ground normal; unfolding back to idle selects the weapons.
TEST_F(VehicleGorvak, FoldRollUnfold) {
  weapon = std::make_unique<GorvakBuildingWeaponClass>();
  type->mWeapons.weaponClass[0] = weapon.get();
  type->mWeapons.weaponClass[1] = weapon.get();
  type->mWeapons.numWeapons = 2;
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  Weapon* w0 = g->GetWeaponPtr(g->GetWeaponIndex(0));
  Weapon* w1 = g->GetWeaponPtr(g->GetWeaponIndex(1));
  ASSERT_TRUE(w0 && w1);
  EXPECT_TRUE(w0->IsSelected() && w1->IsSelected());

  g->aiRequests.modeValue = 2;  // out of combat: fold
  g->UpdatePilot();
  EXPECT_EQ(g->GetState(), EntityGorvak::kFolding);
  EXPECT_FALSE(w0->IsSelected());
  EXPECT_FALSE(w1->IsSelected());
  EXPECT_TRUE(g->IsFolded());
  ASSERT_TRUE(StatesUntil(g, EntityGorvak::kRolled, 40));
  EXPECT_EQ(g->GetRollSpeed(), 0.0f);
  EXPECT_EQ(g->GetRollRotation().cosine, 1.0f);

  // An AI pilot's steering alone does not spin the ball.
  for (int i = 0; i < 10; ++i) g->UpdateStateRolling(kGorvakTurn, 0.0f, 1.0f);
  EXPECT_EQ(g->GetRollSpeed(), 0.0f);
  const float cap = type->mMaxRollSpeed * type->mRollSpeedFactor;
  for (int i = 0; i < 200; ++i) {
    g->UpdateStateRolling(kGorvakTurn, 1.0f, 0.0f);
    ASSERT_LE(g->GetRollSpeed(), cap);
  }
  EXPECT_FLOAT_EQ(g->GetRollSpeed(), cap);
  for (int i = 0; i < 400; ++i) {
    g->UpdateStateRolling(kGorvakTurn, -1.0f, 0.0f);
    ASSERT_GE(g->GetRollSpeed(), -cap);
  }
  EXPECT_FLOAT_EQ(g->GetRollSpeed(), -cap);

  g->SetVelocity({3.0f, 0.0f, 4.0f});
  g->aiRequests.modeValue = 1;  // combat: unfold where there is room
  g->UpdatePilot();
  EXPECT_EQ(g->GetState(), EntityGorvak::kUnfolding);
  EXPECT_EQ(g->GetVelocity(), (VekVector3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(g->GetGroundNormal(), (VekVector3{0.0f, 1.0f, 0.0f}));
  EXPECT_FALSE(w0->IsSelected());
  ASSERT_TRUE(StatesUntil(g, EntityGorvak::kIdle, 40));
  EXPECT_TRUE(w0->IsSelected());
  EXPECT_TRUE(w1->IsSelected());
}

// The rolled ball raises its drive dust while it is driven, one instance at its ball body, and
// lets it go when the drive stops; driven again, it raises a new one. The dust rolls along
// with the ball.
TEST_F(VehicleGorvak, TheRolledBallRaisesDustWhileDriven) {
  type->SetProperty(0x26d7a21c, "gorvak_dust");  // DriveEffect
  SKEffect::s_EffectClasses.Add(VekHash("gorvak_dust").Get(), &dust);
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  g->aiRequests.modeValue = 2;  // out of combat: fold
  g->UpdatePilot();
  ASSERT_TRUE(StatesUntil(g, EntityGorvak::kRolled, 40));
  Turns(g, 2, 0.0f);
  EXPECT_EQ(dust.GetBuiltCount(), 0);
  Turns(g, 3, 1.0f);
  ASSERT_EQ(g->GetState(), EntityGorvak::kRolled);
  ASSERT_EQ(dust.GetBuiltCount(), 1);
  EXPECT_TRUE(dust.GetBuilt(0)->IsActive());
  EXPECT_EQ(dust.GetBuilt(0)->GetFollowedObject(), static_cast<const SKEffectTarget*>(g));  // rolls along
  Turns(g, 2, 0.0f);
  EXPECT_FALSE(dust.GetBuilt(0)->IsActive());
  Turns(g, 2, 1.0f);
  ASSERT_EQ(dust.GetBuiltCount(), 2);
  EXPECT_TRUE(dust.GetBuilt(1)->IsActive());
}

// A rolled ball steered with no throttle turns at the steer rate, 0.1 rad/s unless the data
// sets one.
TEST_F(VehicleGorvak, RolledSteeringWithoutThrottleTurnsAtTheSteerRate) {
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->SetState(EntityGorvak::kFolding));
  g->NextState(EntityGorvak::kStop);
  ASSERT_EQ(g->GetState(), EntityGorvak::kRolled);
  const VekVector3 before = g->GetMatrix().GetZAxis();
  g->UpdateStateRolling(kGorvakTurn, 0.0f, 1.0f);
  const VekVector3 after = g->GetMatrix().GetZAxis();
  const float turned = std::atan2(before.x * after.z - before.z * after.x, DotProduct(before, after));
  EXPECT_NEAR(std::fabs(turned), 0.1f * kGorvakTurn, 1e-5f);
}

// With nothing else on the channel, the weapon-cycle switch of a local player plays the
// refusal offline and in a network game's client world; the host world's copy of the Gorvak
// stays quiet, so his machine hears it once.
TEST_F(VehicleGorvak, WeaponChangeRefusedAloudForTheLocalViewOnly) {
  WeaponCannonClass gun(VekHash("gorvak_gun").Get());
  type->mWeapons.weaponClass[0] = &gun;
  type->mWeapons.numWeapons = 1;
  WeaponClass::sWeaponChangeUnableSound.SetID("gorvak_no_change");
  static int refusals = 0;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*,
                                const Snd::VoiceVirtual*) {
    if (sound.GetID() == WeaponClass::sWeaponChangeUnableSound.GetID()) ++refusals;
  };
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  static bool network = false, client = false;
  GameHooks::isNetworkPlay = [] { return network; };
  GameHooks::isClientWorld = [] { return client; };
  struct Case {
    bool network, client;
    int refusals;
  };
  const Case cases[] = {{false, false, 1}, {true, true, 1}, {true, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.network << " " << c.client);
    network = c.network;
    client = c.client;
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.matrix.SetTranslation({0.0f, 0.05f, 0.0f});
    desc.playerIndex = 0;  // player slot 0, at this machine
    auto* g = static_cast<EntityGorvak*>(type->Build(desc));
    ASSERT_NE(g, nullptr);
    units.emplace_back(g);
    g->Init();
    ASSERT_GE(g->GetWeaponIndex(0), 0);
    refusals = 0;
    g->GetSwitchButton(0).counter = 1;
    g->SetSwitch(1.0f, 0);
    ASSERT_TRUE(g->Update(kGorvakTurn));
    EXPECT_EQ(refusals, c.refusals);
    units.clear();  // the Gorvak's weapon goes before its definition
  }
  GameSound::sPlayObserver = nullptr;
  WeaponClass::sWeaponChangeUnableSound = GameSound{};
}

// The view control of a player's Gorvak reaches his tracker; folding suspends the first
// person, and standing idle again gives it back.
TEST_F(VehicleGorvak, ViewControlAndFoldingReachTheTracker) {
  Tracker::Cleanup();
  EntityDesc desc;
  desc.matrix = gMatrixIdentity;
  desc.matrix.SetTranslation({0.0f, 0.05f, 0.0f});
  desc.playerIndex = 0;
  auto* g = static_cast<EntityGorvak*>(type->Build(desc));
  ASSERT_NE(g, nullptr);
  units.emplace_back(g);
  g->Init();
  ASSERT_NE(g->GetTracker(), nullptr);
  const Tracker* tracker = Tracker::GetTracker(0);
  g->GetButton(7).counter = 1;  // view
  ASSERT_TRUE(g->Update(kGorvakTurn));
  EXPECT_TRUE(tracker->IsFirstPerson());
  g->GetButton(7).counter = 0;
  ASSERT_TRUE(g->SetState(EntityGorvak::kFolding));
  ASSERT_TRUE(g->Update(kGorvakTurn));
  EXPECT_FALSE(tracker->IsFirstPerson());
  ASSERT_TRUE(g->SetState(EntityGorvak::kIdle));
  ASSERT_TRUE(g->Update(kGorvakTurn));
  EXPECT_TRUE(tracker->IsFirstPerson());
  g->GetButton(7).counter = 1;
  ASSERT_TRUE(g->Update(kGorvakTurn));
  EXPECT_FALSE(tracker->IsFirstPerson());
  units.clear();
  Tracker::Cleanup();
}

// A killed Gorvak's engine falls silent but keeps its loop: the wreck is still a Gorvak.
TEST_F(VehicleGorvak, KillStopsTheEngineAndKeepsItsLoop) {
  OpenSoundEngine sound;
  vehicle_test::LoadEngineLoop();
  type->SetProperty(vehicle_test::kEngineSoundKey, "drive");
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->GetEngine().HasEngineSound());
  g->aiRequests.modeValue = 2;  // stays rolled: the engine runs
  ASSERT_TRUE(g->SetState(EntityGorvak::kRolled));
  ASSERT_TRUE(g->Update(kGorvakTurn));
  ASSERT_TRUE(g->GetEngine().IsOn());
  g->Kill();
  EXPECT_FALSE(g->GetEngine().IsOn());
  EXPECT_TRUE(g->GetEngine().HasEngineSound());
  units.clear();
  sound.Close();
}

// The AI debug ring of a Gorvak near the first view.
TEST_F(VehicleGorvak, PathingRadiusNearTheFirstView) {
  vehicle_test::CheckPathingRadiusNearTheFirstView(
      [&](const VekVector3& at) -> const GameObject* {
        EntityGorvak* g = Place(at);
        return g != nullptr && g->Update(kGorvakTurn) ? g : nullptr;
      },
      [&] { units.clear(); });
}

// A human pilot's steering spins the ball as well.
TEST_F(VehicleGorvak, HumanSteeringSpins) {
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  // Made a human's by the player index of its seat.
  ASSERT_TRUE(g->SetState(EntityGorvak::kFolding));
  g->NextState(EntityGorvak::kStop);
  ASSERT_EQ(g->GetState(), EntityGorvak::kRolled);
  EntityDesc desc;
  desc.matrix = gMatrixIdentity;
  desc.matrix.SetTranslation({30.0f, 0.0f, 0.0f});
  desc.playerIndex = 0;
  auto* human = static_cast<EntityGorvak*>(type->Build(desc));
  ASSERT_NE(human, nullptr);
  units.emplace_back(human);
  human->Init();
  human->SetState(EntityGorvak::kFolding);
  human->NextState(EntityGorvak::kStop);
  ASSERT_EQ(human->GetState(), EntityGorvak::kRolled);
  human->UpdateStateRolling(kGorvakTurn, 0.0f, 1.0f);
  g->UpdateStateRolling(kGorvakTurn, 0.0f, 1.0f);
  EXPECT_GT(human->GetRollSpeed(), 0.0f);
  EXPECT_EQ(g->GetRollSpeed(), 0.0f);
}

// A human driver rolling in mouse mode turns by his player controller's mouse build-up, which
// gathers while the mouse moves, winds down at the mouse decay rate once it rests, and is
// emptied while the unit folds.
TEST_F(VehicleGorvak, MouseBuildupSteersTheRolledBall) {
  static ProcessedInputs move;
  move = ProcessedInputs{};
  move.SetMouseMode(true);
  GameHooks::playerInputs = [](int) { return &move; };
  GameHooks::isMouseMode = [](int) { return true; };
  ControllerManager::Reset();
  ControllerManager::Init();
  type->mRollTurnRate = 2.0f;
  EntityDesc desc;
  desc.matrix = gMatrixIdentity;
  desc.matrix.SetTranslation({0.0f, 0.05f, 0.0f});
  desc.playerIndex = 0;
  auto* g = static_cast<EntityGorvak*>(type->Build(desc));
  ASSERT_NE(g, nullptr);
  units.emplace_back(g);
  g->Init();
  g->SetupController();
  const PlayerController* player = g->HumanController();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(g->SetState(EntityGorvak::kFolding));
  g->NextState(EntityGorvak::kStop);
  ASSERT_EQ(g->GetState(), EntityGorvak::kRolled);

  // One turn of the program's loop: the controllers, then the units; the heading's change.
  auto turn = [&](float look) {
    move.axes[2] = look;
    const VekVector3 before = g->GetMatrix().GetZAxis();
    ControllerManager::Update(kGorvakTurn);
    Thread::UpdateAll(kGorvakTurn, false, false);
    const VekVector3 after = g->GetMatrix().GetZAxis();
    return std::atan2(before.x * after.z - before.z * after.x, DotProduct(before, after));
  };
  const float perTurn = type->mRollTurnRate * kGorvakTurn;
  float sum = 0.0f;
  for (int i = 1; i <= 3; ++i) {
    sum += 0.25f;
    EXPECT_NEAR(std::fabs(turn(0.25f)), sum * perTurn, 1e-4f) << i;
  }
  EXPECT_FLOAT_EQ(player->GetMouseBuildup(), 0.75f);
  // The mouse rests: the build-up winds down by 0.5 per second and still steers.
  const float wound = 0.75f - type->mMouseDecayRate * kGorvakTurn;
  EXPECT_NEAR(std::fabs(turn(0.0f)), wound * perTurn, 1e-4f);
  EXPECT_FLOAT_EQ(player->GetMouseBuildup(), wound);
  ASSERT_EQ(g->GetState(), EntityGorvak::kRolled);

  // Folding empties it, whatever the mouse does.
  ASSERT_TRUE(g->SetState(EntityGorvak::kFolding));
  turn(0.5f);
  EXPECT_EQ(player->GetMouseBuildup(), 0.0f);
}

// Unfolding needs room: obstacles within 1.5 on both sides of world X, Z or a diagonal (or
// anything above the ball) refuse it; one side only, or two different lines, do not.
TEST_F(VehicleGorvak, RoomToUnroll) {
  struct Case {
    const char* name;
    std::vector<VekVector3> obstacles;  // offsets from the unit, at 1.5 above its origin
    bool room;
  };
  const float a = 1.2f, d = 0.85f;
  const Case cases[] = {
      {"free", {}, true},
      {"+x only", {{a, 0, 0}}, true},
      {"both x", {{a, 0, 0}, {-a, 0, 0}}, false},
      {"both z", {{0, 0, a}, {0, 0, -a}}, false},
      {"diagonal", {{d, 0, d}, {-d, 0, -d}}, false},
      {"other diagonal", {{-d, 0, d}, {d, 0, -d}}, false},
      {"x and z", {{a, 0, 0}, {0, 0, a}}, true},
      {"beyond reach", {{2.2f, 0, 0}, {-2.2f, 0, 0}}, true},
  };
  float x = 0.0f;
  for (const Case& c : cases) {
    EntityGorvak* g = Place({x, 0.0f, 0.0f});
    ASSERT_NE(g, nullptr);
    for (const VekVector3& o : c.obstacles) Obstacle(VekVector3{x, 1.5f, 0.0f} + o);
    EXPECT_EQ(g->CanUnroll(), c.room) << c.name;
    x += 20.0f;
  }
  EntityGorvak* g = Place({x, 0.0f, 0.0f});
  Obstacle({x, 1.5f + 1.5f + 1.0f, 0.0f});
  EXPECT_FALSE(g->CanUnroll()) << "above";
}

// Standing in water 1.5 deep the drown timer runs; after 1 s every update costs DrownDamage.
// Rolled, 0.5 is enough.
TEST_F(VehicleGorvak, Drowning) {
  type->SetProperty(kDrownDamage, "2");
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  LoadWater(WaterPlane(1.45f));
  Turns(g, 5, 0.0f);
  EXPECT_FLOAT_EQ(g->GetWaterTimer(), 1.0f);
  LoadWater(WaterPlane(1.51f));
  Turns(g, 19, 0.0f);  // 0.95 s
  EXPECT_EQ(g->GetCurHealth(), 100.0f);
  Turns(g, 3, 0.0f);
  EXPECT_LT(g->GetCurHealth(), 100.0f);

  EntityGorvak* r = Place({20.0f, 0.0f, 0.0f});
  r->SetState(EntityGorvak::kFolding);
  r->NextState(EntityGorvak::kStop);
  r->aiRequests.modeValue = 0;
  LoadWater(WaterPlane(0.51f));
  Turns(r, 25, 0.0f);
  EXPECT_LT(r->GetCurHealth(), 100.0f);
}


namespace {

// A contact of the unit's body with normal n (toward the unit) and depth d.
CollisionResult GorvakContact(const VekVector3& n, float d, int body) {
  CollisionResult r;
  r.normal = n;
  r.depth = d;
  r.body = uint8_t(body);
  return r;
}

}  // namespace

// The impact allowance is 7.5 head-on and 10 for a landing on flat ground; past it the square
// of the excess speed is the damage (a wall at 10 costs 6.25).
TEST_F(VehicleGorvak, ImpactAllowance) {
  struct Case {
    const char* name;
    VekVector3 velocity;
    VekVector3 normal;
    float damage;
  };
  const Case cases[] = {
      {"head-on 10", {0, 0, 10}, {0, 0, -1}, 6.25f},
      {"head-on 7.5", {0, 0, 7.5f}, {0, 0, -1}, 0.0f},
      {"landing 10", {0, -10, 0}, {0, 1, 0}, 0.0f},
      {"landing 12", {0, -12, 0}, {0, 1, 0}, 4.0f},
      {"receding", {0, 0, -10}, {0, 0, -1}, 0.0f},
  };
  auto model = collision_world_test::MakeModel(collision_world_test::Sphere(1.0f));
  collision_world_test::WorldObject wall(kCollisionStatic, model.get(), {0.0f, 0.0f, 50.0f}, 1.0f);
  float x = 0.0f;
  for (const Case& c : cases) {
    EntityGorvak* g = Place({x, 0.0f, 0.0f});
    ASSERT_NE(g, nullptr);
    g->SetVelocity(c.velocity);
    Restrictor restrictor;
    EXPECT_TRUE(g->CollisionCallback(GorvakContact(c.normal, 0.0f, 0), &wall, &restrictor));
    EXPECT_FLOAT_EQ(100.0f - g->GetCurHealth(), c.damage) << c.name;
    x += 10.0f;
  }
}

// Rolled, only the ball body answers contacts; on ground flatter than MaxRollSlope the spin
// becomes speed (BallRadius x spin / RollSpeedFactor along the heading); on a steeper slope the
// ball only bounces; every contact costs the spin RollFriction x dt.
TEST_F(VehicleGorvak, RollingContacts) {
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  Turns(g, 1, 0.0f);  // an update's dt for the friction
  g->SetState(EntityGorvak::kFolding);
  g->NextState(EntityGorvak::kStop);
  ASSERT_EQ(g->GetState(), EntityGorvak::kRolled);
  for (int i = 0; i < 20; ++i) g->UpdateStateRolling(kGorvakTurn, 1.0f, 0.0f);
  const float spin = g->GetRollSpeed();
  ASSERT_GT(spin, 0.0f);
  auto model = collision_world_test::MakeModel(collision_world_test::Sphere(1.0f));
  collision_world_test::WorldObject ground(kCollisionTerrain, model.get(), {0.0f, -5.0f, 0.0f}, 1.0f);
  const int ball = type->mBallBody;
  const int head = type->GetCollisionModel().GetMaskId(VekHash("head").Get());
  ASSERT_NE(ball, head);
  Restrictor restrictor;
  g->SetVelocity({0.0f, -1.0f, 0.0f});
  EXPECT_FALSE(g->CollisionCallback(GorvakContact({0, 1, 0}, 0.0f, head), &ground, &restrictor));
  EXPECT_EQ(g->GetVelocity(), (VekVector3{0.0f, -1.0f, 0.0f}));
  EXPECT_EQ(g->GetRollSpeed(), spin);

  EXPECT_TRUE(g->CollisionCallback(GorvakContact({0, 1, 0}, 0.0f, ball), &ground, &restrictor));
  const float after = spin - type->mRollFriction * kGorvakTurn;
  EXPECT_FLOAT_EQ(g->GetRollSpeed(), after);
  EXPECT_NEAR(g->GetVelocity().z, 1.5f * spin / 2.0f, 1e-4f);
  EXPECT_NEAR(g->GetVelocity().x, 0.0f, 1e-5f);

  // A slope of about 73 degrees: a bounce, the spin still loses its friction.
  const VekVector3 steep = Normalize(VekVector3{1.0f, 0.3f, 0.0f});
  g->SetVelocity({-2.0f, 0.0f, 0.0f});
  EXPECT_TRUE(g->CollisionCallback(GorvakContact(steep, 0.0f, ball), &ground, &restrictor));
  const VekVector3 v = g->GetVelocity();
  EXPECT_GT(DotProduct(v, steep), 0.0f);
  EXPECT_NEAR(Length(v), 2.0f, 1e-4f);
  EXPECT_FLOAT_EQ(g->GetRollSpeed(), after - type->mRollFriction * kGorvakTurn);
  // A ball without a spin-to-speed ratio turns no spin into speed.
  type->mRollSpeedFactor = 0.0f;
  g->SetVelocity({0.0f, -1.0f, 0.0f});
  EXPECT_TRUE(g->CollisionCallback(GorvakContact({0, 1, 0}, 0.0f, ball), &ground, &restrictor));
  EXPECT_TRUE(std::isfinite(g->GetVelocity().z));
  EXPECT_EQ(g->GetVelocity().z, 0.0f);
}

// A contact from the side or above deeper than 5.0 kills the unit at once, charged to the
// other's driver; 5.0 pushes it out.
TEST_F(VehicleGorvak, CrushedBySideContact) {
  Character driver;
  TestGameObject crusher;
  crusher.AddDriver().SetCharacter(&driver);
  auto model = collision_world_test::MakeModel(collision_world_test::Sphere(1.0f));
  collision_world_test::WorldObject block(kCollisionRigid, model.get(), {0.0f, 0.0f, 50.0f}, 1.0f, &crusher);
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  Restrictor restrictor;
  const VekVector3 at = g->GetMatrix().GetTranslation();
  EXPECT_TRUE(g->CollisionCallback(GorvakContact({-1, 0, 0}, 5.0f, 0), &block, &restrictor));
  EXPECT_TRUE(g->IsAlive());
  EXPECT_NEAR(g->GetMatrix().GetTranslation().x, at.x - 5.0f, 1e-4f);
  Restrictor fresh;
  EXPECT_TRUE(g->CollisionCallback(GorvakContact({-1, 0, 0}, 5.5f, 0), &block, &fresh));
  EXPECT_FALSE(g->IsAlive());
  EXPECT_EQ(g->GetLastDamageOwner().character, &driver);
}

// With an explosion, a dying unit explodes twice: when its health runs out and, with debris, at
// the dead state, where it is removed. A client world keeps the wreck and explodes once each.
TEST_F(VehicleGorvak, TwoExplosionsOnceEach) {
  ExplosionClass boom("ExplosionClass", VekHash("gorvak_boom").Get());
  type->mExplosion = &boom;
  for (bool client : {false, true}) {
    if (client) {
      GameHooks::isNetworkPlay = [] { return true; };
      GameHooks::isClientWorld = [] { return true; };
    }
    EntityGorvak* g = Place({client ? 20.0f : 0.0f, 0.0f, 0.0f});
    ASSERT_NE(g, nullptr);
    g->SetAlive(false);  // a client world learns deaths from the host
    Turns(g, 1, 0.0f);
    EXPECT_TRUE(g->IsDead());
    EXPECT_EQ(g->GetExplosionCount(), 1);
    EXPECT_EQ(g->GetState(), EntityGorvak::kDying);
    bool removed = false;
    for (int i = 0; i < 80 && !removed; ++i) removed = !g->Update(kGorvakTurn);
    EXPECT_EQ(removed, !client);
    EXPECT_EQ(g->GetExplosionCount(), 2);
    if (!removed) {
      for (int i = 0; i < 10; ++i) g->Update(kGorvakTurn);
      EXPECT_EQ(g->GetExplosionCount(), 2);
    }
  }
}

// While dying, every 0.4 s of drawing brings one of the three blasts at a random body: one at a
// body under a bone of the pose rides that bone with the unit, one at a body without a bone is
// placed once. The dead state brings no more.
TEST_F(VehicleGorvak, DyingBlastsRideTheirBones) {
  type->SetProperty(EntityGeometryClass::kSoftCollisionPrim, "spine sphere bone_spine2 0 0 0 0.3 0 0");
  RecordingEffectClass blast;
  for (const char* name : {"explosion", "med_explosion", "small_explosion"}) {
    ASSERT_TRUE(SKEffect::s_EffectClasses.Add(VekHash(name).Get(), &blast));
  }
  AnimationClock::deltaTime = [] { return 0.25f; };
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  g->SetAlive(false);
  Turns(g, 1, 0.0f);
  ASSERT_EQ(g->GetState(), EntityGorvak::kDying);
  for (int i = 0; i < 40; ++i) g->Render(0, 1.0f, 0);
  EXPECT_EQ(blast.GetBuiltCount(), 20);
  int riding = 0;
  for (int i = 0; i < blast.GetBuiltCount(); ++i) {
    if (blast.GetBuilt(i)->GetFollowedObject() == static_cast<const SKEffectTarget*>(g)) ++riding;
  }
  EXPECT_GT(riding, 0);
  EXPECT_LT(riding, blast.GetBuiltCount());
  AnimationClock::deltaTime = nullptr;
}

// A dying Gorvak's delayed death effect comes once per unit, at the first drawing after its
// delay, placed at its offset in the unit's frame; SkipDeathBlasts takes the random blasts away
// and leaves the death effect.
TEST_F(VehicleGorvak, DelayedDeathEffectOnceWithOrWithoutBlasts) {
  constexpr uint32_t kSkipDeathBlasts = 0x16181b74, kDeathEffect = 0x7c8816fc;
  constexpr uint32_t kDeathEffectDelay = 0xae640110, kDeathEffectOffset = 0x060c07e2;
  RecordingEffectClass blast, smoke;
  for (const char* name : {"explosion", "med_explosion", "small_explosion"}) {
    ASSERT_TRUE(SKEffect::s_EffectClasses.Add(VekHash(name).Get(), &blast));
  }
  ASSERT_TRUE(SKEffect::s_EffectClasses.Add(VekHash("gorvak_smoke").Get(), &smoke));
  type->SetProperty(kDeathEffect, "gorvak_smoke");
  type->SetProperty(kDeathEffectDelay, "1.0");
  type->SetProperty(kDeathEffectOffset, "0 2 1");
  AnimationClock::deltaTime = [] { return 0.25f; };
  struct Case {
    const char* skip;
    bool blasts;
  };
  const Case cases[] = {{"0", true}, {"1", false}};
  float x = 0.0f;
  for (const Case& k : cases) {
    type->SetProperty(kSkipDeathBlasts, k.skip);
    const int blastsBefore = blast.GetBuiltCount();
    const int smokeBefore = smoke.GetBuiltCount();
    EntityGorvak* g = Place({x, 0.0f, 0.0f});
    x += 10.0f;
    ASSERT_NE(g, nullptr);
    g->SetAlive(false);
    Turns(g, 1, 0.0f);
    ASSERT_EQ(g->GetState(), EntityGorvak::kDying);
    for (int i = 0; i < 4; ++i) g->Render(0, 1.0f, 0);  // 1.0 s: not past the delay yet
    EXPECT_EQ(smoke.GetBuiltCount(), smokeBefore) << k.skip;
    g->Render(2, 1.0f, 0);  // at any level of detail
    ASSERT_EQ(smoke.GetBuiltCount(), smokeBefore + 1) << k.skip;
    const VekVector3 at = smoke.GetBuilt(smokeBefore)->GetWorldMatrix().GetTranslation();
    const VekVector3 want = g->GetMatrix().ApplyTransform(VekVector3{0.0f, 2.0f, 1.0f});
    EXPECT_NEAR(Length(at - want), 0.0f, 1e-4f) << k.skip;
    for (int i = 0; i < 8; ++i) g->Render(0, 1.0f, 0);
    EXPECT_EQ(smoke.GetBuiltCount(), smokeBefore + 1) << k.skip;
    EXPECT_EQ(blast.GetBuiltCount() > blastsBefore, k.blasts) << k.skip;
  }
  AnimationClock::deltaTime = nullptr;
}

// With every particle emitter in use a dying Gorvak's blasts are refused: it goes on dying and
// drawing with no blast placed, and the pool stays full.
TEST_F(VehicleGorvak, DyingBlastsWithAFullEmitterPool) {
  type->SetProperty(EntityGeometryClass::kSoftCollisionPrim, "spine sphere bone_spine2 0 0 0 0.3 0 0");
  SustainedParticles explosion("explosion");
  SustainedParticles medium("med_explosion");
  SustainedParticles small("small_explosion");
  AnimationClock::deltaTime = [] { return 0.25f; };
  {
    FullEmitterPool full(explosion);
    const int live = ParticleEmitterObject::LiveCount();
    ASSERT_GT(live, 0);
    EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
    ASSERT_NE(g, nullptr);
    g->SetAlive(false);
    Turns(g, 1, 0.0f);
    ASSERT_EQ(g->GetState(), EntityGorvak::kDying);
    for (int i = 0; i < 20; ++i) g->Render(0, 1.0f, 0);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), live);
  }
  AnimationClock::deltaTime = nullptr;
}

// The far ball turns about the point BallRadius above the origin; the shield is down in the
// states 11 to 13 only.
TEST_F(VehicleGorvak, BallPivotAndFoldedStates) {
  EntityGorvak* g = Place({3.0f, 0.0f, 4.0f});
  ASSERT_NE(g, nullptr);
  g->SetState(EntityGorvak::kFolding);
  g->NextState(EntityGorvak::kStop);
  for (int i = 0; i < 15; ++i) g->UpdateStateRolling(kGorvakTurn, 1.0f, 0.5f);
  ASSERT_LT(g->GetRollRotation().cosine, 0.99f);
  ASSERT_LT(g->GetLeanRotation().cosine, 0.999f);
  const VekMatrix m = g->BallMatrix();
  const VekVector3 centre = m.ApplyTransform(VekVector3{0.0f, 1.5f, 0.0f});
  const VekVector3 expected = g->GetMatrix().ApplyTransform(VekVector3{0.0f, 1.5f, 0.0f});
  EXPECT_NEAR(Length(centre - expected), 0.0f, 1e-4f);
  EXPECT_GT(Length(m.ApplyTransform(VekVector3{0.0f, 0.0f, 0.0f}) - g->GetMatrix().GetTranslation()), 0.01f);
  for (int s = 0; s < 14; ++s) {
    if (s == EntityGorvak::kDead) continue;
    g->SetState(s);
    EXPECT_EQ(g->IsFolded(), s >= 11 && s <= 13) << s;
  }
}

// A type derived from one with far models draws them at a distance as its base does: the
// low-detail model standing, the ball model rolled (the level-of-detail data it inherits names
// the far level).
TEST_F(VehicleGorvak, DerivedTypesDrawTheirBasesFarModels) {
  const VekVector3 lo{-1.0f, 0.0f, -1.0f}, hi{1.0f, 3.0f, 1.0f};
  geometry_test::FileGameModel("gorvak_near", geometry_test::Box(lo, hi));
  const GameModel* far = geometry_test::FileGameModel("gorvak_far", geometry_test::Box(lo, hi));
  const GameModel* ball = geometry_test::FileGameModel("gorvak_ball", geometry_test::Box(lo, hi));
  type->SetProperty(EntityGeometryClass::kGeometryName, "gorvak_near");
  type->SetProperty(EntityGorvakClass::kLowResGeometryName, "gorvak_far");
  type->SetProperty(EntityGorvakClass::kBallGeometryName, "gorvak_ball");
  std::unique_ptr<EntityGorvakClass> base = std::move(type);
  type.reset(static_cast<EntityGorvakClass*>(base->Derive(VekHash("gorvak_variant").Get())));
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  static const VuvModel* drawn;
  drawn = nullptr;
  VuvModel::sRenderObserver = [](const VuvModel& m, const VekMatrix&, VuvColor, uint32_t) { drawn = &m; };
  g->Render(2, 1.0f, 0);
  EXPECT_EQ(drawn, far->GetVuvModel());
  drawn = nullptr;
  g->SetState(EntityGorvak::kFolding);
  g->NextState(EntityGorvak::kStop);
  ASSERT_EQ(g->GetState(), EntityGorvak::kRolled);
  g->Render(2, 1.0f, 0);
  EXPECT_EQ(drawn, ball->GetVuvModel());
  VuvModel::sRenderObserver = nullptr;
  units.clear();
  type.reset();
  base.reset();
  GameModel::ClearAll();
  VuvModel::_HashTable.Clear();
  geometry_test::RenderModels().clear();
}

// Below the level's sink plane a Gorvak is removed at its next update; above it it lives on.
TEST_F(VehicleGorvak, SunkBelowTheSinkPlane) {
  VuvRegion plane(GorvakSinkPlane());
  ASSERT_TRUE(TriggerRegionManager::Create());
  TriggerRegionManager::AddSinkRegion("vehicle_sink");
  EntityGorvak* sunk = Place({0.0f, -6.0f, 0.0f});
  EntityGorvak* above = Place({20.0f, 0.0f, 0.0f});
  ASSERT_NE(sunk, nullptr);
  ASSERT_NE(above, nullptr);
  EXPECT_FALSE(sunk->Update(kGorvakTurn));
  EXPECT_FALSE(sunk->IsAlive());
  EXPECT_TRUE(above->Update(kGorvakTurn));
  EXPECT_TRUE(above->IsAlive());
  TriggerRegionManager::Destroy();
}

// The developer's profiler counts one "GorvakUpdate" per turn's update and one "GorvakRender"
// per drawing.
TEST_F(VehicleGorvak, ProfilerTimesUpdateAndDrawing) {
  const PerformanceTimer* update = PerformanceTimer::Find("GorvakUpdate");
  const PerformanceTimer* render = PerformanceTimer::Find("GorvakRender");
  ASSERT_NE(update, nullptr);
  ASSERT_NE(render, nullptr);
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  const int updates = update->CallCount();
  const int draws = render->CallCount();
  for (int i = 0; i < 3; ++i) Thread::UpdateAll(kGorvakTurn, false, false);
  g->Render(0, 1.0f, 0);
  EXPECT_EQ(update->CallCount() - updates, 3);
  EXPECT_EQ(render->CallCount() - draws, 1);
}

// With the sun at 45 degrees and nothing in the way the stencil shadow reaches 150; a wall 30
// along the sunlight cuts it to 30, but never below 2 W / -sun.y.
TEST_F(VehicleGorvak, StencilShadowLength) {
  VuvModel::Info info = geometry_test::Box({-1.0f, 0.0f, -1.0f}, {1.0f, 3.0f, 1.0f});
  info.stencilShadow = true;
  geometry_test::FileGameModel("gorvak_box", info);
  type->SetProperty(EntityGeometryClass::kGeometryName, "gorvak_box");
  const VekVector3 saved = VuvLight::_vSunlightDir;
  const VekVector3 sun = Normalize(VekVector3{1.0f, -1.0f, 0.0f});
  VuvLight::_vSunlightDir = sun;
  // High above the floor: nothing in the sunlight's way.
  EntityGorvak* g = Place({0.0f, 300.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  g->PostCollisionUpdate(0.0f);  // the drawn position follows the post-collision pass
  g->Render(0, 1.0f, 0);
  EXPECT_FLOAT_EQ(g->GetShadowLength(), 150.0f);
  const VekVector3 top = g->GetRenderPos() + VekVector3{0.0f, g->GetRenderRadius(), 0.0f};
  Obstacle(top + sun * 30.3f);
  g->Render(0, 1.0f, 0);
  EXPECT_NEAR(g->GetShadowLength(), 30.0f, 0.01f);
  Obstacle(top + sun * 0.5f);
  g->Render(0, 1.0f, 0);
  EXPECT_NEAR(g->GetShadowLength(), 2.0f * g->GetRenderRadius() / -sun.y, 1e-3f);
  VuvLight::_vSunlightDir = saved;
  GameModel::ClearAll();
  VuvModel::_HashTable.Clear();
  geometry_test::RenderModels().clear();
}

// A shield the Gorvak carries toggles with its trigger while standing and stays down while it
// folds, rolls or unfolds, even when the trigger asks for it.
TEST_F(VehicleGorvak, CarriedShieldStaysDownWhileFolded) {
  WeaponShieldClass root(VekHash("shield").Get());
  std::unique_ptr<WeaponShieldClass> shield(static_cast<WeaponShieldClass*>(root.Derive(VekHash("bubble").Get())));
  shield->maxShield = 100.0f;
  shield->drainRate = -1.0f;
  type->mWeapons.weaponClass[0] = shield.get();
  type->mWeapons.numWeapons = 1;
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  Weapon* w = g->GetWeaponPtr(0);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->IsRtti(WeaponShield::rttiHashWeaponShield));
  g->GetButton(EntityGorvak::kFireButton).counter = 1;
  w->Update(kGorvakTurn);
  g->GetButton(EntityGorvak::kFireButton).counter = 0;
  EXPECT_TRUE(g->IsShieldActive());
  for (int s : {EntityGorvak::kFolding, EntityGorvak::kRolled, EntityGorvak::kUnfolding}) {
    g->SetState(s);
    g->GetButton(EntityGorvak::kFireButton).counter = 1;
    w->Update(kGorvakTurn);
    EXPECT_FALSE(g->IsShieldActive()) << s;
    EXPECT_EQ(g->GetAimer(0), nullptr) << s;
  }
  g->SetState(EntityGorvak::kIdle);
  w->Update(kGorvakTurn);  // a press toggles it on again
  EXPECT_TRUE(g->IsShieldActive());
  EXPECT_NE(g->GetAimer(0), nullptr);
  g->GetButton(EntityGorvak::kFireButton).counter = 0;
  units.clear();
}

namespace {

// The Gorvak's record and a marker after it, read back into a copy (cut at a byte count).
std::vector<uint8_t> GorvakRecord(EntityGorvak* g, int* bits = nullptr) { return net_record_image::Write(*g, bits); }
bool ReadGorvak(const std::vector<uint8_t>& bytes, EntityGorvak* copy, size_t size = SIZE_MAX) {
  return net_record_image::Read(bytes, *copy, size);
}

}  // namespace

// A walking Gorvak's record, forwards and backwards: the size without a player (its own seat
// carries no pilot field); the copy takes state, direction, form request, clip and clip time, and its pose
// stands where the host's does (backwards: played back from the state's length).
TEST_F(VehicleGorvak, NetRecordRebuildsThePose) {
  EntityGorvak* host = Place({0.0f, 0.0f, 0.0f});
  EntityGorvak* copy = Place({10.0f, 0.0f, 0.0f});
  ASSERT_TRUE(host && copy);
  for (float thrust : {1.0f, -1.0f}) {
    SCOPED_TRACE(thrust);
    for (int i = 0; i < 27; ++i) host->UpdateState(kGorvakTurn, thrust, 0.0f);
    ASSERT_EQ(host->GetDirection(), thrust > 0.0f ? 1 : 2);
    int bits = 0;
    const std::vector<uint8_t> record = GorvakRecord(host, &bits);
    EXPECT_EQ(bits, 1 + 162 + 63 + 2 + 2 + 4 + 24 + 34 + 63 + 2 * 22 + 28 + 12 + 96 + 2 * 22);
    ASSERT_TRUE(ReadGorvak(record, copy));
    EXPECT_EQ(copy->GetState(), host->GetState());
    EXPECT_EQ(copy->GetDirection(), host->GetDirection());
    EXPECT_EQ(copy->aiRequests.modeValue, host->aiRequests.modeValue);
    EXPECT_NEAR(copy->GetClipTime(), host->GetClipTime(), 1e-5f);
    EXPECT_EQ(copy->GetDynamicPose().GetAnim(), host->GetDynamicPose().GetAnim());
    EXPECT_EQ(copy->GetDynamicPose().mReverse, thrust < 0.0f);
    EXPECT_NEAR(copy->GetDynamicPose().mPosition, host->GetDynamicPose().mPosition, 1e-3f);
    EXPECT_NEAR(copy->GetMatrix().GetTranslation().z, host->GetMatrix().GetTranslation().z, 0.01f);
  }
}

// Aim pitch and rolling speed travel as raw bits: a record that carries values no host's update
// leaves (past the class's limits, either way) is held within the limits on the copy; values
// within them arrive as sent.
TEST_F(VehicleGorvak, NetRecordRawValuesStayWithinTheClassLimits) {
  type->mAimPitchMin = -0.5f;
  type->mAimPitchMax = 0.75f;
  type->mMaxRollSpeed = 3.0f;
  type->mRollSpeedFactor = 2.0f;  // rolling speed within -6 .. 6
  EntityGorvak* host = Place({0.0f, 0.0f, 0.0f});
  EntityGorvak* copy = Place({10.0f, 0.0f, 0.0f});
  ASSERT_TRUE(host && copy);
  int bits = 0;
  std::vector<uint8_t> record = GorvakRecord(host, &bits);
  const int aimPitch = bits - 2 * 22 - 96;  // three raw values, then the spin and tilt pairs
  const int rollSpeed = aimPitch + 64;
  ASSERT_EQ(net_record_image::Bits32At(record, aimPitch), std::bit_cast<uint32_t>(host->GetAimPitch()));
  struct Case {
    float aimPitch, rollSpeed;
    float wantPitch, wantRoll;
  };
  const Case cases[] = {
      {1e30f, -1e30f, 0.75f, -6.0f},
      {-4.0f, 7.5f, -0.5f, 6.0f},
      {0.25f, -2.5f, 0.25f, -2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aimPitch);
    net_record_image::SetBits32At(record, aimPitch, std::bit_cast<uint32_t>(c.aimPitch));
    net_record_image::SetBits32At(record, rollSpeed, std::bit_cast<uint32_t>(c.rollSpeed));
    ASSERT_TRUE(ReadGorvak(record, copy));
    EXPECT_EQ(copy->GetAimPitch(), c.wantPitch);
    EXPECT_EQ(copy->GetRollSpeed(), c.wantRoll);
  }
}

// State 4 (dead) over a copy in state 12 (rolled) takes the clip of state 3 at its full length
// and drops the received time.
TEST_F(VehicleGorvak, NetRecordDeadStateTakesTheDyingClip) {
  EntityGorvak* host = Place({0.0f, 0.0f, 0.0f});
  EntityGorvak* copy = Place({10.0f, 0.0f, 0.0f});
  ASSERT_TRUE(host && copy);
  ASSERT_TRUE(copy->SetState(EntityGorvak::kRolled));
  ASSERT_TRUE(host->SetState(EntityGorvak::kDying));
  host->UpdateState(kGorvakTurn, 0.0f, 0.0f);
  ASSERT_TRUE(host->SetState(EntityGorvak::kDead));
  ASSERT_TRUE(ReadGorvak(GorvakRecord(host), copy));
  EXPECT_EQ(copy->GetState(), EntityGorvak::kDead);
  EXPECT_EQ(copy->GetDynamicPose().GetAnim(), type->GetAnimation(EntityGorvak::kDying));
  EXPECT_FLOAT_EQ(copy->GetClipTime(), type->GetAnimationLength(EntityGorvak::kDying));
}

// The controller flag: 1 for a copy without a controller runs the Gorvak's own set-up and leaves
// the character's vehicle link alone; 0 releases it. A player's fields travel with him, and a
// weapon bit for a slot that holds nothing on the copy refuses the rest of the record.
TEST_F(VehicleGorvak, NetRecordControllerAndPlayerFields) {
  WeaponCannonClass gun(VekHash("gorvak_gun").Get());
  type->mWeapons.weaponClass[0] = &gun;
  type->mWeapons.numWeapons = 1;
  EntityGorvak* host = Place({0.0f, 0.0f, 0.0f});
  EntityGorvak* copy = Place({10.0f, 0.0f, 0.0f});
  ASSERT_TRUE(host && copy);
  ASSERT_NE(host->GetWeaponPtr(0), nullptr);
  ASSERT_NE(host->GetController(), nullptr);
  copy->ReleaseController();
  Character pilot;
  TestGameObject seatObject;
  TestPosition seat(&seatObject, &TestGameObject::DefaultClass().controls, -1);
  pilot.SetVehicle(&seat);
  copy->AssignCharacter(&pilot);
  ASSERT_TRUE(ReadGorvak(GorvakRecord(host), copy));
  EXPECT_NE(copy->GetController(), nullptr);
  EXPECT_EQ(pilot.GetVehicle(), static_cast<Controllable*>(&seat));
  host->ReleaseController();
  ASSERT_TRUE(ReadGorvak(GorvakRecord(host), copy));
  EXPECT_EQ(copy->GetController(), nullptr);

  // A player in a full state: turn ramp, zoom, fire button, weapon bit and state, hit markers,
  // has-fired.
  pilot.SetPlayerIndex(2);
  host->AssignCharacter(&pilot);
  copy->AssignCharacter(&pilot);
  host->SetTeam(pilot.GetTeamIndex());
  copy->SetTeam(pilot.GetTeamIndex());
  NetRecordHooks::fullState = [] { return true; };
  int plain = 0, full = 0;
  host->AssignCharacter(nullptr);
  GorvakRecord(host, &plain);
  host->AssignCharacter(&pilot);
  NetPktGroup state;
  state.BeginWrite();
  host->GetWeaponPtr(0)->Write(state);
  const std::vector<uint8_t> record = GorvakRecord(host, &full);
  EXPECT_EQ(full, plain + 7 + 1 + 12 + 1 + state.GetBitCount() + 3 + 1);
  ASSERT_TRUE(ReadGorvak(record, copy));
  copy->SetWeaponIndex(5, 0);  // a slot with no weapon on the copy
  LogCapture log;
  EXPECT_FALSE(ReadGorvak(record, copy));
  EXPECT_TRUE(log.Contains("holds none"));
  for (size_t n = 0; n * 8 < size_t(full) + 16; ++n) {
    SCOPED_TRACE(n);
    copy->SetWeaponIndex(0, 0);
    EXPECT_FALSE(ReadGorvak(record, copy, n));
  }
  host->AssignCharacter(nullptr);
  copy->AssignCharacter(nullptr);
  pilot.SetVehicle(nullptr);
  NetRecordHooks::Reset();
  units.clear();  // their weapons go before the gun's definition
}

// Smoothing passes the far limit 200 and the Gorvak's player; another player's Gorvak nominates
// no aim target.
TEST_F(VehicleGorvak, NetSmoothAndSends) {
  static float sFar;
  sFar = 0.0f;
  NetRecordHooks::setSmoothMatrix = [](int, const VekMatrix&, float, float farDistance) { sFar = farDistance; };
  EntityGorvak* g = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(g, nullptr);
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  g->SetNetSlot(2);
  EXPECT_TRUE(g->Smooth(kGorvakTurn));
  EXPECT_EQ(sFar, 200.0f);
  static int sSent;
  sSent = 0;
  NetRecordHooks::curDst = [] { return 4; };
  TestGameObject target;
  g->SetChannelTarget(0, &target, -1);
  g->AddSends([](GameObject*, int) { ++sSent; }, 3);
  EXPECT_EQ(sSent, 0);
  NetRecordHooks::Reset();
}

// A Gorvak through the network game's update writer and reader: the client's copy is created
// from the create record and follows the host's Gorvak within one step, in the same state.
TEST_F(VehicleGorvak, NetRecordThroughTheUpdate) {
  constexpr int kDest = 1;
  NetGame::Reset();
  NetGame::InstallRecordHooks();
  net_update_round::PlayAs(kDest);
  EntityGorvak* host = Place({0.0f, 0.0f, 0.0f});
  ASSERT_NE(host, nullptr);
  for (uint32_t turn = 1; turn <= 6; ++turn) {
    for (int i = 0; i < 4; ++i) host->UpdateState(kGorvakTurn, 1.0f, 0.0f);
    GameObject* list[] = {host};
    ASSERT_EQ(net_update_round::Round(kDest, turn, list, 1), NetUpdate::ReadResult::kRead) << turn;
    auto* copy = dynamic_cast<EntityGorvak*>(NetClientObjects::FindClientObject(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetState(), host->GetState());
    EXPECT_NEAR(copy->GetClipTime(), host->GetClipTime(), 1e-5f);
    EXPECT_NEAR(copy->GetMatrix().GetTranslation().z, host->GetMatrix().GetTranslation().z, 0.01f);
  }
  net_update_round::Finish();
  NetRecordHooks::Reset();
  NetGame::Reset();
}
