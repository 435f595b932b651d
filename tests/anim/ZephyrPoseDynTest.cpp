#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ZephyrTestSupport.h"
#include "core/VekHash.h"
#include "anim/ZephyrAnimBank.h"
#include "anim/ZephyrAnimBankReader.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "anim/ZephyrSkinReader.h"
#include "anim/ZephyrSkinShared.h"

namespace {

using zephyr_test::Load;

uint32_t H(const char* name) { return VekTEMPHash(name); }

// A clip over the skin's joints whose every joint turns by 0.1 rad per frame about y and
// moves by (f, 2f, -f) from its bind offset, so that frames can be told apart.
ClipSamples CountingClip(const SkinDesc& skin, int frames, const char* name = "count") {
  ClipSamples clip;
  clip.name = H(name);
  clip.frames = frames;
  for (const SkinJoint& bind : skin.joints) {
    ClipSamples::Joint joint;
    joint.name = bind.name;
    for (int f = 0; f < frames; ++f) {
      joint.rotations.push_back(AxisAngle({0, 1, 0}, 0.1f * float(f)));
      joint.translations.push_back(bind.translation + VekVector3(float(f), 2.0f * float(f), -float(f)));
    }
    clip.joints.push_back(joint);
  }
  return clip;
}

// A skin, a bank of clips over it, and a 32-joint skeleton instance with its poses.
template <int N>
struct Rig {
  explicit Rig(const SkinDesc& skinDesc, const std::vector<ClipSamples>& clips) {
    EXPECT_TRUE(Load(skin, WriteSkin(skinDesc)));
    BankFile file;
    for (const ClipSamples& clip : clips) AddClip(file, clip);
    EXPECT_TRUE(Load(bank, WriteBank(file)));
    shared = skin.GetSkin()->GetSkeleton();
    EXPECT_TRUE(skeleton.Open(*shared, pose));
    pose.Open(skeleton);
    dyn.Open(skeleton);
  }
  ZephyrAnim* Clip(const char* name) { return bank.GetBank()->Find(H(name)); }

  ZephyrSkinReader skin;
  ZephyrAnimBankReader bank;
  ZephyrSkeletonShared* shared = nullptr;
  ZephyrSkeleton<N> skeleton;
  ZephyrPoseStatic<N> pose;
  ZephyrPoseDyn<N> dyn;
};

// A clip joint at an integer frame, decoded with a state of its own.
ZephyrTransform Frame(const ZephyrAnim& clip, int joint, int frame) {
  ZephyrAnimJoint::DecompQuatState r;
  ZephyrAnimJoint::DecompTranState t;
  ZephyrTransform out;
  clip.GetJoint(joint).DecompQuatToFrame(out.rotation, uint16_t(frame), r);
  clip.GetJoint(joint).DecompTranToFrame(out.translation, uint16_t(frame), t);
  return out;
}

void ExpectTransform(const ZephyrTransform& a, const ZephyrTransform& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.rotation.x, b.rotation.x, tolerance);
  EXPECT_NEAR(a.rotation.y, b.rotation.y, tolerance);
  EXPECT_NEAR(a.rotation.z, b.rotation.z, tolerance);
  EXPECT_NEAR(a.rotation.w, b.rotation.w, tolerance);
  EXPECT_NEAR(a.translation.x, b.translation.x, tolerance);
  EXPECT_NEAR(a.translation.y, b.translation.y, tolerance);
  EXPECT_NEAR(a.translation.z, b.translation.z, tolerance);
}

void ExpectMatrixNear(const VekMatrix& a, const VekMatrix& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), 1e-4f) << r << "," << c;
  }
}

TEST(ZephyrPose, UpdateMovesWrapsAndFinishes) {
  struct Case {
    const char* name;
    int frames;
    bool looping;
    bool reverse;
    float start;
    float dt;         // seconds per update, at 30 frames per second
    int updates;
    float position;   // after the updates
    bool finished;    // after the last update
  };
  const Case cases[] = {
      {"non-looping 31 frames, just short of the end", 31, false, false, 0.0f, 1.0f / 30, 30,
       30.0f / 31, false},
      {"non-looping 31 frames reaches 1", 31, false, false, 0.0f, 1.0f / 30, 32, 1.0f, true},
      {"non-looping stays at 1 and finished", 31, false, false, 0.0f, 1.0f / 30, 60, 1.0f, true},
      {"a loop wraps 1.25 to 0.25", 10, true, false, 0.95f, 0.1f, 1, 0.25f, true},
      {"finished only for the wrapping update", 10, true, false, 0.95f, 0.1f, 2, 0.55f, false},
      {"reverse loop from 0.1 by 0.3 gives 0.8", 10, true, true, 0.1f, 0.1f, 1, 0.8f, true},
      {"reverse non-looping stops at 0", 10, false, true, 0.1f, 0.1f, 2, 0.0f, true},
  };
  const SkinDesc skin = MakeTreeSkin(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig<32> rig(skin, {CountingClip(skin, c.frames)});
    rig.dyn.mLooping = c.looping;
    rig.dyn.mReverse = c.reverse;
    rig.dyn.SetAnimation(rig.Clip("count"), 30.0f);
    rig.dyn.mPosition = c.start;
    for (int i = 0; i < c.updates; ++i) rig.dyn.Update(c.dt);
    EXPECT_NEAR(rig.dyn.mPosition, c.position, 1e-5f);
    EXPECT_EQ(rig.dyn.mFinished, c.finished);
  }
}

