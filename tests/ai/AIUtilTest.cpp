// AIUtil's set-up, draws, kinds, player team, importance and aim error.

#include "ai/AIUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/ai/AIUnitFixture.h"
#include "ai/CombatUtil.h"
#include "ai/detail/AIPool.h"
#include "ai/ControllerManager.h"
#include "ai/UnitMobileController.h"
#include "ai/VisionManager.h"
#include "ai/agents/UnitTrooperAgent.h"
#include "ai/agents/UnitWaitAgent.h"
#include "ai/helpers/FlyGotoHelper.h"
#include "ai/helpers/GroundGotoHelper.h"
#include "ai/helpers/InterruptHelper.h"
#include "ai/path/AIPath.h"
#include "ai/path/ConnectivityGraphFollower.h"
#include "ai/path/PathFollower.h"
#include "ai/path/PathManager.h"
#include "core/MemoryPool.h"
#include "core/VekRandom.h"
#include "core/VuvCommandConsole.h"
#include "entity/GameHooks.h"
#include "support/ArenaHeap.h"
#include "support/LogCapture.h"
#include "weapon/Aimer.h"

namespace {

// --- Set-up -----------------------------------------------------------------------------------

class AIUtilSetUp : public ::testing::Test {
 public:
  void SetUp() override { mArena = std::make_unique<ArenaHeap>(8u << 20); }
  void TearDown() override {
    AIUtil::Reset();
    mArena.reset();
  }
  std::unique_ptr<ArenaHeap> mArena;
};

// Script and console changes of the settings last until the next state's Init; the debug and
// camera settings last for the run.
TEST_F(AIUtilSetUp, InitPutsTheStateSettingsBack) {
  AIUtil::Init();
  AIUtil::gMinFlyHeight = 5.0f;
  AIUtil::gMaxFlyHeight = 50.0f;
  AIUtil::gMinPlayerFlyHeight = 6.0f;
  AIUtil::gMaxPlayerFlyHeight = 60.0f;
  AIUtil::gAIAllowBlindJetJumps = false;
  AIUtil::SetStayInTurrets(true);
  EXPECT_EQ(AIUtil::gStationaryWaitTime, 10000.0f);
  AIUtil::gAIDebugShowTypeMask = 4;
  AIUtil::Reset();
  AIUtil::Init();
  EXPECT_EQ(AIUtil::gMinFlyHeight, -200.0f);
  EXPECT_EQ(AIUtil::gMaxFlyHeight, 200.0f);
  EXPECT_EQ(AIUtil::gMinPlayerFlyHeight, -200.0f);
  EXPECT_EQ(AIUtil::gMaxPlayerFlyHeight, 200.0f);
  EXPECT_TRUE(AIUtil::gAIAllowBlindJetJumps);
  EXPECT_EQ(AIUtil::gStationaryWaitTime, 10.0f);
  EXPECT_FALSE(AIUtil::gStayInTurrets);
  EXPECT_EQ(AIUtil::gAIDebugShowTypeMask, 4);

  // The debug filter: output on and a shared type bit.
  EXPECT_FALSE(AIUtil::IsDebugOutputVisible(4));
  AIUtil::gAIDebugOutput = true;
  EXPECT_TRUE(AIUtil::IsDebugOutputVisible(4 | 1));
  EXPECT_FALSE(AIUtil::IsDebugOutputVisible(1));
  AIUtil::gAIDebugOutput = false;
  AIUtil::gAIDebugShowTypeMask = -1;
}

// The settings answer to the developer console; two keys raise and lower the AI camera.
TEST(AIUtilConsole, SettingsAreConsoleVariables) {
  const float saved = AIUtil::gMaxFlyHeight;
  EXPECT_EQ(VuvCommandConsole::Process(nullptr, "ai.aimaxflyheight 75"), 1);
  EXPECT_EQ(AIUtil::gMaxFlyHeight, 75.0f);
  EXPECT_EQ(VuvCommandConsole::Process(nullptr, "aimode 1"), 1);
  EXPECT_TRUE(AIUtil::gAIDebugOutput);
  VuvCommandConsole::Process(nullptr, "aimode 0");
  AIUtil::gMaxFlyHeight = saved;
  // The further debug switches take their lines in the console's own way: a path in any case,
  // a flag toggled by its bare name, a number, and a text lower-cased whole.
  const struct {
    const char* line;
    bool* flag;
  } flags[] = {{"ai.notext", &AIUtil::gAIDebugOutputNoText},
               {"ai.showallpaths", &AIUtil::gAIDebugShowAllPaths},
               {"AI.ShowConnectivityGraph", &AIUtil::gAIDebugShowConnectivityGraph},
               {"ai.showhints", &AIUtil::gAIDebugShowHints},
               {"ai.showobstacles", &AIUtil::gAIDebugShowObstacles}};
  for (const auto& f : flags) {
    SCOPED_TRACE(f.line);
    *f.flag = false;
    EXPECT_EQ(VuvCommandConsole::Process(nullptr, f.line), 1);
    EXPECT_TRUE(*f.flag);
    EXPECT_EQ(VuvCommandConsole::Process(nullptr, f.line), 1);
    EXPECT_FALSE(*f.flag);
  }
  EXPECT_EQ(VuvCommandConsole::Process(nullptr, "AI.RenderDist 25"), 1);
  EXPECT_EQ(AIUtil::gAIDebugRenderDist, 25.0f);
  EXPECT_EQ(VuvCommandConsole::Process(nullptr, "ai.showobstaclesradius 7.5"), 1);
  EXPECT_EQ(AIUtil::gAIDebugShowObstaclesRadius, 7.5f);
  EXPECT_EQ(VuvCommandConsole::Process(nullptr, "ai.textfilter Foo Bar"), 1);
  EXPECT_STREQ(AIUtil::gAIDebugTextFilter, "foo bar");
  // The longest line the console takes fits the filter whole.
  const std::string filter(VuvCommandConsole::kLineSize - 1 - 14, 'x');
  EXPECT_EQ(VuvCommandConsole::Process(nullptr, ("ai.textfilter " + filter).c_str()), 1);
  EXPECT_EQ(std::string(AIUtil::gAIDebugTextFilter), filter);
  AIUtil::gAIDebugRenderDist = 0.0f;
  AIUtil::gAIDebugShowObstaclesRadius = 0.0f;
  AIUtil::gAIDebugTextFilter[0] = 0;

  ASSERT_NE(VuvCommandConsole::FindKeyBinding(52), nullptr);
  EXPECT_STREQ(VuvCommandConsole::FindKeyBinding(52), "ai.camup 1");
  EXPECT_STREQ(VuvCommandConsole::FindKeyBinding(51), "ai.camdown 1");
}

// Init gives the followers' pools their counts unless a script set one first, and the pools
// serve; Reset leaves the path pools and the path manager empty for the next state.
TEST_F(AIUtilSetUp, InitSizesThePoolsAndResetEmptiesThem) {
  ConnectivityGraphFollower::Pool().SetCount(20);  // a mission script's size
  AIUtil::Init();
  EXPECT_EQ(PathFollower::Pool().GetCount(), PathFollower::kBlocks);
  EXPECT_EQ(PathFollower::Pool().GetBlockSize(), sizeof(PathFollower));
  EXPECT_EQ(ConnectivityGraphFollower::Pool().GetCount(), 20u);
  {
    AIUnit unit;
    ConnectivityGraphFollower* f = ConnectivityGraphFollower::Create(unit.controller.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ConnectivityGraphFollower::Pool().GetInUse(), 1u);
    ConnectivityGraphFollower::Destroy(f);
    // The path services run: a free line is answered at once.
    ASSERT_TRUE(PathManager::RequestPath(unit.controller.get(), {0, 0, 0}, {5, 0, 0}, 0.5f, 1, 0));
    EXPECT_NE(unit.controller->GetPathResult(), nullptr);
  }
  AIUtil::Reset();
  for (MemoryPool* pool : {&PathFollower::Pool(), &AIPath::PathPool(), &AIPath::NodePool()}) {
    SCOPED_TRACE(pool->GetName());
    EXPECT_EQ(pool->GetCount(), 0u);
    EXPECT_FALSE(pool->IsBuilt());
  }
  EXPECT_EQ(PathManager::GetQueuedCount(), 0);
}

// The AI's unit objects come from their named pools, sized by Init for the largest kind (a
// script's count stays). A kind larger than the blocks and the objects beyond a full pool take
// heap blocks, and every delete gives its block back where it came from.
class BulkyController : public UnitMobileController {
 public:
  explicit BulkyController(Controllable* unit) : UnitMobileController(unit) {}
  char mWorkspace[4096] = {};
};

bool InArray(const MemoryPool& pool, const void* object) {
  const char* first = static_cast<const char*>(pool.GetArray());
  const char* at = static_cast<const char*>(object);
  return first != nullptr && at >= first &&
         at < first + size_t(pool.GetCount()) * pool.GetBlockSize();
}

// One turn of a controller: the post-vision pass, then the pre-vision pass.
void Turn(UnitController& controller) {
  gPreVision = false;
  controller.Update(0.5f);
  gPreVision = true;
  controller.Update(0.5f);
  gPreVision = false;
}

TEST_F(AIUtilSetUp, UnitObjectsComeFromTheirPoolsAndAFullPoolLendsFromTheHeap) {
  ASSERT_EQ(MemoryPool::Find("UnitAgent"), &UnitAgent::Pool());
  UnitAgent::Pool().SetCount(1);  // a mission script's size
  AIUtil::Init();
  const struct Row {
    const char* name;
    MemoryPool* pool;
    uint32_t count;
    size_t largest;
  } rows[] = {
      {"UnitController", &UnitController::Pool(), 450, sizeof(UnitMobileController)},
      {"UnitAgent", &UnitAgent::Pool(), 1, sizeof(UnitTrooperAgent)},
      {"InterruptHelper", &BaseInterruptHelper::Pool(), 450, sizeof(InterruptHelper)},
      {"GroundGotoHelper", &GroundGotoHelper::Pool(), 450, sizeof(GroundGotoHelper)},
      {"RayRequest", &VisionManager::Pool(), 201, sizeof(VisionManager::RayRequest)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MemoryPool::Find(row.name), row.pool);
    EXPECT_EQ(row.pool->GetCount(), row.count);
    EXPECT_GE(row.pool->GetBlockSize(), row.largest);
  }
  {
    AIUnit first, second;
    auto a = std::make_unique<UnitMobileController>(&first.Unit());
    auto b = std::make_unique<UnitMobileController>(&second.Unit());
    EXPECT_TRUE(InArray(UnitController::Pool(), a.get()));
    EXPECT_TRUE(InArray(UnitController::Pool(), b.get()));
    EXPECT_EQ(UnitController::Pool().GetInUse(), 4u);  // the units' own controllers too
    // A wait order makes each unit's agent with its interrupt and ground goto helpers; the
    // second agent finds the one-block pool full and lives in a heap block, and both work.
    for (UnitMobileController* c : {a.get(), b.get()}) {
      c->ForceCommand(UnitCmdInfo(CmdInfo::kWait));
      Turn(*c);
      ASSERT_NE(c->GetAgent(), nullptr);
      EXPECT_TRUE(c->GetAgent()->IsRtti(UnitWaitAgent::rttiHashUnitWaitAgent));
      ASSERT_NE(c->GetAgent()->GetGotoHelper(), nullptr);
      EXPECT_TRUE(InArray(GroundGotoHelper::Pool(), c->GetAgent()->GetGotoHelper()));
      Turn(*c);
      EXPECT_EQ(c->GetCurrentState(), UnitController::kStateWait);
    }
    EXPECT_TRUE(InArray(UnitAgent::Pool(), a->GetAgent()));
    EXPECT_FALSE(InArray(UnitAgent::Pool(), b->GetAgent()));
    EXPECT_EQ(UnitAgent::Pool().GetInUse(), 2u);
    EXPECT_EQ(UnitAgent::Pool().GetCount(), 2u);  // the shortfall, for the next build
    EXPECT_EQ(BaseInterruptHelper::Pool().GetInUse(), 2u);
    EXPECT_EQ(GroundGotoHelper::Pool().GetInUse(), 2u);

    // A kind too large for the blocks lives in the heap and its delete goes back there: the
    // next controller still gets a block of the array.
    const uint32_t controllers = UnitController::Pool().GetInUse();
    auto* bulky = new BulkyController(&first.Unit());
    EXPECT_FALSE(InArray(UnitController::Pool(), bulky));
    EXPECT_EQ(UnitController::Pool().GetInUse(), controllers);
    delete bulky;
    auto c = std::make_unique<UnitMobileController>(&first.Unit());
    EXPECT_TRUE(InArray(UnitController::Pool(), c.get()));
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.pool->GetInUse(), 0u);
  }
  AIUtil::Reset();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(row.pool->IsBuilt());
    EXPECT_EQ(row.pool->GetCount(), 0u);
  }
}

