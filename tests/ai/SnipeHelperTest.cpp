// The snipe helper: which hint the search returns, the suitability radius of each mode, the
// interrupts a sniper in place lets through, replacing a hint whose path failed, and watching
// the field of fire.

#include "ai/helpers/SnipeHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HintHelperWorld.h"
#include "ai/helpers/AttackHelper.h"
#include "ai/helpers/InterruptHelper.h"
#include "rules/Team.h"

namespace {

class AiSnipeHelper : public HintHelperWorld {
 protected:
  void SetUp() override {
    HintHelperWorld::SetUp();
    Join(unit, VekVector3{0, 0, 0});
    agent = std::make_unique<HintProbeAgent>(unit.controller.get());
  }
  void TearDown() override {
    agent.reset();
    InterruptHelper::SetQuestions({});
    HintManager::gAttackerSnipeRange = 140;
    HintManager::gDefenderSnipeRange = 140;
    HintManager::gAttackingTeam = 1;
    HintHelperWorld::TearDown();
  }
  // A snipe hint every side may use (mode 5) unless a mode is given.
  BaseHint* Snipe(const VekVector3& at, const VekVector3& facing = {0, 0, 1}, int mode = 5) {
    return AddHint(BaseHint::kSnipe, at, facing,
                   {{BaseHint::kKeyMode, std::to_string(mode)}});
  }
  static void Step(SnipeHelper& helper, float at) {
    now = at;
    helper.FSMUpdate(0.5f, false);
  }
  // Brings the helper to the hint: state 3.
  void Arrive(SnipeHelper& helper, const BaseHint* hint, float at) {
    now = at;
    helper.HELPERInit(hint);
    agent->go->atDest = true;
    Step(helper, at);
    ASSERT_EQ(helper.GetCurrentState(), SnipeHelper::kInPlace);
  }
  AIUnit unit;
  std::unique_ptr<HintProbeAgent> agent;
};

// The nearest suitable hint wins; one with a valid enemy within 12 m of the straight way to it is
// skipped (a dead enemy there is not); with no enemy in front of any hint there is none.
TEST_F(AiSnipeHelper, TheNearestHintWithAClearWayIsFound) {
  const BaseHint* north = Snipe(VekVector3{0, 0, 10});
  const BaseHint* east = Snipe(VekVector3{15, 0, 0});
  Snipe(VekVector3{0, 0, 40});
  SnipeHelper helper(agent.get(), false);
  EXPECT_EQ(helper.HELPERFindSnipeHint(), nullptr);  // nobody to shoot at yet
  AddEnemy(VekVector3{0, 0, 100});
  EXPECT_EQ(helper.HELPERFindSnipeHint(), north);
  TestGameObject& blocker = AddEnemy(VekVector3{-3, 0, 6});
  EXPECT_EQ(helper.HELPERFindSnipeHint(), east);
  blocker.SetAlive(false);
  EXPECT_EQ(helper.HELPERFindSnipeHint(), north);
}

// At most 11 available hints are examined: a suitable hint behind 11 unsuitable nearer ones is
// not found, behind 10 it is; a reserved hint does not count.
TEST_F(AiSnipeHelper, TheSearchGivesUpAfterElevenAvailableHints) {
  AddEnemy(VekVector3{0, 0, 100});
  std::vector<BaseHint*> away;
  for (int i = 0; i < 11; ++i) {
    away.push_back(Snipe(VekVector3{-5.0f - float(i), 0, 0}, VekVector3{0, 0, -1}));
  }
  const BaseHint* good = Snipe(VekVector3{0, 0, 30});
  SnipeHelper helper(agent.get(), false);
  EXPECT_EQ(helper.HELPERFindSnipeHint(), nullptr);
  TestGameObject other;
  away[3]->Reserve(&other);
  EXPECT_EQ(helper.HELPERFindSnipeHint(), good);
  now += 4.5f;  // the reservation has lapsed
  EXPECT_EQ(helper.HELPERFindSnipeHint(), nullptr);
}

// The radius round the point r ahead of the hint: 70 for mode 0; half the attackers' or the
// defenders' snipe range for the other modes, by the unit's side.
TEST_F(AiSnipeHelper, TheSuitabilityRadiusFollowsTheModeAndTheSide) {
  HintManager::gAttackerSnipeRange = 40;   // r 20
  HintManager::gDefenderSnipeRange = 100;  // r 50
  struct Case {
    int mode;
    bool attacker;
    float enemyZ;  // the enemy straight ahead of the hint at the origin
    bool suitable;
  };
  const Case cases[] = {
      {0, false, 139.0f, true}, {0, false, 141.0f, false},
      {5, true, 39.0f, true},   {5, true, 41.0f, false},
      {5, false, 99.0f, true},  {5, false, 101.0f, false},
      {1, true, 1.0f, true},    {2, false, -0.5f, false},  // behind the hint
  };
  for (const Case& c : cases) {
    HintManager::gAttackingTeam = c.attacker ? 1 : 2;
    const BaseHint* hint = Snipe(VekVector3{0, 0, 0}, VekVector3{0, 0, 1}, c.mode);
    TestGameObject& enemy = AddEnemy(VekVector3{0, 0, c.enemyZ});
    SnipeHelper helper(agent.get(), true);
    EXPECT_EQ(helper.IsHintSuitable(hint), c.suitable) << c.mode << " " << c.enemyZ;
    TeamManager::RemoveObject(&enemy);
  }
}

// A side in its end game (25 reinforcements or fewer) finds no hint suitable.
TEST_F(AiSnipeHelper, NoHintSuitsASideInItsEndGame) {
  const BaseHint* hint = Snipe(VekVector3{0, 0, 10});
  AddEnemy(VekVector3{0, 0, 100});
  SnipeHelper helper(agent.get(), false);
  TeamManager::GetTeam(1)->SetReinforcementCount(26);
  EXPECT_TRUE(helper.IsHintSuitable(hint));
  TeamManager::GetTeam(1)->SetReinforcementCount(25);
  EXPECT_FALSE(helper.IsHintSuitable(hint));
  EXPECT_EQ(helper.HELPERFindSnipeHint(), nullptr);
}

// In place, the sniper lets nothing in its field of fire (77.5 degrees round the hint's axis)
// interrupt it; an enemy seen outside it only within 40 m; being shot only from outside. On its
// way to the hint every event has the agent's own answer.
TEST_F(AiSnipeHelper, ASniperInPlaceIgnoresItsFieldOfFire) {
  InterruptHelper::QuestionHooks q;
  q.engageInCombat = [](const Controllable*, const GameObject*) { return true; };
  InterruptHelper::SetQuestions(q);
  const BaseHint* hint = Snipe(VekVector3{0, 0, 0});
  AddEnemy(VekVector3{0, 0, 100});
  SnipeHelper helper(agent.get(), false);
  now = 100.0f;
  helper.HELPERInit(hint);
  TestGameObject& probe = AddEnemy(VekVector3{0, 0, 50});
  EXPECT_TRUE(helper.HELPERSeeEnemyInterrupt(&probe));  // still on its way
  EXPECT_TRUE(helper.HELPERWaitSecondaryInterrupt());
  EXPECT_TRUE(helper.HELPERDamagedInterrupt(true, VekVector3{0, 0, 50}));
  Arrive(helper, hint, 100.0f);
  EXPECT_FALSE(helper.HELPERWaitSecondaryInterrupt());
  EXPECT_FALSE(helper.HELPERVehicleNearbyInterrupt(&probe));
  EXPECT_TRUE(helper.HELPERGrenadeEventInterrupt());
  auto at = [](float degrees, float distance) {
    const float r = degrees * 3.14159265f / 180.0f;
    return VekVector3{distance * std::sin(r), 0.0f, distance * std::cos(r)};
  };
  struct Case {
    float degrees, distance;
    bool see, hear, shot;
  };
  const Case cases[] = {
      {0.0f, 50.0f, false, false, false},
      {70.0f, 30.0f, false, false, false},
      {85.0f, 30.0f, true, true, true},     // outside the field, within 40 m
      {85.0f, 45.0f, false, true, true},    // outside, too far to bother
      {180.0f, 39.0f, true, true, true},
      {180.0f, 41.0f, false, true, true},
  };
  for (const Case& c : cases) {
    probe.matrix.GetTranslation() = at(c.degrees, c.distance);
    EXPECT_EQ(helper.HELPERSeeEnemyInterrupt(&probe), c.see) << c.degrees << " " << c.distance;
    EXPECT_EQ(helper.HELPERHearEnemyInterrupt(&probe), c.hear) << c.degrees << " " << c.distance;
    EXPECT_EQ(helper.HELPERDamagedInterrupt(true, at(c.degrees, c.distance)), c.shot);
    EXPECT_TRUE(helper.HELPERDamagedInterrupt(false, at(c.degrees, c.distance)));
  }
}

// A hint whose path fails is replaced at once by another: the failed one, just renewed by the
// unit itself, is not available; with no other left the helper is done.
TEST_F(AiSnipeHelper, AFailedPathPicksAnotherHint) {
  AddEnemy(VekVector3{0, 0, 100});
  const BaseHint* near = Snipe(VekVector3{0, 0, 10});
  const BaseHint* far = Snipe(VekVector3{0, 0, 20});
  SnipeHelper helper(agent.get(), false);
  now = 100.0f;
  helper.HELPERInit(helper.HELPERFindSnipeHint());
  ASSERT_EQ(helper.GetHint(), near);
  EXPECT_EQ(agent->go->HELPERGetDest(), near->GetPosition());
  agent->go->SetPathFailed(true);
  agent->go->atDest = true;
  Step(helper, 100.5f);
  EXPECT_EQ(helper.GetCurrentState(), SnipeHelper::kToHint);
  EXPECT_EQ(helper.GetHint(), far);
  EXPECT_EQ(agent->go->HELPERGetDest(), far->GetPosition());
  agent->go->atDest = true;
  Step(helper, 101.0f);
  EXPECT_TRUE(helper.IsDone());
}

// In place the sniper takes the hint's stance and watches its field: a target inside it is faced
// as usual; one outside leaves the unit looking 10 m ahead along the hint. Its weapon reach is
// doubled. When no enemy is left in front of the hint, the next check (every 15 s) gives up.
TEST_F(AiSnipeHelper, InPlaceTheSniperWatchesItsFieldUntilItEmpties) {
  TestGameObject& enemy = AddEnemy(VekVector3{0, 0, 100});
  const BaseHint* hint = AddHint(BaseHint::kSnipe, VekVector3{0, 0, 0}, VekVector3{0, 0, 1},
                                 {{BaseHint::kKeyMode, "5"}, {BaseHint::kKeyPrimaryStance, "2"}});
  SnipeHelper helper(agent.get(), false);
  Arrive(helper, hint, 100.0f);
  EXPECT_EQ(helper.HELPERGetHeight(), 1);
  EXPECT_FLOAT_EQ(unit.Unit().GetWpnDistFactor(), 2.0f);
  EXPECT_TRUE(helper.HELPERGetOverrideDefaultFacePos());  // nothing targeted: look ahead
  EXPECT_EQ(helper.HELPERGetDefaultFacePos(), (VekVector3{0, 0, 10}));
  EXPECT_FALSE(helper.HELPERGetOverrideFaceTarget());
  TestGameObject& behind = AddEnemy(VekVector3{0, 0, -20});
  agent->GetAttackHelper().SetVisibleTarget(&behind);
  Step(helper, 101.0f);
  EXPECT_TRUE(helper.HELPERGetOverrideFaceTarget());
  EXPECT_EQ(agent->go->heading, (VekVector3{0, 0, 10}));
  EXPECT_EQ(agent->go->height, 1);
  agent->GetAttackHelper().SetVisibleTarget(&enemy);
  Step(helper, 102.0f);
  EXPECT_FALSE(helper.HELPERGetOverrideFaceTarget());
  EXPECT_TRUE(hint->IsReserved(1));
  enemy.SetAlive(false);
  Step(helper, 114.9f);
  EXPECT_FALSE(helper.IsDone());  // checked at 100, next at 115
  Step(helper, 115.1f);
  EXPECT_TRUE(helper.IsDone());
  EXPECT_EQ(helper.HELPERGetHeight(), 0);
}

}  // namespace
