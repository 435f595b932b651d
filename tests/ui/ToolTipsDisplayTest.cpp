// The tool-tip window: the life of one tip (fade in, hold, fade out, seen), which tip wins,
// the profile's modes and seen flags, and the split-screen switch.

#include "ui/ToolTipsDisplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Thread.h"
#include "ui/UIHooks.h"
#include "view/CameraManager.h"

namespace {

// The profile bytes the program would lend, and how often their integrity value was redone.
struct FakeProfile {
  uint8_t seen[16] = {};
  uint8_t always = 0;
  uint8_t never = 0;
  int crcUpdates = 0;
};
FakeProfile* gProfile = nullptr;

}  // namespace

class UIToolTips : public ::testing::Test {
 protected:
  void SetUp() override {
    gProfile = nullptr;
    ToolTipsDisplay::sProfileHook = [](ToolTipsDisplay::ProfileBytes& out) {
      if (gProfile == nullptr) return false;
      out.seen = gProfile->seen;
      out.always = &gProfile->always;
      out.never = &gProfile->never;
      out.record = gProfile;
      out.changed = [](void* record) { ++static_cast<FakeProfile*>(record)->crcUpdates; };
      return true;
    };
    CameraManager::Instance().SetNumCameras(1);
  }
  void TearDown() override {
    ToolTipsDisplay::Destroy();
    ToolTipsDisplay::sProfileHook = nullptr;
    ToolTipsDisplay::sCanRender = true;
    CameraManager::Instance().SetNumCameras(0);
    UIHooks::Reset();
    Thread::Reset();
  }
  ToolTipsDisplay& Start() {
    ToolTipsDisplay::Create();
    ToolTipsDisplay::Init();
    ToolTipsDisplay::Show();
    return *ToolTipsDisplay::Instance();
  }
  // Frames of 0.05 s, the tip reported each frame when report is not 0.
  static void Frames(ToolTipsDisplay& display, int n, int report = 0) {
    for (int i = 0; i < n; ++i) {
      if (report) ToolTipsDisplay::UpdateToolTipStatus(report, true);
      display.Update(0.05f);
    }
  }
};

// A tip reported every frame fades in over 0.5 s to 80 % (its background 70 %), stays 4 s,
// fades out over 2 s and is then seen: reported again, nothing starts. The missing text shows
// its key.
TEST_F(UIToolTips, ATipFadesInHoldsFadesOutAndIsSeen) {
  ToolTipsDisplay& display = Start();
  ASSERT_FALSE(display.IsDisabled());
  EXPECT_TRUE(ToolTipsDisplay::IsToolTipAlive(12));
  Frames(display, 5, 12);  // 0.25 s
  EXPECT_EQ(display.GetCurrentTip(), 12);
  EXPECT_EQ(display.GetState(), ToolTipsDisplay::kFadingIn);
  EXPECT_TRUE(display.GetGroup().mVisible);
  EXPECT_EQ(display.mText.mColor.a, 102);       // half way: 0.5 x 0.8 x 255
  EXPECT_EQ(display.mBackground.mColor.a, 89);  // 0.5 x 0.7 x 255
  const std::string key = "game.tooltips.approach_cp";
  EXPECT_EQ(display.mText.GetText(), std::u16string(key.begin(), key.end()));

  Frames(display, 6, 12);  // past 0.5 s
  EXPECT_EQ(display.GetState(), ToolTipsDisplay::kShown);
  EXPECT_EQ(display.mText.mColor.a, 204);
  Frames(display, 75, 12);  // 3.8 s shown
  EXPECT_EQ(display.GetState(), ToolTipsDisplay::kShown);
  Frames(display, 10, 12);  // past 4 s
  EXPECT_EQ(display.GetState(), ToolTipsDisplay::kFadingOut);
  EXPECT_FALSE(display.IsSeen(12));
  Frames(display, 45, 12);  // past 2 s of fading
  EXPECT_EQ(display.GetCurrentTip(), 0);
  EXPECT_TRUE(display.IsSeen(12));
  EXPECT_FALSE(ToolTipsDisplay::IsToolTipAlive(12));
  EXPECT_FALSE(display.GetGroup().mVisible);
  Frames(display, 2, 12);
  EXPECT_EQ(display.GetCurrentTip(), 0);
}

// Tip 12 shown: tip 3 is ignored, tip 15 replaces it and 12, shown over half a second, is seen.
TEST_F(UIToolTips, AHigherTipReplacesTheCurrentOneAndALowerIsIgnored) {
  ToolTipsDisplay& display = Start();
  Frames(display, 11, 12);  // fully shown
  Frames(display, 12, 12);  // 0.6 s open
  ToolTipsDisplay::UpdateToolTipStatus(3, true);
  EXPECT_EQ(display.GetCurrentTip(), 12);
  ToolTipsDisplay::UpdateToolTipStatus(15, true);
  EXPECT_EQ(display.GetCurrentTip(), 15);
  EXPECT_EQ(display.GetState(), ToolTipsDisplay::kFadingIn);
  EXPECT_TRUE(display.IsSeen(12));
  // The new tip counts its own time: closed while it fades in, it fades out unseen.
  display.Update(0.05f);
  ToolTipsDisplay::UpdateToolTipStatus(15, false);
  Frames(display, 45);
  EXPECT_EQ(display.GetCurrentTip(), 0);
  EXPECT_FALSE(display.IsSeen(15));
}

