#include "ai/agents/UnitFollowAgent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AIUnitFixture.h"
#include "PathTestWorld.h"
#include "ai/ControllerManager.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathFollower.h"
#include "entity/GameHooks.h"
#include "tests/rules/BattleFixture.h"
#include "rules/Character.h"

namespace {

class AiFollow : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    AIPath::InitPools();
    GameHooks::missionTime = [] { return 10.0f; };
    SquadCommands::Init();
  }
  void TearDown() override {
    gPreVision = false;
    GameHooks::Reset();
    PathTestWorld::TearDown();
  }
 public:
  // One AI update: the post-vision pass, then the pre-vision pass.
  static void Pass(UnitAgent& agent) {
    gPreVision = false;
    agent.Update(0.5f, true);
    gPreVision = true;
    agent.Update(0.5f, false);
    gPreVision = false;
  }
};

// Start, catch up at the leader's old place, follow, take a formation spot at least 1 m from
// the leader (the follower's path pauses there), follow again when the leader walks off.
TEST_F(AiFollow, CatchUpFollowAndTakeAFormationSpot) {
  AIUnit unit;
  AIUnit leader;
  unit.Place(VekVector3{8, 0, 0});
  leader.Place(VekVector3{0, 0, 0});
  UnitFollowAgent agent(unit.controller.get(), &leader);
  Pass(agent);
  ASSERT_EQ(agent.GetCurrentState(), UnitFollowAgent::kCatchUp);
  EXPECT_EQ(unit.Unit().GetFollowTarget().Get(), &leader);
  // Not yet at the old place: still catching up.
  Pass(agent);
  EXPECT_EQ(agent.GetCurrentState(), UnitFollowAgent::kCatchUp);
  unit.Place(VekVector3{0.3f, 5, 0.3f});  // within sqrt(0.2) in XZ
  Pass(agent);
  EXPECT_EQ(agent.GetCurrentState(), UnitFollowAgent::kFollow);
  // Within the moving formation radius (0) + 5 of the leader: a formation spot.
  unit.Place(VekVector3{4.5f, 0, 0});
  Pass(agent);
  ASSERT_EQ(agent.GetCurrentState(), UnitFollowAgent::kFormation);
  ASSERT_TRUE(unit.Unit().HasPath());
  EXPECT_TRUE(unit.Unit().IsPathFollowerPaused());
  const AIPath* path = unit.Unit().pathFollower->GetPath();
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->Count(), 2);
  const VekVector3 spot = path->First()->position;
  EXPECT_GE(LengthXZ(spot), 1.0f - 1e-5f);
  EXPECT_LE(LengthXZ(spot), 3.0f * 1.415f);  // within the stopped radius (3) on each axis
  // The leader moves beyond the stopped radius + 6: follow again, the follower runs on.
  leader.Place(VekVector3{0, 0, 14});
  Pass(agent);
  EXPECT_EQ(agent.GetCurrentState(), UnitFollowAgent::kFollow);
  EXPECT_FALSE(unit.Unit().IsPathFollowerPaused());
}

// 20 updates with the leader beyond 20 m end the command, even with the leader back in between;
// a leader already gone ends it before it starts.
TEST_F(AiFollow, PatienceRunsOutAfterTwentyUpdatesAway) {
  AIUnit unit;
  AIUnit leader;
  unit.Place(VekVector3{0, 0, 0});
  UnitFollowAgent agent(unit.controller.get(), &leader);
  int away = 0;
  for (int i = 0; i < 60 && !agent.IsDone(); ++i) {
    const bool far = i % 3 != 0;
    leader.Place(VekVector3{far ? 25.0f : 5.0f, 0, 0});
    Pass(agent);
    if (far) ++away;
  }
  EXPECT_TRUE(agent.IsDone());
  EXPECT_EQ(away, 20);
  EXPECT_EQ(unit.Unit().GetFollowTarget().Get(), nullptr);

  VekHandle<const GameObject> gone;
  {
    AIUnit brief;
    gone = &brief;
  }
  UnitFollowAgent orphan(unit.controller.get(), gone);
  Pass(orphan);
  EXPECT_TRUE(orphan.IsDone());
}

