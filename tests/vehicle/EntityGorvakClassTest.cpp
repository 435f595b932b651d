// The Gorvak definition: its key table, the camera stances, the clip table it builds from the
// Gorvak rig, derived types and the guards on bad data.

#include "vehicle/EntityGorvakClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tools/anim/GorvakRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "render/VuvAnimation.h"
#include "support/AnimationWrappers.h"
#include "support/ArenaHeap.h"
#include "support/LogCapture.h"
#include "vehicle/VehiclePools.h"
#include "view/CameraManager.h"

namespace {

constexpr uint32_t kGorvakClassAimRecenterRate = 0x5433f589;
constexpr uint32_t kGorvakClassYawTurnRate = 0x7335aa87;
constexpr uint32_t kGorvakClassAimPitchLimits = 0x3403b139;
constexpr uint32_t kTurnThreshold = 0x46bba6d5;
constexpr uint32_t kRollLeanAngle = 0xd2da8f5e;
constexpr uint32_t kGorvakClassWeaponAmmo = 0xdc19bd13;
constexpr uint32_t kGorvakClassTerrainCollision = 0xafe693ce;
constexpr uint32_t kDrownDepthRolled = 0xac229931;
constexpr uint32_t kCameraEyeOffset = CameraTrackSetting::kEyePointOffset;

class VehicleGorvakClass : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
    EntityGorvakClass::ResetReadingState();
    root = std::make_unique<EntityGorvakClass>(VekHash("walkerdroid").Get());
  }
  void TearDown() override {
    types.clear();
    root.reset();
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
  }
  EntityGorvakClass& Derive(EntityGorvakClass& base, const char* name) {
    types.emplace_back(static_cast<EntityGorvakClass*>(base.Derive(VekHash(name).Get())));
    return *types.back();
  }
  static void LoadRig(const std::vector<GorvakRigClip>& clips = GorvakRigClips()) {
    ChunkWriter w;
    WriteGorvakBank(w, "rig", clips);
    ReadAnimationWrappers(w);
  }
  // Collision bodies (small spheres) of the given names on the definition's model.
  static void AddBodies(EntityGorvakClass& d, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      CollisionPrimitive sphere;
      sphere.SetSphere(0.5f);
      d.GetCollisionModel().AddBody(new CollisionBodyPrimitive(sphere, n.c_str(), gMatrixIdentity, 0));
    }
  }

  ArenaHeap heap{16 << 20};
  std::unique_ptr<EntityGorvakClass> root;
  std::vector<std::unique_ptr<EntityGorvakClass>> types;
};

}  // namespace

// The root's defaults: its own pilot, a short engine turn-off, three camera stances, the roll
// values at their start.
TEST_F(VehicleGorvakClass, RootDefaults) {
  const EntityGorvakClass& d = *root;
  EXPECT_EQ(d.mControllableClass.pilotType, ControllableClass::kPilotSelf);
  EXPECT_FLOAT_EQ(d.mVehicleEngineClass.turnOffTime, 0.1f);  // the rolling sound stops at once
  EXPECT_EQ(d.GetVehicleType(), 7);
  EXPECT_FLOAT_EQ(d.mSoundRadiusFactor, 5.0f);
  EXPECT_EQ(d.mCameraTrack[0].eyePointOffset, (VekVector3{0.0f, 1.8f, 0.0f}));
  EXPECT_EQ(d.mCameraTrack[0].trackOffset, (VekVector3{0.0f, 0.0f, 4.5f}));
  EXPECT_FLOAT_EQ(d.mCameraTrack[0].tension[0], 15.0f);
  EXPECT_FLOAT_EQ(d.mCameraTrack[0].tension[6], 30.0f);
  EXPECT_FLOAT_EQ(d.mCameraTrack[1].tension[3], 3.4028235e38f);
  EXPECT_EQ(d.mCameraTrack[2].trackCenter, (VekVector3{0.0f, 1.3f, 0.0f}));
  // Unset by the data: no spin turns into speed, and no ball body.
  EXPECT_EQ(d.mRollSpeedFactor, 0.0f);
  EXPECT_EQ(d.mMaxRollSpeed, 0.0f);
  EXPECT_EQ(d.mBallBody, -1);
  EXPECT_EQ(d.mCenterJoint, -1);
  EXPECT_EQ(d.GetWeaponCount(), 0);
}

