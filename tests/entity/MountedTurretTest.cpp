#include "entity/MountedTurret.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/VehicleManager.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "entity/MountedTurretClass.h"
#include "tests/entity/PositionTestSupport.h"
#include "entity/PositionRules.h"
#include "render/SKRenderer.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "render/VuvSkeleton.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "support/LogCapture.h"
#include "support/ModelBone.h"
#include "view/Tracker.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

namespace {

using collision_world_test::Box;
using entity_detail::kPitchAxis;
using entity_detail::kYawAxis;
using MTC = MountedTurretClass;

constexpr float kTurn = 0.05f;
constexpr float kPi = 3.14159265f;
constexpr uint32_t kAimerPitchLimits = 0x2d6487bd;
constexpr uint32_t kNextAimer = 0x665d96ea;

std::vector<uint32_t> gPlayed;


// The owner's model: "turret" on "body" on "root".
VuvModel::Info OwnerModel() {
  VuvModel::Info info;
  // Placements in model space: the turret stands 2 m above its body and half a metre forward.
  info.bones = {ModelBone("turret", {0.0f, 2.0f, 0.5f}, "body"),
                ModelBone("body", {0.0f, 1.0f, 0.0f}, "root"), ModelBone("root", {0.0f, 0.0f, 0.0f}, "")};
  return info;
}

class Turrets : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    CollisionWorld::SetUp();
    GameHooks::Reset();
    Tracker::Cleanup();
    VehicleManager::Reset();
    WeaponClass::UnlinkAll();
    gPlayed.clear();
    GameSound::sPlayObserver = [](const GameSound& s, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
      if (s.GetID() != 0) gPlayed.push_back(s.GetID());
    };
    gun = std::make_unique<WeaponClass>("WeaponClass", VekHash("turret_gun").Get());
    owner.SetAlive(true);
  }
  void TearDown() override {
    turrets.clear();
    gun.reset();
    GameSound::sPlayObserver = nullptr;
    WeaponClass::sWeaponChangeUnableSound = GameSound{};
    SKRenderer::SetCurrentViewport(0);
    Tracker::Cleanup();
    VehicleManager::Reset();
    GameHooks::Reset();
    Thread::Reset();
    MemoryPool::DestroyAll();
    WeaponClass::UnlinkAll();
    CollisionWorld::TearDown();
  }
  void Set(uint32_t key, const char* value, const VuvModel* model = nullptr) {
    EXPECT_TRUE(definition.SetProperty(key, value, model)) << std::hex << key;
  }
  // Sections 1..n armed with the test gun.
  void Arm(int sections) {
    for (int s = 1; s <= sections; ++s) {
      Set(MTC::kWeaponSection, std::to_string(s).c_str());
      Set(MTC::kWeaponName, "turret_gun");
      Set(MTC::kWeaponAmmo, "10");
    }
  }
  MountedTurret& Build(VuvPose* pose = nullptr) {
    turrets.emplace_back(new MountedTurret(&owner, &definition, pose));
    owner.GetControllables().Add(&turrets.back()->mPositionLink, turrets.back().get());
    return *turrets.back();
  }
  TestPilot& MakePilot(int player) {
    bodies.push_back(std::make_unique<TestGameObject>());
    bodies.back()->SetAlive(true);
    pilots.push_back(std::make_unique<TestPilot>(bodies.back().get(), player));
    return *pilots.back();
  }
  void Turns(MountedTurret& t, int n, float dt = kTurn) {
    for (int i = 0; i < n; ++i) t.Update(dt);
  }
  // One turn of the game's turn list, which runs every active turret's task.
  static void Turn() { Thread::UpdateAll(kTurn, false, false); }

  struct Deleter {
    void operator()(MountedTurret* t) const { delete t; }
  };
  std::unique_ptr<WeaponClass> gun;
  TestGameObject owner;
  MountedTurretClass definition{VekHash("test_owner").Get()};
  std::vector<std::unique_ptr<TestGameObject>> bodies;
  std::vector<std::unique_ptr<TestPilot>> pilots;
  std::vector<std::unique_ptr<MountedTurret, Deleter>> turrets;
};

