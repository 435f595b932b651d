// The walker definition: its key table, derived types, the clip banks and sets it builds from
// the walker rig, the leg-pair records, the tow-cable wrap rule and the guards on bad data.

#include "vehicle/EntityWalkerClass.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/anim/WalkerRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionObjectType.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekHash.h"
#include "anim/ZephyrAnim.h"
#include "anim/ZephyrSkeletonShared.h"
#include "render/VuvAnimation.h"
#include "support/AnimationWrappers.h"
#include "support/ArenaHeap.h"
#include "support/LogCapture.h"
#include "vehicle/WalkerAnimation.h"

namespace {

constexpr uint32_t kAimRecenterRate = 0x5433f589;
constexpr uint32_t kYawTurnRate = 0x7335aa87;
constexpr uint32_t kAimYawLimits = 0x2c3e8078;
constexpr uint32_t kWalkerClassTurnThreshold = 0x46bba6d5;
constexpr uint32_t kWreckEffect = 0x07fe74d0;
constexpr uint32_t kWeaponAmmo = 0xdc19bd13;
constexpr uint32_t kVehicleType = 0x5233b817;
constexpr uint32_t kDrownTime = 0x5b491acc;
constexpr uint32_t kDeathShakeTime = 0x0c13fc70;
constexpr uint32_t kLevelOnAverage = 0x65587105;
constexpr uint32_t kLeftHipJoint = 0x03fd0638;
constexpr uint32_t kRightHipJoint = 0xc42be48d;
constexpr uint32_t kLeftLiftJoint = 0x580f4d75;
constexpr uint32_t kLeftFootBody = 0x21322adb;
constexpr uint32_t kTerrainCollision = 0xafe693ce;

class VehicleWalkerClass : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
    EntityWalkerClass::ResetReadingState();
    root = std::make_unique<EntityWalkerClass>(VekHash("walker").Get());
  }
  void TearDown() override {
    types.clear();
    root.reset();
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
  }
  EntityWalkerClass& Derive(EntityWalkerClass& base, const char* name) {
    types.emplace_back(static_cast<EntityWalkerClass*>(base.Derive(VekHash(name).Get())));
    return *types.back();
  }
  void Load(const ChunkWriter& w) { ReadAnimationWrappers(w); }
  // Collision bodies (small spheres) of the given names on the definition's model.
  static void AddBodies(EntityWalkerClass& d, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      CollisionPrimitive sphere;
      sphere.SetSphere(0.5f);
      d.GetCollisionModel().AddBody(new CollisionBodyPrimitive(sphere, n.c_str(), gMatrixIdentity, 0));
    }
  }

  ArenaHeap heap{16 << 20};
  std::unique_ptr<EntityWalkerClass> root;
  std::vector<std::unique_ptr<EntityWalkerClass>> types;
};

}  // namespace