// Keys by their hashes: plain values, converted angles, and the values kept for other readers.
TEST_F(VehicleGorvakClass, KeyTable) {
  EntityGorvakClass& d = *root;
  struct Case {
    uint32_t key;
    const char* value;
    const float* member;
    float expected;
  };
  const Case cases[] = {
      {0x86df0364, "12.5", &d.mMaxSpeed, 12.5f},
      {kGorvakClassAimRecenterRate, "3", &d.mTurnRate, 3.0f},
      {kGorvakClassYawTurnRate, "1", &d.mYawTurnRate, 3.0f},  // raised to the turn rate
      {0x7c8f02c0, "0.7", &d.mRollTurnRate, 0.7f},
      {kTurnThreshold, "0.6", &d.mTurnStepSine, std::sin(0.1f)},
      {kRollLeanAngle, "10", &d.mRollLean, 10.0f * 0.017453292f},
      {EntityGorvakClass::kMaxRollSlope, "60", &d.mMaxRollSlopeCos, std::cos(60.0f * 0.017453292f)},
      {EntityGorvakClass::kBallRadius, "1.25", &d.mBallRadius, 1.25f},
      {kDrownDepthRolled, "0.75", &d.mDrownDepthRolled, 0.75f},
      {0x09a7a164, "3", &d.mStoredSquared, 9.0f},
      {0x47a95951, "60", &d.mStoredCosine, std::cos(60.0f * 0.017453292f)},
      {0x7eab3c84, "4.5", &d.mStored1, 4.5f},
      {0xed895ee0, "2", &d.mStored2, 2.0f},
      {0x0c13fc70, "1.5", &d.mDeathShakeTime, 1.5f},
      {0xb3af758b, "20", &d.mDeathShakeRadius, 20.0f},
  };
  for (const Case& c : cases) {
    d.SetProperty(c.key, c.value);
    EXPECT_NEAR(*c.member, c.expected, 1e-6f) << std::hex << c.key;
  }
  d.SetProperty(kGorvakClassAimPitchLimits, "-30 45");
  EXPECT_NEAR(d.mAimPitchMin, -0.52359879f, 1e-6f);
  EXPECT_NEAR(d.mAimPitchMax, 0.78539819f, 1e-6f);
  // A value that stops early keeps, in radians, the limits it does not give.
  d.SetProperty(kGorvakClassAimPitchLimits, "");
  EXPECT_NEAR(d.mAimPitchMax, 0.78539819f, 1e-6f);
  d.SetProperty(kGorvakClassAimPitchLimits, "10");
  EXPECT_NEAR(d.mAimPitchMin, 0.17453292f, 1e-6f);
  EXPECT_NEAR(d.mAimPitchMax, 0.78539819f, 1e-6f);
  d.SetProperty(0x07ff5a07, "dust");
  EXPECT_EQ(d.mFootImpactEffect, VekHash("dust").Get());
  d.SetProperty(kGorvakClassWeaponAmmo, "0");
  EXPECT_EQ(d.mWeapons.weaponAmmo[0], VehicleWeaponSections::kUnlimitedAmmo);
}

