#include "ai/helpers/GroundGotoHelper.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AIUnitFixture.h"
#include "JetSoldierWorld.h"
#include "PathTestWorld.h"
#include "tools/ai/PlanWriter.h"
#include "ai/path/AIPath.h"
#include "ai/path/ConnectivityGraph.h"
#include "ai/path/ConnectivityGraphFollower.h"
#include "ai/path/ConnectivityGraphManager.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldier.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "ai/path/PathFollower.h"
#include "ai/agents/UnitAgent.h"

namespace {

class AiGroundGotoHelper : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    unit = std::make_unique<AIUnit>();
    unit->Place({0.0f, 0.0f, 0.0f});
    helper = std::make_unique<GroundGotoHelper>(nullptr, unit->controller.get(), &unit->Unit());
    helper->FSMUpdate(0.1f, false);  // leaves the constructed state for stopped
  }
  void TearDown() override {
    helper.reset();
    unit.reset();
    PathTestWorld::TearDown();
  }
  // The unit's follower reaches the end of its path and lets go: the unit stands there.
  VekVector3 Arrive() {
    Controllable& c = unit->Unit();
    EXPECT_NE(c.pathFollower, nullptr);
    if (c.pathFollower == nullptr) return VekVector3{};
    const VekVector3 end = c.pathFollower->GetLastPoint();
    c.destination.targetPoint = end;
    unit->Place(end);
    c.SetPath(nullptr, true, false);
    return end;
  }
  std::unique_ptr<AIUnit> unit;
  std::unique_ptr<GroundGotoHelper> helper;
};

// A short trip: waiting for the path (holding in place), following it, stopped at its end.
// Every HELPER call has changed the state when it returns.
TEST_F(AiGroundGotoHelper, AShortTripWaitsFollowsAndStops) {
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kStopped);
  EXPECT_TRUE(helper->HELPERIsAtDest());
  helper->HELPERSetDest({10.0f, 0.0f, 0.0f});
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kWaitPath);
  EXPECT_FALSE(helper->HELPERIsAtDest());
  PathManager::Update(1.0f);
  helper->FSMUpdate(0.1f, false);
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kFollow);
  EXPECT_TRUE(unit->Unit().HasPath());
  EXPECT_FALSE(helper->HELPERIsAtDest());
  unit->Unit().SetPath(nullptr, true, false);  // the follower reached the end and let go
  EXPECT_TRUE(helper->HELPERIsAtDest());
  helper->FSMUpdate(0.1f, false);
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kStopped);
  EXPECT_FALSE(helper->HELPERPathFailed());
  EXPECT_EQ(helper->HELPERGetDest(), (VekVector3{0.0f, 0.0f, 0.0f}));  // stopped: where it stands
}

// A request answered without a path: the flag is set and the helper stops by way of state 6.
TEST_F(AiGroundGotoHelper, AFailedPathSetsTheFlagAndStops) {
  helper->HELPERSetDest({10.0f, 0.0f, 0.0f});
  unit->controller->SetPathResult(nullptr, true);
  helper->FSMUpdate(0.1f, false);
  EXPECT_TRUE(helper->HELPERPathFailed());
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kStopped);  // 6, then 7 in the same update
  EXPECT_FALSE(unit->Unit().HasPath());
  helper->HELPERSetDest({5.0f, 0.0f, 0.0f});
  EXPECT_FALSE(helper->HELPERPathFailed());
}

// A direct path goes to its point at once; the goal stays the earlier destination.
TEST_F(AiGroundGotoHelper, ADirectPathKeepsTheOldGoal) {
  helper->HELPERSetDest({10.0f, 0.0f, 0.0f});
  helper->HELPERSetDestDirect({3.0f, 0.0f, 4.0f});
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kDirect);
  EXPECT_TRUE(unit->Unit().HasPath());
  EXPECT_EQ(helper->HELPERGetDest(), (VekVector3{10.0f, 0.0f, 0.0f}));
  unit->Unit().SetPath(nullptr, true, false);
  helper->FSMUpdate(0.1f, false);
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kStopped);
  EXPECT_EQ(PathManager::GetRequestsInUse(), 0u);
}

