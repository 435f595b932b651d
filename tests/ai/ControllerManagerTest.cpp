#include "ai/ControllerManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ai/AIUtil.h"
#include "ai/PlayerController.h"
#include "ai/UnitController.h"
#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"
#include "entity/Controllable.h"
#include "support/TestGameObject.h"

namespace {

// A unit controller that counts its passes, by kind; an optional action runs in its first pass.
class CountingController : public UnitController {
 public:
  explicit CountingController(Controllable* unit) : UnitController(unit) {}
  void Update(float) override {
    ++(gPreVision ? preVision : postVision);
    if (!gPreVision && onUpdate) onUpdate();
  }
  int postVision = 0;
  int preVision = 0;
  std::function<void()> onUpdate;
};

struct Bot {
  TestGameObject object;
  CountingController* controller = nullptr;
};

class AiControllerManager : public ::testing::Test {
 protected:
  void SetUp() override {
    PathFinder::Initialize();
    PathManager::Initialize();
    ControllerManager::Reset();
    ControllerManager::Init();
  }
  void TearDown() override {
    bots.clear();  // each unit releases its controller
    ControllerManager::Reset();
    PathManager::Reset();
    PathFinder::Reset();
  }
  // n alive units, each with a registered counting controller.
  void AddBots(int n) {
    for (int i = 0; i < n; ++i) {
      auto bot = std::make_unique<Bot>();
      bot->object.AddDriver();
      bot->object.SetAlive(true);
      bot->controller = new CountingController(bot->object.driver.get());
      bot->object.driver->AddController(bot->controller, false);  // registers it
      bots.push_back(std::move(bot));
    }
  }
  int RunCount() const {
    int total = 0;
    for (const auto& bot : bots) total += bot ? bot->controller->postVision : 0;
    return total;
  }
  std::vector<std::unique_ptr<Bot>> bots;
};

TEST(AiControllerManagerBudget, SpreadsTheUnitsOverTheCycleWithTheRestOnItsLastFrames) {
  struct Case {
    int n, cycle;
    std::vector<int> perFrame;
  };
  const Case cases[] = {
      {0, 15, std::vector<int>(15, 0)},
      // The last frame may take everyone; only those still waiting are there to take.
      {5, 15, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 5}},
      {20, 15, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 20}},
      {0, 3, {0, 0, 0}},
      {5, 3, {1, 2, 5}},
      {20, 3, {6, 7, 20}},
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    for (int frame = 1; frame <= c.cycle; ++frame)
      got.push_back(ControllerManager::GetBudget(c.n, frame, c.cycle));
    EXPECT_EQ(got, c.perFrame) << c.n << " units, cycle " << c.cycle;
  }
}

// Twenty units over a 15-frame cycle: each has exactly one turn per cycle, run or skipped; a
// skipped unit runs at its next turn; the first cycle starts at frame 1 after Init.
TEST_F(AiControllerManager, EveryUnitHasOneTurnPerCycleAndIsNeverSkippedTwiceInARow) {
  AddBots(20);
  EXPECT_EQ(ControllerManager::GetFrameCount(), 0);
  std::vector<bool> skipped(20, false);
  for (int cycle = 0; cycle < 4; ++cycle) {
    std::vector<int> before;
    for (auto& bot : bots) before.push_back(bot->controller->postVision);
    for (int frame = 0; frame < 15; ++frame) ControllerManager::Update(0.05f);
    EXPECT_EQ(ControllerManager::GetFrameCount(), 15);
    for (int i = 0; i < 20; ++i) {
      CountingController* c = bots[i]->controller;
      EXPECT_TRUE(c->mUpdatedThisCycle);
      const bool ran = c->postVision > before[i];
      EXPECT_EQ(ran, !c->mSkippedLastTime);
      if (skipped[i]) {
        EXPECT_TRUE(ran) << "unit " << i << " skipped twice";
      }
      skipped[i] = !ran;
      EXPECT_EQ(c->preVision, c->postVision);
    }
  }
}

TEST_F(AiControllerManager, AnImportantUnitIsNeverSkippedAndADeadOneIsCountedButNotRun) {
  AddBots(2);
  AIUtil::Hooks hooks;
  hooks.cameraDistanceSquared = [](const VekVector3&) { return 0.0f; };  // everyone in view
  AIUtil::SetHooks(hooks);
  bots[1]->object.SetAlive(false);
  for (int frame = 0; frame < 15 * 6; ++frame) ControllerManager::Update(0.05f);
  AIUtil::SetHooks({});
  EXPECT_EQ(bots[0]->controller->postVision, 6);
  EXPECT_EQ(bots[1]->controller->postVision, 0);
  EXPECT_TRUE(bots[1]->controller->mUpdatedThisCycle);
}

// A unit destroyed by its own agent during the walk: its controller is not run again, and is
// unlinked, killed and deleted after the walk, which goes on to the others.
TEST_F(AiControllerManager, AUnitDestroyedDuringTheWalkIsReleasedAfterIt) {
  ControllerManager::CYCLE_COUNT = 1;
  AIUtil::Hooks hooks;
  hooks.cameraDistanceSquared = [](const VekVector3&) { return 0.0f; };  // nobody skipped
  AIUtil::SetHooks(hooks);
  AddBots(3);
  CountingController* victim = bots[1]->controller;
  bool linkedDuringWalk = false;
  victim->onUpdate = [&] {
    bots[1].reset();  // the unit goes; its controllable asks for the release
    linkedDuringWalk = ControllerManager::GetAICount() == 3;
  };
  ControllerManager::Update(0.05f);
  EXPECT_TRUE(linkedDuringWalk);
  EXPECT_EQ(ControllerManager::GetAICount(), 2);
  EXPECT_EQ(bots[0]->controller->preVision + bots[2]->controller->preVision, 2);
  ControllerManager::Update(0.05f);
  AIUtil::SetHooks({});
  EXPECT_EQ(RunCount(), 4);
}

TEST_F(AiControllerManager, NinePlayersLeaveTheFriendlyListsAlone) {
  AddBots(1);
  TestGameObject player;
  bots[0]->controller->AddFriendlyFire(&player);
  std::vector<std::unique_ptr<TestGameObject>> humans;
  std::vector<Controller*> players;
  for (int i = 0; i < 9; ++i) {
    humans.push_back(std::make_unique<TestGameObject>());
    TestPosition& seat = humans.back()->AddDriver(i);
    players.push_back(new PlayerController(&seat));
    ControllerManager::AddController(players.back());
  }
  ControllerManager::sUpdateFriendlyFire();
  EXPECT_EQ(bots[0]->controller->GetFriendlyFireCount(), 1);
  ControllerManager::ReleaseController(players.back());
  ControllerManager::sUpdateFriendlyFire();
  EXPECT_EQ(bots[0]->controller->GetFriendlyFireCount(), 0);
  players.pop_back();
  for (Controller* c : players) ControllerManager::ReleaseController(c);
}

}  // namespace