// The stance cursor: "crouch" opens stance 2, "standzoom" 1, anything else 0; split-screen
// stances take their camera keys only with more than one view; both constructors reset the
// cursors.
TEST_F(VehicleGorvakClass, CameraStances) {
  struct Case {
    const char* stance;
    int entry;  // -1: ignored in one view
    int splitEntry;
  };
  const Case cases[] = {
      {"crouch", 2, 2},     {"standzoom", 1, 1},      {"other", 0, 0},
      {"splitstand", -1, 0}, {"splitstandzoom", -1, 1}, {"splitcrouch", -1, 2},
  };
  for (int views : {1, 2}) {
    CameraManager::Instance().SetNumCameras(views);
    for (const Case& c : cases) {
      EntityGorvakClass& d = Derive(*root, (std::string(c.stance) + std::to_string(views)).c_str());
      d.SetProperty(EntityGorvakClass::kCameraStance, c.stance);
      d.SetProperty(kCameraEyeOffset, "0 9 0");
      const int entry = views > 1 ? c.splitEntry : c.entry;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.mCameraTrack[i].eyePointOffset.y, i == entry ? 9.0f : root->mCameraTrack[i].eyePointOffset.y)
            << c.stance << " views " << views << " entry " << i;
      }
    }
  }
  CameraManager::Instance().SetNumCameras(1);
  // A new definition starts at stance 0 again, not where the last one left the cursor.
  root->SetProperty(EntityGorvakClass::kCameraStance, "crouch");
  EntityGorvakClass& t = Derive(*root, "fresh");
  t.SetProperty(kCameraEyeOffset, "0 7 0");
  EXPECT_EQ(t.mCameraTrack[0].eyePointOffset.y, 7.0f);
}

// The 14 slots: 4 and 6 empty; lengths are frames / 30; the five joints are found.
TEST_F(VehicleGorvakClass, ClipTable) {
  LoadRig();
  EntityGorvakClass& d = *root;
  d.SetProperty(EntityGorvakClass::kAnimationName, "rig");
  ASSERT_EQ(d.mAnimationCount, 14);
  const char* names[14] = {"idle", "turnl", "turnr", "death01", nullptr, "idle_to_leftfoot", nullptr,
                           "walk_leftfoot_rightfoot", "walk_rightfoot_leftfoot", "leftfoot_to_idle",
                           "rightfoot_to_idle", "fold", "roll", "unfold"};
  for (int i = 0; i < 14; ++i) {
    if (!names[i]) {
      EXPECT_EQ(d.GetAnimation(i), nullptr) << i;
      EXPECT_EQ(d.GetAnimationLength(i), 0.0f) << i;
      continue;
    }
    ASSERT_NE(d.GetAnimation(i), nullptr) << names[i];
    EXPECT_FLOAT_EQ(d.GetAnimationLength(i), float(GorvakRigClipNamed(names[i]).frames) / 30.0f) << names[i];
  }
  EXPECT_EQ(d.mRootJoint, 0);
  EXPECT_EQ(d.mCenterJoint, 1);
  EXPECT_EQ(d.mSpineJoint[0], 2);
  EXPECT_EQ(d.mSpineJoint[1], 3);
  EXPECT_EQ(d.mSpineJoint[2], 4);
}

// AnimationTimeScale after AnimationName halves every length; before it, it changes none.
TEST_F(VehicleGorvakClass, TimeScaleOrder) {
  LoadRig();
  EntityGorvakClass& after = Derive(*root, "after");
  after.SetProperty(EntityGorvakClass::kAnimationName, "rig");
  after.SetProperty(EntityGorvakClass::kAnimationTimeScale, "2.0");
  EXPECT_FLOAT_EQ(after.GetAnimationLength(0), 0.5f);
  EXPECT_FLOAT_EQ(after.GetAnimationLength(3), 0.75f);
  EXPECT_FLOAT_EQ(after.mAnimationTimeScale, 2.0f);

  EntityGorvakClass& before = Derive(*root, "before");
  before.SetProperty(EntityGorvakClass::kAnimationTimeScale, "2.0");
  before.SetProperty(EntityGorvakClass::kAnimationName, "rig");
  EXPECT_FLOAT_EQ(before.GetAnimationLength(0), 1.0f);
  EXPECT_FLOAT_EQ(before.mAnimationTimeScale, 2.0f);
}