// Stopping withdraws a pending request: nothing arrives later.
TEST_F(AiGroundGotoHelper, StopWithdrawsThePendingRequest) {
  Box(5.0f, 0.0f, 1.0f, 3.0f);  // the straight line is blocked: a search is queued
  helper->HELPERSetDest({10.0f, 0.0f, 0.0f});
  EXPECT_EQ(PathManager::GetRequestsInUse(), 1u);
  helper->HELPERStop();
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kStopped);
  EXPECT_EQ(PathManager::GetRequestsInUse(), 0u);
  PathManager::Update(1.0f);
  EXPECT_FALSE(unit->controller->IsPathResult());
}

// A goal 60 m away on a level with a graph: a long trip whose legs are asked one at a time,
// each as the previous leg's path arrives, and appended to the path being followed; the
// follower is freed when the last leg's path comes in.
TEST_F(AiGroundGotoHelper, ALongTripAppendsItsLegsOneAtATime) {
  ConnectivityGraphFollower::InitPool();
  PlanWriter p;
  for (int i = 0; i < 4; ++i) p.AddNode(20.0f * i, 0, 0, 4);  // a chain along X
  for (int i = 0; i < 3; ++i) p.AddArc(i, i + 1, 1);
  p.FillSlots();
  p.FillRoutes();
  ChunkWriter w;
  p.Write(w);
  std::vector<uint8_t> bytes(w.Data().begin(), w.Data().end());
  VekMemChunk chunk(bytes.data(), bytes.size());
  auto graph = std::make_unique<ConnectivityGraph>();
  ASSERT_TRUE(graph->Read(chunk));
  ConnectivityGraphManager::SetWorldGraph(std::move(graph));

  helper->HELPERSetDest({61.0f, 0.0f, 0.0f});
  ASSERT_NE(helper->GetLongRequest(), nullptr);
  int legs = 0;
  std::vector<int> requests;  // requests waiting after each update
  for (int update = 0; update < 10 && helper->GetLongRequest() != nullptr; ++update) {
    PathManager::Update(1.0f);
    if (unit->controller->IsPathResult()) ++legs;
    helper->FSMUpdate(0.1f, false);
    requests.push_back(int(PathManager::GetRequestsInUse()));
    EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kFollow);
  }
  EXPECT_EQ(helper->GetLongRequest(), nullptr);
  EXPECT_GE(legs, 2);  // at least one leg over the graph and the last to the goal
  for (int waiting : requests) EXPECT_LE(waiting, 1);  // never more than the next leg
  EXPECT_TRUE(unit->Unit().HasPath());
  EXPECT_EQ(helper->HELPERGetDest(), (VekVector3{61.0f, 0.0f, 0.0f}));
  helper.reset();
  ConnectivityGraphManager::SetWorldGraph(nullptr);
  ConnectivityGraphFollower::ResetPool();
}

// An infantry slide at a wall too long to go round: its first leg stops short of it, the next
// is a detour 10 to 20 m off the wall's side, 45 to 90 degrees either way; after six legs that
// end short of the goal it gives up, stopped.
TEST_F(AiGroundGotoHelper, AnInfantrySlideDetoursAfterABlockedLegAndGivesUpAfterSixLegs) {
  Box(0.0f, 10.0f, 100.0f, 1.0f);
  helper->HELPERSetSlide(VekVector3{0.0f, 0.0f, 20.0f});
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kSlide);
  EXPECT_FALSE(helper->HELPERIsAtDest());
  const VekVector3 first = Arrive();
  EXPECT_LT(first.z, 9.0f);  // cut short at the barrier
  for (int leg = 2; leg <= GroundGotoHelper::kSlideGiveUp; ++leg) {
    helper->FSMUpdate(0.1f, false);
    ASSERT_EQ(helper->GetCurrentState(), GroundGotoHelper::kSlide) << leg;
    EXPECT_EQ(helper->GetSlideAttempts(), leg - 1);
    const VekVector3 from = unit->matrix.GetTranslation();
    const VekVector3 end = Arrive();
    if (leg == 2) {
      // Away from the barrier's near side (normal -z), turned 45 to 90 degrees.
      const float length = std::sqrt(SquaredLengthXZ(end - from));
      EXPECT_GE(length, 9.9f);
      EXPECT_LE(length, 20.1f);
      EXPECT_GE(std::fabs(end.x - from.x), 0.70f * length);
      EXPECT_LE(end.z - from.z, 0.01f);
    }
  }
  helper->FSMUpdate(0.1f, false);
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kStopped);
  EXPECT_TRUE(helper->HELPERIsAtDest());
  EXPECT_FALSE(helper->HELPERPathFailed());
}

