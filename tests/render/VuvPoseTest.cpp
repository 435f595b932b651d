#include "render/VuvPose.h"

#include <gtest/gtest.h>

#include <string>

#include "Translation.h"
#include "tools/anim/SoldierRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "render/VuvAnimation.h"
#include "render/VuvSkeleton.h"
#include "support/AnimationWrappers.h"

namespace {

VuvSkeleton::Bone MakeBone(const char* name, const VekMatrix& offset) {
  return {offset, VekTEMPHash(name), 0, -1};  // a first child, no sibling
}

// Every joint of a pose of the standard rig is found by its name, pointing at that joint's
// own matrix; a second pose of the same rig writes into the first one's storage.
TEST(RenderPose, ConvertingTheStandardRigGivesEveryJointByName) {
  VuvAnimation::ClearTable();
  ChunkWriter w;
  WriteSoldierRig(w, 1u);
  ReadAnimationWrappers(w);
  VuvAnimation* anim = VuvAnimation::Find(VekHash(RigBankName(0)).Get());
  ASSERT_TRUE(anim && anim->GetSkeleton());

  ZephyrSkeleton<32> skeleton, other;
  ZephyrPoseStatic<32> pose, otherPose;
  ASSERT_TRUE(skeleton.Open(*anim->GetSkeleton(), pose));
  ASSERT_TRUE(other.Open(*anim->GetSkeleton(), otherPose));
  pose.Open(skeleton);
  otherPose.Open(other);
  for (int i = 0; i < kRigJointCount; ++i) {
    skeleton.GetWorldMatrix(i) = Translation(float(i), 0, 0);
    other.GetWorldMatrix(i) = Translation(0, float(i), 0);
  }

  VuvPose vuv;
  EXPECT_EQ(vuv.ConvertFromZephyrPose(pose), kRigJointCount);
  EXPECT_EQ(vuv.GetCount(), uint32_t(kRigJointCount));
  const auto& names = RigJointNames();
  for (int i = 0; i < kRigJointCount; ++i) {
    EXPECT_EQ(vuv.FindJointMatrix(VekTEMPHash(names[size_t(i)].c_str())),
              &skeleton.GetWorldMatrix(i))
        << names[size_t(i)];
  }
  EXPECT_EQ(vuv.ConvertFromZephyrPose(otherPose), kRigJointCount);
  EXPECT_EQ(vuv.GetCount(), uint32_t(kRigJointCount));
  EXPECT_EQ(skeleton.GetWorldMatrix(5).GetTranslation().y, 5.0f);
  EXPECT_EQ(skeleton.GetWorldMatrix(5).GetTranslation().x, 0.0f);
  pose.Close();
  otherPose.Close();
  skeleton.Close();
  other.Close();
  VuvAnimation::ClearTable();
}

// Palettes: a bone in the pose gives offset x pose (offset applied first) or the pose matrix
// alone for hard skinning; a bone the pose lacks gives the offset or the identity.
TEST(RenderPose, PalettesByBoneMapWithMissingBones) {
  VekMatrix posed = Translation(10, 0, 0);
  VuvPose pose;
  pose.SetJointMatrix(VekTEMPHash("arm"), &posed);
  const VuvSkeleton skeleton(
      {MakeBone("arm", Translation(0, 1, 0)), MakeBone("leg", Translation(0, 0, 2))});
  pose.BindToSkeleton(&skeleton);

  const unsigned char map[3] = {1, 0, 7};
  VekMatrix skin[3], hard[3];
  pose.GetSkinMatrices(skin, map, 3);
  pose.GetHardSkinMatrices(hard, map, 3);
  struct Case {
    const char* what;
    VekVector3 got, expected;
  };
  const Case cases[] = {
      {"missing bone: its offset", skin[0].GetTranslation(), {0, 0, 2}},
      {"posed bone: offset then pose", skin[1].GetTranslation(), {10, 1, 0}},
      {"beyond the skeleton: unmoved", skin[2].GetTranslation(), {0, 0, 0}},
      {"hard, missing: identity", hard[0].GetTranslation(), {0, 0, 0}},
      {"hard, posed: the pose", hard[1].GetTranslation(), {10, 0, 0}},
      {"bone matrix of bone 1 (missing)", pose.GetBoneMatrix(1).GetTranslation(), {0, 0, 0}},
      {"bone matrix of bone 0", pose.GetBoneMatrix(0).GetTranslation(), {10, 0, 0}},
      {"bone matrix beyond", pose.GetBoneMatrix(-1).GetTranslation(), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.x, c.expected.x) << c.what;
    EXPECT_EQ(c.got.y, c.expected.y) << c.what;
    EXPECT_EQ(c.got.z, c.expected.z) << c.what;
  }
  EXPECT_EQ(skeleton.GetChildBone(0), 0);
  EXPECT_EQ(skeleton.GetSiblingBone(0), -1);
}

}  // namespace