TEST(ZephyrPose, SamplingPicksAndBlendsFrames) {
  struct Case {
    const char* name;
    int frames;
    bool looping;
    bool interpolate;
    float frame;     // given to SetFrameNumFloat
    int first;       // the frames the sample lies between, and where
    int second;
    float fraction;
    bool carry;      // the last frame's translation added to the second's (a loop's wrap)
  };
  const Case cases[] = {
      {"between two frames", 10, false, true, 3.25f, 3, 4, 0.25f, false},
      {"9.5 of a looping 10-frame clip: frame 9 toward frame 1", 10, true, true, 9.5f, 9, 1, 0.5f,
       true},
      {"9.5 of a non-looping clip gives frame 9", 10, false, true, 9.5f, 9, 9, 0.5f, false},
      {"without interpolation 0.5 of 4 frames is frame 1", 4, false, false, 1.5f, 1, 1, 0.0f,
       false},
      {"past F / (F - 1) the last frame holds", 10, true, true, 12.0f, 9, 9, 0.0f, false},
      {"a one-frame clip", 1, true, true, 0.0f, 0, 0, 0.0f, false},
  };
  const SkinDesc skin = MakeTreeSkin(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig<32> rig(skin, {CountingClip(skin, c.frames)});
    ZephyrAnim& clip = *rig.Clip("count");
    rig.dyn.mLooping = c.looping;
    rig.dyn.mInterpolate = c.interpolate;
    rig.dyn.SetAnimation(&clip, 30.0f);
    EXPECT_TRUE(rig.dyn.SetFrameNumFloat(c.frame));
    const ZephyrTransform a = Frame(clip, 1, c.first);
    ZephyrTransform b = Frame(clip, 1, c.second);
    if (c.carry) b.translation += Frame(clip, 1, c.frames - 1).translation;
    // A sample on a frame is that frame's values as decoded (not renormalised).
    ZephyrTransform expected = a;
    if (c.fraction != 0.0f) {
      expected.rotation = Interpolate(a.rotation, b.rotation, c.fraction);
      expected.translation = Interpolate(a.translation, b.translation, c.fraction);
    }
    ZephyrTransform sample;
    rig.dyn.GetJointTransform(sample, 1);
    ExpectTransform(sample, expected);
    // The root translation follows the position that was set.
    ZephyrTransform root;
    rig.dyn.GetJointTransform(root, 0);
    EXPECT_EQ(rig.dyn.mRootTranslation, root.translation);
  }
}

TEST(ZephyrPose, SetFrameNumPlacesThePosition) {
  const SkinDesc skin = MakeTreeSkin(2);
  Rig<32> rig(skin, {CountingClip(skin, 5, "five"), CountingClip(skin, 1, "one")});
  rig.dyn.SetAnimation(rig.Clip("five"), 30.0f);
  rig.dyn.SetFrameNumFloat(2.0f);
  EXPECT_EQ(rig.dyn.mPosition, 0.5f);
  rig.dyn.SetFrameNum(4);
  EXPECT_EQ(rig.dyn.mPosition, 1.0f);
  rig.dyn.SetAnimation(rig.Clip("one"), 30.0f);
  rig.dyn.SetFrameNum(3);
  EXPECT_EQ(rig.dyn.mPosition, 0.0f);
}