// A slide with a clear way is one leg; the unit reaching the goal stops the helper. Sliding
// to the same place again changes nothing.
TEST_F(AiGroundGotoHelper, AnInfantrySlideWithAClearWayArrives) {
  helper->HELPERSetSlide(VekVector3{6.0f, 0.0f, 8.0f});
  EXPECT_EQ(Arrive(), (VekVector3{6.0f, 0.0f, 8.0f}));
  EXPECT_TRUE(helper->HELPERIsAtDest());
  helper->FSMUpdate(0.1f, false);
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kStopped);
  EXPECT_EQ(helper->GetSlideAttempts(), 0);
}

// A vehicle goes round a barrier by a corner, the nearer one when the slide starts, and keeps
// that side when it later stands nearer the other corner.
TEST_F(AiGroundGotoHelper, AVehicleSlideKeepsItsCornerSide) {
  helper.reset();
  unit = std::make_unique<AIUnit>("EntityHover");
  unit->Place({-1.0f, 0.0f, 0.0f});
  helper = std::make_unique<GroundGotoHelper>(nullptr, unit->controller.get(), &unit->Unit());
  helper->FSMUpdate(0.1f, false);
  Box(0.0f, 10.0f, 4.0f, 1.0f);
  const VekVector3 goal{0.0f, 0.0f, 20.0f};
  helper->HELPERSetSlide(goal);
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kVehicleSlide);
  const int side = helper->GetCornerSide();
  ASSERT_NE(side, 0);
  const VekVector3 corner = helper->GetVehicleSubTarget();
  EXPECT_LT(corner.x, -4.0f);  // the nearer, left corner
  EXPECT_TRUE(unit->Unit().HasPath());
  // Stopped short on the right, where the right corner is the nearer one: the side stays.
  unit->Unit().SetPath(nullptr, true, false);
  unit->Place({3.0f, 0.0f, 0.0f});
  helper->FSMUpdate(0.1f, false);
  EXPECT_EQ(helper->GetCornerSide(), side);
  EXPECT_LT(helper->GetVehicleSubTarget().x, -4.0f);
  // At the goal the slide ends.
  unit->Unit().SetPath(nullptr, true, false);
  unit->Unit().destination.targetPoint = goal;
  helper->FSMUpdate(0.1f, false);
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kStopped);
}

// An object slide heads for a point 2 m short of the object and follows it when it moves more
// than 1 m, at most every 3 s while farther than 5 m and every 1.5 s within 5 m; it stops when
// the object dies.
TEST_F(AiGroundGotoHelper, AnObjectSlideRetargetsAfterOneAndAHalfOrThreeSeconds) {
  static float now = 50.0f;
  GameHooks::missionTime = [] { return now; };
  TestGameObject object;
  object.SetAlive(true);
  object.matrix.GetTranslation() = VekVector3{0.0f, 0.0f, 10.0f};
  helper->HELPERSetSlide(&object, 2.0f, false);
  ASSERT_EQ(helper->GetCurrentState(), GroundGotoHelper::kObjectSlide);
  EXPECT_EQ(helper->GetLastObjectTarget(), (VekVector3{0.0f, 0.0f, 8.0f}));
  EXPECT_EQ(helper->HELPERGetDest(), (VekVector3{0.0f, 0.0f, 8.0f}));
  EXPECT_FALSE(helper->HELPERIsAtDest());
  auto moveTo = [&](float z, float at) {
    object.matrix.GetTranslation() = VekVector3{0.0f, 0.0f, z};
    now = at;
    helper->FSMUpdate(0.1f, false);
    return helper->GetLastObjectTarget().z;
  };
  EXPECT_EQ(moveTo(12.0f, 52.9f), 8.0f);   // far: not within 3 s
  EXPECT_EQ(moveTo(12.0f, 53.1f), 10.0f);
  EXPECT_EQ(moveTo(12.8f, 60.0f), 10.0f);  // moved less than 1 m
  unit->Place({0.0f, 0.0f, 8.0f});
  EXPECT_EQ(moveTo(13.5f, 54.5f + 0.1f), 10.0f);  // near: not within 1.5 s
  EXPECT_EQ(moveTo(13.5f, 54.7f), 11.5f);
  object.SetAlive(false);
  now = 70.0f;
  helper->FSMUpdate(0.1f, false);
  EXPECT_EQ(helper->GetCurrentState(), GroundGotoHelper::kStopped);
  GameHooks::Reset();
}

