// The screen transition's per-view fade and the renderer settings it hands on; the letterbox and
// video renderables of a mission.

#include "effects/ScreenTransition.h"

#include <gtest/gtest.h>

namespace {

class EffectScreenTransition : public testing::Test {
 protected:
  void SetUp() override { ScreenTransition::Create(); }
  void TearDown() override { ScreenTransition::Destroy(); }
  static const ScreenTransition& T() { return *ScreenTransition::sInstance; }
};

}  // namespace

// A restarted view fades from full to nothing in 2/3 s: after 0.5 s it is at 0.25 with blur
// alpha 63; views without a slot (3, -1) are ignored and leave the others alone.
TEST_F(EffectScreenTransition, AViewFadesFromFullAtItsSpeed) {
  for (int v = 0; v < 3; ++v) EXPECT_EQ(T().GetAmount(v), 0.0f);
  ScreenTransition::SetTransition(3, ScreenTransition::kTransitionFade);
  ScreenTransition::SetTransition(-1, ScreenTransition::kTransitionFade);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(T().GetAmount(v), 0.0f);

  ScreenTransition::SetTransition(1, ScreenTransition::kTransitionFade);
  EXPECT_EQ(T().GetAmount(1), 1.0f);
  EXPECT_EQ(T().GetBlurColor(1), VuvColor(255, 255, 255, 255));
  ScreenTransition::Update(0.5f);
  EXPECT_FLOAT_EQ(T().GetAmount(1), 0.25f);
  EXPECT_EQ(T().GetBlurColor(1), VuvColor(255, 255, 255, 63));
  EXPECT_EQ(T().GetAmount(0), 0.0f);
  EXPECT_EQ(T().GetBlurColor(0).a, 0);
  ScreenTransition::Update(0.5f);
  EXPECT_EQ(T().GetAmount(1), 0.0f);  // not below 0
  EXPECT_EQ(T().GetAmount(3), 0.0f);
}

// Without the singleton (between states) the entries do nothing.
TEST_F(EffectScreenTransition, NothingHappensBetweenStates) {
  ScreenTransition::Destroy();
  ScreenTransition::SetTransition(0, ScreenTransition::kTransitionFade);
  ScreenTransition::Update(0.1f);
  EXPECT_EQ(ScreenTransition::sInstance, nullptr);
  ScreenTransition::Create();
}

// Each mission start makes the two renderables anew; the clean-up frees them.
TEST(EffectLetterbox, RenderablesLiveForOneMission) {
  for (int start = 0; start < 2; ++start) {
    LetterboxEffect::Init();
    VideoEffect::Init();
    EXPECT_TRUE(LetterboxEffect::Exists());
    EXPECT_TRUE(VideoEffect::Exists());
  }
  LetterboxEffect::Cleanup();
  VideoEffect::Cleanup();
  EXPECT_FALSE(LetterboxEffect::Exists());
  EXPECT_FALSE(VideoEffect::Exists());
}