// Keys by their hashes, in the order level data gives them.
TEST_F(VehicleWalkerClass, KeyTable) {
  EntityWalkerClass& after = Derive(*root, "after");
  after.SetProperty(kAimRecenterRate, "3.0");
  after.SetProperty(kYawTurnRate, "1.0");
  EXPECT_FLOAT_EQ(after.mYawTurnRate, 3.0f);
  EntityWalkerClass& before = Derive(*root, "before");
  before.SetProperty(kYawTurnRate, "1.0");  // raised to the default recenter rate it meets
  before.SetProperty(kAimRecenterRate, "3.0");
  EXPECT_FLOAT_EQ(before.mYawTurnRate, 2.0f);

  before.SetProperty(kAimYawLimits, "-30 45");
  EXPECT_EQ(before.mAimYawMin, -30.0f * 0.017453292f);
  EXPECT_EQ(before.mAimYawMax, 45.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(before.mAimYawMin, -0.52359879f);
  // A value that stops early keeps, in radians, the limits it does not give.
  before.SetProperty(kAimYawLimits, "");
  EXPECT_FLOAT_EQ(before.mAimYawMax, 0.78539819f);
  before.SetProperty(kAimYawLimits, "10");
  EXPECT_FLOAT_EQ(before.mAimYawMin, 0.17453292f);
  EXPECT_FLOAT_EQ(before.mAimYawMax, 0.78539819f);
  before.SetProperty(kWalkerClassTurnThreshold, "1.0");
  EXPECT_NEAR(before.mTurnThreshold, std::sin(0.5f), 1e-4f);

  for (const char* e : {"a", "b", "c", "d", "e"}) before.SetProperty(kWreckEffect, e);
  EXPECT_EQ(before.mNumWreckEffects, 4);
  EXPECT_EQ(before.mWreckEffects[3], VekHash("d").Get());

  before.SetProperty(kWeaponAmmo, "0");
  EXPECT_EQ(before.mWeapons.weaponAmmo[0], 0x7fffffff);
  before.SetProperty(kWeaponAmmo, "-5");
  EXPECT_EQ(before.mWeapons.weaponAmmo[0], 0x7fffffff);
  before.SetProperty(EntityWalkerClass::kPassengerSlots, "7");
  EXPECT_EQ(before.mNumPassengerSlots, 4);
  before.SetProperty(EntityWalkerClass::kPassengerSlots, "-1");
  EXPECT_EQ(before.mNumPassengerSlots, 0);
  EXPECT_EQ(before.mWaterSplashEffect, VekHash("watersplash_walker").Get());
  EXPECT_EQ(before.mCameraBone, VekTEMPHash("bone_root"));
}

// A type derived from a derived type starts with the not-inherited values whatever its base
// set; the inherited ones follow the base.
TEST_F(VehicleWalkerClass, DerivedTwiceResetsTheNotInheritedFields) {
  EntityWalkerClass& mid = Derive(*root, "mid");
  mid.SetProperty(kVehicleType, "tank");
  mid.mSoundRadiusScale = 9.0f;
  mid.SetProperty(kDrownTime, "4.0");
  mid.SetProperty(kDeathShakeTime, "2.0");
  mid.SetProperty(kLevelOnAverage, "1");
  mid.SetProperty(kAimRecenterRate, "3.5");
  EntityWalkerClass& leaf = Derive(mid, "leaf");
  EXPECT_EQ(leaf.GetVehicleType(), 7);
  EXPECT_FLOAT_EQ(leaf.mSoundRadiusScale, 5.0f);
  EXPECT_FLOAT_EQ(leaf.mDrownTime, 1.0f);
  EXPECT_FLOAT_EQ(leaf.mDeathShakeTime, -1.0f);
  EXPECT_FALSE(leaf.mLevelOnAverage);
  EXPECT_FLOAT_EQ(leaf.mAimRecenterRate, 3.5f);
}

// Banks "wk" and "wk1" (no "wk2") give two banks; a clip comes from the first bank that has
// it; every set is built, entry 4 stays null, and a later AnimationTimeScale halves them all.
TEST_F(VehicleWalkerClass, BanksAndClipSets) {
  ChunkWriter w;
  std::vector<WalkerRigClip> first, second;
  for (const WalkerRigClip& c : WalkerRigClips()) {
    if (c.name != "idle") first.push_back(c);
  }
  WalkerRigClip idle = WalkerRigClipNamed("idle");
  idle.frames = 12;
  second.push_back(idle);
  WalkerRigClip turn = WalkerRigClipNamed("turnl");
  turn.frames = 7;  // the first bank's "turnl" (30 frames) wins
  second.push_back(turn);
  WriteWalkerBank(w, "wk", first, true);
  WriteWalkerBank(w, "wk1", second, false);
  Load(w);

  EntityWalkerClass& d = Derive(*root, "strider");
  EXPECT_FALSE(d.InitAnimations("nothing"));
  EXPECT_EQ(d.mAnimations, nullptr);
  d.SetProperty(EntityWalkerClass::kAnimationName, "wk");
  EXPECT_EQ(d.mAnimationBankCount, 2);
  ASSERT_EQ(d.mAnimationCount, 11);
  EXPECT_EQ(d.GetAnimation(4), nullptr);
  ASSERT_NE(d.GetAnimation(0), nullptr);
  EXPECT_EQ(d.GetAnimation(0)->GetClip(0)->GetFrameCount(), 12);
  EXPECT_EQ(d.GetAnimation(1)->GetClip(0)->GetFrameCount(), 30);
  EXPECT_EQ(d.mRootJoint, 0);

  struct Case {
    int state;
    int clips;
    float duration;
  };
  const Case cases[] = {{0, 3, 0.4f},  {1, 3, 1.0f}, {2, 3, 1.0f},  {3, 1, 1.5f},  {5, 3, 20.0f / 30},
                        {6, 3, 20.0f / 30}, {7, 3, 1.0f}, {8, 3, 1.0f}, {9, 3, 20.0f / 30}, {10, 3, 20.0f / 30}};
  for (const Case& c : cases) {
    const WalkerAnimation* set = d.GetAnimation(c.state);
    ASSERT_NE(set, nullptr) << c.state;
    EXPECT_EQ(set->GetClipCount(), c.clips) << c.state;
    EXPECT_FLOAT_EQ(set->GetDuration(), c.duration) << c.state;
  }
  // Set 6 names one clip three times: three units of the same clip.
  EXPECT_EQ(d.GetAnimation(6)->GetClip(0), d.GetAnimation(6)->GetClip(2));

  d.SetProperty(EntityWalkerClass::kAnimationTimeScale, "2.0");
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(d.GetAnimation(c.state)->GetDuration(), c.duration / 2.0f) << c.state;
  }
  LogCapture log;
  d.SetProperty(EntityWalkerClass::kAnimationTimeScale, "0");
  d.SetProperty(EntityWalkerClass::kAnimationTimeScale, "-1");
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_FLOAT_EQ(d.mAnimationTimeScale, 2.0f);
  EXPECT_FLOAT_EQ(d.GetAnimation(10)->GetDuration(), 10.0f / 30);

  // A derived type shares the sets and keeps bank 0 only.
  EntityWalkerClass& child = Derive(d, "child");
  EXPECT_EQ(child.mAnimations, d.mAnimations);
  EXPECT_EQ(child.mAnimationBanks[0], d.mAnimationBanks[0]);
  EXPECT_EQ(child.mAnimationBanks[1], nullptr);
}