// An agent that only lends its goto and attack helpers.
class SlideProbeAgent : public UnitAgent {
 public:
  explicit SlideProbeAgent(UnitController* c) : UnitAgent(c) {}
  void EnterState() override {}
  void ExitState() override {}
  void UpdateStatePostVision(float) override {}
};

// Sliding to where the attack helper last saw its target, the unit heads for that very place
// with no stand-off, even when the object has moved on since; an object that is not the
// helper's target gives no place to go, and the slide stops.
TEST_F(AiGroundGotoHelper, AnObjectSlideToTheLastSeenPlaceKeepsNoStandOff) {
  static float now = 50.0f;
  GameHooks::missionTime = [] { return now; };
  SlideProbeAgent agent(unit->controller.get());
  GotoHelper* go = agent.GetGotoHelper();
  ASSERT_NE(go, nullptr);
  go->FSMUpdate(0.1f, false);
  AIUnit enemy;
  enemy.SetAlive(true);
  enemy.Place({0.0f, 0.0f, 10.0f});
  agent.GetAttackHelper().SetVisibleTarget(&enemy);
  const VekVector3 seen = agent.GetAttackHelper().GetLastSeenTargetPos();
  enemy.Place({6.0f, 0.0f, 14.0f});
  go->HELPERSetSlide(&enemy, 2.0f, true);
  ASSERT_EQ(go->GetCurrentState(), GroundGotoHelper::kObjectSlide);
  EXPECT_EQ(go->HELPERGetDest(), seen);
  AIUnit other;
  other.SetAlive(true);
  other.Place({0.0f, 0.0f, 20.0f});
  go->HELPERSetSlide(&other, 2.0f, true);
  EXPECT_EQ(go->GetCurrentState(), GroundGotoHelper::kStopped);
  GameHooks::Reset();
}

// A jet soldier of the world's type at the origin, sliding toward a goal with his own helper.
class AiGroundGotoJets : public JetSoldierWorld {
 protected:
  void SetUp() override {
    JetSoldierWorld::SetUp();
    EntityDesc desc;
    desc.playerIndex = -1;
    soldier.reset(static_cast<EntitySoldier*>(type->Build(desc)));
    ASSERT_NE(soldier, nullptr);
    helper = std::make_unique<GroundGotoHelper>(nullptr, nullptr, soldier.get());
    helper->FSMUpdate(0.1f, false);  // stopped: no tries
  }
  void TearDown() override {
    helper.reset();
    soldier.reset();
    objects.clear();  // the roofs leave the grid while the pools under it stand
    JetSoldierWorld::TearDown();
  }
  // The global generator set so that its next 32-bit draw has the low bit given.
  static void NextDrawLowBit(uint32_t bit) {
    for (uint32_t seed = 1;; ++seed) {
      VekRandom probe;
      probe.SetState(seed);
      if ((probe.GetUInt32() & 1u) == bit) {
        VekRandom::_Global.SetState(seed);
        return;
      }
    }
  }
  // A static ball 3 m round, 20 m over the ground at (x, z): under it the sky is closed.
  void Roof(float x, float z) {
    ASSERT_TRUE(CollisionManager::AddStaticBody(Make(
        kCollisionStatic, collision_world_test::Sphere(3.0f), VekVector3{x, 20.0f, z}, 3.0f)));
  }

