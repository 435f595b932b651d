// The team display: bar lengths and counts, the bleed blink, the countdowns' precedence, their
// text forms and the growing digits of the last 20 seconds, and the strip turning with the spawn
// screen's side switch.

#include "ui/TeamDisplay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/TeamDisplayFixture.h"
#include "ui/FlashyTextManager.h"
#include "ui/SpawnDisplay.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvGroupElement.h"
#include "view/input/GUIInputs.h"
#include "view/input/SKInputManager.h"

namespace {

class UiTeamDisplay : public TeamDisplayFixture {
 protected:
  void Turn(float dt = 0.05f) {
    gMapTestNow += dt;
    team->Update(dt);
  }
  float BarLength(int record) const {
    float x0, y0, x1, y1;
    team->mTeams[record].bar.GetRect(x0, y0, x1, y1);
    return x1 - x0;
  }
  static std::u16string Text(const VuvTextElement& text) { return text.GetText(); }
};

}  // namespace

TEST_F(UiTeamDisplay, BarsShowTheShareOfTheStartingCountLeft) {
  Side(1).SetReinforcementCount(200);
  Side(1).AddReinforcements(-50);
  Side(2).SetReinforcementCount(0);  // a side that starts with nothing has an empty bar
  Turn();
  EXPECT_TRUE(team->GetGroup().mVisible);
  EXPECT_FLOAT_EQ(BarLength(0), 41.25f);
  EXPECT_EQ(Text(team->mTeams[0].count), u"150");
  EXPECT_FLOAT_EQ(BarLength(1), 0.0f);
  EXPECT_EQ(Text(team->mTeams[1].count), u"0");
  float u0, v0, u1, v1;
  team->mTeams[0].bar.GetTexCoords(u0, v0, u1, v1);
  EXPECT_FLOAT_EQ(u1, 0.078125f + 0.75f * (0.4921875f - 0.078125f));  // shrinks toward the centre
}

TEST_F(UiTeamDisplay, ABleedingSideBlinksOncePerTwoOverItsRate) {
  Side(1).SetReinforcements(100, 0, 20.0f, -1, false);
  // Rate 0.5: one blink every 4 s, at its brightest an eighth of a second in.
  Side(1).AddBleedThreshold(1000, 0.5f);
  Side(1).SetReinforcements(100, 0, 20.0f, 0, false);
  ASSERT_FLOAT_EQ(Side(1).GetBleedRate(), 0.5f);
  struct Case {
    float time;
    bool white;
  };
  const Case cases[] = {{4.125f, true}, {8.125f, true}, {6.125f, false}, {5.0f, false}};
  for (const Case& c : cases) {
    gMapTestNow = c.time - 0.05f;
    Turn();
    EXPECT_EQ(team->mTeams[0].bar.mColor.r == 255, c.white) << c.time;
    EXPECT_EQ(team->mTeams[1].bar.mColor, VuvColor::VUV) << c.time;  // side 2 does not bleed
  }
}