// A set whose variant is missing plays its main clip alone; a name past 63 characters finds
// nothing (with a warning); a fourth name is not a unit.
TEST_F(VehicleWalkerClass, ClipListsOfOddLengths) {
  ChunkWriter w;
  WriteWalkerRig(w, "rig");
  Load(w);
  VuvAnimation* bank = VuvAnimation::Find(VekHash("rig").Get());
  ASSERT_NE(bank, nullptr);
  VuvAnimation* banks[1] = {bank};
  const WalkerAnimationIdle two(banks, 1, "idle leftfoot_up");
  EXPECT_EQ(two.GetClipCount(), 1);
  const WalkerAnimationIdle four(banks, 1, "idle leftfoot_up rightfoot_up turnl");
  EXPECT_EQ(four.GetClipCount(), 3);
  LogCapture log;
  const std::string longName(64, 'x');
  const WalkerAnimation tooLong(banks, 1, longName.c_str());
  EXPECT_EQ(tooLong.GetClip(0), nullptr);
  EXPECT_FLOAT_EQ(tooLong.GetDuration(), 0.0f);
  EXPECT_EQ(log.Count(), 1u);
}

// Leg-pair records: the joints and their masks from the rig's skeleton; keys before the count
// or past the last record are ignored with a warning; a count above 3 is clamped.
TEST_F(VehicleWalkerClass, LegPairRecords) {
  ChunkWriter w;
  WriteWalkerRig(w, "rig");
  Load(w);
  EntityWalkerClass& d = Derive(*root, "strider");
  AddBodies(d, {"foot_a", "foot_b"});
  LogCapture log;
  d.SetProperty(kLeftHipJoint, "hip_fl");  // before LegPairCount
  EXPECT_EQ(log.Count(), 1u);
  d.SetProperty(EntityWalkerClass::kAnimationName, "rig");
  d.SetProperty(EntityWalkerClass::kLegPairCount, "5");
  EXPECT_EQ(d.mLegPairCount, 3);
  d.SetProperty(EntityWalkerClass::kLegPairCount, "2");
  d.SetProperty(kLeftHipJoint, "hip_fl");  // before WalkerLegPair
  EXPECT_EQ(log.Count(), 3u);
  d.SetProperty(EntityWalkerClass::kWalkerLegPair, "");
  d.SetProperty(kLeftHipJoint, "hip_fl");
  d.SetProperty(kRightHipJoint, "hip_fr");
  d.SetProperty(kLeftLiftJoint, "foot_fl");
  d.SetProperty(kLeftFootBody, "foot_b");
  d.SetProperty(EntityWalkerClass::kWalkerLegPair, "");
  d.SetProperty(kLeftHipJoint, "nonesuch");
  d.SetProperty(EntityWalkerClass::kWalkerLegPair, "");  // a third record of two
  d.SetProperty(kLeftHipJoint, "hip_rl");
  EXPECT_EQ(log.Count(), 5u);
  const WalkerLegPairInfo& r = d.mLegPairInfos[0];
  EXPECT_EQ(r.mHipJoint[0], 2);
  EXPECT_EQ(r.mHipJoint[1], 5);
  EXPECT_EQ(r.mLegMask[0], 0b11100u);
  EXPECT_EQ(r.mLegMask[1], 0b11100000u);
  EXPECT_EQ(r.mLiftMask[0], 0b10000u);
  EXPECT_EQ(r.mLiftMask[1], ~uint64_t(0));
  EXPECT_EQ(r.mFootBody[0], 1);
  EXPECT_EQ(d.mLegPairInfos[1].mHipJoint[0], -1);
  EXPECT_EQ(d.mLegPairInfos[1].mLegMask[0], 0u);
  EXPECT_EQ(EntityWalkerClass::HierarchyJointMask(d.mAnimationBanks[0]->GetSkeleton(), 0),
            (uint64_t(1) << kWalkerRigJointCount) - 1);
}