// A tip no longer reported 0.25 s into its fade-in fades out from the same brightness (fade
// time 1.0 of 2.0) and is gone 1 s later, unseen; a renewed report before it was shown brings
// it back fading in.
TEST_F(UIToolTips, ATipClosedWhileFadingInFadesOutFromTheSameBrightness) {
  ToolTipsDisplay& display = Start();
  Frames(display, 5, 3);
  ToolTipsDisplay::UpdateToolTipStatus(3, false);
  EXPECT_EQ(display.GetState(), ToolTipsDisplay::kFadingOut);
  EXPECT_FLOAT_EQ(display.GetFadeTime(), 1.0f);
  ToolTipsDisplay::UpdateToolTipStatus(3, true);
  EXPECT_EQ(display.GetState(), ToolTipsDisplay::kFadingIn);
  EXPECT_FLOAT_EQ(display.GetFadeTime(), 0.25f);
  ToolTipsDisplay::UpdateToolTipStatus(3, false);
  Frames(display, 19);
  EXPECT_EQ(display.GetCurrentTip(), 3);
  Frames(display, 2);
  EXPECT_EQ(display.GetCurrentTip(), 0);
  EXPECT_FALSE(display.IsSeen(3));
}

// The spawn screen's tips 11, 13 and 14 never show.
TEST_F(UIToolTips, TheSpawnScreensTipsNeverShow) {
  ToolTipsDisplay& display = Start();
  for (int type : {11, 13, 14}) {
    ToolTipsDisplay::UpdateToolTipStatus(type, true);
    EXPECT_EQ(display.GetCurrentTip(), 0) << type;
  }
}

// The profile's seen flags are read at Init and written (with the integrity value redone) when
// a tip is seen; mode always shows seen tips and marks none; mode never shows none.
TEST_F(UIToolTips, TheProfileKeepsTheSeenFlagsAndTheMode) {
  FakeProfile profile;
  profile.seen[10] = 1;
  gProfile = &profile;
  {
    ToolTipsDisplay& display = Start();
    EXPECT_FALSE(ToolTipsDisplay::IsToolTipAlive(10));
    EXPECT_TRUE(ToolTipsDisplay::IsToolTipAlive(12));
    Frames(display, 30, 12);
    ToolTipsDisplay::CloseCurrentTipNow();
    EXPECT_EQ(profile.seen[12], 1);
    EXPECT_EQ(profile.crcUpdates, 1);
    ToolTipsDisplay::SetShownStateAll(false);
    EXPECT_EQ(profile.seen[10], 0);
    EXPECT_EQ(profile.crcUpdates, 2);
    ToolTipsDisplay::Destroy();
  }
  profile.always = 1;
  {
    ToolTipsDisplay& display = Start();
    profile.seen[12] = 1;
    EXPECT_TRUE(ToolTipsDisplay::IsToolTipAlive(12));
    Frames(display, 30, 12);
    ToolTipsDisplay::CloseCurrentTipNow();
    EXPECT_FALSE(display.IsSeen(12));
    ToolTipsDisplay::UpdateToolTipStatus(12, true);
    EXPECT_EQ(display.GetCurrentTip(), 12);  // starts again at once
    ToolTipsDisplay::Destroy();
  }
  profile.always = 0;
  profile.never = 1;
  {
    ToolTipsDisplay& display = Start();
    for (int type = 1; type < ToolTipsDisplay::kTypes; ++type) EXPECT_FALSE(ToolTipsDisplay::IsToolTipAlive(type));
    ToolTipsDisplay::UpdateToolTipStatus(15, true);
    display.Update(0.05f);
    EXPECT_EQ(display.GetCurrentTip(), 0);
    EXPECT_FALSE(display.GetGroup().mVisible);
  }
}

// Without a profile the seen flags stay in the display.
TEST_F(UIToolTips, WithoutAProfileTheDisplayKeepsTheFlags) {
  ToolTipsDisplay& display = Start();
  Frames(display, 30, 5);
  ToolTipsDisplay::CloseCurrentTipNow();
  EXPECT_TRUE(display.IsSeen(5));
  EXPECT_FALSE(ToolTipsDisplay::IsToolTipAlive(5));
}

// In split screen the display stays disabled: nothing is alive and no report starts a tip.
TEST_F(UIToolTips, SplitScreenKeepsTheDisplayDisabled) {
  CameraManager::Instance().SetNumCameras(2);
  ToolTipsDisplay& display = Start();
  EXPECT_TRUE(display.IsDisabled());
  EXPECT_FALSE(ToolTipsDisplay::IsToolTipAlive(12));
  ToolTipsDisplay::UpdateToolTipStatus(12, true);
  display.Update(0.05f);
  EXPECT_EQ(display.GetCurrentTip(), 0);
  EXPECT_FALSE(display.GetGroup().mVisible);
}

// The match ending closes the tip at once.
TEST_F(UIToolTips, TheMatchsEndClosesTheTip) {
  ToolTipsDisplay& display = Start();
  Frames(display, 3, 6);
  UIHooks::isGameOver = [] { return true; };
  ToolTipsDisplay::UpdateToolTipStatus(6, true);
  EXPECT_EQ(display.GetCurrentTip(), 0);
}
