#include "ai/ControllerManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/AIUtil.h"
#include "ai/PlayerController.h"
#include "ai/UnitController.h"
#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"
#include "core/PerformanceTimer.h"
#include "entity/Controllable.h"
#include "rules/TeamManager.h"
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
  std::vector<int> skips(20, 0);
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
      skips[i] += ran ? 0 : 1;
      EXPECT_EQ(c->preVision, c->postVision);
    }
  }
  // Nobody is important here (no camera, standing still): each unit sits out every other cycle,
  // on the cycles of its handle's parity.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(skips[i], 2) << "unit " << i;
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

// The frame asks perception for each controller it runs, between its two passes (a skipped one
// has none), and for the frame's rays: twice the ideal count while the planner is idle. A new
// cycle tells the vision side first, after CYCLE_COUNT frames.
TEST_F(AiControllerManager, PerceptionRunsBetweenThePassesAndAnIdlePlannerDoublesTheRays) {
  static std::vector<int> rays;
  static std::vector<std::pair<int, int>> perceived;  // passes of the controller so far
  static int cycles = 0;
  rays.clear();
  perceived.clear();
  cycles = 0;
  ControllerManager::PerceptionHooks hooks;
  hooks.newCycle = [] { ++cycles; };
  hooks.perceive = [](UnitController* c) {
    auto* counting = static_cast<CountingController*>(c);
    perceived.emplace_back(counting->postVision, counting->preVision);
  };
  hooks.rayTests = [](int32_t n) {
    rays.push_back(n);
    return true;
  };
  ControllerManager::SetPerceptionHooks(hooks);
  AIUtil::Hooks important;
  important.cameraDistanceSquared = [](const VekVector3&) { return 0.0f; };
  AIUtil::SetHooks(important);
  AddBots(2);
  for (int frame = 0; frame < 16; ++frame) ControllerManager::Update(0.05f);
  ControllerManager::SetPerceptionHooks({});
  AIUtil::SetHooks({});
  EXPECT_EQ(rays, std::vector<int>(16, 2 * ControllerManager::IDEAL_MAX_RAYCASTS_PER_UPDATE));
  EXPECT_EQ(cycles, 1);
  // Each ran once in the first cycle: after its first pass, before its second.
  EXPECT_EQ(perceived, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}}));
}

// The mission frame's "AI" timer measures the AI's frame: it starts after the human players'
// controllers and stops after the vision rays, on every turn.
TEST_F(AiControllerManager, TheAITimerRunsPastTheHumansAroundTheBotsAndTheRays) {
  static std::vector<std::string> log;
  log.clear();
  struct RecordingTimer : PerformanceTimer {
    RecordingTimer() : PerformanceTimer("AI under test") {}
    void Start() override {
      log.push_back("start");
      PerformanceTimer::Start();
    }
    void Stop() override {
      log.push_back("stop");
      PerformanceTimer::Stop();
    }
  } timer;
  struct LoggingPlayer : PlayerController {
    using PlayerController::PlayerController;
    void Update(float) override { log.push_back("player"); }
  };
  TestGameObject human;
  LoggingPlayer player(&human.AddDriver(0));
  ControllerManager::AddController(&player);
  ControllerManager::PerceptionHooks hooks;
  hooks.rayTests = [](int32_t) {
    log.push_back("rays");
    return true;
  };
  ControllerManager::SetPerceptionHooks(hooks);
  AIUtil::Hooks important;
  important.cameraDistanceSquared = [](const VekVector3&) { return 0.0f; };
  AIUtil::SetHooks(important);
  AddBots(1);
  bots[0]->controller->onUpdate = [] { log.push_back("bot"); };
  ControllerManager::SetFrameTimer(&timer);
  for (int frame = 0; frame < ControllerManager::CYCLE_COUNT; ++frame) {
    ControllerManager::Update(0.05f);
  }
  ControllerManager::SetFrameTimer(nullptr);
  ControllerManager::SetPerceptionHooks({});
  AIUtil::SetHooks({});
  ControllerManager::RemoveController(&player);
  std::vector<std::string> expected;
  for (int frame = 1; frame <= ControllerManager::CYCLE_COUNT; ++frame) {
    expected.insert(expected.end(), {"player", "start"});
    if (frame == ControllerManager::CYCLE_COUNT) expected.push_back("bot");  // its one turn
    expected.insert(expected.end(), {"rays", "stop"});
  }
  EXPECT_EQ(log, expected);
  EXPECT_EQ(timer.CallCount(), ControllerManager::CYCLE_COUNT);
}

