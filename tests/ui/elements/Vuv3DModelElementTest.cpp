/*
 * Draws Vuv3DModelElement objects and checks the matrices that reach the model renderer, with no
 * picture needed. The fixture hooks the model's render observer, which appends each matrix to
 * gDrawn, and loads a small box that the elements name by hash. The last test loads an animated
 * door instead and reads its pose through an attached child. Observer, model tables, frame number
 * and scratch stack index are global, so each has to be put back for the next test.
 */
#include "ui/elements/Vuv3DModelElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/anim/AnimLevelItems.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "tools/render/ModelWriter.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/VuvSkeleton.h"
#include "render/VuvStack.h"
#include "support/AnimationWrappers.h"
#include "support/LogCapture.h"

namespace {

std::vector<VekMatrix> gDrawn;

class UiModelElement : public ::testing::Test {
 protected:
  void SetUp() override {
    gDrawn.clear();
    VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix& m, VuvColor, uint32_t) {
      gDrawn.push_back(m);
    };
    ChunkWriter w;
    WriteBoxModel(w, "ifs_box", {{{-1, -1, -1}, {1, 1, 1}, ""}}, {}, "", false);
    // A member rather than a local, so the buffer outlasts the read and is freed only after
    // TearDown has cleared the models.
    bytes = w.Data();
    VekMemChunk chunk(bytes.data(), bytes.size());
    ASSERT_NE(VuvModel::Read(chunk), nullptr);
  }
  void TearDown() override {
    VuvModel::sRenderObserver = nullptr;
    VuvModel::ClearAll();
    VuvSkeleton::ClearAll();
    VuvAnimation::ClearTable();
    VuvRenderer::SetFrameNumber(0);
  }
  std::vector<uint8_t> bytes;
};

TEST_F(UiModelElement, SpinTurnsTwoDegreesPerDrawing) {
  Vuv3DModelElement e;
  e.SetModel(VekHash("ifs_box").Get());
  e.mSpinRate = 2.0f;
  e.RenderUsingContext(VuvInterfaceElement::kIdentity, VuvColor::WHITE);
  e.RenderUsingContext(VuvInterfaceElement::kIdentity, VuvColor::WHITE);
  ASSERT_EQ(gDrawn.size(), 2u);
  // The angle moves on after the drawing: the first is made at 0 degrees, the second at 2, and 4
  // is left for a third. The sine of 2 degrees is about 0.035; fabs leaves the direction of the
  // turn open.
  EXPECT_FLOAT_EQ(e.mSpinAngle, 4.0f);
  EXPECT_NEAR(gDrawn[0](0, 2), 0.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(gDrawn[1](0, 2)), std::sin(2.0f * 0.017453292f), 1e-5f);
  EXPECT_FLOAT_EQ(gDrawn[1](1, 1), -1.0f) << "the interface's y is turned up";
  EXPECT_EQ(VuvStack::sMemIdx, 0u) << "the scratch stack is put back";
}

TEST_F(UiModelElement, NotLoadedOrAStackTooFullDrawsNothing) {
  Vuv3DModelElement missing;
  missing.SetModel(VekHash("not_loaded").Get());
  missing.RenderUsingContext(VuvInterfaceElement::kIdentity, VuvColor::WHITE);
  EXPECT_TRUE(gDrawn.empty());

  Vuv3DModelElement e;
  e.SetModel(VekHash("ifs_box").Get());
  LogCapture log;
  // Leaves 64 before the end of the scratch stack, too little for this drawing. The index is set
  // back by hand afterwards, as other tests expect it to be 0.
  VuvStack::sMemIdx = VuvStack::kSize - 64;
  e.RenderUsingContext(VuvInterfaceElement::kIdentity, VuvColor::WHITE);
  VuvStack::sMemIdx = 0;
  EXPECT_TRUE(gDrawn.empty());
  EXPECT_TRUE(log.Contains("Overflow on VuvStack"));
}

