// The mine helper: the 3 m grid of free spots, the enemy-mine test of a field, which units lay
// mines, the fields it offers, and a unit working a field spot by spot.

#include "ai/helpers/MineHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "HintHelperWorld.h"
#include "ai/AIUtil.h"
#include "ai/UnitController.h"
#include "core/MemoryPool.h"
#include "props/EntityItem.h"
#include "rules/Character.h"
#include "rules/CharacterRoster.h"
#include "support/LogCapture.h"
#include "weapon/WeaponDispenser.h"
#include "support/TerrainFile.h"
#include "world/VuvTerrain.h"

namespace {

// A placed mine as the AI tells it apart: by its run-time class name.
class TestMine : public TestGameObject {
 public:
  bool IsRtti(uint32_t hash) const override {
    return hash == VekHash("EntityMine").Get() || TestGameObject::IsRtti(hash);
  }
};

// An item class that is a mine class (or not), with the item time it is given.
class TestItemClass : public EntityItemClass {
 public:
  TestItemClass(uint32_t typeId, bool mine) : EntityItemClass(typeId), mMine(mine) {}
  bool IsRtti(uint32_t hash) const override {
    return (mMine && hash == VekHash("EntityMineClass").Get()) || EntityItemClass::IsRtti(hash);
  }
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc&) override { return nullptr; }  // the tests drop nothing

 private:
  bool mMine;
};

class AiMineHelper : public HintHelperWorld {
 protected:
  void SetUp() override {
    HintHelperWorld::SetUp();
    WeaponClass::UnlinkAll();
    VuvTerrain::_bEnable = false;  // no ground: the fields keep their own heights
    layer.matrix.GetTranslation() = VekVector3{0, 0, 0};
    layer.SetTeam(1);
    layer.SetPerceivedTeam(1);
    TeamManager::AddObject(&layer);
    TeamManager::UpdatePositions();
    agent = std::make_unique<HintProbeAgent>(layer.controller.get());
  }
  void TearDown() override {
    agent.reset();
    VuvTerrain::_bEnable = true;
    VuvTerrain::Cleanup();
    for (Weapon* w : layer.seat.weapons) delete w;
    layer.seat.weapons.clear();
    definitions.clear();  // before the arena they were made in
    mines.clear();
    HintHelperWorld::TearDown();
    MemoryPool::DestroyAll();
    WeaponClass::UnlinkAll();
  }
  BaseHint* Field(const VekVector3& at, float radius) {
    return AddHint(BaseHint::kMinefield, at, VekVector3{0, 0, 1},
                   {{BaseHint::kKeyRegionRadius, std::to_string(radius)}});
  }
  TestMine& AddMine(const VekVector3& at, int team) {
    mines.push_back(std::make_unique<TestMine>());
    TestMine& m = *mines.back();
    m.matrix.GetTranslation() = at;
    m.SetTeam(team);
    m.SetPerceivedTeam(team);
    TeamManager::AddObject(&m);
    TeamManager::UpdatePositions();
    return m;
  }
  // A dispenser of the item class on the layer's seat with that many clips.
  Weapon* Dispenser(EntityClass* item, int clips = WeaponDesc::kUnlimitedClips, int maxItems = 0) {
    definitions.push_back(std::make_unique<WeaponDispenserClass>(
        VekHash("ai_mine_dispenser").Get() + uint32_t(definitions.size())));
    WeaponDispenserClass& d = *definitions.back();
    d.itemClass = item;
    d.maxItems = maxItems;
    d.PostReadInit();
    return layer.seat.Arm(d, clips);
  }
  static void Step(MineHelper& helper, float at) {
    now = at;
    helper.FSMUpdate(0.5f, false);
  }
  ArmedUnit layer;
  std::unique_ptr<HintProbeAgent> agent;
  std::vector<std::unique_ptr<TestMine>> mines;
  std::vector<std::unique_ptr<WeaponDispenserClass>> definitions;
  TestItemClass lasting{VekHash("ai_mine").Get(), true};
  TestItemClass timed{VekHash("ai_timed_mine").Get(), true};
  TestItemClass pack{VekHash("ai_health_pack").Get(), false};
};

