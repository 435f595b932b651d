// The mine markers of one view: the whole seconds left over each of the player's own mines,
// fading with distance, the mines of others left out, and at most 8 markers. The view's camera
// stands at the origin looking down world -z.

#include "ui/MineDisplay.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "core/MemoryPool.h"
#include "props/EntityMine.h"
#include "tests/rules/BattleFixture.h"
#include "view/CameraManager.h"

namespace {

class UiMineDisplay : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    SpawnManager::sSession.localPlayers = 1;
    Side(1).AddClass(&trooper, 2);
    Side(1).SetUnitCount(2);
    Post(1, 0.0f);
    SpawnManager::InitialUpdate();
    player = Manager().FindPlayer(0);
    ASSERT_NE(player, nullptr);
    CameraManager::Create(1);
    MineDisplay::Create();
    MineDisplay::Init(1);
    display = MineDisplay::Instance(0);
  }
  void TearDown() override {
    MineDisplay::Reset();
    for (EntityMine* mine : mines) delete mine;
    mines.clear();
    CameraManager::Create(0);
    BattleFixture::TearDown();
    MemoryPool::DestroyAll();
  }
  // A mine at (x, 0, -distance) with seconds left, thrown by the character.
  EntityMine* Mine(float x, float distance, float seconds, Character* owner) {
    EntityDesc desc;
    desc.matrix.Reset();
    desc.matrix.SetTranslation(x, 0.0f, -distance, 1.0f);
    auto* mine = static_cast<EntityMine*>(mineClass.Build(desc));
    EXPECT_NE(mine, nullptr);
    if (mine == nullptr) return nullptr;
    mines.push_back(mine);
    mine->SetOwnerCharacter(owner);
    mine->SetLifeLeft(seconds);
    return mine;
  }

  BattleUnitClass trooper{"trooper"};
  EntityMineClass mineClass{VekHash("ui_mine").Get()};
  std::vector<EntityMine*> mines;
  Character* player = nullptr;
  MineDisplay* display = nullptr;
};

}  // namespace

TEST_F(UiMineDisplay, AnOwnMineShowsItsWholeSecondsLeftFadingWithDistance) {
  struct Case {
    float seconds, distance;
    std::u16string text;
    int alpha;
  };
  const Case cases[] = {{3.2f, 30.5f, u"4", 215}, {3.0f, 10.0f, u"3", 255}, {0.1f, 20.0f, u"1", 255}};
  EntityMine* mine = Mine(0.0f, 10.0f, 1.0f, player);
  MineDisplay::AddMine(mine);
  ASSERT_EQ(MineDisplay::GetMarkerCount(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    mine->SetPosition(VekVector3{0.0f, 0.0f, -c.distance});
    mine->SetLifeLeft(c.seconds);
    display->Update(0.05f);
    ASSERT_TRUE(display->mMarkerGroups[0].mVisible);
    EXPECT_EQ(display->mMarkerTexts[0].GetText(), c.text);
    EXPECT_EQ(display->mMarkerTexts[0].mColor, VuvColor(67, 167, 242, static_cast<uint8_t>(c.alpha)));
    EXPECT_FLOAT_EQ(display->mMarkerGroups[0].mScreenX, 0.5f);
    EXPECT_FLOAT_EQ(display->mMarkerGroups[0].mScreenY, 0.5f);
  }
  mine->SetPosition(VekVector3{0.0f, 0.0f, 10.0f});  // behind the camera
  display->Update(0.05f);
  EXPECT_FALSE(display->mMarkerGroups[0].mVisible);
}

TEST_F(UiMineDisplay, OnlyTheViewersOwnTimedMinesAndNoNinthAreKept) {
  Character* other = Manager().GetCharacter(1);
  ASSERT_NE(other, player);
  MineDisplay::AddMine(Mine(0.0f, 10.0f, 5.0f, other));
  MineDisplay::AddMine(Mine(0.0f, 10.0f, FLT_MAX, player));  // no end: no countdown to show
  EXPECT_EQ(MineDisplay::GetMarkerCount(), 0);

  std::vector<EntityMine*> own;
  for (int i = 0; i < MineDisplay::kMaxMarkers + 1; ++i) own.push_back(Mine(float(i), 10.0f, 5.0f, player));
  for (EntityMine* mine : own) MineDisplay::AddMine(mine);
  MineDisplay::AddMine(own[0]);  // once only
  ASSERT_EQ(MineDisplay::GetMarkerCount(), MineDisplay::kMaxMarkers) << "the 9th is refused";
  EXPECT_EQ(MineDisplay::GetMarker(MineDisplay::kMaxMarkers - 1), own[MineDisplay::kMaxMarkers - 1]);

  MineDisplay::RemoveMine(own[2]);  // the later markers move up; a freed place takes the next
  EXPECT_EQ(MineDisplay::GetMarkerCount(), MineDisplay::kMaxMarkers - 1);
  EXPECT_EQ(MineDisplay::GetMarker(2), own[3]);
  MineDisplay::AddMine(own.back());
  EXPECT_EQ(MineDisplay::GetMarker(MineDisplay::kMaxMarkers - 1), own.back());
}