TEST_F(Turrets, DefinitionSectionsAmmunitionAndLimits) {
  Set(MTC::kWeaponSection, "2");
  Set(MTC::kWeaponName, "turret_gun");
  EXPECT_EQ(definition.numWeapons, 2);
  EXPECT_EQ(definition.weaponClasses[0], nullptr);
  EXPECT_EQ(definition.weaponClasses[1], gun.get());
  {
    LogCapture log;
    Set(MTC::kWeaponSection, "0");
    Set(MTC::kWeaponSection, "5");
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_EQ(MTC::GetWeaponSection(), 1);
  }
  const struct {
    const char* value;
    int clips;
  } ammo[] = {{"6", 6}, {"0", 0x7fffffff}, {"-2", 0x7fffffff}};
  for (const auto& c : ammo) {
    Set(MTC::kWeaponAmmo, c.value);
    EXPECT_EQ(definition.weaponAmmo[1], c.clips) << c.value;
  }
  Set(MTC::kWeaponName, "no_such_gun");
  EXPECT_EQ(definition.weaponClasses[1], nullptr);
  EXPECT_EQ(definition.numWeapons, 2);

  const struct {
    const char* value;
    bool wraps;
  } yaw[] = {{"90 270", true}, {"-45 45", false}, {"0 270", false}, {"180 360", false}};
  for (const auto& c : yaw) {
    Set(MTC::kYawLimits, c.value);
    EXPECT_EQ(definition.yawWraps, c.wraps) << c.value;
  }
  Set(MTC::kYawLimits, "90 270");
  EXPECT_FLOAT_EQ(definition.yawLimits[0], kPi / 2);
  EXPECT_FLOAT_EQ(definition.yawLimits[1], 3 * kPi / 2);
  // A new definition starts again at the first section.
  MountedTurretClass next(VekHash("test_owner").Get());
  EXPECT_EQ(MTC::GetWeaponSection(), 0);
}

// Limits whose lowest lies above their highest hold nothing: they are refused with a warning,
// and the turret keeps the limits it had and turns within them.
TEST_F(Turrets, BackwardLimitsAreRefused) {
  Set(MTC::kPitchLimits, "-20 30");
  LogCapture log;
  Set(MTC::kPitchLimits, "20 -20");
  Set(MTC::kYawLimits, "45 -45");
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_FLOAT_EQ(definition.pitchLimits[0], -20.0f * ControllableClass::kDegreesToRadians);
  EXPECT_FLOAT_EQ(definition.pitchLimits[1], 30.0f * ControllableClass::kDegreesToRadians);
  EXPECT_FLOAT_EQ(definition.yawLimits[0], -MTC::kNoLimit);
  EXPECT_FLOAT_EQ(definition.yawLimits[1], MTC::kNoLimit);
  MountedTurret& turret = Build();
  turret.ActivatePhysics();
  turret.SetAxis(kPitchAxis, -1.0f);
  for (int i = 0; i < 40; ++i) Turn();
  EXPECT_FLOAT_EQ(turret.GetPitch(), 30.0f * ControllableClass::kDegreesToRadians);
  turret.SetAxis(kPitchAxis, 1.0f);
  for (int i = 0; i < 60; ++i) Turn();
  EXPECT_FLOAT_EQ(turret.GetPitch(), -20.0f * ControllableClass::kDegreesToRadians);
}

TEST_F(Turrets, AimerKeysRaiseTheAimersAboveTheTurret) {
  const VuvModel model(OwnerModel());
  Set(MTC::kTurretNodeName, "turret", &model);
  EXPECT_EQ(definition.depth, 3);
  EXPECT_EQ(definition.parentHash, VekTEMPHash("body"));
  EXPECT_EQ(definition.pivotOffset, (VekVector3{0.0f, 1.0f, 0.5f}));  // from "body"
  Set(MTC::kWeaponSection, "2");
  Set(kAimerPitchLimits, "-10 10");
  Set(kNextAimer, "1");
  Set(kAimerPitchLimits, "-5 5");
  EXPECT_EQ(definition.aimerClasses[0].depth, 0);
  ASSERT_NE(definition.aimerClasses[1].next, nullptr);
  EXPECT_EQ(definition.aimerClasses[1].depth, 4);
  EXPECT_EQ(definition.aimerClasses[1].next->depth, 4);
}