TEST_F(UiModelElement, AttachedChildDrawsAtItsParentsMatrices) {
  Vuv3DModelElement child;
  child.SetModel(VekHash("ifs_box").Get());
  child.mAttached = true;
  child.RenderUsingContext(VuvInterfaceElement::kIdentity, VuvColor::WHITE);
  EXPECT_TRUE(gDrawn.empty()) << "not before its parent has drawn";
  // Set by hand here; in normal use the parent's drawing sets it, as the door test below shows.
  child.mAttachmentReady = true;
  child.mBoneMatrix = VuvInterfaceElement::kIdentity;
  child.mBoneMatrix.SetTranslation(0.0f, 2.0f, 0.0f, 1.0f);
  child.mParentMatrix = VuvInterfaceElement::kIdentity;
  child.mParentMatrix.SetTranslation(5.0f, 0.0f, 0.0f, 1.0f);
  // An attached child must not use the matrix it is called with. The offset of 100 would show up
  // in the result if it did.
  VekMatrix ignored = VuvInterfaceElement::kIdentity;
  ignored.SetTranslation(100.0f, 100.0f, 0.0f, 1.0f);
  child.RenderUsingContext(ignored, VuvColor::WHITE);
  ASSERT_EQ(gDrawn.size(), 1u);
  // x comes from the parent's matrix (5) and y from the bone's (2), so the two are combined.
  EXPECT_FLOAT_EQ(gDrawn[0](3, 0), 5.0f);
  EXPECT_FLOAT_EQ(gDrawn[0](3, 1), 2.0f);
}

// The animation, by the key the row stores, found in the second of the element's banks (the
// first is not loaded): the sliding door's "open" clip lifts its leaf 2.6 m over 30 frames, and
// the element shows the frame of the renderer's frame number, as a child hanging at the leaf
// sees. A clip that no bank holds leaves the bind pose.
TEST_F(UiModelElement, AnAnimationOfItsBanksPosesTheModelAtTheFrameNumber) {
  ChunkWriter w;
  std::string error;
  ASSERT_EQ(WriteAnimationItem(w, "doorrig:ifs_door:ifs_door_tex", &error), AnimItemResult::kWritten)
      << error;
  ExactBuffer level{std::vector<uint8_t>{}};
  LogCapture log;  // the door's texture is not loaded
  // A fatal assertion inside the helper returns only from the helper; this wrapper stops the test
  // as well.
  ASSERT_NO_FATAL_FAILURE(ReadPosedModels(w.Data(), level));
  Vuv3DModelElement door, child;
  door.SetModel(VekHash("ifs_door").Get());
  door.mBanks[0] = VekHash("not_loaded").Get();
  door.mBanks[1] = VekHash("ifs_door").Get();
  door.mAttachBone = VekTEMPHash("leaf");  // joints are filed as clips are
  door.mChild = &child;
  child.mAttached = true;
  // Draws the door once with the given clip and frame and returns the height of the leaf joint as
  // handed to the child. The ready flag is cleared first, so finding it set proves that this
  // drawing filled the matrix. A null clip stores 0, which leaves the bind pose.
  const auto leafHeight = [&](const char* clip, uint32_t frame) {
    door.mAnimation = clip ? VekTEMPHash(clip) : 0;
    VuvRenderer::SetFrameNumber(frame);
    child.mAttachmentReady = false;
    door.RenderUsingContext(VuvInterfaceElement::kIdentity, VuvColor::WHITE);
    EXPECT_EQ(VuvStack::sMemIdx, 0u) << "the scratch stack is put back";
    EXPECT_TRUE(child.mAttachmentReady);
    return child.mBoneMatrix.GetTranslation().y;
  };
  const float bind = leafHeight(nullptr, 0);
  // Frame 29 is the last of 30, so the leaf is fully up.
  EXPECT_NEAR(leafHeight("open", 29), bind + 2.6f, 1e-4f);
  // 59 wraps to 29, and the capitals must hash to the same clip.
  EXPECT_NEAR(leafHeight("OPEN", 30 + 29), bind + 2.6f, 1e-4f) << "frames wrap at the clip's end";
  // 30 frames span 29 steps, so frame 15 is 15/29 of the way: about 1.34 m above the bind pose.
  EXPECT_NEAR(leafHeight("open", 15), bind + 2.6f * 15.0f / 29.0f, 1e-4f);
  EXPECT_NEAR(leafHeight("close", 29), bind, 1e-6f);
  // One for each leafHeight call; the child is only given matrices and adds no drawing.
  EXPECT_EQ(gDrawn.size(), 5u);
}

}  // namespace
