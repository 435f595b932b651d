// The soldier preview on the standard soldier rig's animator pool: it borrows an animator as a
// preview owner and takes another when the pool has handed its own to somebody else, and while
// selected it plays the reload gesture at once and then every 3 to 8 seconds as the global
// generator draws them.

#include "ui/SoldierElement.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "entity/AnimationClock.h"
#include "entity/EntitySoldierClass.h"
#include "entity/SoldierAnimator.h"
#include "entity/SoldierAnimatorClass.h"
#include "render/VuvAnimation.h"
#include "render/VuvSegment.h"
#include "render/VuvShadingState.h"
#include "tests/entity/GeometryTestKind.h"
#include "tests/entity/SoldierRigFixture.h"
#include "ui/elements/VuvGroupElement.h"

namespace {

class SoldierElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_test::UseRigAnimation();
    soldierClass = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    preview.SetClass(soldierClass.get());
  }
  void TearDown() override {
    soldierClass.reset();
    SoldierAnimatorClass::Destroy();
    AnimationClock::Reset();
    VuvAnimation::ClearTable();
  }
  std::unique_ptr<EntitySoldierClass> soldierClass;
  SoldierElement preview;
};

TEST_F(SoldierElementTest, ALostAnimatorIsBorrowedAgain) {
  EXPECT_FALSE(preview.mVisible);
  EXPECT_FALSE(SoldierElement().Setup()) << "no class";
  ASSERT_TRUE(preview.Setup());
  SoldierAnimator* first = preview.GetAnimator();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(preview.OwnsAnimator());
  EXPECT_FALSE(preview.Setup()) << "it still owns its animator";

  // The pool hands the animator to a soldier: the preview no longer owns it, and its next
  // set-up (or drawing) borrows one again.
  rig_test::TestSoldier soldier;
  first->SetNewOwner(0, &soldier, SoldierAnimatorClass::Get()->GetSkeleton(), {}, {}, 1.0f, nullptr);
  EXPECT_FALSE(preview.OwnsAnimator());
  ASSERT_TRUE(preview.Setup());
  EXPECT_TRUE(preview.OwnsAnimator());
  EXPECT_NE(preview.GetAnimator(), nullptr);

  // Another class lets it go.
  EntitySoldierClass other(VekHash("soldier_other").Get());
  preview.SetClass(&other);
  EXPECT_EQ(preview.GetAnimator(), nullptr);
  EXPECT_FALSE(preview.IsSetUp());
  preview.SetClass(nullptr);
}

// The gesture's timer from a known seed of the global generator: the first selection plays it
// at once, the next after 3 + 5 r seconds of frames.
TEST_F(SoldierElementTest, TheReloadGestureComesEveryThreeToEightSeconds) {
  ASSERT_TRUE(preview.Setup());
  static float sFrame = 0.0f;
  AnimationClock::deltaTime = [] { return sFrame; };
  VekRandom::_Global.SetState(12345u);
  VekRandom expected;
  expected.SetState(12345u);

  sFrame = 1.0f / 30.0f;
  preview.SetSelected(true);
  EXPECT_EQ(preview.GetAnimator()->GetWeaponState(), SoldierElement::kReloadState);
  const float wait = 3.0f + 5.0f * expected.GetFloat();
  EXPECT_EQ(preview.GetReloadTimer(), wait);
  EXPECT_GE(wait, 3.0f);
  EXPECT_LT(wait, 8.0f);

  // Frames of 0.5 s count it down; the frame it falls below 0 brings the next gesture and a
  // new wait from the generator's next draw.
  sFrame = 0.5f;
  int frames = 0;
  float before = preview.GetReloadTimer();
  for (; frames < 40; ++frames) {
    preview.SetSelected(true);
    if (preview.GetReloadTimer() > before) break;
    EXPECT_EQ(preview.GetReloadTimer(), before - 0.5f);
    before = preview.GetReloadTimer();
  }
  EXPECT_EQ(frames + 1, int(wait / 0.5f) + 1);
  EXPECT_EQ(preview.GetReloadTimer(), 3.0f + 5.0f * expected.GetFloat());

  // Deselected, the timer resets: the next selection plays the gesture at once.
  preview.SetSelected(false);
  EXPECT_EQ(preview.GetReloadTimer(), 0.0f);
  preview.SetSelected(true);
  EXPECT_EQ(preview.GetReloadTimer(), 3.0f + 5.0f * expected.GetFloat());
}

// A model segment named by its material that records the value of the shading state's
// texture parameter it is drawn with (0 when drawn without a state).
class SkinSegment : public VuvSegment {
 public:
  explicit SkinSegment(uint32_t material) { SetMeshName(material); }
  void Render(const VekMatrix*, const VekMatrix*, int, uint32_t, const VuvColor&,
              VuvShadingState* state) const override {
    const uint32_t* value = state ? state->GetIntParam(SHADINGPARAM_TEXTURE) : nullptr;
    drawn = value ? *value : 0;
    ++draws;
  }
  uint32_t GetRenderTypeHash() const override { return 0x5c1a; }
  VuvShadingState* CreateShadingState() const override { return new VuvShadingState(0x5c1a); }
  mutable uint32_t drawn = 0;
  mutable int draws = 0;
};

// The preview drawn by its group wears its class's skin: the class's two shading values go to
// the model's two skin materials, and a class without a first value is drawn plain.
TEST_F(SoldierElementTest, ThePreviewWearsItsClassSkin) {
  geometry_test::ClearFixtures();
  preview.mModel = geometry_test::FileGameModel("preview_body", geometry_test::Box({-0.5f, 0.0f, -0.5f},
                                                                                   {0.5f, 2.0f, 0.5f}));
  ASSERT_NE(preview.mModel, nullptr);
  SkinSegment body(0xDC5803E9u), gear(0xB98E11C1u);
  VuvModel& model = geometry_test::RenderModels().back();
  model.AddSegment(&body);
  model.AddSegment(&gear);
  preview.mVisible = true;
  VuvGroupElement group;
  group.AddElement(&preview);

  struct Case {
    const char* first;
    const char* second;
    uint32_t body;
    uint32_t gear;
  };
  for (const Case& c : {Case{"camo_a", "camo_b", VekHash("camo_a").Get(), VekHash("camo_b").Get()},
                        Case{"camo_a", nullptr, VekHash("camo_a").Get(), 0},
                        Case{nullptr, "camo_b", 0, 0}}) {
    SCOPED_TRACE(testing::Message() << (c.first ? c.first : "-") << "/" << (c.second ? c.second : "-"));
    EntitySoldierClass skinned(VekHash("soldier_skinned").Get());
    if (c.first) skinned.SetProperty(0x09DB74AC, c.first);
    if (c.second) skinned.SetProperty(0x227894BA, c.second);
    preview.SetClass(&skinned);
    body.draws = gear.draws = 0;
    group.RenderUsingContext(gMatrixIdentity, VuvColor(255, 255, 255, 255));
    EXPECT_EQ(body.draws, 1);
    EXPECT_EQ(gear.draws, 1);
    EXPECT_EQ(body.drawn, c.body);
    EXPECT_EQ(gear.drawn, c.gear);
    preview.SetClass(nullptr);
  }
  group.RemoveElement(&preview);
  geometry_test::ClearFixtures();
}

}  // namespace
