#include "render/VuvSkeleton.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "tools/render/SkeletonWriter.h"
#include "render/VuvPose.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

// Reads the chunk the writer holds, from a buffer of exactly its bytes.
VuvSkeleton* ReadWritten(const ChunkWriter& w) {
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  return VuvSkeleton::Read(chunk);
}

// A "skel" of the children the function adds.
VuvSkeleton* ReadSkel(const std::function<void(ChunkWriter&)>& children) {
  ChunkWriter w;
  w.Begin("skel");
  children(w);
  w.End();
  return ReadWritten(w);
}

VuvSkeleton* ReadSkel(const SkeletonDesc& desc) {
  ChunkWriter w;
  WriteSkeleton(w, desc);
  return ReadWritten(w);
}

class RenderSkeleton : public ::testing::Test {
 protected:
  void TearDown() override { VuvSkeleton::ClearAll(); }
};

}  // namespace

// Children link in reverse index order: bones 1 and 2 under root 0 give first child 2, then
// sibling 1; parents match a name in any case of A-Z; the skeleton is current and filed.
TEST_F(RenderSkeleton, ThreeBonesLinkTheirChildrenInReverseOrder) {
  const VuvSkeleton* s = ReadSkel(SkeletonDesc{
      "rig", {{"Root", ""}, {"arm", "root"}, {"leg", "ROOT"}}});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetBoneCount(), 3u);
  EXPECT_EQ(s->GetChildBone(0), 2);
  EXPECT_EQ(s->GetSiblingBone(2), 1);
  EXPECT_EQ(s->GetSiblingBone(1), -1);
  EXPECT_EQ(s->GetParentBone(1), 0);
  EXPECT_EQ(s->GetParentBone(2), 0);
  EXPECT_EQ(s->GetParentBone(0), -1);
  EXPECT_EQ(s->GetBone(0).nameHash, VekTEMPHash("ROOT"));
  EXPECT_EQ(VuvSkeleton::s_pCurrentSkeleton, s);
  EXPECT_EQ(VuvSkeleton::Find(VekHash("rig").Get()), s);
}

// Post-processing turns parent-relative transforms into model space: a child at (0, 0, 2)
// under a root at (0, 1, 0) binds at (0, 1, 2), and its inverse bind maps that point home.
// A second root keeps its file transform and an all-zero inverse.
TEST_F(RenderSkeleton, BindMatricesComposeDownTheHierarchy) {
  const VuvSkeleton* s = ReadSkel(SkeletonDesc{"rig",
                                               {{"root", "", BoneAt(0, 1, 0)},
                                                {"child", "root", BoneAt(0, 0, 2)},
                                                {"other", "", BoneAt(5, 0, 0)},
                                                {"under", "other", BoneAt(1, 0, 0)}}});
  ASSERT_NE(s, nullptr);
  const VekVector3 bind = s->GetBone(1).bind.GetTranslation();
  EXPECT_EQ(bind, (VekVector3{0, 1, 2}));
  const VekVector3 home = s->GetBone(1).offset.ApplyTransform(VekVector3{0, 1, 2});
  EXPECT_NEAR(Length(home), 0.0f, 1e-6f);
  EXPECT_EQ(s->GetBone(3).bind.GetTranslation(), (VekVector3{1, 0, 0}));  // never converted
  EXPECT_EQ(s->GetBone(2).offset.GetTranslation(), (VekVector3{0, 0, 0}));
  EXPECT_EQ(s->GetBone(2).offset.GetXAxis(), (VekVector3{0, 0, 0}));
}

// Children before "INFO" read no entries: the bone count is still 0 there.
TEST_F(RenderSkeleton, ChildrenBeforeInfoReadNothing) {
  const VuvSkeleton* s = ReadSkel([](ChunkWriter& w) {
    WriteSkeletonStrings(w, "NAME", {"a", "b"});
    WriteSkeletonTransforms(w, {BoneAt(0, 3, 0), BoneAt(0, 4, 0)});
    WriteSkeletonInfo(w, "late", 2);
  });
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetBoneCount(), 2u);
  EXPECT_EQ(s->GetBone(0).nameHash, 0u);
  EXPECT_EQ(s->GetBone(1).nameHash, 0u);
  EXPECT_EQ(s->GetBone(1).bind.GetTranslation(), (VekVector3{0, 0, 0}));
}

// SetupPose adds the bind matrix of every named bone the pose lacks and leaves the others; a
// bone with an empty name (hash 0) never enters.
TEST_F(RenderSkeleton, SetupPoseFillsOnlyMissingNamedBones) {
  const VuvSkeleton* s = ReadSkel(SkeletonDesc{
      "rig", {{"root", "", BoneAt(0, 1, 0)}, {"", "root"}, {"hand", "root", BoneAt(1, 0, 0)}}});
  ASSERT_NE(s, nullptr);
  VuvPose pose;
  const VekMatrix animated = gMatrixIdentity;
  pose.SetJointMatrix(VekTEMPHash("root"), &animated);
  s->SetupPose(pose);
  EXPECT_EQ(pose.GetCount(), 2u);  // root kept, hand added, the unnamed bone left out
  EXPECT_EQ(pose.FindJointMatrix(VekTEMPHash("root")), &animated);
  EXPECT_EQ(pose.FindJointMatrix(VekTEMPHash("hand")), &s->GetBone(2).bind);
  s->SetupPose(pose);
  EXPECT_EQ(pose.GetCount(), 2u);
}

