// The Gorvak preview on the Gorvak rig (whose twelve clips have their own lengths): its states
// and their clips, selection folding and unfolding it, an update split at its clip's end, and
// its scale.

#include "ui/GorvakElement.h"

#include <gtest/gtest.h>

#include <memory>

#include "anim/ZephyrAnim.h"
#include "core/VekHash.h"
#include "render/VuvAnimation.h"
#include "support/AnimationWrappers.h"
#include "tools/anim/GorvakRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "ui/EntityElement.h"
#include "vehicle/EntityGorvakClass.h"

namespace {

class GorvakElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
    EntityGorvakClass::ResetReadingState();
    ChunkWriter w;
    WriteGorvakRig(w, "rig");
    ReadAnimationWrappers(w);
    root = std::make_unique<EntityGorvakClass>(VekHash("walkerdroid").Get());
    type.reset(static_cast<EntityGorvakClass*>(root->Derive(VekHash("gorvak").Get())));
    type->SetProperty(EntityGorvakClass::kAnimationName, "rig");
    type->SetProperty(EntityGorvakClass::kBallRadius, "1.5");
    preview.SetClass(type.get());
    ASSERT_TRUE(preview.Setup());
  }
  void TearDown() override {
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
    VuvAnimation::ClearTable();
  }
  const ZephyrAnim* Clip(int state) const { return type->GetAnimation(state); }

  std::unique_ptr<EntityGorvakClass> root, type;
  GorvakElement preview;
};

TEST_F(GorvakElementTest, StartsRolledAndSelectionFoldsOrUnfoldsIt) {
  EXPECT_EQ(preview.GetState(), GorvakElement::kRoll);
  EXPECT_EQ(preview.GetDynamicPose().GetAnim(), Clip(GorvakElement::kRoll));
  struct Case {
    int from;
    bool selected;
    int to;
  };
  const Case cases[] = {
      {GorvakElement::kIdle, true, GorvakElement::kFold},
      {GorvakElement::kRoll, true, GorvakElement::kRoll},
      {GorvakElement::kRoll, false, GorvakElement::kUnfold},
      {GorvakElement::kUnfold, true, GorvakElement::kFold},
      {GorvakElement::kFold, false, GorvakElement::kUnfold},
      {GorvakElement::kFold, true, GorvakElement::kFold},
      {GorvakElement::kIdle, false, GorvakElement::kIdle},
      {GorvakElement::kUnfold, false, GorvakElement::kUnfold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << (c.selected ? " selected" : " deselected"));
    preview.SetState(c.from);
    preview.Update(0.1f);
    preview.SetSelected(c.selected);
    EXPECT_EQ(preview.GetState(), c.to);
    // A change starts the new state's clip from its beginning.
    if (c.to != c.from) {
      EXPECT_EQ(preview.GetStateTime(), 0.0f);
      EXPECT_EQ(preview.GetDynamicPose().GetAnim(), Clip(c.to));
      EXPECT_EQ(preview.GetDynamicPose().mPosition, 0.0f);
    }
  }
}

TEST_F(GorvakElementTest, TheDeadStateOnlyStoresItsNumber) {
  preview.SetState(GorvakElement::kUnfold);
  preview.Update(0.2f);
  const float time = preview.GetStateTime();
  const float position = preview.GetDynamicPose().mPosition;
  preview.SetState(GorvakElement::kDead);
  EXPECT_EQ(preview.GetState(), GorvakElement::kDead);
  EXPECT_EQ(preview.GetStateTime(), time);
  EXPECT_EQ(preview.GetDynamicPose().GetAnim(), Clip(GorvakElement::kUnfold));
  EXPECT_EQ(preview.GetDynamicPose().mPosition, position);
  // A state outside the table is refused.
  preview.SetState(14);
  EXPECT_EQ(preview.GetState(), GorvakElement::kDead);
}

// An update that crosses the clip's end first runs up to it, then the rest: with 0.8 s of a clip
// of 1.0 s gone, 0.5 s more end at 1.3 s of state time, the pose where a step of 0.2 s and one of
// 0.3 s put it.
TEST_F(GorvakElementTest, AnUpdateAcrossTheClipsEndIsSplitThere) {
  GorvakElement stepped;
  stepped.SetClass(type.get());
  ASSERT_TRUE(stepped.Setup());
  const float length = preview.ClipDuration(GorvakElement::kUnfold);
  ASSERT_GT(length, 0.2f);
  for (GorvakElement* e : {&preview, &stepped}) {
    e->SetState(GorvakElement::kUnfold);
    e->Update(length - 0.2f);
  }
  preview.Update(0.5f);
  stepped.Update(0.2f);
  stepped.Update(0.3f);
  EXPECT_NEAR(preview.GetStateTime(), length + 0.3f, 1e-5f);
  EXPECT_NEAR(stepped.GetStateTime(), length + 0.3f, 1e-5f);
  EXPECT_EQ(preview.GetDynamicPose().mPosition, stepped.GetDynamicPose().mPosition);
  EXPECT_EQ(preview.GetState(), GorvakElement::kUnfold);  // the state itself stays
}

TEST(EntityElementScaleTest, TheGorvakStandsAtNineTenths) {
  GorvakElement gorvak;
  gorvak.SetScale(1.0f);
  EXPECT_FLOAT_EQ(gorvak.GetScale(), 0.9f);
  struct Plain : EntityElement {
    bool Setup() override { return false; }
    bool Update(float) override { return true; }
    VekVector3 GetPos() const override { return {}; }
  } plain;
  plain.SetScale(1.0f);
  EXPECT_FLOAT_EQ(plain.GetScale(), 1.0f);
  EXPECT_FALSE(GorvakElement().Setup()) << "no class";
}

}  // namespace
