/*
 * Feeds generated skin files to the reader and checks that a malformed one is refused and a good
 * one yields the expected skeleton and joint sets. A test edits a skin description, WriteSkin
 * turns it into bytes, Load passes those to the reader, and GetSkin gives the result. Joints are
 * linked by name hash in the description but by index once loaded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ZephyrTestSupport.h"
#include "core/VekHash.h"
#include "anim/ZephyrSkinReader.h"
#include "anim/ZephyrSkinShared.h"
#include "support/LogCapture.h"

namespace {

using zephyr_test::Load;

uint32_t SkinKey(const char* name) { return VekTEMPHash(name); }

// root -> hip -> (leg, spine); the joint set names hip and spine.
SkinDesc SmallSkin() {
  SkinDesc skin;
  skin.joints = {SkinJoint::Named("root", {0, 1, 0}),
                 SkinJoint::Named("hip", {0, 0.5f, 0}, AxisAngle({0, 1, 0}, 0.5f)),
                 SkinJoint::Named("leg", {0.2f, -0.5f, 0}),
                 SkinJoint::Named("spine", {0, 0.4f, 0.1f}, AxisAngle({1, 0, 0}, 0.3f))};
  // One parent index for each joint in order, -1 for the root: hip hangs from root, and both leg
  // and spine hang from hip.
  LinkSkinJoints(skin.joints, {-1, 0, 1, 1});
  skin.jointSets = {SkinJointSet{{1, 3}, {2}}};
  return skin;
}

// Each case edits a fresh small skin, so a refusal comes from that edit alone; the unedited skin
// is the control that shows the base is accepted.
TEST(ZephyrSkin, AcceptsAndRefusesFiles) {
  struct Case {
    const char* name;
    std::function<void(SkinDesc&)> change;
    bool accepted;
  };
  // Four joints make 3 the highest valid index and 4 the first one refused. The list limits are
  // tried from both sides, using one repeated index since duplicates are accepted. A link of 0
  // means none: the two-roots case clears the spine's parent and also leg's sibling link, so that
  // only the root count is wrong.
  const Case cases[] = {
      {"the plain skin", [](SkinDesc&) {}, true},
      {"version 8.1", [](SkinDesc& s) { s.minor = 1; }, false},
      {"version 7.0", [](SkinDesc& s) { s.major = 7; }, false},
      {"joint-set count 0", [](SkinDesc& s) { s.jointSets.clear(); }, false},
      {"material count 0", [](SkinDesc& s) { s.materials = 0; }, false},
      {"skin count 0", [](SkinDesc& s) { s.skins = 0; }, false},
      {"SIZE joints above the JONTs", [](SkinDesc& s) { s.sizeOverride[3] = 5; }, false},
      {"SIZE joint sets above the JSETs", [](SkinDesc& s) { s.sizeOverride[1] = 2; }, false},
      {"two roots", [](SkinDesc& s) { s.joints[3].parent = 0; s.joints[2].nextSibling = 0; }, false},
      {"no root", [](SkinDesc& s) { s.joints[0].parent = SkinKey("spine"); }, false},
      {"a sibling naming no joint", [](SkinDesc& s) { s.joints[3].nextSibling = SkinKey("tail"); }, false},
      {"a parent naming no joint", [](SkinDesc& s) { s.joints[2].parent = SkinKey("tail"); }, false},
      {"a JSET of 32 primary indices",
       [](SkinDesc& s) { s.jointSets[0].primary.assign(32, 3); }, true},
      {"a JSET of 33 primary indices",
       [](SkinDesc& s) { s.jointSets[0].primary.assign(33, 3); }, false},
      {"a JSET of 16 secondary indices",
       [](SkinDesc& s) { s.jointSets[0].secondary.assign(16, 2); }, true},
      {"a JSET of 17 secondary indices",
       [](SkinDesc& s) { s.jointSets[0].secondary.assign(17, 2); }, false},
      {"a JSET index at the joint count", [](SkinDesc& s) { s.jointSets[0].primary = {4}; }, false},
      {"a cycle of siblings",
       [](SkinDesc& s) { s.joints[3].nextSibling = SkinKey("leg"); }, false},
      {"a child that is its own parent's ancestor",
       [](SkinDesc& s) { s.joints[2].firstChild = SkinKey("hip"); }, false},
      {"a child shared by two parents",
       [](SkinDesc& s) { s.joints[3].firstChild = SkinKey("leg"); }, false},
      {"a first child naming another parent",
       [](SkinDesc& s) { s.joints[0].firstChild = SkinKey("leg"); }, false},
      {"a root with a sibling", [](SkinDesc& s) { s.joints[0].nextSibling = SkinKey("leg"); }, false},
      {"a bind translation that is not a number",
       [](SkinDesc& s) { s.joints[2].translation.y = std::nanf(""); }, false},
      {"an infinite bind rotation",
       [](SkinDesc& s) { s.joints[3].rotation.x = INFINITY; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SkinDesc skin = SmallSkin();
    c.change(skin);
    ZephyrSkinReader reader;
    EXPECT_EQ(Load(reader, WriteSkin(skin)), c.accepted);
    // A refused file must leave GetSkin null, so that a caller cannot pick up a partly read skin.
    EXPECT_EQ(reader.GetSkin() != nullptr, c.accepted);
  }
}

TEST(ZephyrSkin, SixtyFourJointsLoadAndSixtyFiveAreRefused) {
  for (int joints : {64, 65}) {
    SCOPED_TRACE(joints);
    ZephyrSkinReader reader;
    const bool loaded = Load(reader, WriteSkin(MakeTreeSkin(joints)));
    EXPECT_EQ(loaded, joints == 64);
    if (!loaded) continue;
    const ZephyrSkeletonShared& skeleton = *reader.GetSkin()->GetSkeleton();
    // With all 64 slots in use a lookup of an absent name still ends.
    EXPECT_EQ(skeleton.FindJoint(SkinKey("joint63")), 63);
    EXPECT_EQ(skeleton.FindJoint(SkinKey("absent")), -1);
  }
}

TEST(ZephyrSkin, RootReadThirdMovesToIndexZeroAndJointSetsStayAsStored) {
  SkinDesc skin = SmallSkin();
  // Swapping after linking keeps the tree intact because the links are name hashes; the joint
  // set's indices are plain numbers and do not follow.
  std::swap(skin.joints[0], skin.joints[2]);  // file order: leg, hip, root, spine
  ZephyrSkinReader reader;
  ASSERT_TRUE(Load(reader, WriteSkin(skin)));
  const ZephyrSkinShared& loaded = *reader.GetSkin();
  const ZephyrSkeletonShared& skeleton = *loaded.GetSkeleton();
  EXPECT_EQ(skeleton.GetJoint(0).nameHash, SkinKey("root"));
  EXPECT_EQ(skeleton.GetJoint(2).nameHash, SkinKey("leg"));  // the first JONT took the root's place
  EXPECT_EQ(skeleton.FindJoint(SkinKey("root")), 0);
  EXPECT_EQ(skeleton.FindJoint(SkinKey("leg")), 2);
  EXPECT_EQ(skeleton.FindJoint(SkinKey("hip")), 1);
  // Links are indices into the final order: leg's parent is hip at 1, and hip's first child is leg
  // at 2, not at 0 where leg stood in the file.
  EXPECT_EQ(skeleton.GetJoint(2).parent, 1);
  EXPECT_EQ(skeleton.GetJoint(1).firstChild, 2);
  EXPECT_EQ(skeleton.GetJoint(0).parent, -1);
  EXPECT_EQ(skeleton.GetJoint(2).bindTranslation, VekVector3(0.2f, -0.5f, 0));
  ASSERT_EQ(loaded.GetJointSetCount(), 1);
  const ZephyrSkinShared::JointSet& set = loaded.GetJointSets()[0];
  EXPECT_EQ(set.primaryCount, 2);
  EXPECT_EQ(set.primary[0], 1);
  EXPECT_EQ(set.primary[1], 3);
  EXPECT_EQ(set.secondaryCount, 1);
  // Index 2 is the telling one: it meant root in file order and means leg after the exchange, and
  // remapping would have turned it into 0.
  EXPECT_EQ(set.secondary[0], 2);
}

TEST(ZephyrSkin, FullPrimaryListFillsTheRecordUpToItsCounts) {
  SkinDesc skin = SmallSkin();
  skin.jointSets[0].primary.clear();
  // The remainder keeps the indices within the four joints, running 0, 1, 2, 3 eight times, so
  // entry 31 is 3.
  for (uint32_t i = 0; i < 32; ++i) skin.jointSets[0].primary.push_back(i % 4);
  ZephyrSkinReader reader;
  ASSERT_TRUE(Load(reader, WriteSkin(skin)));
  const ZephyrSkinShared::JointSet& set = reader.GetSkin()->GetJointSets()[0];
  // Viewing the record as bytes pins its layout: 32 primary and 16 secondary bytes put the counts
  // at offsets 48 and 49.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&set);
  EXPECT_EQ(set.primary[31], 3);
  EXPECT_EQ(bytes[48], 32);  // the record's last two bytes: the counts
  EXPECT_EQ(bytes[49], 1);
}

TEST(ZephyrSkin, JointRecordsAreAlignedAndInverseBindUndoesTheWorldBind) {
  const SkinDesc skin = MakeTreeSkin(32);
  ZephyrSkinReader reader;
  ASSERT_TRUE(Load(reader, WriteSkin(skin)));
  const ZephyrSkeletonShared& skeleton = *reader.GetSkin()->GetSkeleton();
  ASSERT_EQ(skeleton.GetJointCount(), 32);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(skeleton.GetJoints()) % 16, 0u);

  // World bind matrices computed here independently, parents first (parent index < child).
  std::vector<VekMatrix> world(32);
  for (int i = 0; i < 32; ++i) {
    const int index = skeleton.FindJoint(skin.joints[i].name);
    // The loaded order must equal the file order, or a parent's world matrix might not be ready
    // when its child needs it.
    ASSERT_EQ(index, i);
    const auto& joint = skeleton.GetJoint(i);
    world[i] = VekMatrix(joint.bindRotation, joint.bindTranslation);
    // The local matrix comes first and the parent's world matrix second; the root, with parent -1,
    // keeps its local matrix as its world matrix.
    if (joint.parent >= 0) world[i] = world[i] * world[joint.parent];
    const VekMatrix product = joint.inverseBind * world[i];
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-5f) << "joint " << i;
      }
    }
  }
}

TEST(ZephyrSkin, JointScaleAndTransformFlag) {
  ZephyrSkinReader reader;
  ASSERT_TRUE(Load(reader, WriteSkin(SmallSkin())));
  ZephyrSkeletonShared& skeleton = *reader.GetSkin()->GetSkeleton();
  const int hip = skeleton.FindJoint(SkinKey("hip"));
  // A joint loads with the transform-animation flag alone; the scale bit appears once a scale
  // other than 1 is set.
  EXPECT_EQ(skeleton.GetJoint(hip).flags, ZephyrSkeletonShared::_HAS_TRANSFORM_ANIMATION);

  skeleton.SetJointScale(SkinKey("hip"), 1.2f);
  EXPECT_EQ(skeleton.GetJoint(hip).scale, 1.2f);
  EXPECT_TRUE(skeleton.GetJoint(hip).flags & ZephyrSkeletonShared::_HAS_SCALE);
  // Scale 1 is the neutral value, so setting it drops the scale flag again.
  skeleton.SetJointScale(SkinKey("hip"), 1.0f);
  EXPECT_EQ(skeleton.GetJoint(hip).scale, 1.0f);
  EXPECT_FALSE(skeleton.GetJoint(hip).flags & ZephyrSkeletonShared::_HAS_SCALE);

  skeleton.SetJointTransformAnimationFlag(SkinKey("hip"), false);
  EXPECT_EQ(skeleton.GetJoint(hip).flags, 0);
  skeleton.SetJointTransformAnimationFlag(SkinKey("hip"), true);
  EXPECT_EQ(skeleton.GetJoint(hip).flags, ZephyrSkeletonShared::_HAS_TRANSFORM_ANIMATION);

  // A name of no joint changes nothing.
  std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(skeleton.GetJoints()),
                              reinterpret_cast<const uint8_t*>(skeleton.GetJoints() + 4));
  skeleton.SetJointScale(SkinKey("tail"), 1.2f);
  skeleton.SetJointTransformAnimationFlag(SkinKey("tail"), false);
  std::vector<uint8_t> after(reinterpret_cast<const uint8_t*>(skeleton.GetJoints()),
                             reinterpret_cast<const uint8_t*>(skeleton.GetJoints() + 4));
  // Comparing the raw bytes of the four joint records catches a stray write to any field, not just
  // to scale and flags.
  EXPECT_EQ(before, after);
}

// Every cut of the file, with the top chunk's size cut to match, is refused without a read
// past the data (the sanitizers watch the exact-size buffer).
TEST(ZephyrSkin, TruncatedFilesAreRefused) {
  LogCapture log;  // the chunk reader reports the children that overrun
  const std::vector<uint8_t> file = WriteSkin(SmallSkin());
  for (size_t cut = 0; cut < file.size(); cut += 4) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(file.begin(), file.begin() + cut);
    // The top chunk has an 8-byte header with a little-endian size at offset 4, so a cut at 20
    // gets size 12. With that size matching, the refusal has to come from what is missing inside.
    // Below 8 bytes there is no whole size field to patch.
    if (cut >= 8) {
      const uint32_t size = uint32_t(cut - 8);
      for (int i = 0; i < 4; ++i) part[4 + i] = uint8_t(size >> (8 * i));
    }
    ZephyrSkinReader reader;
    EXPECT_FALSE(Load(reader, part));
  }
}

}  // namespace
