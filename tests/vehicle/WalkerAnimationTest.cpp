// Walker clip sets and blends, and the leg pairs over them, on the walker rig's skeleton.

#include "vehicle/WalkerAnimation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tools/anim/WalkerRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"
#include "anim/ZephyrAnim.h"
#include "render/VuvAnimation.h"
#include "support/AnimationWrappers.h"
#include "support/ArenaHeap.h"
#include "support/ExactBuffer.h"
#include "vehicle/EntityWalkerClass.h"
#include "vehicle/WalkerLegPair.h"

namespace {

// The rig's bank with its clips and a 60-frame "long" clip, and a definition on it with one
// leg pair (the front legs, lifted by the lift joints).
class WalkerClips : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
    EntityWalkerClass::ResetReadingState();
    ChunkWriter w;
    std::vector<WalkerRigClip> clips = WalkerRigClips();
    clips.push_back({"long", 60, 3.0f, 0});
    WriteWalkerBank(w, "rig", clips, true);
    ReadAnimationWrappers(w);
    root = std::make_unique<EntityWalkerClass>(VekHash("walker").Get());
    type.reset(static_cast<EntityWalkerClass*>(root->Derive(VekHash("strider").Get())));
    type->SetProperty(EntityWalkerClass::kAnimationName, "rig");
    type->SetProperty(EntityWalkerClass::kLegPairCount, "1");
    type->SetProperty(EntityWalkerClass::kWalkerLegPair, "");
    type->SetProperty(0x03fd0638, "hip_fl");   // LeftHipJoint
    type->SetProperty(0xc42be48d, "hip_fr");   // RightHipJoint
    type->SetProperty(0x580f4d75, "lift_fl");  // LeftLiftJoint
    type->SetProperty(0x9eb9fc8e, "lift_fr");  // RightLiftJoint
    bank = VuvAnimation::Find(VekHash("rig").Get());
    ASSERT_NE(bank, nullptr);
    ASSERT_TRUE(skeleton.Open(*bank->GetSkeleton(), pose));
    pose.Open(skeleton);
  }
  void TearDown() override {
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
    CollisionMesh::ClearAll();
    CollisionWorld::TearDown();
  }
  WalkerAnimationIdle Set(const char* names) {
    VuvAnimation* banks[1] = {bank};
    return WalkerAnimationIdle(banks, 1, names);
  }
  struct BlendDeleter {
    void operator()(WalkerBlend* b) const { WalkerBlend::Destroy(b); }
  };
  std::unique_ptr<WalkerBlend, BlendDeleter> NewBlend(int units) {
    return std::unique_ptr<WalkerBlend, BlendDeleter>(WalkerBlend::Create(units, skeleton));
  }
  // The pose's joint rotations, bit for bit.
  std::vector<uint8_t> Snapshot() const {
    std::vector<uint8_t> out(sizeof(ZephyrTransform) * 64);
    for (int j = 0; j < 64; ++j) std::memcpy(&out[sizeof(ZephyrTransform) * j], &pose.GetTransform(j), sizeof(ZephyrTransform));
    return out;
  }

  ArenaHeap heap{16 << 20};
  std::unique_ptr<EntityWalkerClass> root;
  std::unique_ptr<EntityWalkerClass> type;
  VuvAnimation* bank = nullptr;
  ZephyrSkeleton<64> skeleton;
  ZephyrPoseStatic<64> pose;
};

struct PairDeleter {
  void operator()(WalkerLegPair* p) const { WalkerLegPair::Destroy(p); }
};

}  // namespace