  struct SoldierDeleter {
    void operator()(EntitySoldier* s) const { delete s; }
  };
  std::unique_ptr<EntitySoldier, SoldierDeleter> soldier;
  std::unique_ptr<GroundGotoHelper> helper;
};

// On the move toward a goal more than 20 m off, a soldier with fuel above the jump threshold
// tries a jet jump once its time is due: the try puts the next 5 s on, and on an odd draw he
// jumps straight up when the sky is open over him and over the waypoint he steers for (the goal
// itself, past that waypoint, may be roofed). Latched by a jump in progress he does not try;
// short of fuel he puts the next try 5 to 15 s off.
TEST_F(AiGroundGotoJets, AMovingSoldierJetJumpsUnderOpenSkyOnAnOddDraw) {
  constexpr float kNone = -1.0f;
  struct Case {
    const char* name;
    float goal;     // z of the goal, on the z axis
    float fuel;     // the jump threshold is 0.1
    bool latched;   // a jump of the jump control in progress
    uint32_t draw;  // low bit of the next global draw
    float roofZ;    // a roof over (0, roofZ), or none
    bool jumps;
  };
  const Case cases[] = {
      {"a far goal under open sky", 30.0f, 0.5f, false, 1, kNone, true},
      {"an even draw", 30.0f, 0.5f, false, 0, kNone, false},
      {"a goal within 20 m", 15.0f, 0.5f, false, 1, kNone, false},
      {"a roof over the soldier", 30.0f, 0.5f, false, 1, 0.0f, false},
      {"a roof over the waypoint", 30.0f, 0.5f, false, 1, 22.0f, false},
      {"a roof over the goal past the waypoint", 30.0f, 0.5f, false, 1, 30.0f, true},
      {"latched", 30.0f, 0.5f, true, 1, kNone, false},
      {"short of fuel", 30.0f, 0.05f, false, 1, kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.roofZ != kNone) {
      ASSERT_NO_FATAL_FAILURE(Roof(0.0f, c.roofZ));
    }
    now = 3.0f;  // past the first try's time (0) by less than a step
    soldier->SetJetFuel(c.fuel);
    helper->HELPERSetSlide(VekVector3{0.0f, 0.0f, c.goal});
    ASSERT_EQ(helper->GetCurrentState(), GroundGotoHelper::kSlide);
    soldier->destination.targetPoint = VekVector3{0.0f, 0.0f, std::min(c.goal, 22.0f)};
    soldier->aiRequests.soldierFlags[0] = c.latched;
    NextDrawLowBit(c.draw);
    helper->FSMUpdate(0.1f, false);
    EXPECT_EQ(soldier->aiRequests.jetJump, c.jumps);
    if (c.jumps) {
      EXPECT_EQ(soldier->aiRequests.jetJumpVector, (VekVector3{}));
    }
    if (c.fuel < 0.1f) {
      EXPECT_GE(helper->GetNextJetJump(), now + 5.0f);
      EXPECT_LT(helper->GetNextJetJump(), now + 15.0f);
    } else {
      EXPECT_EQ(helper->GetNextJetJump(), c.latched ? 0.0f : 5.0f);
    }
  }
}

// A try long overdue comes again at each update, one global draw each, until the next time has
// caught up with the clock in 5 s steps; a stopped helper tries nothing.
TEST_F(AiGroundGotoJets, AnOverdueTryComesAgainEachUpdateUntilItCatchesUp) {
  now = 12.0f;
  VekRandom expected = VekRandom::_Global;
  helper->FSMUpdate(0.1f, false);
  EXPECT_EQ(VekRandom::_Global.GetState(), expected.GetState());  // stopped
  helper->HELPERSetSlide(VekVector3{0.0f, 0.0f, 30.0f});
  const float next[] = {5.0f, 10.0f, 15.0f, 15.0f};
  for (const float n : next) {
    helper->FSMUpdate(0.1f, false);
    EXPECT_EQ(helper->GetNextJetJump(), n);
  }
  for (int i = 0; i < 3; ++i) expected.GetUInt32();
  EXPECT_EQ(VekRandom::_Global.GetState(), expected.GetState());
}

}  // namespace
