#include "ai/agents/UnitHoldAgent.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AIUnitFixture.h"
#include "PathTestWorld.h"
#include "ai/ControllerManager.h"
#include "ai/UnitStationaryController.h"
#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "rules/Character.h"
#include "rules/TeamManager.h"

namespace {

// A gun that only looks ahead (as an armed building's does).
class AheadOnlyGun : public UnitStationaryController {
 public:
  explicit AheadOnlyGun(Controllable* unit) : UnitStationaryController(unit) { mLookAheadOnly = true; }
};

class AiHoldRandom : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    now = 10.0f;
    GameHooks::missionTime = [] { return now; };
  }
  void TearDown() override {
    gPreVision = false;
    GameHooks::Reset();
    PathTestWorld::TearDown();
  }
  // One AI update: the post-vision pass, then the pre-vision pass.
  static void Pass(UnitAgent& agent) {
    gPreVision = false;
    agent.Update(0.5f, true);
    gPreVision = true;
    agent.Update(0.5f, false);
    gPreVision = false;
  }
  static inline float now = 0.0f;
};

// The hold ends once the order's giver has spent 20 updates, not in a row, beyond 20 m; a giver
// without a unit ends it at once.
TEST_F(AiHoldRandom, AHoldEndsAfterTwentyUpdatesAwayOrWithoutTheGiver) {
  AIUnit unit;
  AIUnit leader;
  Character giver;
  giver.SetUnit(&leader.Unit());
  SquadCommands::SquadCommandOrder order;
  order.character = &giver;
  order.type = 2;
  unit.controller->SetLastSquadCommand(order);
  UnitHoldAgent agent(unit.controller.get());
  int away = 0;
  for (int i = 0; i < 60 && !agent.IsDone(); ++i) {
    const bool far = i % 3 != 0;
    leader.Place(VekVector3{far ? 25.0f : 5.0f, 0, 0});
    Pass(agent);
    if (far) ++away;
    if (!agent.IsDone()) {
      EXPECT_EQ(agent.GetCurrentState(), UnitHoldAgent::kHold);
    }
  }
  EXPECT_TRUE(agent.IsDone());
  EXPECT_EQ(away, 20);
  // The look point is level with the unit and at most 10 m away on each axis.
  EXPECT_FLOAT_EQ(agent.GetLookPos().y, 0.0f);
  EXPECT_LE(std::abs(agent.GetLookPos().x), 10.0f);

  UnitHoldAgent alone(unit.controller.get());
  giver.SetUnit(nullptr);
  Pass(alone);
  EXPECT_TRUE(alone.IsDone());
  // Another interrupt puts the hold back; a squad command replaces it.
  EXPECT_TRUE(alone.QueueCurCmd(UnitCmdInfo(CmdInfo::kCombat)));
  EXPECT_FALSE(alone.QueueCurCmd(UnitCmdInfo(CmdInfo::kHold)));
}

// A unit that only looks ahead holds its look point 10 m along its first heading turned about Y
// by a yaw drawn within 30 degrees, as the core's RotateY turns (positive yaw from +X toward +Z).
TEST_F(AiHoldRandom, ALookAheadHoldTurnsItsFirstHeadingByTheDrawnYaw) {
  AIUnit unit;
  unit.Place({5.0f, 0.0f, 5.0f}, {1.0f, 0.0f, 0.0f});
  AheadOnlyGun ctrl(&unit.Unit());
  AIUnit leader;
  leader.Place({6.0f, 0.0f, 5.0f});
  Character giver;
  giver.SetUnit(&leader.Unit());
  SquadCommands::SquadCommandOrder order;
  order.character = &giver;
  order.type = 2;
  ctrl.SetLastSquadCommand(order);
  int matched = 0;
  for (uint32_t seed : {1u, 77u, 4242u, 99999u}) {
    VekRandom::_Sim.SetState(seed);
    VekRandom draws(seed);
    UnitHoldAgent agent(&ctrl);
    Pass(agent);  // enters the hold and chooses its look point
    const VekVector3 look = agent.GetLookPos() - VekVector3{5.0f, 0.0f, 5.0f};
    // The yaw is one of the first draws of the simulation generator in this pass.
    for (int k = 0; k < 8; ++k) {
      const float yaw = -0.5235988f + 1.0471976f * draws.GetFloat();
      const VekVector3 want = RotateY(VekVector3{1.0f, 0.0f, 0.0f}, yaw) * 10.0f;
      if (std::fabs(look.x - want.x) < 1e-4f && std::fabs(look.z - want.z) < 1e-4f && std::fabs(yaw) > 1e-3f) {
        ++matched;
        break;
      }
    }
  }
  EXPECT_EQ(matched, 4);
}