// Reset drops the flyers' helper pool with the others. A unit object deleted after its pool was
// reset (its block went with the last state) never enters the next state's pool, even while
// that pool has blocks out; the blocks a full pool lends from the heap still go back to it.
TEST_F(AIUtilSetUp, ABlockOfAResetPoolNeverEntersTheNextStatesPool) {
  AIUtil::Init();
  AIUnit flyer("EntityFlyer");
  const auto make = [&flyer] { return FlyGotoHelper::Create(nullptr, flyer.controller.get(), &flyer.Unit()); };
  FlyGotoHelper* stale = make();
  ASSERT_NE(stale, nullptr);
  EXPECT_TRUE(InArray(FlyGotoHelper::Pool(), stale));
  AIUtil::Reset();
  EXPECT_FALSE(FlyGotoHelper::Pool().IsBuilt());
  EXPECT_EQ(FlyGotoHelper::Pool().GetCount(), 0u);

  FlyGotoHelper::Pool().SetCount(1);  // the next state's pool: one block, then the heap's
  AIUtil::Init();
  FlyGotoHelper* current = make();
  FlyGotoHelper* lent = make();
  ASSERT_NE(current, nullptr);
  ASSERT_NE(lent, nullptr);
  EXPECT_TRUE(InArray(FlyGotoHelper::Pool(), current));
  EXPECT_EQ(FlyGotoHelper::Pool().GetInUse(), 2u);
  delete stale;
  EXPECT_EQ(FlyGotoHelper::Pool().GetInUse(), 2u);
  delete lent;
  EXPECT_EQ(FlyGotoHelper::Pool().GetInUse(), 1u);
  FlyGotoHelper* next = make();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, stale);
  delete next;
  delete current;
  EXPECT_EQ(FlyGotoHelper::Pool().GetInUse(), 0u);
}

