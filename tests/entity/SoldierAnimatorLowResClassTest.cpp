/*
 * Checks how soldiers are handed shared animators that play low-resolution clips. Draw asks
 * GetAnimator for a soldier and stores the answer in it, so that a later call can keep the soldier
 * on the same animator. Idle soldiers share a still pose, runners are spread over three animators,
 * and a dying soldier gets one of its own out of eight. The last tests take the bank or a clip
 * away.
 */
#include "entity/SoldierAnimatorLowResClass.h"

#include <gtest/gtest.h>

#include "SoldierRigFixture.h"
#include "tools/anim/AnimChunkWriter.h"
#include "core/VekHash.h"

namespace {

using rig_test::RigTest;
using rig_test::TestSoldier;
using LowRes = SoldierAnimatorLowResClass;

class SoldierAnimatorLowResTest : public RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    rig_test::LoadRig();
    LowRes::Create();
    LowRes::PostLoad();
  }
  // The animator for the soldier, remembered as the soldier does.
  SoldierAnimatorLowRes* Draw(TestSoldier& s) {
    SoldierAnimatorLowRes* a = LowRes::GetAnimator(s);
    s.lastLowRes = a;
    return a;
  }
};

TEST_F(SoldierAnimatorLowResTest, IdlersShareAFrozenPoseAndRunnersTakeTurns) {
  TestSoldier idle[2];
  SoldierAnimatorLowRes* a = Draw(idle[0]);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Draw(idle[1]), a);
  const VekMatrix* head = a->GetPose().FindJointMatrix(VekTEMPHash("bone_head"));
  ASSERT_NE(head, nullptr);
  // A copy, because head points into the animator's own matrices, which the next GetPose may
  // rewrite.
  const VekMatrix before = *head;
  NextFrame();
  a->GetPose();
  for (int r = 0; r < 4; ++r) EXPECT_EQ((*head)[r][1], before[r][1]);  // frozen

  TestSoldier runners[4];
  SoldierAnimatorLowRes* got[4];
  for (int i = 0; i < 4; ++i) {
    runners[i].velocity = {0, 0, 3};
    got[i] = Draw(runners[i]);
    EXPECT_EQ(got[i]->GetClipIndex(), 1);
  }
  // Three animators play the run clip. They stand 1 s apart, which is 30 frames or 1.5 rounds of
  // the 20-frame clip, so the position differs by 0.5 after wrapping.
  EXPECT_NE(got[0], got[1]);
  EXPECT_NE(got[1], got[2]);
  EXPECT_EQ(got[3], got[0]);
  EXPECT_EQ(Draw(runners[1]), got[1]);  // its last animator again
  // The running animators stand a second apart.
  EXPECT_NEAR(got[1]->GetPosition() - got[0]->GetPosition(), 30.0f / 20.0f - 1.0f, 1e-4f);
  // GetPose twice in a frame advances once; below 0.001 s not at all.
  const float p = got[0]->GetPosition();
  got[0]->GetPose();
  got[0]->GetPose();
  // One frame of 1/30 s moves a 20-frame clip by 1/20 = 0.05; a second advance would give 0.1.
  EXPECT_NEAR(got[0]->GetPosition(), p + (1.0f / 30.0f) * 30.0f / 20.0f, 1e-5f);
  NextFrame();
  rig_test::gDeltaTime = 0.0005f;
  const float q = got[0]->GetPosition();
  got[0]->GetPose();
  EXPECT_EQ(got[0]->GetPosition(), q);
  // Stopping gives the idle animator.
  runners[0].velocity = {0, 0, 0};
  EXPECT_EQ(Draw(runners[0]), a);
}

TEST_F(SoldierAnimatorLowResTest, NinthDyingSoldierTakesTheFurthestDeath) {
  TestSoldier dying[9];
  SoldierAnimatorLowRes* got[9];
  for (int i = 0; i < 8; ++i) {
    dying[i].state = 3;
    // The eight deaths are 0.0 to 0.7 s old, so the last one is the furthest on and the one to
    // give up its animator.
    dying[i].stateTime = 0.1f * float(i);
    got[i] = Draw(dying[i]);
    EXPECT_EQ(got[i]->GetOwner(), &dying[i]);
  }
  EXPECT_EQ(Draw(dying[3]), got[3]);  // still its own
  dying[8].state = 3;
  dying[8].stateTime = 0.2f;
  got[8] = Draw(dying[8]);
  EXPECT_EQ(got[8], got[7]);  // the death shown longest
  EXPECT_EQ(got[8]->GetOwner(), &dying[8]);
  // The animator starts where the soldier's death already is: 0.2 s of a 30-frame clip is 6
  // frames, or 0.2.
  EXPECT_NEAR(got[8]->GetPosition(), 0.2f * 30.0f / 30.0f, 1e-5f);
  // The soldier who lost it gets another.
  EXPECT_NE(Draw(dying[7]), got[7]);
}

