// The patrol helper: the hand-back to the strategy, leaving vehicles, patrol hints never taken
// twice in a row, vehicles that hold at the post, and a post whose carrier has gone.

#include "ai/helpers/PatrolHelper.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "HintHelperWorld.h"
#include "ai/UnitController.h"
#include "rules/Character.h"
#include "rules/Team.h"

namespace {

class AiPatrolHelper : public HintHelperWorld {
 protected:
  static void Step(PatrolHelper& helper, float at) {
    now = at;
    helper.FSMUpdate(0.5f, false);
  }
  // A post carried by a team-1 object, with a capture region of radius 8 or none.
  CommandPost& OwnedPost(int team, float x, bool region) {
    CommandPost& post = Post(team, x);
    if (region) post.SetProperty(CommandPost::kRegionRadius, "8");
    return post;
  }
};

// After 5 s the helper hands the unit back when its team may spawn at the post or the post has
// no capture region; at an enemy post with a region it keeps going to the post (state 2) and,
// once the post is friendly, patrols on.
TEST_F(AiPatrolHelper, HandsBackAfterFiveSecondsAtAPostTheTeamCanSpawnAt) {
  struct Case {
    int postTeam;
    bool region;
    int32_t first;  // state after the first update
    bool handedBack;
  };
  const Case cases[] = {
      {1, true, PatrolHelper::kWander, true},
      {2, true, PatrolHelper::kToPost, false},
      {2, false, PatrolHelper::kToPost, true},  // no capture region: always handed back
  };
  for (const Case& c : cases) {
    CommandPost& post = OwnedPost(c.postTeam, 40.0f, c.region);
    AIUnit unit;
    Join(unit, VekVector3{0, 0, 0});
    HintProbeAgent agent(unit.controller.get());
    PatrolHelper helper(&agent);
    now = 100.0f;
    helper.HELPERInit(&post);
    Step(helper, 100.0f);
    EXPECT_EQ(helper.GetCurrentState(), c.first) << c.postTeam << c.region;
    if (c.first == PatrolHelper::kToPost) {
      // Sent to a point inside the post's area.
      const VekVector3 goal = agent.go->HELPERGetDest();
      EXPECT_NEAR(goal.x, 40.0f, c.region ? 8.0f : 3.0f);
    }
    Step(helper, 105.0f);
    EXPECT_FALSE(helper.IsDone());
    Step(helper, 105.1f);
    EXPECT_EQ(helper.IsDone(), c.handedBack) << c.postTeam << c.region;
    EXPECT_EQ(helper.GetHandBackTime(), PatrolHelper::kHandBackDone);
    if (!c.handedBack) {
      // The post is taken by the unit's side: the patrol goes on; the check never runs again.
      carriers.back()->SetTeam(1);
      carriers.back()->SetPerceivedTeam(1);
      Step(helper, 106.0f);
      EXPECT_NE(helper.GetCurrentState(), PatrolHelper::kToPost);
      Step(helper, 500.0f);
      EXPECT_FALSE(helper.IsDone());
    }
    TeamManager::RemoveObject(&unit);
  }
}

// A unit sitting in a vehicle leaves it at the first decision and may not board one for 5 s,
// unless the vehicle is slow (below 12.5) and an enemy whose own controllable is driven by a
// controller stands within 30 m: then it keeps its seat and the strategy reassigns it. Either
// way the patrol ends.
TEST_F(AiPatrolHelper, AUnitInAVehicleLeavesItUnlessASlowOneHasEnemiesClose) {
  struct Case {
    float maxSpeed;
    float enemyAt;
    bool driven;
    bool leaves;
    bool gunner = false;  // another seat of the enemy has a controller
  };
  const Case cases[] = {
      {10.0f, 20.0f, true, false},
      {10.0f, 20.0f, false, true},        // nobody drives the enemy
      {10.0f, 20.0f, false, true, true},  // only a gunner in another seat
      {10.0f, 31.0f, true, true},         // too far
      {12.5f, 20.0f, true, true},         // fast enough to drive off
      {30.0f, 5.0f, true, true},
  };
  CommandPost& post = OwnedPost(1, 40.0f, true);
  for (const Case& c : cases) {
    AIUnit vehicle("EntityHover");
    vehicle.maxSpeed = c.maxSpeed;
    Join(vehicle, VekVector3{0, 0, 0});
    Character character;
    character.SetPlayerIndex(0);  // no strategy call when the seat is set
    vehicle.Unit().SetCharacter(&character);
    character.SetVehicle(&vehicle.Unit());
    TestGameObject& enemy = AddEnemy(VekVector3{c.enemyAt, 0, 0});
    TestPosition& driver = enemy.AddDriver();
    if (c.driven) driver.AddController(new UnitController(), false);
    TestPosition gunner(&enemy, &TestGameObject::DefaultClass().controls, -1);
    if (c.gunner) {
      gunner.AddController(new UnitController(), false);
      enemy.GetControllables().Add(&gunner.mPositionLink, &gunner);
    }
    TeamManager::UpdatePositions();
    HintProbeAgent agent(vehicle.controller.get());
    PatrolHelper helper(&agent);
    helper.HELPERInit(&post);
    Step(helper, 100.0f);
    EXPECT_TRUE(helper.IsDone());
    EXPECT_EQ(vehicle.Unit().HasExitRequest(), c.leaves) << c.maxSpeed << " " << c.enemyAt;
    EXPECT_FLOAT_EQ(character.GetVehicleBlockTime(), c.leaves ? 105.0f : Character().GetVehicleBlockTime());
    if (c.gunner) enemy.GetControllables().Remove(&gunner.mPositionLink);
    TeamManager::RemoveObject(&enemy);
    TeamManager::RemoveObject(&vehicle);
  }
}

// Soldiers walk between the post's patrol hints (three times in four) and never take the same
// hint twice in a row, though it comes back after another; at a hint the unit faces along it
// in one of its stances.
TEST_F(AiPatrolHelper, TheSameHintIsNeverTakenTwiceInARow) {
  // An allied post whose owners give the unit no spawn points: no hand-back, patrol for good.
  CommandPost& post = OwnedPost(1, 40.0f, true);
  TeamManager::GetTeam(3)->SetAffiliation(1, 1);
  TeamManager::GetTeam(1)->SetAffiliation(3, 1);
  CommandPost& other = OwnedPost(1, -40.0f, true);
  BaseHint* a = AddHint(BaseHint::kPatrol, VekVector3{45, 0, 0}, VekVector3{1, 0, 0});
  BaseHint* b = AddHint(BaseHint::kPatrol, VekVector3{35, 0, 0}, VekVector3{0, 0, 1},
                        {{BaseHint::kKeyPrimaryStance, "4"}});
  BaseHint* elsewhere = AddHint(BaseHint::kPatrol, VekVector3{41, 0, 0});
  a->SetLinkedPost(&post);
  b->SetLinkedPost(&post);
  elsewhere->SetLinkedPost(&other);
  AIUnit unit;
  Join(unit, VekVector3{40, 0, 5}, 3);
  HintProbeAgent agent(unit.controller.get());
  PatrolHelper helper(&agent);
  helper.HELPERInit(&post);
  std::vector<const BaseHint*> taken;
  int wanders = 0;
  float t = 100.0f;
  for (int i = 0; i < 80; ++i) {
    agent.go->atDest = true;
    Step(helper, t += 50.0f);
    ASSERT_FALSE(helper.IsDone());
    if (helper.GetCurrentState() == PatrolHelper::kToHint) {
      taken.push_back(helper.GetHint());
      EXPECT_EQ(agent.go->HELPERGetDest(), helper.GetHint()->GetPosition());
    }
    if (helper.GetCurrentState() == PatrolHelper::kWander) ++wanders;
  }
  ASSERT_GT(taken.size(), 10u);
  EXPECT_GT(wanders, 0);
  for (size_t i = 1; i < taken.size(); ++i) EXPECT_NE(taken[i], taken[i - 1]) << i;
  EXPECT_EQ(std::set<const BaseHint*>(taken.begin(), taken.end()),
            (std::set<const BaseHint*>{a, b}));
}

// At the hint the unit takes one of the hint's stances and faces 10 m beyond it along its axis;
// the hint stays reserved until the stand ends.
TEST_F(AiPatrolHelper, AtTheHintTheUnitFacesAlongItInItsStance) {
  CommandPost& post = OwnedPost(1, 40.0f, true);
  TeamManager::GetTeam(3)->SetAffiliation(1, 1);
  TeamManager::GetTeam(1)->SetAffiliation(3, 1);
  BaseHint* hint = AddHint(BaseHint::kPatrol, VekVector3{35, 0, 0}, VekVector3{1, 0, 0},
                           {{BaseHint::kKeyPrimaryStance, "4"}});
  hint->SetLinkedPost(&post);
  AIUnit unit;
  Join(unit, VekVector3{40, 0, 5}, 3);
  HintProbeAgent agent(unit.controller.get());
  PatrolHelper helper(&agent);
  helper.HELPERInit(&post);
  float t = 100.0f;
  while (helper.GetCurrentState() != PatrolHelper::kToHint && t < 2000.0f) {
    agent.go->atDest = true;
    Step(helper, t += 40.0f);
  }
  ASSERT_EQ(helper.GetCurrentState(), PatrolHelper::kToHint);
  EXPECT_TRUE(hint->IsReserved(3));
  agent.go->atDest = true;
  Step(helper, t + 1.0f);
  ASSERT_EQ(helper.GetCurrentState(), PatrolHelper::kAtHint);
  EXPECT_EQ(helper.HELPERGetHeight(), 2);  // bit 2 is the only stance allowed
  EXPECT_TRUE(helper.HELPERGetOverrideDefaultFacePos());
  EXPECT_EQ(helper.HELPERGetDefaultFacePos(), (VekVector3{45, 0, 0}));
  Step(helper, t + 20.0f);
  EXPECT_TRUE(hint->IsReserved(3));  // renewed while it stands there
  helper.HELPERClean();
  EXPECT_EQ(helper.HELPERGetHeight(), 0);
  EXPECT_FALSE(helper.HELPERGetOverrideDefaultFacePos());
}

// A unit that cannot walk about (neither soldier nor droid) already at the post holds still;
// elsewhere, or walking, it wanders to a point near the post.
TEST_F(AiPatrolHelper, VehiclesNearThePostHold) {
  struct Case {
    const char* kind;
    float x;
    int32_t state;
  };
  const Case cases[] = {
      {"EntityHover", 40.0f, PatrolHelper::kHold},
      {"EntityWalker", 45.0f, PatrolHelper::kHold},
      {"EntityHover", 0.0f, PatrolHelper::kWander},
      {"EntityDroid", 40.0f, PatrolHelper::kWander},
      {"EntitySoldier", 40.0f, PatrolHelper::kWander},  // no patrol hints
  };
  CommandPost& post = OwnedPost(1, 40.0f, true);
  for (const Case& c : cases) {
    AIUnit unit(c.kind);
    Join(unit, VekVector3{c.x, 0, 0});
    HintProbeAgent agent(unit.controller.get());
    PatrolHelper helper(&agent);
    helper.HELPERInit(&post);
    Step(helper, 100.0f);
    EXPECT_EQ(helper.GetCurrentState(), c.state) << c.kind << " " << c.x;
    EXPECT_GE(helper.GetStateTimer(), 120.0f);
    EXPECT_LE(helper.GetStateTimer(), 130.0f);
    if (c.state == PatrolHelper::kHold) {
      EXPECT_EQ(agent.go->stops, 1);
      EXPECT_EQ(agent.go->slides, 0);
    } else {
      ASSERT_EQ(agent.go->slides, 1);
      const VekVector3 goal = agent.go->HELPERGetDest() - VekVector3{40, 0, 0};
      EXPECT_LE(std::fabs(goal.x), 14.0f);
      EXPECT_LE(std::fabs(goal.z), 14.0f);
      EXPECT_EQ(goal.y, 0.0f);
      // Arrival: hold until the leg's timer runs out, then decide again.
      agent.go->atDest = true;
      Step(helper, 101.0f);
      EXPECT_EQ(helper.GetCurrentState(), PatrolHelper::kHold);
    }
    TeamManager::RemoveObject(&unit);
  }
}

// Once the post's carrier has gone the helper ends instead of reading the post.
TEST_F(AiPatrolHelper, APostWhoseCarrierHasGoneEndsThePatrol) {
  CommandPost& post = OwnedPost(1, 40.0f, true);
  AIUnit unit;
  Join(unit, VekVector3{0, 0, 0});
  HintProbeAgent agent(unit.controller.get());
  PatrolHelper helper(&agent);
  helper.HELPERInit(&post);
  Step(helper, 100.0f);
  ASSERT_EQ(helper.GetCurrentState(), PatrolHelper::kWander);
  carriers.back().reset();
  EXPECT_EQ(helper.GetPost(), nullptr);
  Step(helper, 100.5f);
  EXPECT_TRUE(helper.IsDone());
  // Started on a post that is already gone, it ends at its first decision.
  PatrolHelper late(&agent);
  late.HELPERInit(&post);
  Step(late, 101.0f);
  EXPECT_TRUE(late.IsDone());
  EXPECT_EQ(agent.go->dests, 0);
}

}  // namespace