// Spots on the 3 m grid from the field's low corner, strictly inside its circle, more than
// 2.25 m from the team's own mines; a field of radius 1.5 has none.
TEST_F(AiMineHelper, TheFirstFreeSpotOfTheGrid) {
  struct Case {
    float radius;
    std::vector<VekVector3> friendly;  // mines of the unit's team, relative to the centre
    std::vector<VekVector3> enemy;
    bool found;
    VekVector3 spot;  // relative to the centre
  };
  const Case cases[] = {
      {1.5f, {}, {}, false, {}},
      {1.6f, {}, {}, false, {}},
      {3.0f, {}, {}, true, {0, 0, 0}},
      {5.0f, {}, {}, true, {-2, 0, -2}},
      {5.0f, {{-0.5f, 0, -2}}, {}, true, {-2, 0, 1}},      // 1.5 m from the first spot
      {5.0f, {{0.25f, 0, -2}}, {}, true, {-2, 0, -2}},     // exactly 2.25 m: free
      {5.0f, {}, {{-2, 0, -2}}, true, {-2, 0, -2}},        // enemy mines do not count
      {3.0f, {{0, 0, 0}}, {}, false, {}},                  // the only spot is taken
  };
  const VekVector3 centre{10, 0, 20};
  for (const Case& c : cases) {
    const BaseHint* field = Field(centre, c.radius);
    for (const VekVector3& m : c.friendly) AddMine(centre + m, 1);
    for (const VekVector3& m : c.enemy) AddMine(centre + m, 2);
    VekVector3 spot{};
    EXPECT_EQ(MineHelper::FindMinePos(field, &layer, &spot), c.found) << c.radius;
    if (c.found) {
      EXPECT_NEAR(spot.x, centre.x + c.spot.x, 1e-4f) << c.radius;
      EXPECT_NEAR(spot.z, centre.z + c.spot.z, 1e-4f) << c.radius;
    }
    for (auto& m : mines) TeamManager::RemoveObject(m.get());
    mines.clear();
  }
  // With terrain the spots lie on the ground at the centre's x and z, also where a hole in the
  // ground lies under the centre.
  VuvTerrain::_bEnable = true;
  TerrainSource level;  // level ground at 7 m, a hole round (-10, -10)
  level.height = [](float, float) { return 7.0f; };
  level.holes.push_back(TerrainHoleSource::Box(-12.0f, -12.0f, -8.0f, -8.0f, 7.0f));
  LoadTerrain(level);
  ASSERT_TRUE(VuvTerrain::PointInHole(VekVector3{-10, 7, -10}));
  for (const VekVector3& centre : {VekVector3{0, 30, 0}, VekVector3{-10, 30, -10}}) {
    VekVector3 spot{};
    ASSERT_TRUE(MineHelper::FindMinePos(Field(centre, 3.0f), &layer, &spot)) << centre.x;
    EXPECT_EQ(spot.y, 7.0f) << centre.x;
  }
}

// Level data cannot make the search run for ever: a field wider than the world is refused with
// a warning, and far from the origin, where a 3 m step rounds away, the scan still ends.
TEST_F(AiMineHelper, AHugeOrFarFieldEndsTheSearch) {
  LogCapture log;
  VekVector3 spot{};
  EXPECT_FALSE(MineHelper::FindMinePos(Field(VekVector3{0, 0, 0}, 3.0e38f), &layer, &spot));
  EXPECT_TRUE(log.Contains("larger than the world"));
  BaseHint* far = BaseHint::Create(BaseHint::kMinefield, HintAt(VekVector3{1.0e9f, 0, 0}), 0);
  ASSERT_NE(far, nullptr);
  far->SetProperty(BaseHint::kKeyRegionRadius, "100");  // wider than the float spacing there
  MineHelper::FindMinePos(far, &layer, &spot);  // returns
  BaseHint::Destroy(far);
}