// 60 frames last 2.0 s, 1.0 s at scale 2; Setup at 0.5 s gives position 0.25, reversed a time
// of 1.5 s and position 0.75; Update of 0.1 at scale 2 moves the time 0.1 and the clip 0.2 s.
TEST_F(WalkerClips, TimeBase) {
  WalkerAnimationIdle set = Set("long");
  EXPECT_FLOAT_EQ(set.GetDuration(), 2.0f);
  set.SetTimeScale(2.0f);
  EXPECT_FLOAT_EQ(set.GetDuration(), 1.0f);
  set.SetTimeScale(1.0f);

  auto blend = NewBlend(3);
  set.Setup(*blend, 0.5f, false, false);
  EXPECT_EQ(blend->mActiveUnits, 1);
  EXPECT_FLOAT_EQ(blend->mTime, 0.5f);
  EXPECT_FLOAT_EQ(blend->GetUnit(0)->pose.mPosition, 0.25f);
  set.Setup(*blend, 0.5f, false, true);
  EXPECT_FLOAT_EQ(blend->mTime, 1.5f);
  EXPECT_FLOAT_EQ(blend->GetUnit(0)->pose.mPosition, 0.75f);
  EXPECT_TRUE(blend->GetUnit(0)->pose.mReverse);

  set.SetTimeScale(2.0f);
  set.Setup(*blend, 0.0f, false, false);
  blend->Update(0.1f);
  EXPECT_FLOAT_EQ(blend->mTime, 0.1f);
  EXPECT_FLOAT_EQ(blend->GetUnit(0)->pose.mPosition, 0.2f * 30.0f / 60.0f);
  // Reversed, both count down from where they are.
  blend->Reverse();
  blend->Update(0.05f);
  EXPECT_FLOAT_EQ(blend->mTime, 0.05f);
  EXPECT_FLOAT_EQ(blend->GetUnit(0)->pose.mPosition, 0.1f * 30.0f / 60.0f);

  // The recorded frame bounds what drawing may show.
  const float turn = blend->GetTurnState();
  EXPECT_FLOAT_EQ(turn, 59.0f * blend->GetUnit(0)->pose.mPosition);
  const float before = blend->GetUnit(0)->pose.mPosition;
  blend->SetFrameState(turn + 1.0f);
  EXPECT_EQ(blend->GetUnit(0)->pose.mPosition, before);
  blend->SetFrameState(0.0f);
  EXPECT_EQ(blend->GetUnit(0)->pose.mPosition, 0.0f);
  blend->ResetTurnState();
  EXPECT_FLOAT_EQ(blend->GetUnit(0)->pose.mPosition, before);
}

// Blend writes unit 0 always (even with no unit active) and skips units of weight 0.
TEST_F(WalkerClips, BlendSkipsWeightZeroAndAlwaysWritesUnitZero) {
  WalkerAnimationIdle walk = Set("walk_leftfoot_rightfoot walk_leftfoot_rightfoot_leftup walk_leftfoot_rightfoot_rightup");
  ASSERT_EQ(walk.GetClipCount(), 3);
  auto blend = NewBlend(3);
  walk.Setup(*blend, 0.0f, false, false);
  EXPECT_EQ(blend->mActiveUnits, 3);
  EXPECT_EQ(blend->GetUnit(1)->mWeight, 0.0f);
  blend->Blend(pose);
  const std::vector<uint8_t> mainOnly = Snapshot();
  const VekQuaternion main = pose.GetTransform(1).rotation;
  blend->SetWeight(2, 1.0f);
  blend->Blend(pose);
  const VekQuaternion right = pose.GetTransform(1).rotation;
  EXPECT_NE(right.x, main.x);
  blend->SetWeight(2, 0.0f);
  blend->Blend(pose);
  EXPECT_EQ(Snapshot(), mainOnly);

  // A set without its main clip leaves no unit active; unit 0 keeps the previous clip and is
  // still written.
  WalkerAnimationIdle none = Set("no_such_clip");
  none.Setup(*blend, 0.0f, false, false);
  EXPECT_EQ(blend->mActiveUnits, 0);
  EXPECT_EQ(blend->mDuration, 0.0f);
  for (int j = 0; j < 64; ++j) pose.GetTransform(j).rotation = VekQuaternion(0, 0, 0, 1);
  blend->Blend(pose);
  EXPECT_EQ(Snapshot(), mainOnly);

  // One clip named three times: three units of the one clip.
  WalkerAnimationIdle triple = Set("idle_to_rightfoot idle_to_rightfoot idle_to_rightfoot");
  triple.Setup(*blend, 0.0f, false, false);
  EXPECT_EQ(blend->mActiveUnits, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(blend->GetUnit(i)->pose.GetAnim(), triple.GetClip(0));
  // More than eight units keep eight.
  EXPECT_EQ(NewBlend(12)->mUnitCount, 8);
}

// Ground heights: level ground relaxes the lift by 40 % with body height 0; the left ground
// 1.0 higher gives lift -0.24 and weights 1, 0.24, 0; grounds 2.0 and 0.5 give 1.625, or 1.25
// on the average; a one-unit set ignores the lift.
TEST_F(WalkerClips, LegPairGroundHeights) {
  std::unique_ptr<WalkerLegPair, PairDeleter> pair(
      WalkerLegPair::Create(*type, skeleton, pose, type->mLegPairInfos[0]));
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->GetLegMask(), 0b11111100u);
  EXPECT_EQ(pair->GetLiftMask(), 0b11011000u);
  pair->SetLiftBlend(0.5f);
  pair->ApplyGroundHeights(0.0f, 0.0f);
  EXPECT_FLOAT_EQ(pair->GetLiftBlend(), 0.3f);
  EXPECT_FLOAT_EQ(pair->GetBodyHeight(), 0.0f);
  EXPECT_FLOAT_EQ(pair->GetGroundSlope(), 0.0f);

  pair->SetLiftBlend(0.0f);
  pair->ApplyGroundHeights(1.0f, 0.0f);
  EXPECT_FLOAT_EQ(pair->GetLiftBlend(), -0.24f);
  type->GetAnimation(7)->Setup(pair->GetBlend(), 0.0f, false, false);
  pair->ApplyBlend();
  WalkerBlend& b = pair->GetBlend();
  EXPECT_FLOAT_EQ(b.GetUnit(0)->mWeight, 1.0f);
  EXPECT_FLOAT_EQ(b.GetUnit(1)->mWeight, 0.24f);
  EXPECT_FLOAT_EQ(b.GetUnit(2)->mWeight, 0.0f);
  type->GetAnimation(3)->Setup(b, 0.0f, false, false);  // the dying set: its main clip alone
  pair->ApplyBlend();
  EXPECT_FLOAT_EQ(b.GetUnit(1)->mWeight, 0.0f);

  pair->ApplyGroundHeights(2.0f, 0.5f);
  EXPECT_FLOAT_EQ(pair->GetBodyHeight(), 1.625f);
  type->mLevelOnAverage = true;
  pair->ApplyGroundHeights(2.0f, 0.5f);
  EXPECT_FLOAT_EQ(pair->GetBodyHeight(), 1.25f);
  type->mLevelOnAverage = false;
  pair->ApplyGroundHeights(0.5f, 1.2f);  // below half the probe height: the lower foot's ground
  EXPECT_FLOAT_EQ(pair->GetBodyHeight(), 0.5f);

  // InitDone hands every joint to every unit until the next state change.
  pair->InitDone(nullptr);
  EXPECT_EQ(b.GetUnit(1)->mMask.bits, ~uint64_t(0));
  pair->StateChanged(0);
  EXPECT_EQ(b.GetUnit(0)->mMask.bits, pair->GetLegMask());
  EXPECT_EQ(b.GetUnit(2)->mMask.bits, pair->GetLiftMask());
}

