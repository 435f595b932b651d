#include "ai/helpers/GroundGotoHelper.h"

#include <gtest/gtest.h>

#include "AIUnitFixture.h"
#include "PathTestWorld.h"
#include "ai/path/AIPath.h"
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

}  // namespace