// The foot bodies follow the terrain-collision key; a seventh is ignored with a warning.
TEST_F(VehicleWalkerClass, FootBodies) {
  EntityWalkerClass& d = Derive(*root, "strider");
  AddBodies(d, {"f0", "f1", "f2", "f3", "f4", "f5", "f6"});
  LogCapture log;
  d.SetProperty(kTerrainCollision, "unknown");
  for (const char* f : {"f0", "f1", "f2", "f3", "f4", "f5", "f6"}) d.SetProperty(kTerrainCollision, f);
  EXPECT_EQ(d.mFootCount, 6);
  EXPECT_EQ(d.mFootBodies[5], 5);
  EXPECT_TRUE(log.Contains("f6"));
}

// The tow-cable ring A1 A2 B1 B2 C1 C2 D1 D2: after wrapping B with A before it, C answers 1,
// B 0, A and D -1. Unknown and over-long body names change nothing, the mask included.
TEST_F(VehicleWalkerClass, TowCableRing) {
  EntityWalkerClass& d = Derive(*root, "strider");
  const std::vector<std::string> names = {"A1", "A2", "B1", "B2", "C1", "C2", "D1", "D2"};
  AddBodies(d, names);
  for (size_t i = 0; i < names.size(); ++i) {
    d.SetProperty(EntityWalkerClass::kTowCableBody, (names[i] + " 0 " + std::to_string(i) + " 0").c_str());
  }
  ASSERT_EQ(d.mTowCableCount, 8);
  EXPECT_EQ(d.GetCollisionModel().GetCollisionMask(kCollisionTowCable).Get(), 0xffu);
  EXPECT_FLOAT_EQ(d.mTowCableOffsets[3].y, 3.0f);
  struct Case {
    int body;
    int verdict;
  };
  const Case cases[] = {{4, 1}, {5, 1}, {2, 0}, {3, 0}, {0, -1}, {1, -1}, {6, -1}, {7, -1}, {20, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(d.IsTowCableCollisionValid(c.body, 2, 1), c.verdict) << c.body;
  }
  // Going the other way round (C after D): B is free, C and D are not, A is behind.
  EXPECT_EQ(d.IsTowCableCollisionValid(2, 4, 6), 1);
  EXPECT_EQ(d.IsTowCableCollisionValid(0, 4, 6), -1);

  LogCapture log;
  d.SetProperty(EntityWalkerClass::kTowCableBody, "nonesuch 1 2 3");
  d.SetProperty(EntityWalkerClass::kTowCableBody, (std::string(84, 'n') + " 1 2 3").c_str());
  EXPECT_EQ(d.mTowCableCount, 8);
  EXPECT_EQ(d.GetCollisionModel().GetCollisionMask(kCollisionTowCable).Get(), 0xffu);
  EXPECT_EQ(log.Count(), 1u);
  // Fewer than four bodies form no groups: every listed body may be wrapped.
  EntityWalkerClass& few = Derive(*root, "few");
  AddBodies(few, {"A1", "B1"});
  few.SetProperty(EntityWalkerClass::kTowCableBody, "A1 0 0 0");
  few.SetProperty(EntityWalkerClass::kTowCableBody, "B1 0 0 0");
  EXPECT_EQ(few.IsTowCableCollisionValid(1, 0, -1), 1);
  EXPECT_EQ(few.IsTowCableCollisionValid(5, 0, -1), -1);
}