TEST_F(Turrets, ChannelsTakeTheLowestWeaponOfTheirChannel) {
  Arm(2);
  MountedTurret& both = Build();
  EXPECT_EQ(both.GetWeaponIndex(0), 0);
  EXPECT_EQ(both.GetWeaponIndex(1), 1);
  EXPECT_EQ(both.GetWeaponPtr(1)->GetTrigger(), &both.GetButton(1).counter);
  for (int index : {-1, 2, 4, 1000}) {
    EXPECT_EQ(both.GetWeaponPtr(index), nullptr) << index;
    EXPECT_EQ(both.GetAimer(index), nullptr) << index;
  }
  EXPECT_TRUE(VehicleManager::Contains(&owner));

  Set(MTC::kWeaponChannel, "0");  // section 2 on channel 0 as well
  MountedTurret& one = Build();
  EXPECT_EQ(one.GetWeaponIndex(0), 0);
  EXPECT_EQ(one.GetWeaponIndex(1), -1);
  EXPECT_EQ(one.GetWeaponPtr(1)->GetTrigger(), &one.GetButton(0).counter);
}

TEST_F(Turrets, WithoutLimitsTheAnglesWrap) {
  MountedTurret& turret = Build();
  turret.SetAxis(kYawAxis, -1.0f);
  turret.SetAxis(kPitchAxis, 1.0f);
  float turned = 0.0f;
  for (int i = 0; i < 200; ++i) {
    const float before = turret.GetYaw();
    turret.Update(kTurn);
    turned += std::fabs(std::remainder(turret.GetYaw() - before, 2 * kPi));
    ASSERT_LE(std::fabs(turret.GetYaw()), kPi);
    ASSERT_LE(std::fabs(turret.GetPitch()), kPi);
  }
  EXPECT_GT(turned, 2 * kPi);  // more than a full turn, within +-pi all along
}

TEST_F(Turrets, YawLimitsAroundTheBackClampAndCountFromTwoPi) {
  Set(MTC::kYawLimits, "90 270");
  MountedTurret& turret = Build();
  EXPECT_FLOAT_EQ(turret.GetYaw(), kPi);  // the middle of the limits
  turret.SetAxis(kYawAxis, -1.0f);
  Turns(turret, 40);
  EXPECT_FLOAT_EQ(turret.GetYaw(), 3 * kPi / 2);
  turret.SetAxis(kYawAxis, 1.0f);
  Turns(turret, 80);
  EXPECT_FLOAT_EQ(turret.GetYaw(), kPi / 2);

  // A player's turret takes the yaw its matrix shows: after the owner turns half round, the
  // turret that looked along pi/2 looks along -pi/2 in the owner's frame, which counts as 3 pi/2.
  MountedTurret& manned = Build();
  MakePilot(0).Enter(manned);
  manned.Update(kTurn);
  EXPECT_FLOAT_EQ(manned.GetYaw(), kPi / 2);
  const VekVector3 forward = manned.GetForward();
  owner.matrix.SetRotateY(kPi);
  manned.Update(kTurn);
  EXPECT_NEAR(manned.GetYaw(), 3 * kPi / 2, 1e-5f);
  EXPECT_NEAR(DotProduct(manned.GetForward(), forward), 1.0f, 1e-5f);
}

TEST_F(Turrets, TheYawBlendGivesHalfThenThreeQuartersOfTheRate) {
  MountedTurret& turret = Build();
  turret.SetAxis(kYawAxis, -1.0f);
  turret.Update(kTurn);
  EXPECT_FLOAT_EQ(turret.GetYawVel(), 1.0f);
  turret.Update(kTurn);
  EXPECT_FLOAT_EQ(turret.GetYawVel(), 1.5f);
}

TEST_F(Turrets, APlayerWhoLetsGoTakesTheMatrixAngles) {
  MountedTurret& bot = Build();
  bot.SetAngles(0.0f, 1.0f);
  bot.Update(kTurn);
  EXPECT_FLOAT_EQ(bot.GetYaw(), 1.0f);

  MountedTurret& manned = Build();
  MakePilot(0).Enter(manned);
  manned.SetAngles(0.5f, 1.0f);  // its matrix still shows yaw 0 and pitch 0
  manned.Update(kTurn);
  EXPECT_FLOAT_EQ(manned.GetYaw(), 0.0f);
  EXPECT_FLOAT_EQ(manned.GetPitch(), 0.0f);
}