// The rays: a block 1.0 high under the left foot only, nothing under a foot off the floor.
TEST_F(WalkerClips, LegPairProbesTheGround) {
  ChunkWriter mesh;
  WriteCollisionMesh(mesh, BuildCollisionMesh(BoxMeshSource("block", {0.5f, -1.0f, -1.0f}, {3.0f, 1.0f, 1.0f})));
  const ExactBuffer bytes(mesh.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  ASSERT_TRUE(CollisionMesh::Read(chunk));
  CollisionModel model;
  model.AddBody(new CollisionBodyMesh(CollisionMesh::Find(VekHash("block").Get()), "block", gMatrixIdentity, 0));
  collision_world_test::WorldObject block(kCollisionStatic, &model, VekVector3{0.0f, 0.0f, 0.0f}, 10.0f);
  ASSERT_TRUE(block.AddStaticToCollisionManager());

  std::unique_ptr<WalkerLegPair, PairDeleter> pair(
      WalkerLegPair::Create(*type, skeleton, pose, type->mLegPairInfos[0]));
  const VekVector3 feet[2] = {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
  pair->SetupGroundCollision(gMatrixIdentity, 0.0f, feet);
  EXPECT_NEAR(pair->GetGroundHeight(0), 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(pair->GetGroundHeight(1), -2.5f);
  EXPECT_NEAR(pair->GetLiftBlend(), -0.4f, 1e-4f);  // the target lift clamps at -1
  block.RemoveFromCollisionManager();
}

// CorrectJoints then RestoreJoints gives back random poses bit for bit; a pitched body turns
// the hips.
TEST_F(WalkerClips, CorrectionRestoresExactly) {
  std::unique_ptr<WalkerLegPair, PairDeleter> pair(
      WalkerLegPair::Create(*type, skeleton, pose, type->mLegPairInfos[0]));
  VekRandom random(7);
  for (int round = 0; round < 20; ++round) {
    for (int j = 0; j < kWalkerRigJointCount; ++j) {
      VekQuaternion q(random.GetFloat() - 0.5f, random.GetFloat() - 0.5f, random.GetFloat() - 0.5f,
                      random.GetFloat() + 0.1f);
      const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      pose.GetTransform(j).rotation = VekQuaternion(q.x / n, q.y / n, q.z / n, q.w / n);
    }
    const std::vector<uint8_t> before = Snapshot();
    const float pitch = 0.2f * (random.GetFloat() - 0.5f);
    pair->CorrectJoints(VekAngle(std::cos(pitch), std::sin(pitch)));
    EXPECT_NE(Snapshot(), before);
    pair->RestoreJoints();
    EXPECT_EQ(Snapshot(), before);
  }
}