// Only the first enemy object near a field is examined: an enemy mine alone marks the field,
// an enemy soldier found before it hides it.
TEST_F(AiMineHelper, OnlyOneEnemyObjectIsExamined) {
  const BaseHint* field = Field(VekVector3{0, 0, 30}, 5.0f);
  EXPECT_FALSE(MineHelper::sContainsEnemyMines(field, &layer));
  AddEnemy(VekVector3{2, 0, 30}, 3);  // team 3 comes before team 4 in the search
  TestMine& mine = AddMine(VekVector3{0, 0, 32}, 4);
  EXPECT_FALSE(MineHelper::sContainsEnemyMines(field, &layer));
  TeamManager::RemoveObject(enemies.back().get());
  TeamManager::UpdatePositions();
  EXPECT_TRUE(MineHelper::sContainsEnemyMines(field, &layer));
  mine.matrix.GetTranslation() = VekVector3{0, 0, 42};  // beyond the radius + 6
  TeamManager::UpdatePositions();
  EXPECT_FALSE(MineHelper::sContainsEnemyMines(field, &layer));
}

// A mine layer carries a dispenser of a mine class with unlimited item time and rounds left;
// timed charges, other items and an empty dispenser do not count.
TEST_F(AiMineHelper, WhoLaysMines) {
  MineHelper helper(agent.get());
  EXPECT_FALSE(helper.HELPERIsValidMineLayer(&layer.seat));
  timed.SetLifeTime(30.0f);
  Dispenser(&timed);
  Dispenser(&pack);
  Dispenser(&lasting, 0);  // no rounds
  EXPECT_FALSE(helper.HELPERIsValidMineLayer(&layer.seat));
  Dispenser(&lasting);
  EXPECT_TRUE(helper.HELPERIsValidMineLayer(&layer.seat));
  EXPECT_FALSE(helper.HELPERIsValidMineLayer(nullptr));
}

// A dispenser whose owner already has its limit of live mines out lays no more; one with no
// limit always may.
TEST_F(AiMineHelper, ADispenserAtItsLimitOfLiveMinesLaysNoMore) {
  CharacterRoster::indexOf = [](const Character*) { return 0; };
  Character character;
  layer.seat.SetCharacter(&character);
  Weapon* limited = Dispenser(&lasting, WeaponDesc::kUnlimitedClips, 2);
  limited->Update(0.0f);  // binds the character's list
  MineHelper helper(agent.get());
  int* live = definitions.back()->GetItemCountPtr(0);
  ASSERT_NE(live, nullptr);
  *live = 1;
  EXPECT_TRUE(helper.HELPERIsValidMineLayer(&layer.seat));
  *live = 2;
  EXPECT_FALSE(helper.HELPERIsValidMineLayer(&layer.seat));
  *live = 0;
  layer.seat.SetCharacter(nullptr);
  CharacterRoster::Reset();
}

// The fields offered: in the order the manager gives them, skipping one with an enemy mine and
// a full one; only fields at posts the unit's side may spawn at.
TEST_F(AiMineHelper, TheFieldsOfferedSkipEnemyMinesAndFullFields) {
  MineHelper helper(agent.get());
  const BaseHint* mined = Field(VekVector3{0, 0, 30}, 5.0f);
  const BaseHint* full = Field(VekVector3{30, 0, 0}, 3.0f);
  AddMine(VekVector3{30, 0, 0}, 1);
  AddMine(VekVector3{0, 0, 31}, 2);
  const BaseHint* hint = nullptr;
  VekVector3 spot{};
  EXPECT_FALSE(helper.HELPERIsMinePosNearby(&hint, &spot));
  BaseHint* enemyPost = Field(VekVector3{-30, 0, 0}, 5.0f);
  enemyPost->SetLinkedPost(&Post(2, -30.0f));
  EXPECT_FALSE(helper.HELPERIsMinePosNearby(&hint, &spot));
  const BaseHint* open = Field(VekVector3{0, 0, -30}, 5.0f);
  ASSERT_TRUE(helper.HELPERIsMinePosNearby(&hint, &spot));
  EXPECT_EQ(hint, open);
  EXPECT_NEAR(spot.x, -2.0f, 1e-4f);
  EXPECT_NEAR(spot.z, -32.0f, 1e-4f);
  (void)mined;
  (void)full;
}