// An agent that neither its full pool nor the used-up heap can hold is not made: the controller
// runs its state without one, and the log says why.
TEST_F(AIUtilSetUp, AnAgentThatCannotBeMadeIsSaid) {
  UnitAgent::Pool().SetCount(1);
  AIUtil::Init();
  AIUnit first, second;
  auto a = std::make_unique<UnitMobileController>(&first.Unit());
  auto b = std::make_unique<UnitMobileController>(&second.Unit());
  a->ForceCommand(UnitCmdInfo(CmdInfo::kWait));
  Turn(*a);
  ASSERT_NE(a->GetAgent(), nullptr);  // the pool's one block
  for (size_t size = 1u << 20; size >= 16; size /= 2) {
    while (VuvAllocFromHeap(VuvGetCurrentHeap(), size) != nullptr) {
    }
  }
  LogCapture log;
  b->ForceCommand(UnitCmdInfo(CmdInfo::kWait));
  Turn(*b);
  EXPECT_EQ(b->GetAgent(), nullptr);
  EXPECT_TRUE(log.Contains("AI pool \"UnitAgent\": neither the pool nor the heap has a block"));
}

// --- Draws ------------------------------------------------------------------------------------

// The generator written out: two steps a draw, the float from the second state's upper half
// over the first's.
struct Reference {
  uint32_t x;
  float Next() {
    const uint32_t x1 = x = x * 1664525u + 1013904223u;
    const uint32_t x2 = x = x * 1664525u + 1013904223u;
    const uint32_t bits = (((x2 & 0xFFFF0000u) | (x1 >> 16)) >> 9) | 0x3F800000u;
    return std::bit_cast<float>(bits) - 1.0f;
  }
};