// Malformed chunks are refused with a warning, leave no current skeleton and file nothing;
// every read stays inside the chunk's own bytes (the buffer is exact).
TEST_F(RenderSkeleton, MalformedChunksAreRefused) {
  const std::string longName(256, 'x');
  struct Case {
    const char* what;
    std::function<void(ChunkWriter&)> children;
    const char* warning;
  };
  const Case cases[] = {
      {"129 bones", [](ChunkWriter& w) { WriteSkeletonInfo(w, "big", 129); }, "more than 128"},
      {"a bone its own parent",
       [](ChunkWriter& w) {
         WriteSkeletonInfo(w, "self", 2);
         WriteSkeletonStrings(w, "NAME", {"a", "b"});
         WriteSkeletonStrings(w, "PRNT", {"", "b"});
       },
       "its own parent"},
      {"parents in a cycle",
       [](ChunkWriter& w) {
         WriteSkeletonInfo(w, "loop", 3);
         WriteSkeletonStrings(w, "NAME", {"a", "b", "c"});
         WriteSkeletonStrings(w, "PRNT", {"c", "a", "b"});
       },
       "cycle"},
      {"a bone name of 256 characters",
       [&](ChunkWriter& w) {
         WriteSkeletonInfo(w, "long", 1);
         WriteSkeletonStrings(w, "NAME", {longName});
       },
       "255 characters"},
      {"a skeleton name of 256 characters",
       [&](ChunkWriter& w) { WriteSkeletonInfo(w, longName, 1); }, "255 characters"},
      {"fewer names than bones",
       [](ChunkWriter& w) {
         WriteSkeletonInfo(w, "short", 3);
         WriteSkeletonStrings(w, "NAME", {"a", "b"});
       },
       "cut short"},
      {"fewer parents than bones",
       [](ChunkWriter& w) {
         WriteSkeletonInfo(w, "short", 2);
         WriteSkeletonStrings(w, "PRNT", {""});
       },
       "cut short"},
      {"fewer transforms than bones",
       [](ChunkWriter& w) {
         WriteSkeletonInfo(w, "short", 2);
         WriteSkeletonTransforms(w, {BoneAt(0, 0, 0)});
       },
       "\"XFRM\" shorter"},
      {"a transform that is not a number",
       [](ChunkWriter& w) {
         BoneTransform bad = BoneAt(0, 1, 0);
         bad[4] = std::numeric_limits<float>::quiet_NaN();  // the Y axis's y
         WriteSkeletonInfo(w, "nan", 2);
         WriteSkeletonStrings(w, "NAME", {"root", "other root"});
         WriteSkeletonStrings(w, "PRNT", {"", ""});
         WriteSkeletonTransforms(w, {BoneAt(0, 0, 0), bad});
       },
       "bone 1 is not a number"},
      {"transforms whose product leaves the floats",
       [](ChunkWriter& w) {
         const BoneTransform big = {1e20f, 0, 0, 0, 1e20f, 0, 0, 0, 1e20f, 0, 0, 0};
         WriteSkeletonInfo(w, "huge", 2);
         WriteSkeletonStrings(w, "NAME", {"root", "child"});
         WriteSkeletonStrings(w, "PRNT", {"", "root"});
         WriteSkeletonTransforms(w, {big, big});
       },
       "bone 1 is not a number"},
      {"a bone count cut off", [](ChunkWriter& w) { w.Chunk("INFO", std::string("name")); },
       "\"INFO\" cut short"},
  };
  for (const Case& c : cases) {
    ReadSkel(SkeletonDesc{"before", {{"root", ""}}});
    LogCapture log;
    EXPECT_EQ(ReadSkel(c.children), nullptr) << c.what;
    EXPECT_TRUE(log.Contains(c.warning)) << c.what;
    EXPECT_EQ(VuvSkeleton::s_pCurrentSkeleton, nullptr) << c.what;
    EXPECT_EQ(VuvSkeleton::_HashTable.Count(), 1u) << c.what;
    VuvSkeleton::ClearAll();
  }
}

// A chunk without bones is kept as an empty skeleton; a second skeleton of a taken name is
// current but the table keeps the first; ClearAll forgets both and the current one.
TEST_F(RenderSkeleton, EmptySkeletonsAndTheNameTable) {
  const VuvSkeleton* empty = ReadSkel([](ChunkWriter& w) { WriteSkeletonInfo(w, "none", 0); });
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetBoneCount(), 0u);
  {
    LogCapture log;
    EXPECT_NE(ReadSkel([](ChunkWriter&) {}), nullptr);  // no "INFO" at all: kept, but said
    EXPECT_TRUE(log.Contains("without \"INFO\"")) << log.Count();
  }

  const VuvSkeleton* first = ReadSkel(SkeletonDesc{"rig", {{"a", ""}}});
  const VuvSkeleton* second = ReadSkel(SkeletonDesc{"RIG", {{"b", ""}}});
  EXPECT_EQ(VuvSkeleton::s_pCurrentSkeleton, second);
  EXPECT_EQ(VuvSkeleton::Find(VekHash("rig").Get()), first);
  VuvSkeleton::ClearAll();
  EXPECT_EQ(VuvSkeleton::Find(VekHash("rig").Get()), nullptr);
  EXPECT_EQ(VuvSkeleton::_HashTable.Count(), 0u);
  EXPECT_EQ(VuvSkeleton::s_pCurrentSkeleton, nullptr);
}