// Working a field: walk to the spot, take the mine weapon, drop, wait 3 s, the next spot; a
// full field ends it. A path that fails closes the field to everybody for 34 s.
TEST_F(AiMineHelper, AUnitWorksAFieldSpotBySpot) {
  Weapon* rifle = Dispenser(&pack);
  Dispenser(&lasting);
  layer.seat.current = 0;
  (void)rifle;
  MineHelper helper(agent.get());
  const BaseHint* field = Field(VekVector3{0, 0, 20}, 3.0f);
  VekVector3 spot{};
  ASSERT_TRUE(MineHelper::FindMinePos(field, &layer, &spot));
  now = 100.0f;
  helper.HELPERInit(field, spot);
  EXPECT_EQ(helper.GetCurrentState(), MineHelper::kToSpot);
  EXPECT_EQ(agent->go->HELPERGetDest(), spot);
  EXPECT_TRUE(field->IsReserved(1));
  agent->go->atDest = true;
  Step(helper, 101.0f);
  EXPECT_EQ(helper.GetCurrentState(), MineHelper::kLaying);
  EXPECT_EQ(layer.seat.GetNextWeapon(), 1);  // the change is asked for
  EXPECT_FALSE(helper.HasFired());
  layer.seat.current = 1;
  Step(helper, 101.5f);
  EXPECT_TRUE(helper.HasFired());
  EXPECT_TRUE(layer.seat.GetFireRequest());
  Step(helper, 104.5f);
  EXPECT_EQ(helper.GetCurrentState(), MineHelper::kLaying);
  AddMine(spot, 1);  // the mine lies there now: the only spot of the field is taken
  Step(helper, 104.6f);
  EXPECT_TRUE(helper.IsDone());

  // A failed path: the field is closed to every unit until 34 s later.
  MineHelper second(agent.get());
  const BaseHint* other = Field(VekVector3{0, 0, -40}, 5.0f);
  now = 200.0f;
  second.HELPERInit(other, other->GetPosition());
  agent->go->SetPathFailed(true);
  agent->go->atDest = true;
  Step(second, 200.5f);
  EXPECT_TRUE(second.IsDone());
  AIUnit friendUnit;
  Join(friendUnit, VekVector3{0, 0, -40});
  HintProbeAgent friendAgent(friendUnit.controller.get());
  MineHelper friendHelper(&friendAgent);
  const BaseHint* offered = nullptr;
  now = 234.0f;
  EXPECT_FALSE(friendHelper.HELPERIsMinePosNearby(&offered, &spot));
  now = 234.6f;
  EXPECT_TRUE(friendHelper.HELPERIsMinePosNearby(&offered, &spot));
  EXPECT_EQ(offered, other);
}

// A unit that has lost its mines on the way finishes on arrival.
TEST_F(AiMineHelper, AUnitWithoutMinesLeftFinishesOnArrival) {
  Dispenser(&lasting);
  MineHelper helper(agent.get());
  const BaseHint* field = Field(VekVector3{0, 0, 20}, 5.0f);
  now = 100.0f;
  helper.HELPERInit(field, field->GetPosition());
  for (Weapon* w : layer.seat.weapons) delete w;
  layer.seat.weapons.clear();
  agent->go->atDest = true;
  Step(helper, 101.0f);
  EXPECT_TRUE(helper.IsDone());
}

}  // namespace

namespace {

// The agents' minefield search runs at most every 10 s; a field found is reserved for the unit.
TEST_F(AiMineHelper, TheMinefieldSearchRunsEveryTenSecondsAndReserves) {
  Dispenser(&lasting);
  MineHelper helper(agent.get());
  float next = 0.0f;
  const BaseHint* hint = nullptr;
  VekVector3 spot{};
  now = 100.0f;
  EXPECT_FALSE(AIUtil::IsMinefieldNearby(&layer.seat, helper, &next, &hint, &spot));
  EXPECT_FLOAT_EQ(next, 110.0f);
  const BaseHint* field = Field(VekVector3{0, 0, 20}, 5.0f);
  now = 110.0f;
  EXPECT_FALSE(AIUtil::IsMinefieldNearby(&layer.seat, helper, &next, &hint, &spot));  // too soon
  now = 110.5f;
  ASSERT_TRUE(AIUtil::IsMinefieldNearby(&layer.seat, helper, &next, &hint, &spot));
  EXPECT_EQ(hint, field);
  EXPECT_FLOAT_EQ(next, 120.5f);
  EXPECT_EQ(field->GetReservation().GetHolder(), &layer);
}

}  // namespace