TEST_F(Turrets, ZoomedMouseTurningIsDividedByTheZoomTurnFactor) {
  GameHooks::isMouseMode = [](int) { return true; };
  const struct {
    float factor;
    bool zoomed;
    float rate;
  } cases[] = {{4.0f, true, 0.5f}, {4.0f, false, 2.0f}, {0.0f, true, 2.0f}, {-2.0f, true, 2.0f}};
  Arm(1);
  for (const auto& c : cases) {
    gun->zoomTurnFactors[0] = c.factor;
    MountedTurret& turret = Build();
    MakePilot(0).Enter(turret);
    turret.zoomed = c.zoomed;
    turret.SetAxis(kYawAxis, -1.0f);
    turret.SetAxis(kPitchAxis, -1.0f);
    turret.Update(0.1f);  // a blend of 10 takes the whole target rate in 0.1 s
    EXPECT_FLOAT_EQ(turret.GetYawVel(), c.rate) << c.factor << c.zoomed;
    EXPECT_FLOAT_EQ(turret.GetPitchVel(), c.rate) << c.factor << c.zoomed;
  }
}

TEST_F(Turrets, TheBoneGoesIntoThePoseUnlessTheTableIsFull) {
  const VuvModel model(OwnerModel());
  Set(MTC::kTurretNodeName, "turret", &model);
  VuvPose pose;
  const VekMatrix body = VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {0.0f, 1.0f, 0.0f});
  pose.SetJointMatrix(VekTEMPHash("body"), &body);
  MountedTurret& turret = Build(&pose);
  EXPECT_EQ(pose.FindJointMatrix(VekTEMPHash("turret")), &turret.GetBoneMatrix());
  turret.SetAngles(0.0f, kPi / 2);
  turret.Update(kTurn);
  // The pivot follows the parent bone; the bone looks along the yaw.
  EXPECT_EQ(turret.GetBoneMatrix().GetTranslation(), (VekVector3{0.0f, 2.0f, 0.5f}));
  EXPECT_NEAR(turret.GetBoneMatrix().GetZAxis().x, 1.0f, 1e-6f);

  VuvPose full;
  std::vector<VekMatrix> others(VuvPose::kJointSlots);
  for (int i = 0; i < VuvPose::kJointSlots; ++i) full.SetJointMatrix(1000u + i, &others[i]);
  LogCapture log;
  Build(&full);
  EXPECT_EQ(full.FindJointMatrix(VekTEMPHash("turret")), nullptr);
  EXPECT_TRUE(log.Contains("full"));
}

// A gun joint on the turret bone: the aimer named through the owner's model lends the pose the
// gun's matrix, and the turret's drawing turns it onto the aimer's aim.
TEST_F(Turrets, DrawingPosesTheAimersJoints) {
  VuvModel::Info info = OwnerModel();
  info.bones.push_back(ModelBone("gun", {0.0f, 2.5f, 1.0f}, "turret"));
  const VuvModel model(info);
  Set(MTC::kTurretNodeName, "turret", &model);
  Arm(1);
  Set(0xc182abc2, "gun", &model);  // AimerNodeName
  VuvPose pose;
  const VekMatrix body = VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, {0.0f, 1.0f, 0.0f});
  pose.SetJointMatrix(VekTEMPHash("body"), &body);
  MountedTurret& turret = Build(&pose);
  const VekMatrix* gun = pose.FindJointMatrix(VekTEMPHash("gun"));
  ASSERT_NE(gun, nullptr);
  Aimer* aimer = turret.GetAimer(0);
  ASSERT_NE(aimer, nullptr);
  aimer->SetAngles(0.0f, 0.25f);
  aimer->ClampDirection(turret.GetMatrix());
  turret.Render(owner.matrix, owner.matrix.GetInverseFast(), pose, 0);
  const VekMatrix& bone = turret.GetBoneMatrix();
  const VekVector3 at = bone.ApplyTransform(VekVector3{0.0f, 0.5f, 0.5f});
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(gun->GetTranslation()[i], at[i], 1e-5f);
  EXPECT_NEAR(gun->GetZAxis().x, std::sin(0.25f), 1e-5f);
  EXPECT_NEAR(gun->GetZAxis().z, std::cos(0.25f), 1e-5f);
}