TEST(AIUtilDraws, DrawsFollowTheReferenceAndEmptyRangesDrawNothing) {
  const uint32_t seed = 0x1234567u;
  VekRandom::_Sim.SetState(seed);
  Reference ref{seed};
  const int saved = ControllerManager::UPDATES_PER_SECOND;
  ControllerManager::UPDATES_PER_SECOND = 10;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(AIUtil::GetRandomInt(3, 3), 3);
    EXPECT_EQ(AIUtil::GetRandomInt(5, 2), 5);
    EXPECT_EQ(AIUtil::GetRandomFloat(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(AIUtil::GetRandomIntPerSecond(4, 4), 4);
    EXPECT_EQ(AIUtil::GetRandomIntPerSecond(30, 2), 30);  // 20 updates: not above 30
    EXPECT_EQ(VekRandom::_Sim.GetState(), ref.x);         // nothing drawn
    EXPECT_EQ(AIUtil::GetRandomInt(0, 1), static_cast<int>(2.0f * ref.Next()));
    EXPECT_EQ(AIUtil::GetRandomFloat(-1.0f, 3.0f), -1.0f + 4.0f * ref.Next());
    const int perSecond = AIUtil::GetRandomIntPerSecond(0, 2);
    EXPECT_EQ(perSecond, static_cast<int>(21.0f * ref.Next()));
    EXPECT_GE(perSecond, 0);
    EXPECT_LE(perSecond, 20);
    // A range to the int's ends (class data such as a barrage of 2147483647) stays in it.
    const int wide = AIUtil::GetRandomInt(1, INT_MAX);
    EXPECT_EQ(wide, std::min<int64_t>(1 + int64_t(2147483648.0f * ref.Next()), INT_MAX));
    EXPECT_GE(wide, 1);
    EXPECT_EQ(AIUtil::GetRandomInt(INT_MIN, INT_MAX), int(std::min<int64_t>(
                                                          INT_MIN + int64_t(4294967296.0f * ref.Next()), INT_MAX)));
  }
  ControllerManager::UPDATES_PER_SECOND = saved;
}

// --- Kinds ------------------------------------------------------------------------------------

class KindEntity : public Entity {
 public:
  KindEntity(std::initializer_list<const char*> names) {
    int i = 0;
    for (const char* n : names) mHashes[i++] = VekHash(n).Get();
  }
  bool IsRtti(uint32_t hash) const override {
    for (uint32_t h : mHashes)
      if (h != 0 && h == hash) return true;
    return Entity::IsRtti(hash);
  }

 private:
  uint32_t mHashes[3] = {};
};

TEST(AIUtilKinds, EntityTypesByRunTimeClass) {
  struct Case {
    std::initializer_list<const char*> classes;
    int type;
  };
  const Case cases[] = {
      {{"EntitySoldier"}, 0},
      {{"EntityDroid"}, 1},
      {{"EntityWalker"}, 2},
      {{"EntityGorvak"}, 3},
      {{"EntityFlyer"}, 5},
      {{"EntityCarrier", "EntityFlyer"}, 5},  // a carrier is a flyer
      {{"EntityHover"}, 6},
      {{"MountedTurret"}, 7},
      {{"EntityBuildingArmed", "EntityBuilding"}, 8},
      {{"EntityBuilding"}, 9},
      {{"EntityItem"}, 10},
      {{"PassengerSlot"}, 7},
      {{"EntityProp"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.classes.begin());
    KindEntity entity(c.classes);
    EXPECT_EQ(AIUtil::GetEntityType(&entity), c.type);
  }
  EXPECT_EQ(AIUtil::GetEntityType(nullptr), 0);
}

TEST(AIUtilKinds, AITypeIsTheClassWordAndGrondelTheClassName) {
  TestObjectClass hover(VekHash("ai_hover_class").Get());
  hover.SetProperty(GameObjectClass::kAISizeType, "hover");
  TestObjectClass odd(VekHash("ai_odd_class").Get());
  odd.SetProperty(GameObjectClass::kAISizeType, "GIGANTIC");
  TestGameObject a(&hover), b(&odd);
  EXPECT_EQ(AIUtil::GetAIType(&a), 2);
  EXPECT_EQ(AIUtil::GetAIType(&b), 1);
  EXPECT_EQ(AIUtil::GetAIType(nullptr), 1);
  AIUnit unit;
  EXPECT_FALSE(AIUtil::IsGrondel(&unit.Unit()));
}

// --- Player team and importance ---------------------------------------------------------------

TEST(AIUtilTeams, PlayerTeamOfTheLocalPlayers) {
  struct Case {
    int team, player0, player1;
    bool expected;
  };
  const Case cases[] = {
      {2, 2, -1, true},   // one local player on team 2
      {1, 2, -1, false},
      {1, 1, 1, true},    // both on team 1
      {2, 1, 1, false},
      {1, 1, 2, false},   // on different teams: no player team
      {2, 1, 2, false},
      {1, -1, -1, false}, // no local player
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.team << " " << c.player0 << " " << c.player1);
    EXPECT_EQ(AIUtil::IsPlayerTeam(c.team, c.player0, c.player1), c.expected);
  }
  AIUtil::Hooks hooks;
  hooks.localPlayerTeam = [](int i) { return i == 0 ? 2 : -1; };
  AIUtil::SetHooks(hooks);
  EXPECT_TRUE(AIUtil::IsPlayerTeam(2));
  EXPECT_FALSE(AIUtil::IsPlayerTeam(1));
  GameHooks::isNetworkPlay = [] { return true; };
  EXPECT_FALSE(AIUtil::IsPlayerTeam(2));  // a network game has no player team
  GameHooks::Reset();
  AIUtil::SetHooks({});
}

TEST(AIUtilTeams, ImportantUnitsAreFastNearTheCameraOrInView) {
  AIUtil::Hooks hooks;
  hooks.cameraDistanceSquared = [](const VekVector3& p) { return SquaredLength(p); };
  hooks.insideAnyCamera = [](const VekVector3& p, float, float) { return p.z < -100.0f; };
  AIUtil::SetHooks(hooks);
  struct Case {
    VekVector3 position, velocity;
    bool expected;
  };
  const Case cases[] = {
      {{40, 0, 0}, {0, 0, 0}, true},       // 40 m from the camera
      {{45, 0, 0}, {0, 0, 0}, true},       // 45 m: still
      {{50, 0, 0}, {0, 0, 0}, false},      // 50 m, slow and out of view
      {{50, 0, 0}, {0, 0, 9.9f}, false},
      {{50, 0, 0}, {6, 0, 8}, true},       // 10 m/s
      {{0, 0, -150}, {0, 0, 0}, true},     // in view
  };
  AIUnit unit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position.x + c.position.z);
    unit.Place(c.position);
    unit.velocity = c.velocity;
    EXPECT_EQ(AIUtil::IsImportant(&unit), c.expected);
  }
  unit.Place({50, 0, 0});
  unit.velocity = {0, 0, 0};
  GameHooks::isNetworkPlay = [] { return true; };
  EXPECT_TRUE(AIUtil::IsImportant(&unit));  // every unit in a network game
  GameHooks::Reset();
  AIUtil::SetHooks({});
}

