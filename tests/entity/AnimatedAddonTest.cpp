/*
 * Checks how an add-on model chooses and advances its own clip from the state it is handed each
 * frame. LoadTail writes a skin and clips as chunks and reads them back, so a test decides whether
 * a run clip exists. A test sets properties, calls PostReadSetup to resolve them, then
 * UpdateState, with NextFrame wherever time should move on. Positions are fractions of a clip: one
 * 1/30 s frame of a 10-frame clip is 0.1.
 */
#include "entity/AnimatedAddon.h"

#include <gtest/gtest.h>

#include "SoldierRigFixture.h"
#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/AnimFixtures.h"
#include "core/VekHash.h"
#include "anim/ZephyrAnim.h"

namespace {

using rig_test::RigTest;

// An add-on resource "tail" with a 20-frame "idle" and, when run is set, a 10-frame
// "runforward", on a 6-joint skin.
void LoadTail(bool run) {
  const SkinDesc skin = MakeTreeSkin(6);
  BankFile bank;
  AddClip(bank, MakeSwingClip("idle", skin, 20));
  if (run) AddClip(bank, MakeSwingClip("runforward", skin, 10));
  ChunkWriter w;
  WriteZaf(w, "tail", WriteSkin(skin));
  WriteZaa(w, "tail", WriteBank(bank), nullptr);
  ReadAnimationWrappers(w);
}

class AnimatedAddonTest : public RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    rig_test::LoadRig(1u);
    soldier = VuvAnimation::Find(VekHash("human_animation_0"))->GetSkeleton();
  }
  // Gives 0 while no clip is set, so a failed lookup shows up as a hash mismatch instead of a null
  // dereference.
  static uint32_t Clip(const AnimatedAddon& a) {
    return a.GetDynamicPose().GetAnim() ? a.GetDynamicPose().GetAnim()->GetNameHash() : 0;
  }
  // Found in SetUp once the rig is loaded; the fixture only borrows it.
  ZephyrSkeletonShared* soldier = nullptr;
};

TEST_F(AnimatedAddonTest, AdvancesOncePerFrameBlendsAndFreezesInAPause) {
  LoadTail(true);
  AnimatedAddon addon(*soldier);
  addon.SetProperty(AnimatedAddon::kAttachJoint, "hp_back");
  addon.SetProperty(AnimatedAddon::kAnimation, "tail");
  addon.SetProperty(0x12345678, "ignored");
  addon.PostReadSetup();
  EXPECT_EQ(addon.GetAttachJoint(), VekTEMPHash("hp_back"));

  addon.UpdateState(AnimatedAddon::kRun);
  EXPECT_EQ(Clip(addon), VekTEMPHash("runforward"));
  const float once = addon.GetDynamicPose().mPosition;
  EXPECT_NEAR(once, (1.0f / 30.0f) * 30.0f / 10.0f, 1e-5f);
  addon.UpdateState(AnimatedAddon::kRun);  // the same frame
  EXPECT_EQ(addon.GetDynamicPose().mPosition, once);
  // Still the weight of a single step: had the repeated call counted, it would be 4/30.
  EXPECT_NEAR(addon.GetBlendWeight(), 2.0f / 30.0f, 1e-5f);

  NextFrame();
  // A proportional step would still move the clip by 0.0005 * 30 / 10 = 0.0015, so the exact
  // comparison below proves that time stood still.
  rig_test::gDeltaTime = 0.0005f;  // a pause
  addon.UpdateState(AnimatedAddon::kRun);
  EXPECT_EQ(addon.GetDynamicPose().mPosition, once);

  // A new state starts its clip and the blend again.
  NextFrame();
  rig_test::gDeltaTime = 1.0f / 30.0f;
  addon.UpdateState(AnimatedAddon::kIdle);
  EXPECT_EQ(Clip(addon), VekTEMPHash("idle"));
  EXPECT_NEAR(addon.GetBlendWeight(), 2.0f / 30.0f, 1e-5f);
  EXPECT_NE(addon.GetPose().FindJointMatrix(VekTEMPHash("joint3")), nullptr);
}

TEST_F(AnimatedAddonTest, AStateWithoutAClipKeepsThePreviousPlaying) {
  LoadTail(false);
  AnimatedAddon addon(*soldier);
  addon.SetProperty(AnimatedAddon::kAnimation, "tail");
  addon.PostReadSetup();
  addon.UpdateState(AnimatedAddon::kIdle);
  NextFrame();
  addon.UpdateState(AnimatedAddon::kRun);  // no run clip: idle plays on
  EXPECT_EQ(addon.GetState(), AnimatedAddon::kRun);
  EXPECT_EQ(Clip(addon), VekTEMPHash("idle"));
  // Two frames of 20 give 0.1; a restart on the state change would give 0.05.
  EXPECT_NEAR(addon.GetDynamicPose().mPosition, 2.0f * (1.0f / 30.0f) * 30.0f / 20.0f, 1e-5f);
  NextFrame();
  // The state did change to run although the clip did not, so idle counts as new here and its
  // position falls back to 0.05.
  addon.UpdateState(AnimatedAddon::kIdle);  // back to idle: it starts again
  EXPECT_NEAR(addon.GetDynamicPose().mPosition, (1.0f / 30.0f) * 30.0f / 20.0f, 1e-5f);
}

// Names that resolve to nothing leave the state at kNone even after UpdateState, and Render has to
// cope with neither model nor clip. The attach joint was not set, so it reads as all ones.
TEST_F(AnimatedAddonTest, WithoutAnimationNothingHappens) {
  AnimatedAddon addon(*soldier);
  addon.SetProperty(AnimatedAddon::kAnimation, "no_such_animation");
  addon.SetProperty(AnimatedAddon::kGameModel, "no_such_model");
  addon.PostReadSetup();
  addon.UpdateState(AnimatedAddon::kRun);
  addon.Render(gMatrixIdentity, VuvColor::WHITE, 0);
  EXPECT_EQ(addon.GetState(), AnimatedAddon::kNone);
  EXPECT_EQ(addon.GetDynamicPose().GetAnim(), nullptr);
  EXPECT_EQ(addon.GetAttachJoint(), 0xFFFFFFFFu);
}

}  // namespace