TEST_F(Turrets, AFirstPersonZoomHidesTheTurretInItsOwnViewportOnly) {
  const VuvModel model(OwnerModel());
  Set(MTC::kTurretNodeName, "turret", &model);
  Arm(1);
  gun->zoomFirstPerson = true;
  gun->zoomLevels[0] = 4.0f;
  // root > turret (> barrel, sight), wheel beside the turret.
  const VekMatrix id;
  const VuvSkeleton skeleton({VuvSkeleton::Bone(id, VekTEMPHash("root"), 1, -1),
                              VuvSkeleton::Bone(id, VekTEMPHash("turret"), 2, 4),
                              VuvSkeleton::Bone(id, VekTEMPHash("barrel"), -1, 3),
                              VuvSkeleton::Bone(id, VekTEMPHash("sight"), -1, -1),
                              VuvSkeleton::Bone(id, VekTEMPHash("wheel"), -1, -1)});
  const char* names[] = {"root", "turret", "barrel", "sight", "wheel"};
  VekMatrix joints[5];
  VuvPose pose;
  pose.BindToSkeleton(&skeleton);
  for (int i = 0; i < 5; ++i) {
    joints[i].SetTranslation(VekVector3{float(i), 0.0f, 0.0f});
    pose.SetJointMatrix(VekTEMPHash(names[i]), &joints[i]);
  }
  GameHooks::joystickIndex = [](int player) { return player; };
  MountedTurret& turret = Build(&pose);
  MakePilot(0).Enter(turret);
  turret.zoomed = true;
  const VekVector3 hidden{0.0f, 0.0f, -1000.0f};

  SKRenderer::SetCurrentViewport(1);  // another player's view sees it
  turret.Render(owner.matrix, owner.matrix, pose, 0);
  EXPECT_EQ(joints[1].GetTranslation(), turret.GetBoneMatrix().GetTranslation());
  EXPECT_NE(joints[2].GetTranslation(), hidden);

  SKRenderer::SetCurrentViewport(0);
  turret.Render(owner.matrix, owner.matrix, pose, 0);
  for (int i : {1, 2, 3}) EXPECT_EQ(joints[i].GetTranslation(), hidden) << names[i];
  for (int i : {0, 4}) EXPECT_EQ(joints[i].GetTranslation(), (VekVector3{float(i), 0.0f, 0.0f}));
}

TEST_F(Turrets, AnOwnerThatChangesTeamThrowsThePilotOut) {
  MountedTurret& turret = Build();
  TestPilot& pilot = MakePilot(0);
  bodies.back()->SetTeam(1);
  pilot.Enter(turret);
  turret.Update(kTurn);
  EXPECT_EQ(pilot.exits, 0);
  owner.SetTeam(2);
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  turret.Update(kTurn);  // a client world leaves it to the host
  EXPECT_EQ(pilot.exits, 0);
  GameHooks::isClientWorld = [] { return false; };
  turret.Update(kTurn);
  EXPECT_EQ(pilot.exits, 1);
  EXPECT_EQ(turret.GetPilot(), nullptr);
}

TEST_F(Turrets, AutomaticFireHoldsTheFireControlFromRest) {
  Arm(1);
  Set(MTC::kWeaponSection, "1");
  Set(MTC::kAutoFire, "1");
  MountedTurret& turret = Build();
  const Controllable::Button& fire = turret.GetButton(0);
  turret.GetButton(0).tap = 1;  // left as it was on the first turn
  for (int turn = 1; turn <= 110; ++turn) {
    turret.Update(kTurn);
    const int want = std::min(turn + 1, 100);
    ASSERT_EQ(fire.counter, want) << turn;
    ASSERT_EQ(fire.tap, turn == 1 ? 1 : want <= 15 ? 0 : 3) << turn;
  }
  // A dead owner holds nothing.
  owner.SetAlive(false);
  turret.GetButton(0) = Controllable::Button{};
  turret.Update(kTurn);
  EXPECT_EQ(fire.counter, 0);
}

