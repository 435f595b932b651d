/*
 * Builds the shared animation tables of soldiers from a small test rig and checks them: which clip
 * fills a hole, the ground speed measured for a clip, and the movement chosen for a velocity.
 * Build loads the wanted banks, then runs Create and _PostLoad, which turn the banks present into
 * tables. The remaining tests cover the pool of ten animators shared by the soldiers and the
 * refusal of missing, oversized or surplus data, where a captured log counts the warnings.
 */
#include "entity/SoldierAnimatorClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoldierRigFixture.h"
#include "tools/anim/AnimChunkWriter.h"
#include "core/VekHash.h"
#include "entity/SoldierAnimator.h"
#include "anim/ZephyrAnim.h"
#include "anim/ZephyrSkeletonShared.h"
#include "render/VuvPose.h"
#include "support/LogCapture.h"

namespace {

using rig_test::RigTest;
using rig_test::TestSoldier;
using SAC = SoldierAnimatorClass;

class SoldierAnimatorClassTest : public RigTest {
 protected:
  // Bit i of the mask loads bank i, and the default sets the bit of each bank: for three banks it
  // would be (1 << 3) - 1 = 7. Loading comes first because the tables are made from the banks
  // found at that time.
  SAC& Build(uint32_t banks = (1u << kRigBankCount) - 1) {
    rig_test::LoadRig(banks);
    SAC::Create();
    SAC::_PostLoad();
    return *SAC::Get();
  }
};

// Gives 0 for a missing record as well as for a record without a clip, so an expected hole can be
// compared as 0.
uint32_t ClipOf(const SoldierAnimation* record) {
  return record && record->mAnim ? record->mAnim->GetNameHash() : 0;
}

TEST_F(SoldierAnimatorClassTest, FallbackCascadeFillsTheTables) {
  const SAC& c = Build();
  struct Case {
    const char* what;
    const SoldierAnimation* got;
    const char* clip;
  };
  // The bank numbers follow from the labels: 0 rifle, 1 bazooka, 2 pistol, 3 grenade, 4 tool, 5
  // sabre, 6 tarsk, 7 velm, 9 pellac. Holes are filled in a chain, so the order of filling
  // matters: the pellac's walk comes from the sabre, the sabre's from the tool and the tool's from
  // the pistol. Crouch likewise takes its idle from stand before its turn takes that idle. Some
  // holes stay: the crouching grenade shot borrows the standing one, the crouching rifle shot is
  // left empty.
  const Case cases[] = {
      {"crouch idle from stand", c.Movement(SAC::kCrouch, 0), "human_rifle_stand_idle_emote"},
      {"crouch turn from its idle", c.Movement(SAC::kCrouch, 4), "human_rifle_stand_idle_emote"},
      {"prone keeps its own idle", c.Movement(SAC::kProne, 0), "human_rifle_prone_idle_emote"},
      {"prone variant from prone idle", c.Movement(SAC::kProne, 2), "human_rifle_prone_idle_emote"},
      {"bazooka alert is its stand record", c.AlertMovement(1, 5), "human_bazooka_stand_walkforward"},
      {"pistol shoot from shoot2", c.Weapon(SAC::kStand, 2, 1), "human_pistol_stand_shoot2"},
      {"pistol shoot3 from shoot2", c.Weapon(SAC::kStand, 2, 3), "human_pistol_stand_shoot2"},
      {"tool takes the pistol's walk", c.UpperMovement(SAC::kStand, 4, 5), "human_pistol_stand_walkforward"},
      {"sabre through the tool", c.UpperMovement(SAC::kStand, 5, 5), "human_pistol_stand_walkforward"},
      {"pellac through the sabre", c.UpperMovement(SAC::kStand, 9, 5), "human_pistol_stand_walkforward"},
      {"tool's shots are the pistol's", c.Weapon(SAC::kStand, 4, 1), "human_pistol_stand_shoot2"},
      {"velm takes the rifle's walk", c.UpperMovement(SAC::kStand, 7, 5), "human_rifle_stand_walkforward"},
      {"rifle charge from shoot3", c.Weapon(SAC::kStand, 0, 4), "human_rifle_stand_shoot"},
      {"rifle shoot2 from shoot", c.Weapon(SAC::kStand, 0, 2), "human_rifle_stand_shoot"},
      {"crouch grenade shot from stand", c.Weapon(SAC::kCrouch, 3, 1), "human_grenade_stand_shoot"},
      {"crouch rifle shot still missing", c.Weapon(SAC::kCrouch, 0, 1), nullptr},
      {"pistol's own jump", c.UpperAction(2, 0), "human_pistol_jump"},
      {"tool's jump from the pistol", c.UpperAction(4, 0), "human_pistol_jump"},
      {"action 30 names action 27's clip", c.Action(30), "human_rifle_stand_death_backward"},
      {"rifle alert run", c.AlertMovement(0, 7), "human_rifle_stand_runforward_alert"},
      {"tarsk alert run from the rifle", c.AlertMovement(6, 7), "human_rifle_stand_runforward_alert"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(ClipOf(k.got), k.clip ? VekTEMPHash(k.clip) : 0u);
  }
  EXPECT_EQ(c.Movement(SAC::kCrouch, 0), c.Movement(SAC::kStand, 0));  // the same record
  // Pointers are compared, not clips: the alert table refers to the stand record itself, so a
  // change to one shows in the other.
  EXPECT_EQ(c.AlertMovement(1, 5), c.UpperMovement(SAC::kStand, 1, 5));
  EXPECT_EQ(c.AlertMovement(1, 5)->mVelocityZ, 0.0f);  // no root motion measured for it
  EXPECT_EQ(c.Weapon(SAC::kStand, 0, 1)->mBlendTime, 2);
  EXPECT_EQ(c.Movement(SAC::kProne, 5)->mBlendTime, 40);
  EXPECT_FALSE(c.Movement(SAC::kStand, 3)->mLoop);
  EXPECT_TRUE(c.Action(5)->mLoop);
  // GetWeaponAnimation leaves a hole null; the movement lookups fall back.
  EXPECT_EQ(c.GetWeaponAnimation(SAC::kCrouch, 0, 1), nullptr);
  EXPECT_EQ(ClipOf(c.GetUpperBodyMovementAnimation(3, SAC::kStand, 0, false)),
            VekTEMPHash("human_rifle_stand_idle_emote"));
  EXPECT_EQ(ClipOf(c.GetLowerBodyMovementAnimation(7, SAC::kStand, 2, true)),
            VekTEMPHash("human_rifle_stand_runforward_alert"));
  EXPECT_EQ(ClipOf(c.GetLowerBodyMovementAnimation(5, SAC::kStand, 2, true)),
            VekTEMPHash("human_rifle_stand_walkforward"));
  // 20 frames at 30 a second last 0.667 s; kNoAction has no length.
  EXPECT_NEAR(c.GetAnimationTime(21), 20.0f / 30.0f, 1e-6f);
  EXPECT_EQ(c.GetAnimationTime(SAC::kNoAction), 0.0f);
}

TEST_F(SoldierAnimatorClassTest, RootMotionSpeedsWithForcedSigns) {
  const SAC& c = Build();
  struct Case {
    const char* what;
    const SoldierAnimation* record;
    float vx, vz;
  };
  // Left is +X and forward +Z. Where a clip moves against its name, the speed keeps its size and
  // takes the sign of the name: the crouching forward walk comes out as +0.9 and the run to the
  // right as -3.5. Actions keep what was measured, as the forward death with z = -1.0 shows, and
  // the idle stays at zero.
  const Case cases[] = {
      {"walk forward as measured", c.Movement(SAC::kStand, 5), 0.0f, 1.5f},
      {"run backward as measured", c.Movement(SAC::kStand, 8), 0.0f, -4.0f},
      {"run left as measured", c.Movement(SAC::kStand, 12), 4.0f, 0.0f},
      {"walk forward moving backwards", c.Movement(SAC::kCrouch, 5), 0.0f, 0.9f},
      {"walk backward as measured", c.Movement(SAC::kCrouch, 6), 0.0f, -1.0f},
      {"run right moving left", c.Movement(SAC::kStand, 11), -3.5f, 0.0f},
      {"alert run", c.AlertMovement(0, 7), 0.0f, 4.5f},
      {"death forward unforced", c.Action(26), 0.5f, -1.0f},
      {"idle not measured", c.Movement(SAC::kStand, 0), 0.0f, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_NE(k.record, nullptr);
    EXPECT_NEAR(k.record->mVelocityX, k.vx, 0.01f);
    EXPECT_NEAR(k.record->mVelocityZ, k.vz, 0.01f);
  }
}

TEST_F(SoldierAnimatorClassTest, MovementChoice) {
  const SAC& c = Build();
  struct Case {
    const char* what;
    float vx, vz;
    int posture, previous;
    float scale;
    bool alert;
    int move;
    float heading;  // NAN: not checked
  };
  const float kNoCheck = NAN;
  // The previous movement decides close cases. At 5.1 backward, movement 8 runs on and 6 walks on;
  // 5.6 is enough to turn that walk into a run. A prone soldier heading 1.5 rad off goes backward
  // from idle but forward when already walking or running. The scale divides the speed: 0.5 / 2 =
  // 0.25 is too slow to walk, 0.5 / 1 is not. Headings are held to 1.2566 rad (0.4 pi), which is
  // why 1.5 and atan2(1, 0.2) = 1.37 give the same result.
  const Case cases[] = {
      {"slow", 0.2f, -0.25f, 0, 0, 1.0f, false, 0, kNoCheck},
      {"faster than 8", 0.0f, 9.0f, 0, 0, 1.0f, false, 0, kNoCheck},
      {"backward at 4 walks", 0.0f, -4.0f, 0, 0, 1.0f, false, 6, 0.0f},
      {"backward at 5.6 runs", 0.0f, -5.6f, 0, 6, 1.0f, false, 8, kNoCheck},
      {"running backward keeps running above 5", 0.0f, -5.1f, 0, 8, 1.0f, false, 8, kNoCheck},
      {"walking backward at 5.1 walks on", 0.0f, -5.1f, 0, 6, 1.0f, false, 6, kNoCheck},
      {"forward walk", 0.0f, 1.5f, 0, 0, 1.0f, false, 5, 0.0f},
      {"strafe left", 2.0f, 0.5f, 0, 0, 1.0f, false, 10, kNoCheck},
      {"strafe right fast", -6.0f, 0.5f, 0, 0, 1.0f, false, 11, kNoCheck},
      {"prone heading 1.5 from idle goes backward", 0.5f * std::sin(1.5f), 0.5f * std::cos(1.5f),
       2, 0, 1.0f, false, 6, kNoCheck},
      {"prone heading 1.5 while walking goes forward", 0.5f * std::sin(1.5f),
       0.5f * std::cos(1.5f), 2, 5, 1.0f, false, 5, 1.2566371f},
      {"prone heading 1.5 after a run goes forward", 0.5f * std::sin(1.5f),
       0.5f * std::cos(1.5f), 2, 7, 1.0f, false, 5, 1.2566371f},
      {"scaled below the threshold", 0.0f, 0.5f, 0, 0, 2.0f, false, 0, kNoCheck},
      {"unscaled above it", 0.0f, 0.5f, 0, 0, 1.0f, false, 5, kNoCheck},
      {"crouch has no strafe: sideways is forward", 1.0f, 0.2f, 1, 5, 1.0f, false, 5, 1.2566371f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    float dt = 0.1f;
    float heading = 0.0f;
    EXPECT_EQ(c.GetMovementAnimation(k.vx, k.vz, dt, heading, k.posture, k.previous, k.scale,
                                     k.alert),
              k.move);
    if (!std::isnan(k.heading)) {
      EXPECT_NEAR(heading, k.heading, 1e-5f);
    }
  }
  // The clip advances in proportion to the ground speed over its own.
  float dt = 0.1f, heading = 0.0f;
  // At 0.75 against the clip's own 1.5 the ratio is 0.5, and with the small addition the frame
  // time of 0.1 becomes 0.0525.
  c.GetMovementAnimation(0.0f, 0.75f, dt, heading, SAC::kStand, 0, 1.0f, false);
  EXPECT_NEAR(dt, 0.1f * (0.5f + 0.05f * 0.5f), 1e-3f);
}

TEST_F(SoldierAnimatorClassTest, VelocityAnimChangeIsWalkAndRunOfOneDirection) {
  // The third number is the expected answer. Walk and run of one direction are two apart (5 and 7,
  // 6 and 8); 5 to 8 also changes direction and 5 to 5 changes nothing.
  const int pairs[][3] = {{5, 7, 1}, {7, 5, 1}, {6, 8, 1}, {8, 6, 1}, {9, 11, 1}, {11, 9, 1},
                          {10, 12, 1}, {12, 10, 1}, {5, 8, 0}, {5, 5, 0}, {0, 5, 0}, {9, 12, 0}};
  for (const auto& p : pairs) {
    EXPECT_EQ(SAC::IsVelocityAnimChange(p[0], p[1]), p[2] == 1) << p[0] << " " << p[1];
  }
}

TEST_F(SoldierAnimatorClassTest, EleventhOwnerTakesTheLeastRecentlyDrawnAnimator) {
  SAC& c = Build();
  TestSoldier soldiers[11];
  SoldierAnimator* taken[11] = {};
  VuvPose pose;
  // No frame passes in this loop, so the order of the SetupPose calls alone makes taken[0] the
  // oldest when the eleventh soldier asks.
  for (int i = 0; i < 11; ++i) {
    taken[i] = c.GetAnimator();
    ASSERT_NE(taken[i], nullptr);
    taken[i]->SetNewOwner(0, &soldiers[i], c.GetSkeleton(), c.GetUpperBodyMask(),
                          c.GetLowerBodyMask(), 1.0f, nullptr);
    taken[i]->SetAction(0, soldiers[i].matrix, 0, 0.0f);
    taken[i]->SetupPose(pose);
  }
  for (int i = 1; i < 10; ++i) EXPECT_NE(taken[i], taken[0]);
  EXPECT_EQ(taken[10], taken[0]);
  EXPECT_FALSE(taken[0]->IsOwnedBy(&soldiers[0], 0));
  EXPECT_TRUE(taken[0]->IsOwnedBy(&soldiers[10], 0));
  // Drawing soldier 1 again makes soldier 2's animator the next to go.
  rig_test::RigTest::NextFrame();
  taken[1]->SetupPose(pose);
  // From the oldest the order was 1, 2 to 9, then 0, which soldier 10 drew last; drawing 1 again
  // puts 2 in front.
  EXPECT_EQ(c.GetAnimator(), taken[2]);
}

TEST_F(SoldierAnimatorClassTest, MissingDataIsRefusedSoundly) {
  {
    LogCapture log;
    SAC::Create();  // no standard bank loaded
    SAC::_PostLoad();
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(SAC::Get()->GetAnimator(), nullptr);
    SAC::Destroy();
  }
  // Without the action bank there is no jet-pack pose: the ribcage matrix is the identity.
  const SAC& c = Build((1u << kRigBankCount) - 1 - (1u << 1));
  // Action 21 is filled from the bank left out above, whose bit 1 was subtracted from the mask.
  EXPECT_EQ(c.Action(21), nullptr);
  const VekMatrix& m = c.GetJetpackRibcageMatrix();
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m(r, k), r == k ? 1.0f : 0.0f);
  }
}

// A standard bank whose skin has more joints than a soldier's pose holds: its skeleton is
// refused with a warning and the next standard bank's serves, the tables built on it.
TEST_F(SoldierAnimatorClassTest, StandardSkeletonBeyondThePoseIsRefused) {
  const SkinDesc skin = MakeRigSkin(8);
  ChunkWriter w;
  WriteZaf(w, RigBankName(0), WriteSkin(skin));
  WriteZaa(w, RigBankName(0), WriteRigBank(0), nullptr);
  ReadAnimationWrappers(w);
  // Subtracting 1 clears bit 0: bank 0 was already read in above with its oversized skin, and the
  // usual one must not be loaded as well.
  rig_test::LoadRig((1u << kRigBankCount) - 1 - 1u);  // the other banks as usual
  VuvAnimation* first = VuvAnimation::Find(VekHash(RigBankName(0)).Get());
  VuvAnimation* second = VuvAnimation::Find(VekHash(RigBankName(1)).Get());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->GetSkeleton()->GetJointCount(), kRigJointCount + 8);

  LogCapture log;
  SAC::Create();
  SAC::_PostLoad();
  SAC& c = *SAC::Get();
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(c.GetSkeleton(), second->GetSkeleton());
  // Refusing the skeleton doesn't drop the bank, which still counts among the six.
  EXPECT_EQ(c.GetNumBanks(), 6);  // its clips still serve
  ASSERT_NE(c.Movement(SAC::kStand, 5), nullptr);
  EXPECT_NEAR(c.Movement(SAC::kStand, 5)->mVelocityZ, 1.5f, 0.01f);
  EXPECT_NE(c.GetAnimator(), nullptr);
}

TEST_F(SoldierAnimatorClassTest, SeventeenthBankIsRefused) {
  SAC& c = Build();
  ASSERT_EQ(c.GetNumBanks(), 6);
  ChunkWriter w;
  // Six banks and eleven more make 17, one above the limit of 16. The contents are alike but the
  // names differ, so they count as separate banks.
  for (int i = 0; i < 11; ++i) {
    WriteZaa(w, "extra" + std::to_string(i), WriteRigBank(6), nullptr);
  }
  ReadAnimationWrappers(w);
  LogCapture log;
  for (int i = 0; i < 11; ++i) {
    VuvAnimation* extra = VuvAnimation::Find(VekHash(("extra" + std::to_string(i)).c_str()).Get());
    ASSERT_NE(extra, nullptr);
    c._AddBank(*extra);
    // Had the repeat been counted, two banks would be refused and two warnings logged instead of
    // one.
    if (i == 0) c._AddBank(*extra);  // a listed bank is ignored
  }
  EXPECT_EQ(c.GetNumBanks(), 16);
  EXPECT_EQ(log.Count(), 1u);
  // With the jet-pack pose the ribcage sits above the spine.
  EXPECT_GT(c.GetJetpackRibcageMatrix().GetTranslation().y, 1.0f);
}

}  // namespace
