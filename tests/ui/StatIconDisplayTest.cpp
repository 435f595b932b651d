// The statistics icons: the flash colours and their blend, the column's three seconds and its
// fade, changes that keep it up, unchanged values, and the end of the match.

#include "ui/StatIconDisplay.h"

#include <gtest/gtest.h>

#include "rules/PlayerStats.h"
#include "tests/ui/MapDisplayFixture.h"

namespace {

class UiStatIconDisplay : public MapDisplayFixture {
 protected:
  void SetUp() override {
    MapDisplayFixture::SetUp();
    MapPost(1, -20.0f, 0.0f);
    Start();
    PlayerStats::CreateAll(Manager().GetCharacterCount());
    StatIconDisplay::Create();
    StatIconDisplay::InitBoth();
    StatIconDisplay::Bind(0);
    icons = StatIconDisplay::Instance(0);
    stats = player->GetPlayerStats();
    ASSERT_NE(stats, nullptr);
  }
  void TearDown() override {
    StatIconDisplay::Destroy();
    PlayerStats::DestroyAll();
    sGameOver = false;
    MapDisplayFixture::TearDown();
  }
  // Frames of dt seconds.
  void Frames(float seconds, float dt = 0.05f) {
    const int n = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < n; ++i) icons->Update(dt);
  }
  bool Shown() const { return icons->GetGroup().mVisible; }
  int Alpha() const { return icons->GetGroup().mColor.a; }

  static inline bool sGameOver = false;
  StatIconDisplay* icons = nullptr;
  PlayerStats* stats = nullptr;
};

}  // namespace

TEST_F(UiStatIconDisplay, AFirstKillFlashesYellowBlendsBackAndTheColumnFadesOverItsLastSecond) {
  icons->Update(0.05f);
  EXPECT_FALSE(Shown()) << "unchanged values never show the column";
  EXPECT_EQ(icons->mCounts[0].GetText(), u"0");

  stats->AddKill(1);
  icons->Update(0.1f);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Alpha(), 255);
  EXPECT_EQ(icons->mCounts[0].GetText(), u"1");
  EXPECT_EQ(icons->mCounts[0].mColor, VuvColor::YELLOW);
  EXPECT_EQ(icons->mIcons[0].mColor, VuvColor::YELLOW);
  EXPECT_EQ(icons->mCounts[1].mColor, StatIconDisplay::kIdleColor) << "the deaths did not change";

  Frames(0.6f, 0.1f);  // the last frame drew at flash time 0.4: 80 % yellow
  EXPECT_EQ(icons->mCounts[0].mColor, (VuvColor{229, 229, 77, 217}));
  Frames(0.4f, 0.1f);
  EXPECT_EQ(icons->mCounts[0].mColor, StatIconDisplay::kIdleColor);

  Frames(1.3f, 0.1f);  // 2.3 s after the kill: 0.7 s left
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Alpha(), 178);  // trunc(255 x 0.7)
  Frames(0.8f, 0.1f);
  EXPECT_FALSE(Shown());
}

TEST_F(UiStatIconDisplay, ChangesFlashByDirectionAndKeepTheColumnUpThreeSecondsAfterTheLast) {
  struct Case {
    const char* name;
    float t;
    VuvColor expected;
  };
  const Case blends[] = {{"at the flash", 0.5f, VuvColor::VUV},
                         {"half way", 0.25f, VuvColor{239, 144, 144, 160}},
                         {"gone", 0.0f, StatIconDisplay::kIdleColor}};
  for (const Case& c : blends) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StatIconDisplay::FlashColor(VuvColor::VUV, c.t), c.expected);
  }

  stats->AddCommandPostPoints(4);
  icons->Update(0.1f);
  EXPECT_EQ(icons->mCounts[2].mColor, VuvColor::YELLOW);
  Frames(2.0f, 0.1f);
  stats->AddCommandPostPoints(-2);  // points taken away flash red
  icons->Update(0.1f);
  EXPECT_EQ(icons->mCounts[2].GetText(), u"2");
  EXPECT_EQ(icons->mCounts[2].mColor, VuvColor::VUV);
  Frames(2.8f, 0.1f);
  EXPECT_TRUE(Shown()) << "3 s after the second change, not the first";
  Frames(0.3f, 0.1f);
  EXPECT_FALSE(Shown());
}

TEST_F(UiStatIconDisplay, TheEndOfTheMatchHidesTheColumnForGoodAndRebindingShowsNoFlash) {
  stats->AddDeath(1);
  icons->Update(0.1f);
  EXPECT_TRUE(Shown());

  // The pause menu turns the view's displays off and on: the last values stay.
  StatIconDisplay::EnableViewport(0, false);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(icons->GetOwner(), nullptr);
  StatIconDisplay::EnableViewport(0, true);
  Frames(3.5f, 0.1f);
  EXPECT_EQ(icons->GetOwner(), player);
  EXPECT_FALSE(Shown());

  UIHooks::isGameOver = [] { return sGameOver; };
  stats->AddDeath(1);
  sGameOver = true;
  icons->Update(0.1f);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(icons->GetOwner(), nullptr);
  sGameOver = false;  // no new binding: the counts read what they read
  EXPECT_EQ(icons->mCounts[1].GetText(), u"1");
}