// --- Aim error --------------------------------------------------------------------------------

class AIUtilAim : public ::testing::Test {
 public:
  AimerClass definition;
  VekMatrix mount;
  Aimer aimer{&definition, nullptr, &mount};
  AIUnit shooter;
  void Aim(const VekVector3& dir) { aimer.SetSoldierInfo({0, 0, 0}, dir); }
};

// Far off the wanted direction, the aim snaps to 30 degrees beside it (on the side it came
// from), at rest, then accelerates toward it by at most the maximum angular acceleration.
TEST_F(AIUtilAim, AFarAimSnapsTo30DegreesThenAcceleratesWithinTheLimit) {
  const float dt = 0.1f;
  const VekVector3 wanted{0, 0, 1};
  struct Case {
    VekVector3 current;
    float snapX;  // x of the snapped direction (sin 30 toward the current side)
  };
  for (const Case& c : {Case{{1, 0, 0}, 0.5f}, Case{{-1, 0, 0}, -0.5f}, Case{{0.6f, 0, -0.8f}, 0.5f}}) {
    SCOPED_TRACE(c.snapX);
    Aim(c.current);
    aimer.SetAngVel({5, 5, 5});  // dropped by the snap
    const VekVector3 result = AIUtil::DumbDown(&shooter, dt, &aimer, wanted);
    const VekVector3 snap{c.snapX, 0.0f, 0.8660254f};
    // From rest the pull is clamped to the enemy side's 1.9, then moves dt x dt x 1.9.
    EXPECT_NEAR(Length(aimer.GetAngVel()), dt * CombatUtil::gEnemyMaxAngAccn, 1e-5f);
    const VekVector3 expected = Normalize(snap + aimer.GetAngVel() * dt);
    EXPECT_NEAR(result.x, expected.x, 1e-5f);
    EXPECT_NEAR(result.z, expected.z, 1e-5f);
    EXPECT_LT(std::fabs(result.x), 0.5f);  // turned a little toward the wanted direction
    EXPECT_NEAR(Length(result), 1.0f, 1e-5f);
  }
}