// At the start of a cycle each human's unit is offered to the enemies' ears, once; bots are
// heard in their own perception step instead.
TEST_F(AiControllerManager, ANewCycleLetsTheEnemiesHearEachHumanOnce) {
  static std::vector<const Controller*> heard;
  heard.clear();
  ControllerManager::PerceptionHooks hooks;
  hooks.audience = [](const Controller* c) { heard.push_back(c); };
  ControllerManager::SetPerceptionHooks(hooks);
  AddBots(2);
  std::vector<std::unique_ptr<TestGameObject>> humans;
  std::vector<Controller*> players;
  for (int i = 0; i < 2; ++i) {
    humans.push_back(std::make_unique<TestGameObject>());
    players.push_back(new PlayerController(&humans.back()->AddDriver(i)));
    ControllerManager::AddController(players.back());
  }
  for (int frame = 0; frame < ControllerManager::CYCLE_COUNT; ++frame) {
    ControllerManager::Update(0.05f);
  }
  EXPECT_TRUE(heard.empty());
  ControllerManager::Update(0.05f);  // the second cycle begins
  ControllerManager::SetPerceptionHooks({});
  EXPECT_EQ(heard, (std::vector<const Controller*>{players[0], players[1]}));
  for (Controller* c : players) ControllerManager::ReleaseController(c);
}

// At the start of a cycle every bot of the human's side within 50 m of him lists him (a bot
// of the other side, or one beyond 50 m, does not); a ninth human makes the pass leave every
// list as it was.
TEST_F(AiControllerManager, BotsNearAHumanListHimAndNinePlayersLeaveTheListsAlone) {
  TeamManager::Init();
  AddBots(3);
  const float x[] = {10.0f, 20.0f, 70.0f};
  const int team[] = {1, 2, 1};
  for (int i = 0; i < 3; ++i) {
    bots[i]->object.matrix.GetTranslation() = VekVector3{x[i], 0.0f, 0.0f};
    bots[i]->object.SetTeam(team[i]);
    bots[i]->object.SetPerceivedTeam(team[i]);
    TeamManager::AddObject(&bots[i]->object);
  }
  std::vector<std::unique_ptr<TestGameObject>> humans;
  std::vector<Controller*> players;
  auto addHuman = [&] {
    humans.push_back(std::make_unique<TestGameObject>());
    humans.back()->SetTeam(1);
    humans.back()->SetPerceivedTeam(1);
    TestPosition& seat = humans.back()->AddDriver(int(humans.size()) - 1);
    players.push_back(new PlayerController(&seat));
    ControllerManager::AddController(players.back());
  };
  addHuman();
  bots[2]->controller->AddFriendlyFire(humans[0].get());  // from an earlier cycle
  TeamManager::UpdatePositions();
  ControllerManager::sUpdateFriendlyFire();
  ASSERT_EQ(bots[0]->controller->GetFriendlyFireCount(), 1);
  EXPECT_EQ(bots[0]->controller->GetFriendlyFire(0), humans[0].get());
  EXPECT_EQ(bots[1]->controller->GetFriendlyFireCount(), 0);
  EXPECT_EQ(bots[2]->controller->GetFriendlyFireCount(), 0);

  while (humans.size() < 9) addHuman();
  bots[2]->controller->AddFriendlyFire(humans[0].get());
  ControllerManager::sUpdateFriendlyFire();
  EXPECT_EQ(bots[0]->controller->GetFriendlyFireCount(), 1);
  EXPECT_EQ(bots[2]->controller->GetFriendlyFireCount(), 1);
  ControllerManager::ReleaseController(players.back());
  players.pop_back();
  ControllerManager::sUpdateFriendlyFire();  // eight: the lists are filled again
  EXPECT_EQ(bots[0]->controller->GetFriendlyFireCount(), 8);
  EXPECT_EQ(bots[2]->controller->GetFriendlyFireCount(), 0);
  for (Controller* c : players) ControllerManager::ReleaseController(c);
  for (auto& bot : bots) TeamManager::RemoveObject(&bot->object);
  TeamManager::Clear();
}

}  // namespace