// A random walk ends 10 m (a Gorvak 2 m) from the stuck point on a free point; it aims again
// after 3 s. A point inside a barrier does not end it.
TEST_F(AiHoldRandom, ARandomWalkEndsClearOfTheStuckPoint) {
  Box(12.0f, 0.0f, 1.5f, 1.5f);
  struct Case {
    const char* kind;
    float x;
    bool done;
  };
  const Case cases[] = {{"EntitySoldier", 9.0f, false}, {"EntitySoldier", 12.0f, false},
                        {"EntitySoldier", 10.5f * 1.5f, true}, {"EntityGorvak", 2.5f, true},
                        {"EntityGorvak", 1.5f, false}};
  for (const Case& c : cases) {
    AIUnit unit(c.kind);
    unit.Place(VekVector3{0, 0, 0});
    UnitRandomAgent agent(unit.controller.get());
    now = 10.0f;
    Pass(agent);
    ASSERT_EQ(agent.GetCurrentState(), UnitRandomAgent::kWalk) << c.kind;
    const VekVector3 goal = agent.GetGoal();
    EXPECT_LE(std::abs(goal.x), 10.0f);
    EXPECT_LE(std::abs(goal.y), 10.0f);
    unit.Place(VekVector3{c.x, 0, 0});
    Pass(agent);
    Pass(agent);
    EXPECT_EQ(agent.IsDone(), c.done) << c.kind << " " << c.x;
  }
  AIUnit unit;
  UnitRandomAgent agent(unit.controller.get());
  Pass(agent);
  const float first = agent.GetMoveTime();
  now = first + 2.5f;
  Pass(agent);
  EXPECT_EQ(agent.GetMoveTime(), first);
  now = first + 3.5f;
  Pass(agent);
  EXPECT_EQ(agent.GetMoveTime(), now);
  EXPECT_FALSE(agent.CheckStuckInterrupt());
  EXPECT_FALSE(agent.QueueCurCmd(UnitCmdInfo(CmdInfo::kCombat)));
}

// An enemy 20 m ahead, of team 2, for a unit of team 1.
void MakeEnemies(AIUnit& unit, AIUnit& enemy) {
  unit.SetTeam(1);
  unit.SetPerceivedTeam(1);
  enemy.SetTeam(2);
  enemy.SetPerceivedTeam(2);
  enemy.SetMaxHealth(100.0f);
  enemy.SetCurHealth(100.0f, false, nullptr);
  enemy.Place(VekVector3{0, 0, 20});
}

// Holding, the unit attacks what it sees and faces it; once it is out of sight the unit faces
// where it was last seen rather than its look point.
TEST_F(AiHoldRandom, AHoldAttacksAndFacesTheTargetThenWhereItWasLastSeen) {
  TeamManager::Init();
  AIUnit unit, enemy, leader;
  MakeEnemies(unit, enemy);
  unit.Place(VekVector3{0, 0, 0});
  Character giver;
  giver.SetUnit(&leader.Unit());
  SquadCommands::SquadCommandOrder order;
  order.character = &giver;
  order.type = 2;
  unit.controller->SetLastSquadCommand(order);
  UnitHoldAgent agent(unit.controller.get());
  Pass(agent);
  ASSERT_EQ(agent.GetCurrentState(), UnitHoldAgent::kHold);
  unit.controller->SetVisibleObject(&enemy, enemy.GetMatrix().GetTranslation());
  Pass(agent);
  EXPECT_EQ(agent.GetAttackHelper().GetTarget(), &enemy);
  EXPECT_EQ(unit.Unit().heading.mode, Controllable::Heading::kTowardObject);
  EXPECT_EQ(unit.Unit().heading.object.Get(), &enemy);
  now = 10.5f;
  unit.controller->SetVisibleObject(nullptr, VekVector3{});
  Pass(agent);
  ASSERT_EQ(agent.GetAttackHelper().GetTarget(), &enemy);
  EXPECT_EQ(unit.Unit().heading.mode, Controllable::Heading::kAlongDirection);
  EXPECT_EQ(unit.Unit().heading.direction, agent.GetAttackHelper().GetLastSeenTargetPos());
  EXPECT_NE(unit.Unit().heading.direction, agent.GetLookPos());
  TeamManager::Init();
}

// Walking clear, the unit fights in combat mode 1 and attacks what it sees; the walk's end puts
// it back in mode 2.
TEST_F(AiHoldRandom, ARandomWalkFightsInCombatModeOneAndLeavesItAtTheEnd) {
  TeamManager::Init();
  AIUnit unit("EntityGorvak"), enemy;
  MakeEnemies(unit, enemy);
  unit.Place(VekVector3{0, 0, 0});
  UnitRandomAgent agent(unit.controller.get());
  Pass(agent);
  ASSERT_EQ(agent.GetCurrentState(), UnitRandomAgent::kWalk);
  unit.controller->SetVisibleObject(&enemy, enemy.GetMatrix().GetTranslation());
  Pass(agent);
  EXPECT_EQ(unit.Unit().aiRequests.modeValue, UnitAgent::kCombatModeFighting);
  EXPECT_EQ(agent.GetAttackHelper().GetTarget(), &enemy);
  unit.Place(VekVector3{2.5f, 0, 0});  // clear of the stuck point for a Gorvak
  Pass(agent);
  Pass(agent);
  ASSERT_TRUE(agent.IsDone());
  EXPECT_EQ(unit.Unit().aiRequests.modeValue, UnitAgent::kCombatModeOther);
  TeamManager::Init();
}

}  // namespace
