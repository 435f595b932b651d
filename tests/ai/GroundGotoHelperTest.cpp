#include "ai/helpers/GroundGotoHelper.h"

#include <gtest/gtest.h>

#include "AIUnitFixture.h"
#include "PathTestWorld.h"
#include "ai/PlanWriter.h"
#include "ai/path/AIPath.h"
#include "ai/path/ConnectivityGraph.h"
#include "ai/path/ConnectivityGraphFollower.h"
#include "ai/path/ConnectivityGraphManager.h"
#include "core/VekMemChunk.h"
#include "entity/Controllable.h"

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

}  // namespace