TEST_F(Turrets, WeaponSwitchingWalksTheSectionsOfAChannel) {
  Arm(3);
  Set(MTC::kWeaponSection, "3");
  Set(MTC::kWeaponChannel, "0");  // sections 1 and 3 on channel 0, section 2 on channel 1
  WeaponClass::sWeaponChangeUnableSound.SetID("no_change");
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  MountedTurret& turret = Build();
  TestPilot& pilot = MakePilot(0);
  pilot.Enter(turret);
  turret.zoomed = true;
  SetAnalogue(turret, 0, 1.0f);
  turret.Update(kTurn);
  EXPECT_EQ(turret.GetWeaponIndex(0), 2);
  EXPECT_FALSE(turret.GetWeaponPtr(0)->IsSelected());
  EXPECT_TRUE(turret.GetWeaponPtr(2)->IsSelected());
  EXPECT_FALSE(turret.zoomed);
  SetAnalogue(turret, 0, -1.0f);
  turret.Update(kTurn);
  EXPECT_EQ(turret.GetWeaponIndex(0), 0);

  // Channel 1 has nothing else: the local player hears the refusal, a remote one does not.
  SetAnalogue(turret, 0, 0.0f);
  gPlayed.clear();
  SetAnalogue(turret, 1, 1.0f);
  turret.Update(kTurn);
  EXPECT_EQ(turret.GetWeaponIndex(1), 1);
  EXPECT_EQ(gPlayed, std::vector<uint32_t>{VekHash("no_change").Get()});
  turret.SetPilot(nullptr);
  MakePilot(1).Enter(turret);
  gPlayed.clear();
  SetAnalogue(turret, 1, 1.0f);
  turret.Update(kTurn);
  EXPECT_TRUE(gPlayed.empty());
}

TEST_F(Turrets, TurningSoundsFollowTheSpeedAndFade) {
  Set(MTC::kTurretMoveSound, "turret_move");
  MountedTurret& turret = Build();
  turret.SetAxis(kYawAxis, -1.0f);
  turret.Update(kTurn);
  const MountedTurret::SoundSlot& yaw = turret.GetYawSound();
  ASSERT_TRUE(yaw.voice.IsPlaying());
  EXPECT_FLOAT_EQ(yaw.voiceGain, 0.5f);   // half the rate: half the gain
  EXPECT_FLOAT_EQ(yaw.voicePitch, 0.9f);  // halfway between 0.8 and 1.0
  EXPECT_FALSE(turret.GetPitchSound().voice.IsPlaying());  // the pitch did not move
  Turns(turret, 20);
  EXPECT_NEAR(yaw.voiceGain, 1.0f, 1e-5f);  // full speed: the sound's own gain and pitch
  EXPECT_NEAR(yaw.voicePitch, 1.0f, 1e-5f);

  // Once the angle stops changing, the gain falls to 0.6 of its value each turn, then the
  // voice stops.
  turret.SetAxis(kYawAxis, 0.0f);
  std::vector<float> gains;
  for (int turn = 0; turn < 200 && yaw.voice.IsPlaying(); ++turn) {
    turret.Update(kTurn);
    gains.push_back(yaw.voiceGain);
  }
  EXPECT_FALSE(yaw.voice.IsPlaying());
  int fades = 0;
  for (size_t i = 1; i < gains.size(); ++i) fades += gains[i] == gains[i - 1] * 0.6f ? 1 : 0;
  EXPECT_GT(fades, 3);
}

// The turning voice itself plays at the turning pitch and gain: a slow turn sounds lower and
// quieter, a full-speed one at the sound's own values, and the fade after a stop reaches it.
TEST_F(Turrets, TheTurningVoicePlaysAtTheTurningPitchAndGain) {
  Set(MTC::kTurretMoveSound, "turret_move");
  MountedTurret& turret = Build();
  const GameSoundControllable& voice = turret.GetYawSound().voice;
  turret.SetAxis(kYawAxis, -1.0f);
  turret.Update(kTurn);
  ASSERT_TRUE(voice.IsPlaying());
  EXPECT_FLOAT_EQ(voice.GetGain(), 0.5f);
  EXPECT_FLOAT_EQ(voice.GetPitch(), 0.9f);
  Turns(turret, 20);
  EXPECT_NEAR(voice.GetGain(), 1.0f, 1e-5f);
  EXPECT_NEAR(voice.GetPitch(), 1.0f, 1e-5f);
  // Coasting, then still: each turn of the fade takes the voice to 0.6 of its gain.
  turret.SetAxis(kYawAxis, 0.0f);
  int fades = 0;
  for (int turn = 0; turn < 200 && voice.IsPlaying(); ++turn) {
    const float before = voice.GetGain();
    turret.Update(kTurn);
    if (voice.IsPlaying() && voice.GetGain() == before * 0.6f) ++fades;
  }
  EXPECT_FALSE(voice.IsPlaying());
  EXPECT_GT(fades, 3);
}

