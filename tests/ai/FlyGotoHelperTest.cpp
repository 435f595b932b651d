// The flyer's goto helper on a real flyer: it takes off whenever it is asked to move, flies
// straight paths and given paths, waits for planned ones, ends stopped on a failed request
// without the failed flag, ignores direct moves, and a landing flyer at the end of its path is
// left to land.

#include "ai/helpers/FlyGotoHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/UnitFlyController.h"
#include "ai/agents/UnitHoldAgent.h"
#include "ai/path/AIPath.h"
#include "core/MemoryPool.h"
#include "VehicleAgentWorld.h"

namespace {

class AiFlyGotoHelper : public VehicleAgentWorld {
 protected:
  void SetUp() override {
    VehicleAgentWorld::SetUp();
    FlyGotoHelper::InitPool();
    jet = Flyer("jet", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(jet, nullptr);
    controller = Control<UnitFlyController>(jet);
    helper = FlyGotoHelper::Create(nullptr, controller, jet);
    ASSERT_NE(helper, nullptr);
    Update();  // constructed: the first update stops it
  }
  void TearDown() override {
    delete helper;
    controllers.clear();
    FlyGotoHelper::Pool().Reset();
    VehicleAgentWorld::TearDown();
  }
  void Update() { helper->FSMUpdate(0.25f, false); }
  static AIPath* Path(std::initializer_list<VekVector3> points) {
    AIPath* path = AIPath::Create();
    for (const VekVector3& p : points) path->Append(p);
    return path;
  }

  EntityFlyer* jet = nullptr;
  UnitFlyController* controller = nullptr;
  FlyGotoHelper* helper = nullptr;
};

}  // namespace

// The first update stops it where the flyer stands.
TEST_F(AiFlyGotoHelper, StartsStopped) {
  EXPECT_TRUE(helper->HELPERIsStopped());
  EXPECT_TRUE(helper->HELPERIsAtDest());
  EXPECT_EQ(helper->HELPERGetDest(), jet->GetMatrix().GetTranslation());
}

// A landed flyer told to slide takes off (on every update until it is airborne), then flies the
// straight two-point path; airborne, it is not asked to take off again.
TEST_F(AiFlyGotoHelper, ASlideTakesOffFirstThenFliesStraight) {
  const VekVector3 goal{0.0f, 30.0f, 200.0f};
  ASSERT_EQ(jet->GetFlightState(), EntityFlyer::kLanded);
  helper->HELPERSetSlide(goal);
  EXPECT_EQ(helper->GetCurrentState(), FlyGotoHelper::kStraight);
  EXPECT_TRUE(jet->HasPath());
  EXPECT_FALSE(jet->pathFlags[0]);
  EXPECT_FALSE(jet->pathFlags[1]);
  EXPECT_EQ(helper->HELPERGetDest(), goal);
  Update();
  EXPECT_EQ(jet->GetFlightState(), EntityFlyer::kTakingOff);
  jet->SetFlightState(EntityFlyer::kLanded);  // still down at the next update: asked again
  Update();
  EXPECT_EQ(jet->GetFlightState(), EntityFlyer::kTakingOff);
  jet->SetFlightState(EntityFlyer::kFlying);
  Update();
  EXPECT_EQ(jet->GetFlightState(), EntityFlyer::kFlying);
  EXPECT_EQ(helper->GetCurrentState(), FlyGotoHelper::kStraight);
  EXPECT_FALSE(helper->HELPERIsAtDest());
}

// A planned path: until the answer comes the helper waits in place; an answer with a path is
// followed (flags true, false), one without a path leaves it stopped with HELPERPathFailed false.
// (An open straight line is answered at once by the path manager.)
TEST_F(AiFlyGotoHelper, PlannedPathsAndFailedRequests) {
  helper->HELPERSetDest({50.0f, 20.0f, 50.0f});
  EXPECT_EQ(helper->GetCurrentState(), FlyGotoHelper::kWaitPath);
  EXPECT_FALSE(helper->HELPERIsAtDest());
  ASSERT_TRUE(controller->IsPathResult());
  controller->SetPathResult(nullptr, false);  // no answer yet
  Update();
  EXPECT_EQ(helper->GetCurrentState(), FlyGotoHelper::kWaitPath);

  controller->SetPathResult(nullptr, true);  // answered: no path
  Update();
  EXPECT_TRUE(helper->HELPERIsStopped());
  EXPECT_FALSE(helper->HELPERPathFailed());
  EXPECT_FALSE(controller->IsPathResult());

  helper->HELPERSetDest({50.0f, 20.0f, 50.0f});
  Update();
  EXPECT_EQ(helper->GetCurrentState(), FlyGotoHelper::kFollow);
  EXPECT_TRUE(jet->HasPath());
  EXPECT_TRUE(jet->pathFlags[0]);
  EXPECT_FALSE(jet->pathFlags[1]);
  EXPECT_FALSE(controller->IsPathResult());
}

// HELPERSetDestDirect changes nothing: state and destination stay.
TEST_F(AiFlyGotoHelper, DirectMovesChangeNothing) {
  const VekVector3 goal{10.0f, 30.0f, 100.0f};
  helper->HELPERSetSlide(goal);
  helper->HELPERSetDestDirect({-50.0f, 0.0f, -50.0f});
  EXPECT_EQ(helper->GetCurrentState(), FlyGotoHelper::kStraight);
  EXPECT_EQ(helper->HELPERGetDest(), goal);
}

// Following a given path, the end of the path is arrival, wherever the flyer's destination
// lies; flying straight, the flyer's target must also be the helper's destination.
TEST_F(AiFlyGotoHelper, TheEndOfAGivenPathIsArrival) {
  jet->SetFlightState(EntityFlyer::kFlying);
  AIPath* path = Path({{0, 20, 0}, {0, 20, 100}, {50, 20, 150}});
  helper->HELPERSetPath(path, true, true);
  path->Release();
  EXPECT_EQ(helper->GetCurrentState(), FlyGotoHelper::kFollow);
  EXPECT_TRUE(jet->pathFlags[1]);
  EXPECT_FALSE(helper->HELPERIsAtDest());
  jet->SetDestCurrent();  // the path is used up here, far from its last point
  EXPECT_TRUE(helper->HELPERIsAtDest());
  Update();
  EXPECT_TRUE(helper->HELPERIsStopped());

  helper->HELPERSetSlide({0.0f, 20.0f, 300.0f});
  jet->SetDestCurrent();
  EXPECT_FALSE(helper->HELPERIsAtDest());
}

// Told to land at the end of its path, a flyer that got there is landing: the helper stops and
// leaves the landing alone. The next path clears the landing request.
TEST_F(AiFlyGotoHelper, ALandingFlyerIsNotSentBackUp) {
  jet->SetFlightState(EntityFlyer::kFlying);
  AIPath* path = Path({{0, 20, 0}, {0, 5, 40}});
  helper->HELPERSetPath(path, true, true);
  path->Release();
  helper->HELPERLandAtDest();
  EXPECT_TRUE(jet->aiRequests.landAtDestination);
  jet->SetDestCurrent();
  jet->Land();
  ASSERT_EQ(jet->GetFlightState(), EntityFlyer::kLanding);
  Update();
  EXPECT_TRUE(helper->HELPERIsStopped());
  EXPECT_EQ(jet->GetFlightState(), EntityFlyer::kLanding);
  helper->HELPERSetSlide({0.0f, 30.0f, 100.0f});
  EXPECT_FALSE(jet->aiRequests.landAtDestination);
}

// Agents of flyers get this helper; the pool has 20 blocks and further helpers come from the
// heap.
TEST_F(AiFlyGotoHelper, FlyersAgentsGetItAndThePoolOverflowsToTheHeap) {
  controller->ForceCommand(UnitCmdInfo(CmdInfo::kHold));
  Turn(controller);
  ASSERT_NE(controller->GetAgent(), nullptr);
  EXPECT_NE(dynamic_cast<FlyGotoHelper*>(controller->GetAgent()->GetGotoHelper()), nullptr);
  EXPECT_EQ(FlyGotoHelper::Pool().GetCount(), FlyGotoHelper::kPoolBlocks);
  std::vector<FlyGotoHelper*> more;
  for (uint32_t i = 0; i < FlyGotoHelper::kPoolBlocks + 2; ++i) {
    more.push_back(FlyGotoHelper::Create(nullptr, controller, jet));
    ASSERT_NE(more.back(), nullptr);
  }
  for (FlyGotoHelper* h : more) delete h;
}