TEST(ZephyrPose, RebindingTheSameClipKeepsItsStatesAndRestartsThePosition) {
  const SkinDesc skin = MakeTreeSkin(3);
  Rig<32> rig(skin, {CountingClip(skin, 10)});
  ZephyrAnim* clip = rig.Clip("count");
  rig.dyn.SetAnimation(clip, 30.0f);
  rig.dyn.SetFrameNum(6);
  ZephyrTransform t;
  rig.dyn.GetJointTransform(t, 1);
  rig.dyn.mPosition = 0.7f;
  rig.dyn.SetAnimation(clip, 15.0f);
  EXPECT_EQ(rig.dyn.mPosition, 0.0f);
  EXPECT_EQ(rig.dyn.mRate, 15.0f);
  // The states were not reset: frame 6 of joint 1 is served again without a stream read.
  const uint64_t before = ZephyrAnimJoint::StreamBytesRead();
  rig.dyn.GetRotationCached(t.rotation, 1, 6);
  EXPECT_EQ(ZephyrAnimJoint::StreamBytesRead(), before);
}

TEST(ZephyrPose, SetAndBlendForJointsTheClipHasAndLacks) {
  // The clip animates root and joint1 only; joint2 is missing from it.
  const SkinDesc skin = MakeTreeSkin(3);
  ClipSamples partial = CountingClip(skin, 5);
  partial.joints.pop_back();
  Rig<32> rig(skin, {partial});
  ZephyrAnim& clip = *rig.Clip("count");
  rig.dyn.mInterpolate = false;  // samples are then the decoded frame exactly
  rig.dyn.SetAnimation(&clip, 30.0f);
  rig.dyn.SetFrameNum(2);
  EXPECT_EQ(rig.dyn.ClipJointOf(2), -1);

  const ZephyrTransform marker{AxisAngle({1, 0, 0}, 1.0f), {7, 8, 9}};
  const ZephyrSkeletonShared::Joint& bind = rig.shared->GetJoint(2);
  const ZephyrTransform bindPose{bind.bindRotation, bind.bindTranslation};
  const ZephyrTransform frame2 = Frame(clip, 1, 2);

  struct Case {
    const char* name;
    void (*apply)(Rig<32>&);
    bool joint1TakesTheClip;
    bool joint2TakesTheBind;
    float tolerance;  // blends go through the spherical interpolation's table sines
  };
  const Case cases[] = {
      {"Set without the bind-pose flag", [](Rig<32>& r) { r.pose.Set(r.dyn, false); }, true, false, 1e-6f},
      {"Set with the bind-pose flag", [](Rig<32>& r) { r.pose.Set(r.dyn, true); }, true, true, 1e-6f},
      {"Set through a mask without joint 1",
       [](Rig<32>& r) {
         ZephyrJointMask mask;
         mask.Set(2);
         r.pose.Set(r.dyn, mask, true);
       },
       false, true, 1e-6f},
      {"Blend at 0 keeps", [](Rig<32>& r) { r.pose.Blend(r.dyn, 0.0f); }, false, false, 1e-4f},
      {"Blend at 1 takes", [](Rig<32>& r) { r.pose.Blend(r.dyn, 1.0f); }, true, false, 1e-3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.pose.GetTransform(1) = marker;
    rig.pose.GetTransform(2) = marker;
    c.apply(rig);
    ExpectTransform(rig.pose.GetTransform(1), c.joint1TakesTheClip ? frame2 : marker, c.tolerance);
    ExpectTransform(rig.pose.GetTransform(2), c.joint2TakesTheBind ? bindPose : marker, c.tolerance);
  }

  // Halfway, and an unset translation takes the sample whole.
  rig.pose.GetTransform(1) = marker;
  rig.pose.Blend(rig.dyn, 0.5f);
  EXPECT_EQ(rig.pose.GetTransform(1).translation, Interpolate(marker.translation, frame2.translation, 0.5f));
  ZephyrPoseStatic<32> fresh;
  fresh.Open(rig.skeleton);
  EXPECT_EQ(fresh.GetTransform(1).translation.y, ZephyrPoseStatic<32>::kUnsetY);
  fresh.Blend(rig.dyn, 0.25f);
  ExpectTransform(fresh.GetTransform(1), frame2);
}

TEST(ZephyrPose, WorldMatricesFollowThePoseFlagsScaleAndDummyRoot) {
  // root -> hip -> (arm, DummyRoot -> hand)
  SkinDesc skin;
  skin.joints = {SkinJoint::Named("root"), SkinJoint::Named("hip", {0, 1, 0}),
                 SkinJoint::Named("arm", {1, 0, 0}), SkinJoint::Named("DummyRoot", {0, 0, 3}),
                 SkinJoint::Named("hand", {0, 0.5f, 0})};
  LinkSkinJoints(skin.joints, {-1, 0, 1, 1, 3});
  Rig<32> rig(skin, {CountingClip(skin, 4)});
  rig.dyn.SetAnimation(rig.Clip("count"), 30.0f);
  rig.dyn.SetFrameNum(1);
  rig.pose.Set(rig.dyn, true);
  VekMatrix root;
  root.Reset();
  root.SetTranslation(VekVector3(10, 0, 0));

  const int hip = rig.shared->FindJoint(H("hip"));
  const int arm = rig.shared->FindJoint(H("arm"));
  const int dummy = rig.shared->FindJoint(H("DummyRoot"));
  const int hand = rig.shared->FindJoint(H("hand"));
  auto local = [&](int j, const VekVector3& t) {
    return VekMatrix(rig.pose.GetTransform(j).rotation, t);
  };

  rig.skeleton.BuildWorldMatrices(root);
  // Joint 0 takes its rotation only; the root matrix carries the motion.
  ExpectMatrixNear(rig.skeleton.GetWorldMatrix(0),
                   VekMatrix(rig.pose.GetTransform(0).rotation, gVectorZero) * root);
  const VekMatrix hipWorld = local(hip, rig.pose.GetTransform(hip).translation) * rig.skeleton.GetWorldMatrix(0);
  ExpectMatrixNear(rig.skeleton.GetWorldMatrix(hip), hipWorld);
  ExpectMatrixNear(rig.skeleton.GetWorldMatrix(dummy), hipWorld);  // whatever its pose
  ExpectMatrixNear(rig.skeleton.GetWorldMatrix(hand),
                   local(hand, rig.pose.GetTransform(hand).translation) * hipWorld);

  // A cleared translation flag keeps the bind translation; a scale of 1.2 lengthens it.
  rig.shared->SetJointTransformAnimationFlag(H("arm"), false);
  rig.skeleton.BuildWorldMatrices(root);
  ExpectMatrixNear(rig.skeleton.GetWorldMatrix(arm), local(arm, {1, 0, 0}) * hipWorld);
  rig.shared->SetJointScale(H("arm"), 1.2f);
  rig.skeleton.BuildWorldMatrices(root);
  ExpectMatrixNear(rig.skeleton.GetWorldMatrix(arm), local(arm, {1.2f, 0, 0}) * hipWorld);
  const VekVector3 offset =
      rig.skeleton.GetWorldMatrix(arm).GetTranslation() - hipWorld.GetTranslation();
  EXPECT_NEAR(Length(offset), 1.2f, 1e-5f);

  // Rebuilding the children of hip after turning it moves its subtree along.
  VekMatrix turned = rig.skeleton.GetWorldMatrix(hip);
  turned.RotateY(0.5f);
  rig.skeleton.GetWorldMatrix(hip) = turned;
  rig.skeleton.BuildChildrenWorldMatrices(hip, false);
  ExpectMatrixNear(rig.skeleton.GetWorldMatrix(dummy), turned);
}

TEST(ZephyrPose, LimitsOfTheTemplates) {
  // 40 joints: too many for 32, fine for 64; a 40-joint clip on the 64-joint template plays
  // every joint, and on a 32-joint template leaves joints 32 and up unbound.
  const SkinDesc skin = MakeTreeSkin(40);
  ZephyrSkinReader skinReader;
  ASSERT_TRUE(Load(skinReader, WriteSkin(skin)));
  ZephyrSkeletonShared& shared = *skinReader.GetSkin()->GetSkeleton();
  {
    ZephyrSkeleton<32> small;
    ZephyrPoseStatic<32> pose;
    EXPECT_FALSE(small.Open(shared, pose));
    EXPECT_EQ(small.GetShared(), nullptr);
  }
  Rig<64> rig(skin, {CountingClip(skin, 6)});
  ZephyrAnim& clip = *rig.Clip("count");
  rig.dyn.SetAnimation(&clip, 30.0f);
  rig.dyn.SetFrameNum(3);
  rig.pose.Set(rig.dyn, false);
  ExpectTransform(rig.pose.GetTransform(39), Frame(clip, 39, 3));
  rig.dyn.Init();
  EXPECT_EQ(rig.dyn.GetSkeleton(), nullptr);
  EXPECT_EQ(rig.dyn.mPosition, 0.0f);
  EXPECT_EQ(rig.dyn.mRate, 30.0f);

  Rig<32> small(MakeTreeSkin(20), {});
  ZephyrAnimInst<32> inst;
  inst.SetAnim(&clip, &small.skeleton);
  EXPECT_EQ(inst.SkeletonJointOf(5), 5);
  EXPECT_EQ(inst.SkeletonJointOf(25), -1);  // the 20-joint skeleton lacks it
  EXPECT_EQ(inst.SkeletonJointOf(35), -1);  // beyond N: never bound
}

}  // namespace