// The voice never plays above its sound's own pitch: with a lowest pitch factor above it (1.5
// over a sound of pitch 1, the two bounds crossed) it stays at the sound's pitch at every speed.
TEST_F(Turrets, ALowestPitchAboveTheSoundsOwnKeepsTheVoiceAtTheSoundsPitch) {
  Set(MTC::kTurretMoveSound, "turret_move");
  Set(MTC::kTurretYawSoundPitch, "1.5");
  MountedTurret& turret = Build();
  turret.ActivatePhysics();
  const GameSoundControllable& voice = turret.GetYawSound().voice;
  turret.SetAxis(kYawAxis, -1.0f);
  for (int turn = 0; turn < 20; ++turn) {
    Turn();
    ASSERT_TRUE(voice.IsPlaying());
    EXPECT_FLOAT_EQ(voice.GetPitch(), 1.0f) << turn;
  }
}

// Numbers of damaged data do not reach the angles: limits far beyond a turn (their middle, where
// the turret starts, beyond what an int holds), a turning rate near the largest float that a zoom
// or a reversed input overflows. Every turn the angles, speeds and aim stay finite, the angles
// within a turn and the pitch within its limits.
TEST_F(Turrets, OverflowingNumbersLeaveTheAnglesNumbers) {
  GameHooks::isMouseMode = [](int) { return true; };
  Arm(1);
  gun->zoomTurnFactors[0] = 0.5f;
  Set(MTC::kYawLimits, "1e30 2e30");
  Set(MTC::kPitchLimits, "-30 30");
  Set(MTC::kTurnRate, "3e38");
  MountedTurret& bot = Build();
  MountedTurret& zoomed = Build();
  MakePilot(0).Enter(zoomed);
  zoomed.zoomed = true;  // mouse turning at the turning rate over the zoom factor: beyond a float
  for (MountedTurret* t : {&bot, &zoomed}) {
    t->ActivatePhysics();
    t->SetAxis(kYawAxis, -1.0f);
    t->SetAxis(kPitchAxis, -1.0f);
  }
  const float limit = 30.0f * ControllableClass::kDegreesToRadians;
  for (int turn = 0; turn < 12; ++turn) {
    if (turn == 3) bot.SetAxis(kYawAxis, 1.0f);  // from near the largest speed to its opposite
    Turn();
    for (const MountedTurret* t : {&bot, &zoomed}) {
      ASSERT_TRUE(std::isfinite(t->GetYawVel()) && std::isfinite(t->GetPitchVel())) << turn;
      ASSERT_LE(std::fabs(t->GetYaw()), kPi) << turn;
      ASSERT_LE(std::fabs(t->GetPitch()), limit) << turn;
      const VekVector3 aim = t->GetAimPoint();
      ASSERT_TRUE(std::isfinite(aim.x) && std::isfinite(aim.y) && std::isfinite(aim.z)) << turn;
    }
  }
}

TEST_F(Turrets, OccupancySoundsPlayOnArrivalAndDeparture) {
  Set(MTC::kTurretActivateSound, "turret_on");
  Set(MTC::kTurretDeactivateSound, "turret_off");
  Set(MTC::kTurretAmbientSound, "turret_hum");
  MountedTurret& turret = Build();
  turret.Update(kTurn);
  EXPECT_TRUE(gPlayed.empty());
  MakePilot(-1).Enter(turret);
  turret.Update(kTurn);
  turret.Update(kTurn);
  EXPECT_EQ(gPlayed, std::vector<uint32_t>{VekHash("turret_on").Get()});
  EXPECT_EQ(turret.GetAmbientSound().voice.GetPlayingID(), VekHash("turret_hum").Get());
  turret.SetPilot(nullptr);
  turret.Update(kTurn);
  EXPECT_EQ(gPlayed.back(), VekHash("turret_off").Get());
  EXPECT_FALSE(turret.GetAmbientSound().voice.IsPlaying());
}