// Near the wanted direction there is no snap; the player's side uses its own values when the
// shooter is on the player team; no time passed leaves the aim as it is.
TEST_F(AIUtilAim, NearAimsKeepTheirVelocityAndThePlayerSideHasItsOwnValues) {
  const VekVector3 wanted{0, 0, 1};
  const VekVector3 near = Normalize(VekVector3{0.2f, 0, 1});
  Aim(near);
  const VekVector3 spin{0, 0.01f, 0};
  aimer.SetAngVel(spin);
  AIUtil::DumbDown(&shooter, 0.1f, &aimer, wanted);
  // Kept (no snap) and damped.
  EXPECT_GT(aimer.GetAngVel().y, 0.0f);
  EXPECT_LT(aimer.GetAngVel().y, 0.01f);

  const float saved = CombatUtil::gPlayerMaxAngAccn;
  CombatUtil::gPlayerMaxAngAccn = 0.5f;
  AIUtil::Hooks hooks;
  hooks.localPlayerTeam = [](int i) { return i == 0 ? 0 : -1; };  // the shooter's team
  AIUtil::SetHooks(hooks);
  Aim({1, 0, 0});
  AIUtil::DumbDown(&shooter, 0.1f, &aimer, wanted);
  EXPECT_NEAR(Length(aimer.GetAngVel()), 0.1f * 0.5f, 1e-5f);
  CombatUtil::gPlayerMaxAngAccn = saved;
  AIUtil::SetHooks({});

  Aim(near);
  aimer.SetAngVel(spin);
  for (float dt : {0.0f, -0.1f}) {
    EXPECT_EQ(AIUtil::DumbDown(&shooter, dt, &aimer, wanted), near);
    EXPECT_EQ(aimer.GetAngVel(), spin);
  }
}

}  // namespace

// A game state left from an exit handler (as the demo benchmarks leave theirs) still resets the
// AI pools after the statics made during the run are gone: the table of blocks a pool lent
// outlives them. The child registers its handler before the pool first lends a block.
TEST(AIUtilExit, APoolResetFromAnExitHandlerAfterItLentABlockIsSound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static MemoryPool* pool = new MemoryPool("AIUtilExitPool");
        std::atexit([] { ai_detail::ResetPool(*pool); });
        void* block = ai_detail::PoolNew(*pool, 16, 8);  // not built: the heap lends it
        if (block == nullptr) std::_Exit(2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