TEST_F(UiTeamDisplay, TheTimerShowsMinutesThenSecondsThenGrowingDigits) {
  struct Case {
    float seconds;
    const char16_t* text;
    int font;
    float scale;
    bool message;
  };
  const Case cases[] = {
      {600.0f, u"10:00", 0, 1.0f, false}, {59.0f, u"59", 1, 1.0f, false},
      {20.0f, u"20", 2, 1.0f, true},      {10.0f, u"10", 2, 1.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Manager().SetMatchTimer(2, c.seconds);
    Turn();
    EXPECT_TRUE(team->mTimerGroup.mVisible);
    EXPECT_EQ(Text(team->mTimer), c.text);
    EXPECT_EQ(team->GetFontState(), c.font);
    EXPECT_FLOAT_EQ(team->mTimer.mScaleX, c.scale);
    EXPECT_EQ(team->mMessage.mVisible, c.message);
  }
}

TEST_F(UiTeamDisplay, TheEarlierEndWinsAndTheColourSaysAgainstWhom) {
  // The enemy holds no post: its countdown, in the viewer's colour.
  Side(2).SetReinforcements(100, 0, 12.0f, -1, false);
  ASSERT_TRUE(Side(2).IsCountdownRunning());
  Turn();
  EXPECT_EQ(Text(team->mTimer), u"12");
  EXPECT_EQ(team->mTimerGroup.mColor.g, Side(1).GetColor(1).g);
  // A match timer that ends sooner is shown instead; the side behind sees it against him.
  Manager().SetMatchTimer(1, 9.0f);
  Side(1).SetReinforcementCount(50);
  Turn();
  EXPECT_EQ(Text(team->mTimer), u"9");
  EXPECT_EQ(team->mTimerGroup.mColor.r, Side(1).GetColor(2).r);
  Manager().SetMatchTimer(0, 0.0f);
}

// On the spawn screen the strip stands beside the panel at 1.7 times its size; when the player
// switches to the other side it turns about the vertical axis with the screen, the new side's
// record first, and comes to rest facing the player again.
TEST_F(UiTeamDisplay, TheStripTurnsWithTheSpawnScreensSideSwitch) {
  Side(2).SetReinforcementCount(50);
  // The other side's icon on the spawn screen: 50 x 50 pixels, 200 to the left of the centre.
  VuvGroupElement icon;
  ASSERT_TRUE(icon.AddToSearchList("ifs_pc_SpawnSelect.Info.SideIcon1"));
  VuvBitmapElement hot;
  ASSERT_TRUE(hot.AddToSearchList("ifs_pc_SpawnSelect.Info.SideIcon1.ChunkC"));
  hot.SetRect(50.0f, 50.0f, 1, 1);
  hot.SetPosition(-200.0f, 0.0f);
  VuvScreenGroupElement panel;
  panel.AddElement(&hot);
  VuvInterfaceScreen::AddInterfaceElement(-1, &panel, 0.5f, 0.5f, false);
  UIHooks::canSwitchSides = [] { return true; };
  SpawnDisplay::Create();
  SpawnDisplay::Init();
  SpawnDisplay& screen = *SpawnDisplay::Instance();
  GUIInputs& gui = *SKInputManager::GetPlayerGuiInputs(0);
  const auto frame = [&] {
    VuvInterfaceScreen::s_screenFull.Render();  // the hot spots follow the drawn tree
    screen.Update(0.05f);
    Turn();
  };
  frame();
  ASSERT_TRUE(screen.IsShown());
  const VekMatrix& m = team->GetGroup().mMatrix;
  EXPECT_NEAR(m.GetXAxis().x, 1.7f, 1e-5f);
  EXPECT_EQ(Text(team->mTeams[0].count), u"100");

  gui.processed[GUIInputs::kAccept] = 1.0f;  // a click on the other side's icon
  gui.mouseX = 200;
  gui.mouseY = 300;
  frame();
  gui.processed[GUIInputs::kAccept] = 0.0f;
  ASSERT_EQ(screen.GetSelectedTeam(), 2);
  frame();
  const float angle = screen.GetSideFlipAngle();
  ASSERT_GT(angle, 2.0f);
  EXPECT_NEAR(m.GetXAxis().x, 1.7f * std::cos(angle), 1e-4f);
  EXPECT_NEAR(std::fabs(m.GetXAxis().z), 1.7f * std::fabs(std::sin(angle)), 1e-4f);
  EXPECT_EQ(Text(team->mTeams[0].count), u"50");  // the side he looks at now comes first
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_FLOAT_EQ(screen.GetSideFlipAngle(), 0.0f);
  EXPECT_NEAR(m.GetXAxis().x, 1.7f, 1e-5f);

  SpawnDisplay::Destroy();
  VuvInterfaceScreen::RemoveInterfaceElement(-1, &panel);
  panel.RemoveAllElements();
  FlashyTextManager::Clean();
  VuvInterfaceElement::Reset();
  SKInputManager::Reset();
}