// A derived type without its own bank shares its base's arrays and joints; the roll values
// are its own.
TEST_F(VehicleGorvakClass, DerivedTypesShareClips) {
  LoadRig();
  EntityGorvakClass& base = Derive(*root, "base");
  base.SetProperty(EntityGorvakClass::kAnimationName, "rig");
  base.SetProperty(EntityGorvakClass::kRollSpeedFactor, "2");
  base.SetProperty(EntityGorvakClass::kMaxRollSpeed, "10");
  base.SetProperty(0x86df0364, "11");
  EntityGorvakClass& child = Derive(base, "child");
  EXPECT_EQ(child.mAnimations, base.mAnimations);
  EXPECT_EQ(child.mAnimationLengths, base.mAnimationLengths);
  EXPECT_EQ(child.mCenterJoint, base.mCenterJoint);
  EXPECT_EQ(child.mSpineJoint[2], base.mSpineJoint[2]);
  EXPECT_EQ(child.mMaxSpeed, 11.0f);
  EXPECT_EQ(child.mRollSpeedFactor, 0.0f);
  EXPECT_EQ(child.mMaxRollSpeed, 0.0f);
  EXPECT_EQ(child.mBallBody, -1);
}

// At most three foot bodies and two ball (dust) bodies are listed; unknown bodies are not.
TEST_F(VehicleGorvakClass, FootAndBallBodies) {
  EntityGorvakClass& d = *root;
  AddBodies(d, {"f0", "f1", "f2", "f3", "b0", "b1", "b2"});
  for (const char* f : {"f0", "f1", "f2", "f3", "nofoot"}) d.SetProperty(kGorvakClassTerrainCollision, f);
  EXPECT_EQ(d.mNumFeet, 3);
  EXPECT_EQ(d.mFootBody[2], d.GetCollisionModel().GetMaskId(VekHash("f2").Get()));
  for (const char* b : {"b0", "b1", "b2"}) d.SetProperty(EntityGorvakClass::kBallCollision, b);
  EXPECT_EQ(d.mNumDustBodies, 2);
  EXPECT_EQ(d.mDustBody[1], d.GetCollisionModel().GetMaskId(VekHash("b1").Get()));
  EXPECT_EQ(d.mBallBody, d.GetCollisionModel().GetMaskId(VekHash("b2").Get()));
}

// A BallCollision body missing from the model is ignored with a warning (a negative ball body
// would refuse every contact of the rolled ball).
TEST_F(VehicleGorvakClass, MissingBallBodyIgnored) {
  EntityGorvakClass& d = *root;
  AddBodies(d, {"ball"});
  d.SetProperty(EntityGorvakClass::kBallCollision, "ball");
  const int ball = d.mBallBody;
  ASSERT_GE(ball, 0);
  LogCapture log;
  d.SetProperty(EntityGorvakClass::kBallCollision, "nothing");
  EXPECT_TRUE(log.Contains("BallCollision"));
  EXPECT_EQ(d.mBallBody, ball);
  EXPECT_EQ(d.mNumDustBodies, 1);
}

// A bank missing a clip gives that slot no clip and length 0; a type without a bank builds
// nothing.
TEST_F(VehicleGorvakClass, MissingClipAndBankGuards) {
  std::vector<GorvakRigClip> clips;
  for (const GorvakRigClip& c : GorvakRigClips()) {
    if (c.name != "roll") clips.push_back(c);
  }
  LoadRig(clips);
  EntityGorvakClass& d = Derive(*root, "partial");
  {
    LogCapture log;
    EXPECT_TRUE(d.InitAnimations("rig"));
    EXPECT_TRUE(log.Contains("roll"));
  }
  EXPECT_EQ(d.GetAnimation(12), nullptr);
  EXPECT_EQ(d.GetAnimationLength(12), 0.0f);
  EXPECT_NE(d.GetAnimation(11), nullptr);
  EXPECT_FALSE(d.InitAnimations("nobank"));
  EXPECT_NE(d.mAnimations, nullptr);  // unchanged

  VehiclePools::Gorvak().SetCount(2);
  EntityGorvakClass& bare = Derive(*root, "bare");
  LogCapture log;
  EXPECT_EQ(bare.Build(EntityDesc{}), nullptr);
  EXPECT_TRUE(log.Contains("no animation bank"));
}