// A follow order is refused while following, a hold order accepted and not followed by the
// follow command; other interruptions put the follow command back.
TEST_F(AiFollow, SquadOrdersAndInterruptionsWhileFollowing) {
  AIUnit unit;
  AIUnit leader;
  UnitFollowAgent agent(unit.controller.get(), &leader);
  SquadCommands::SquadCommandOrder order;
  order.type = SquadCommands::kFollow;
  EXPECT_FALSE(agent.SquadCommandInterrupt(order));
  order.type = SquadCommands::kHold;
  EXPECT_TRUE(agent.SquadCommandInterrupt(order));
  EXPECT_FALSE(agent.QueueCurCmd(UnitCmdInfo(CmdInfo::kHold)));
  EXPECT_FALSE(agent.QueueCurCmd(UnitCmdInfo(CmdInfo::kFollow)));
  EXPECT_TRUE(agent.QueueCurCmd(UnitCmdInfo(CmdInfo::kCombat)));
  EXPECT_TRUE(agent.QueueCurCmd(UnitCmdInfo(CmdInfo::kBoard)));
  EXPECT_FALSE(agent.SeeEnemyInterrupt(&leader));
  EXPECT_FALSE(agent.DamagedInterrupt(true, VekVector3{}));
}

// A leader who sits in a vehicle: the follower boards it next (a Board command ahead in its
// queue) and ends; a Gorvak just ends.
TEST_F(AiFollow, ALeaderInAVehicleIsBoardedUnlessByAGorvak) {
  AIUnit leader;
  AIUnit vehicle("EntityHover");
  Character character;
  character.SetPlayerIndex(0);
  leader.Unit().SetCharacter(&character);
  character.SetUnit(&leader.Unit());
  character.SetVehicle(&vehicle.Unit());
  for (const char* kind : {"EntitySoldier", "EntityGorvak"}) {
    SCOPED_TRACE(kind);
    AIUnit unit(kind);
    UnitFollowAgent agent(unit.controller.get(), &leader);
    Pass(agent);
    EXPECT_TRUE(agent.IsDone());
    const UnitController& ctrl = *unit.controller;
    if (std::string(kind) == "EntitySoldier") {
      ASSERT_GE(ctrl.GetQueueCount(), 1);
      EXPECT_EQ(ctrl.GetQueued(0).command, CmdInfo::kBoard);
      EXPECT_EQ(ctrl.GetQueued(0).who.Get(), &vehicle);
    } else {
      EXPECT_EQ(ctrl.GetQueueCount(), 0);
    }
  }
  character.SetVehicle(nullptr);
  leader.Unit().SetCharacter(nullptr);
}

// When more than three follow one leader, every follower ends its command on its next update.
class AiFollowGroup : public BattleFixture {
 protected:
  void SetUp() override {
    arena = std::make_unique<ArenaHeap>(8u << 20);
    BattleFixture::SetUp();
    TreeGridStack::SizePool();
    PathFinder::Initialize();
    PathManager::Initialize();
    AIPath::InitPools();
    SquadCommands::Init();
  }
  void TearDown() override {
    PathManager::Reset();
    PathFinder::Reset();
    BattleFixture::TearDown();
    arena.reset();
  }
  std::unique_ptr<ArenaHeap> arena;
};

TEST_F(AiFollowGroup, AGroupAboveThreeEndsEveryFollower) {
  Side(1).SetUnitCount(3);
  SpawnManager::InitialUpdate();
  AIUnit leader;
  std::vector<std::unique_ptr<AIUnit>> units;
  std::vector<std::unique_ptr<UnitFollowAgent>> agents;
  for (int i = 0; i < 2; ++i) {
    units.push_back(std::make_unique<AIUnit>());
    Character& c = *Side(1).GetCharacter(i);
    units.back()->Unit().SetCharacter(&c);
    c.SetUnit(&units.back()->Unit());
    units.back()->Place(VekVector3{2.0f * float(i + 1), 0, 0});
    agents.push_back(std::make_unique<UnitFollowAgent>(units.back()->controller.get(), &leader));
    AiFollow::Pass(*agents.back());
  }
  // A group of three (the leader and two): everyone goes on.
  EXPECT_EQ(SquadCommands::GetGroupSize(&leader), 3);
  for (auto& a : agents) AiFollow::Pass(*a);
  for (auto& a : agents) EXPECT_FALSE(a->IsDone());
  // A third follower makes four: every follower ends.
  units.push_back(std::make_unique<AIUnit>());
  Character& third = *Side(1).GetCharacter(2);
  third.SetUnit(&units.back()->Unit());
  units.back()->Unit().SetFollowTarget(&leader);
  ASSERT_EQ(SquadCommands::GetGroupSize(&leader), 4);
  // As the controller manager runs a slice: every first pass, then every second pass.
  gPreVision = false;
  for (auto& a : agents) a->Update(0.5f, true);
  gPreVision = true;
  for (auto& a : agents) a->Update(0.5f, false);
  gPreVision = false;
  for (auto& a : agents) EXPECT_TRUE(a->IsDone());
  for (int i = 0; i < 3; ++i) Side(1).GetCharacter(i)->SetUnit(nullptr);
}

}  // namespace
