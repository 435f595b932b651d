// The status display: which damage arrow a direction lights and how arrows fade, the squad
// panel's orders and fade, binding to the player's character and releasing it, and the
// out-of-bounds warning's pulse.

#include "ui/StatusDisplay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/VuvPath.h"
#include "rules/BoundaryManager.h"
#include "support/LogCapture.h"
#include "tests/ui/StatusDisplayFixture.h"

namespace {

int LitArrow(const DamageArrowGroup& arrows) {
  int lit = -1;
  for (int i = 0; i < 4; ++i) {
    if (arrows.mArrows[i].mVisible) {
      EXPECT_EQ(lit, -1) << "two arrows lit";
      lit = i;
    }
  }
  return lit;
}

}  // namespace

TEST(UiDamageArrows, ADirectionLightsTheArrowOfItsQuarter) {
  struct Case {
    VekVector3 direction;
    int arrow;  // 0 right, 1 bottom, 2 left, 3 top, -1 none
  };
  const Case cases[] = {
      {{1, 0, 0}, 0},   {{-1, 0, 0}, 2},  {{0, 1, 1}, 3},   {{0, -1, 1}, 1},  {{0, 0, -1}, -1},
      {{1, 0, 1}, 3},   {{-1, 0, 1}, 3},  {{1, 0, -1}, 0},  {{-1, 0, -1}, 2}, {{1, -1, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction.x << " " << c.direction.y << " " << c.direction.z);
    DamageArrowGroup arrows;
    arrows.SetDirection(c.direction);
    EXPECT_EQ(LitArrow(arrows), c.arrow);
  }
}

TEST(UiDamageArrows, ArrowsFadeOverOneSecondFromTheirLastHit) {
  DamageArrowGroup arrows;
  arrows.SetDirection({1, 0, 0});
  arrows.Update(0.5f);
  EXPECT_EQ(arrows.mArrows[0].mColor.a, 127);  // a bar at fade 0.5
  arrows.SetDirection({1, 0, 0});              // a second hit 0.5 s after the first
  arrows.Update(0.9f);
  EXPECT_TRUE(arrows.mArrows[0].mVisible);
  arrows.Update(0.2f);  // 1.1 s after the second
  EXPECT_FALSE(arrows.mArrows[0].mVisible);
}

TEST(UiSquadCommands, AnOrderShowsItsSetWithTheGivenSlotOpaqueAndFades) {
  SquadCommandGroup panel;
  static const uint16_t kUp[] = {'U', 'p', 0};
  SquadCommandGroup::sCommands[1][0] = kUp;  // the others have no text in this level
  panel.SetCommand(1, 3);
  EXPECT_TRUE(panel.mVisible);
  const uint8_t alphas[4] = {127, 127, 127, 255};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(panel.mCommands[i].mColor.a, alphas[i]) << i;
  EXPECT_EQ(panel.mCommands[0].GetText(), u"Up");
  EXPECT_EQ(panel.mCommands[1].GetText(), u"");  // a missing text is an empty slot
  panel.Update(1.0f);
  EXPECT_EQ(panel.mColor.a, 127);
  panel.Update(1.1f);
  EXPECT_FALSE(panel.mVisible);  // gone 2 s after the order

  LogCapture log;
  panel.SetCommand(4, 0);
  EXPECT_FALSE(panel.mVisible);
  EXPECT_TRUE(log.Contains("context 4"));
  SquadCommandGroup::sCommands[1][0] = nullptr;
}

TEST_F(StatusDisplayFixture, UiStatusGroupsFollowThePlayersUnit) {
  Frames(1, 0.1f);
  EXPECT_FALSE(display->IsCharacterBound());  // no unit yet
  GameObject& unit = Spawn();
  Frames(1, 0.1f);
  EXPECT_EQ(display->GetBoundCharacter(), player);
  EXPECT_TRUE(display->mHealth.mVisible);
  EXPECT_TRUE(display->mAmmo.mVisible);
  Frames(1, 0.0f);  // a frame time of 0 keeps the groups hidden
  EXPECT_FALSE(display->mHealth.mVisible);
  EXPECT_FALSE(display->mAmmo.mVisible);

  display->mArrows.SetDirection({1, 0, 0});
  display->mSquad.SetCommand(0, 0);
  Frames(1, 0.1f);
  unit.InstantDeath(DamageOwner{}, false);
  ASSERT_EQ(player->GetUnit(), nullptr);
  Frames(1, 0.1f);  // death hides every part at once
  EXPECT_FALSE(display->IsCharacterBound());
  EXPECT_FALSE(display->mHealth.mVisible);
  EXPECT_FALSE(display->mArrows.mArrows[0].mVisible);
  EXPECT_FALSE(display->mSquad.mVisible);

  Spawn();
  Frames(1, 0.1f);
  EXPECT_TRUE(display->mHealth.mVisible);
  StatusDisplay::EnableViewport(0, false);  // the pause menu releases the player
  EXPECT_FALSE(display->IsCharacterBound());
  EXPECT_FALSE(display->mHealth.mVisible);
}

TEST_F(StatusDisplayFixture, UiStatusDamageReachesTheArrowsThroughTheHook) {
  GameObject& unit = Spawn();
  Frames(1, 0.1f);
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  GameHooks::damageArrow = StatusDisplay::ShowDamageDirection;
  // The unit faces along -x: a hit travelling along +z reaches it from its left.
  static_cast<TestGameObject&>(unit).matrix.SetRotateY(-1.5707964f);
  GameHooks::DamageArrow(0, unit.GetMatrix(), {0.0f, 0.0f, 1.0f});
  const VekVector3 local = unit.GetMatrix().GetInverseFast().ApplyRotation({0.0f, 0.0f, 1.0f});
  DamageArrowGroup expected;
  expected.SetDirection(local);
  EXPECT_EQ(LitArrow(display->mArrows), LitArrow(expected));
  EXPECT_NE(LitArrow(display->mArrows), -1);
  GameHooks::DamageArrow(1, unit.GetMatrix(), {1.0f, 0.0f, 0.0f});  // not a local player
  EXPECT_EQ(LitArrow(display->mArrows), LitArrow(expected));
}

TEST_F(StatusDisplayFixture, UiStatusOutOfBoundsWarningPulses) {
  BoundaryManager::Create();
  const VuvPath* field = VuvPath::Add(VekHash("field").Get(), {{-20.0f, 0.0f, -20.0f}, {-20.0f, 0.0f, 20.0f},
                                                              {20.0f, 0.0f, 20.0f}, {20.0f, 0.0f, -20.0f}});
  ASSERT_TRUE(BoundaryManager::Get()->AddPolygon(*field));
  GameObject& unit = Spawn();
  Frames(1, 0.01f);
  EXPECT_FALSE(display->mOutOfBounds.mVisible);
  static_cast<TestGameObject&>(unit).matrix.GetTranslation() = VekVector3{100.0f, 0.0f, 0.0f};
  player->CheckOutOfBounds(0.01f);
  Frames(1, 0.0001f);
  EXPECT_TRUE(display->mOutOfBounds.mVisible);
  EXPECT_EQ(display->mOutOfBounds.mText.mColor.a, 254);
  // An undamped spring about 128: from 254 down to about 2 in half a period (pi / sqrt(500)).
  int lowest = 255;
  float lowestAt = 0.0f;
  for (int i = 1; i <= 200; ++i) {
    Frames(1, 0.001f);
    if (display->mOutOfBounds.mText.mColor.a < lowest) {
      lowest = display->mOutOfBounds.mText.mColor.a;
      lowestAt = 0.001f * float(i);
    }
  }
  EXPECT_LE(lowest, 4);
  EXPECT_NEAR(lowestAt, 0.14f, 0.01f);
  static_cast<TestGameObject&>(unit).matrix.GetTranslation() = VekVector3{0.0f, 0.0f, 0.0f};
  player->CheckOutOfBounds(0.01f);
  Frames(1, 0.01f);
  EXPECT_FALSE(display->mOutOfBounds.mVisible);
  BoundaryManager::Destroy();
  VuvPath::ClearPaths();
}
