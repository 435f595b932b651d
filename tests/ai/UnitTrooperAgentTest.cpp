#include "ai/agents/UnitTrooperAgent.h"

#include <gtest/gtest.h>

#include "AIUnitFixture.h"
#include "PathTestWorld.h"
#include "ai/ControllerManager.h"
#include "ai/UnitMobileController.h"
#include "ai/helpers/GotoHelper.h"
#include "ai/helpers/InterruptHelper.h"

namespace {

class AiTrooperAgent : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    unit = std::make_unique<AIUnit>();
    controller = std::make_unique<UnitMobileController>(&unit->Unit());
  }
  void TearDown() override {
    controller.reset();
    unit.reset();
    gPreVision = false;
    PathTestWorld::TearDown();
  }
  // One turn of the unit: the post-vision pass, then the pre-vision pass.
  void Turn() {
    gPreVision = false;
    controller->Update(0.5f);
    gPreVision = true;
    controller->Update(0.5f);
    gPreVision = false;
  }
  std::unique_ptr<AIUnit> unit;
  std::unique_ptr<UnitMobileController> controller;
};

// A defend command whose post has gone (or the strategy's null post) gets its trooper agent,
// which stops the unit and reads nothing through the post until the next command.
TEST_F(AiTrooperAgent, AVanishedPostStopsTheUnit) {
  controller->ForceCommand(UnitDefendInfo(nullptr));
  Turn();
  ASSERT_NE(controller->GetAgent(), nullptr);
  EXPECT_TRUE(controller->GetAgent()->IsRtti(UnitTrooperAgent::rttiHashUnitTrooperAgent));
  Turn();
  Turn();
  GotoHelper* helper = controller->GetAgent()->GetGotoHelper();
  ASSERT_NE(helper, nullptr);
  EXPECT_TRUE(helper->HELPERIsStopped());
  EXPECT_EQ(PathManager::GetRequestsInUse(), 0u);
  EXPECT_EQ(controller->GetAgent()->GetCurrentState(), UnitPostAgent::kStart);
  // The next command replaces the agent.
  controller->ForceCommand(UnitCmdInfo(CmdInfo::kWait));
  Turn();
  EXPECT_EQ(controller->GetCurrentState(), UnitController::kStateWait);
  EXPECT_EQ(controller->GetAgent(), nullptr);
}

// An interrupt issued in the post-vision pass puts its command first and the current command
// after it; the next pre-vision pass applies it, and the defend command resumes once it is done.
class OneInterrupt : public InterruptHelper {
 public:
  bool Update(UnitAgent& agent) override {
    if (issued) return false;
    issued = true;
    agent.IssueInterrupt(UnitCmdInfo(CmdInfo::kHold));
    return true;
  }
  bool issued = false;
};

TEST_F(AiTrooperAgent, AnInterruptGoesFirstAndTheCurrentCommandResumes) {
  controller->ForceCommand(UnitDefendInfo(nullptr));
  Turn();
  ASSERT_NE(controller->GetAgent(), nullptr);
  controller->GetAgent()->SetInterruptHelper(new OneInterrupt());
  Turn();
  EXPECT_EQ(controller->GetCurCmd().command, CmdInfo::kHold);
  EXPECT_EQ(controller->GetCurrentState(), UnitController::kStateHold);
  ASSERT_EQ(controller->GetQueueCount(), 1);
  EXPECT_EQ(controller->GetQueued(0).command, CmdInfo::kDefend);
  controller->SetCommandDone(true);  // the hold is over
  Turn();
  EXPECT_EQ(controller->GetCurCmd().command, CmdInfo::kDefend);
  EXPECT_EQ(controller->GetCurrentState(), UnitController::kStateDefend);
}

}  // namespace