TEST_F(SoldierAnimatorLowResTest, StatesChooseClips) {
  struct Case {
    int state;
    uint32_t pilot;
    int clip;
  };
  // In state 12 the pilot pose picks the clip; an unknown one, 1234, falls back to clip 0. A clip
  // of -1 stands for no animator at all.
  const Case cases[] = {
      {1, 0, 7}, {2, 0, 9}, {4, 0, 8}, {7, 0, 8}, {5, 0, 3}, {6, 0, 3}, {8, 0, 3}, {10, 0, 10},
      {12, VekTEMPHash("human_ride"), 4}, {12, VekTEMPHash("human_drive"), 5},
      {12, VekTEMPHash("human_vantrel_9pose"), 6}, {12, 1234, 0}, {12, 0x5AEE87B5u, -1},
      {13, 0, 0}, {9, 0, 2},
  };
  for (const Case& k : cases) {
    TestSoldier s;
    s.state = k.state;
    s.pilotPose = k.pilot;
    SoldierAnimatorLowRes* a = Draw(s);
    if (k.clip < 0) {
      EXPECT_EQ(a, nullptr) << k.state;
    } else {
      ASSERT_NE(a, nullptr) << k.state;
      EXPECT_EQ(a->GetClipIndex(), k.clip) << k.state;
    }
  }
}

TEST_F(SoldierAnimatorLowResTest, MissingBankGivesNoAnimator) {
  // SetUp has already created the class, so it is destroyed first to see what GetAnimator answers
  // without it.
  LowRes::Destroy();
  TestSoldier s;
  EXPECT_EQ(LowRes::GetAnimator(s), nullptr);  // before Create
  VuvAnimation::ClearTable();
  LowRes::Create();
  EXPECT_EQ(LowRes::GetHead(), nullptr);
  EXPECT_EQ(LowRes::GetAnimator(s), nullptr);
}

TEST_F(SoldierAnimatorLowResTest, AMissingClipLeavesTheBasePose) {
  LowRes::Destroy();
  VuvAnimation::ClearTable();
  ChunkWriter w;
  WriteZaf(w, "human_animation_lowrez", WriteSkin(MakeRigSkin()));
  // The second argument names the clip to leave out, here the idle, which is animation class 0.
  WriteZaa(w, "human_animation_lowrez", WriteRigBank(6, "humanlz_rifle_stand_idle"), nullptr);
  ReadAnimationWrappers(w);
  LowRes::Create();
  LowRes::PostLoad();
  EXPECT_EQ(LowRes::GetAnimationClass(0).anim, nullptr);
  TestSoldier s;
  SoldierAnimatorLowRes* idle = Draw(s);
  ASSERT_NE(idle, nullptr);
  idle->GetPose();
  // The skeleton's bind pose, built the same way.
  ZephyrSkeletonShared* shared = VuvAnimation::Find(VekHash("human_animation_lowrez"))->GetSkeleton();
  ZephyrSkeleton<32> skeleton;
  ZephyrPoseStatic<32> bind;
  ZephyrPoseDyn<32> none;
  skeleton.Open(*shared, bind);
  bind.Open(skeleton);
  none.Open(skeleton);
  // No clip is set on none, so bind ends up with the skeleton's own transforms.
  bind.Set(none, true);
  skeleton.BuildWorldMatrices(gMatrixIdentity);
  const int hand = shared->FindJoint(VekTEMPHash("bone_r_hand"));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(idle->GetSkeleton().GetWorldMatrix(hand)(r, c), skeleton.GetWorldMatrix(hand)(r, c));
    }
  }
  // The other clips play.
  TestSoldier runner;
  runner.velocity = {0, 0, 3};
  EXPECT_NE(Draw(runner)->GetClass()->anim, nullptr);
}

}  // namespace