TEST_F(Turrets, WithoutAPlayerTheTurretAimsByItsWeapon) {
  Arm(1);
  gun->maxRange = 100.0f;
  TestGameObject target;
  Make(kCollisionStatic, Box(1.0f, 1.0f, 1.0f), VekVector3{0.0f, 0.0f, 20.0f}, 2.0f, &target)
      ->AddStaticToCollisionManager();
  // Not announced as a vehicle: its own ray finds the target.
  Set(MTC::kRegisterAsVehicle, "0");
  MountedTurret& own = Build();
  own.Update(kTurn);
  EXPECT_NEAR(own.GetAimPoint().z, 19.0f, 1e-3f);
  EXPECT_EQ(own.GetWeaponPtr(0)->GetLockTarget(), &target);
  EXPECT_FALSE(VehicleManager::Contains(&owner));

  // Announced: 512 ahead, or as far as its still-valid target.
  Set(MTC::kRegisterAsVehicle, "1");
  MountedTurret& announced = Build();
  announced.Update(kTurn);
  EXPECT_EQ(announced.GetAimPoint(), (VekVector3{0.0f, 0.0f, 512.0f}));
  TestGameObject aside;
  aside.matrix.SetTranslation(VekVector3{30.0f, 0.0f, 40.0f});
  announced.GetWeaponPtr(0)->SetLockTarget(&aside, -1);
  announced.Update(kTurn);
  EXPECT_NEAR(announced.GetAimPoint().z, 50.0f, 1e-4f);
}

TEST_F(Turrets, APlayerInTheChaseViewAimsFromTheCameraAtTheEyesDepth) {
  Arm(1);
  definition.camera.eyePointOffset = VekVector3{0.0f, 1.0f, 0.0f};
  definition.camera.trackCenter = VekVector3{0.0f, 2.0f, -6.0f};
  MountedTurret& turret = Build();
  MakePilot(0).Enter(turret);
  ASSERT_NE(turret.GetTracker(), nullptr);
  turret.Update(kTurn);
  EXPECT_EQ(turret.aimOrigin, (VekVector3{0.0f, 2.0f, 0.0f}));
  EXPECT_EQ(turret.GetAimPoint(), (VekVector3{0.0f, 2.0f, 512.0f}));
  // In first person the aim starts at the eye.
  Tracker::SetFirstPersonView(0, true);
  turret.Update(kTurn);
  EXPECT_EQ(turret.aimOrigin, (VekVector3{0.0f, 1.0f, 0.0f}));
}

TEST_F(Turrets, TheCameraLooksThroughTheZoomOrFromTheEye) {
  Arm(1);
  gun->zoomLevels[0] = 3.0f;
  Set(ControllableClass::kFirstPersonFOV, "30");
  Set(ControllableClass::kThirdPersonFOV, "60");
  definition.camera.eyePointOffset = VekVector3{0.0f, 1.0f, 0.0f};
  MountedTurret& turret = Build();
  MakePilot(0).Enter(turret);
  turret.Update(kTurn);
  float fov = 0.0f;
  float zoom = 0.0f;
  turret.SetupCameraFOV(fov);
  turret.SetupCameraZoomFactor(zoom);
  EXPECT_FLOAT_EQ(fov, 60.0f * ControllableClass::kDegreesToRadians);
  EXPECT_FLOAT_EQ(zoom, 1.0f);

  turret.zoomed = true;
  turret.SetupCameraFOV(fov);
  turret.SetupCameraZoomFactor(zoom);
  EXPECT_FLOAT_EQ(fov, 30.0f * ControllableClass::kDegreesToRadians);
  EXPECT_FLOAT_EQ(zoom, 3.0f);
  // Zoomed, the camera sits at the eye with its Z axis against the aim.
  VekMatrix camera;
  turret.SetupCameraTrackMatrix(camera, kTurn);
  EXPECT_EQ(camera.GetTranslation(), (VekVector3{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(camera.GetZAxis(), (VekVector3{0.0f, 0.0f, -1.0f}));
  EXPECT_EQ(camera.GetYAxis(), (VekVector3{0.0f, 1.0f, 0.0f}));
}

}  // namespace
