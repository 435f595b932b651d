#include "ai/agents/UnitTrooperAgent.h"
#include "ai/agents/UnitRepairAgent.h"
#include "ai/agents/UnitWaitAgent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AIUnitFixture.h"
#include "ArmedAIUnit.h"
#include "ai/SquadCommands.h"
#include "collision/TreeGridStack.h"
#include "core/VekRandom.h"
#include "tests/rules/BattleFixture.h"
#include "support/ArenaHeap.h"
#include "PathTestWorld.h"
#include "ai/ControllerManager.h"
#include "ai/UnitMobileController.h"
#include "ai/helpers/GotoHelper.h"
#include "ai/BaseHint.h"
#include "ai/helpers/InterruptHelper.h"
#include "ai/HintManager.h"
#include "entity/GameHooks.h"
#include "props/EntityItem.h"
#include "rules/TeamManager.h"
#include "support/TestGameObject.h"
#include "weapon/WeaponDispenser.h"
#include "weapon/WeaponRepair.h"
#include "ai/ReserveManager.h"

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
  ASSERT_NE(controller->GetAgent(), nullptr);
  EXPECT_TRUE(controller->GetAgent()->IsRtti(UnitWaitAgent::rttiHashUnitWaitAgent));
}

// The run to a vehicle 20 m ahead: a valid enemy closer than 8 m to the way stops it; one 8.5 m
// beside it, a dead or indestructible one or a friend on the line does not. The search looks at
// no more than 30 enemies: a valid one behind 30 others is not seen.
TEST_F(AiTrooperAgent, RunForVehicleLooksForEnemiesBesideTheWay) {
  TeamManager::Init();
  controller->ForceCommand(UnitDefendInfo(nullptr));
  Turn();
  const UnitAgent* agent = controller->GetAgent();
  ASSERT_NE(agent, nullptr);
  unit->SetTeam(1);
  unit->SetPerceivedTeam(1);
  TeamManager::AddObject(unit.get());
  TestGameObject vehicle;
  vehicle.matrix.GetTranslation() = VekVector3{0.0f, 0.0f, 20.0f};
  std::vector<std::unique_ptr<TestGameObject>> others;
  auto add = [&](int team, float x, float z, bool alive, float maxHealth) {
    others.push_back(std::make_unique<TestGameObject>());
    TestGameObject& o = *others.back();
    o.matrix.GetTranslation() = VekVector3{x, 0.0f, z};
    o.SetTeam(team);
    o.SetPerceivedTeam(team);
    o.SetAlive(alive);
    o.SetMaxHealth(maxHealth);
    TeamManager::AddObject(&o);
    TeamManager::UpdatePositions();
    return &o;
  };
  auto clearWay = [&] { return agent->RunForVehicle(&vehicle); };
  EXPECT_TRUE(clearWay());
  add(1, 0.0f, 10.0f, true, 100.0f);  // a friend on the line
  add(2, 8.5f, 10.0f, true, 100.0f);
  add(2, 3.0f, 10.0f, false, 100.0f);
  add(2, -3.0f, 10.0f, true, Damageable::kIndestructible);
  EXPECT_TRUE(clearWay());
  TestGameObject* near = add(2, 7.9f, 10.0f, true, 100.0f);
  EXPECT_FALSE(clearWay());
  TeamManager::RemoveObject(near);
  // 30 enemies found first (the three above and 27 dead), then a valid one.
  while (others.size() < 32) add(2, 1.0f, 5.0f, false, 100.0f);
  add(2, -1.0f, 15.0f, true, 100.0f);
  EXPECT_TRUE(clearWay());
  TeamManager::RemoveObject(others[5].get());  // one fewer in front of it
  TeamManager::UpdatePositions();
  EXPECT_FALSE(clearWay());
  TeamManager::Clear();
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

namespace {

class StandingCarrier : public TestGameObject {
 public:
  float GetMaxSpeed() const override { return 0.0f; }
};

// A trooper sent to a post 30 m away sets out (state 3) and, once at the post, stands there
// (state 2). It shouts a follow order with a chance of 0.3 as it sets out and a plain order on
// arrival; the chance is drawn from the general generator, never the simulation's. A trooper
// that sits in a vehicle calls the others aboard instead of asking them to follow.
class AiPostAgents : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    arena = std::make_unique<ArenaHeap>(8u << 20);
    TreeGridStack::SizePool();
    PathFinder::Initialize();
    PathManager::Initialize();
    shouts().clear();
    shoutObjects().clear();
    SquadCommands::sShoutObserver = [](const SquadCommands::SquadCommandOrder& order) {
      shouts().push_back(order.type);
      shoutObjects().push_back(order.object.Get());
    };
  }
  void TearDown() override {
    SquadCommands::sShoutObserver = nullptr;
    gPreVision = false;
    PathManager::Reset();
    PathFinder::Reset();
    BattleFixture::TearDown();  // the posts, built in the arena
    arena.reset();
  }
  static std::vector<int>& shouts() {
    static std::vector<int> list;
    return list;
  }
  static std::vector<const GameObject*>& shoutObjects() {
    static std::vector<const GameObject*> list;
    return list;
  }
  static void Turn(UnitController& c) {
    gPreVision = false;
    c.Update(0.5f);
    gPreVision = true;
    c.Update(0.5f);
    gPreVision = false;
  }
  // The states the trooper passes through while its unit walks (teleported) to the post.
  // seed: both generators' start (global: the general one's instead, when not 0). character: the
  // unit's character (null: none). simAfterStart: the simulation generator's state once the
  // trooper has set out.
  std::vector<int> Trip(uint32_t seed, Character* character = nullptr,
                        uint32_t* simAfterStart = nullptr, uint32_t global = 0) {
    StandingCarrier carrier;
    carrier.matrix.GetTranslation() = VekVector3{30.0f, 0.0f, 0.0f};
    CommandPost* post = CommandPost::BuildPost(&carrier, &def);
    EXPECT_NE(post, nullptr);
    AIUnit unit;
    unit.Unit().SetCharacter(character);
    if (character != nullptr) character->SetUnit(&unit.Unit());
    UnitMobileController c(&unit.Unit());
    VekRandom::_Sim.SetState(seed);
    VekRandom::_Global.SetState(global != 0 ? global : seed);
    c.ForceCommand(UnitDefendInfo(post));
    std::vector<int> states;
    for (int i = 0; i < 6; ++i) {
      if (i == 3) unit.Place(VekVector3{29.0f, 0.0f, 0.0f});  // there
      Turn(c);
      if (i == 0 && simAfterStart != nullptr) *simAfterStart = VekRandom::_Sim.GetState();
      const int s = c.GetAgent() ? c.GetAgent()->GetCurrentState() : -1;
      if (states.empty() || states.back() != s) states.push_back(s);
    }
    if (character != nullptr) character->SetUnit(nullptr);
    return states;
  }
  std::unique_ptr<ArenaHeap> arena;
};

TEST_F(AiPostAgents, ATrooperWalksToItsPostAndShouts) {
  // Over these seeds the first draw falls both below and above 0.3.
  int leaving = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    shouts().clear();
    EXPECT_EQ(Trip(seed), (std::vector<int>{UnitPostAgent::kGoToPost, UnitPostAgent::kPatrol}));
    ASSERT_FALSE(shouts().empty());
    EXPECT_EQ(shouts().back(), 0);  // on arrival
    if (shouts().size() == 2) {
      EXPECT_EQ(shouts().front(), 3);  // as it set out
      ++leaving;
    }
  }
  EXPECT_GT(leaving, 0);
  EXPECT_LT(leaving, 20);

  // Whether it shouts as it sets out leaves the simulation's sequence as it was.
  std::vector<uint32_t> simStates;
  std::vector<size_t> shoutCounts;
  for (uint32_t global = 1; global <= 20; ++global) {
    shouts().clear();
    uint32_t sim = 0;
    Trip(7u, nullptr, &sim, global);
    simStates.push_back(sim);
    shoutCounts.push_back(shouts().size());
  }
  for (uint32_t sim : simStates) EXPECT_EQ(sim, simStates.front());
  EXPECT_NE(std::count(shoutCounts.begin(), shoutCounts.end(), 1u), 0);
  EXPECT_NE(std::count(shoutCounts.begin(), shoutCounts.end(), 2u), 0);

  // From the seat of a vehicle the follow order becomes a board order for that vehicle.
  AIUnit hover("EntityHover");
  Character rider;
  rider.SetVehicle(&hover.Unit());
  int boards = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    shouts().clear();
    shoutObjects().clear();
    Trip(seed, &rider);
    ASSERT_FALSE(shouts().empty());
    EXPECT_EQ(shouts().back(), SquadCommands::kDismissed);
    if (shouts().size() == 2) {
      EXPECT_EQ(shouts().front(), SquadCommands::kBoard);
      EXPECT_EQ(shoutObjects().front(), &hover);
      ++boards;
    }
  }
  EXPECT_GT(boards, 0);
  rider.SetVehicle(nullptr);
}

// A carrier post that moves away while the unit is on its way: after 15 s and more than 20 m the
// trip starts again toward where the post is now; 19 m is no move.
TEST_F(AiPostAgents, AMovedPostRestartsTheTrip) {
  static float now = 0.0f;
  now = 0.0f;
  GameHooks::missionTime = [] { return now; };
  for (float shift : {19.0f, 40.0f}) {
    StandingCarrier carrier;
    carrier.matrix.GetTranslation() = VekVector3{60.0f, 0.0f, 0.0f};
    CommandPost* post = CommandPost::BuildPost(&carrier, &def);
    ASSERT_NE(post, nullptr);
    AIUnit unit;
    UnitMobileController c(&unit.Unit());
    c.ForceCommand(UnitDefendInfo(post));
    Turn(c);
    Turn(c);
    auto* agent = static_cast<UnitPostAgent*>(c.GetAgent());
    ASSERT_NE(agent, nullptr);
    ASSERT_EQ(agent->GetCurrentState(), UnitPostAgent::kGoToPost);
    const float started = agent->GetTripStart();
    now = started + 16.0f;
    unit.Place(VekVector3{-5.0f, 0.0f, 0.0f});                                // went -X
    carrier.matrix.GetTranslation() = VekVector3{60.0f + shift, 0.0f, 0.0f};  // the post went +X
    Turn(c);
    EXPECT_EQ(agent->GetCurrentState(), UnitPostAgent::kGoToPost);
    EXPECT_EQ(agent->GetTripStart() != started, shift > 20.0f) << shift;
  }
}

// A snipe hint 10 m ahead of the unit's start, facing an enemy 80 m ahead of it (in range of
// the hint's field), for the searches of the agents.
class AiPostAgentHints : public AiPostAgents {
 protected:
  void SetUp() override {
    AiPostAgents::SetUp();
    HintManager::Initialize();
    now = 10.0f;
    GameHooks::missionTime = [] { return now; };
    carrier.matrix.GetTranslation() = VekVector3{30.0f, 0.0f, 0.0f};
    post = CommandPost::BuildPost(&carrier, &def);
    ASSERT_NE(post, nullptr);
    enemy.matrix.GetTranslation() = VekVector3{0.0f, 0.0f, 80.0f};
    enemy.SetTeam(2);
    enemy.SetPerceivedTeam(2);
    enemy.SetMaxHealth(100.0f);
    TeamManager::AddObject(&enemy);
  }
  void TearDown() override {
    TeamManager::Clear();
    HintManager::Reset();
    GameHooks::Reset();
    AiPostAgents::TearDown();
  }
  // Files the snipe hint (mode 5: every side may use it).
  const BaseHint* AddSnipeHint() {
    BaseHint* hint = BaseHint::Create(BaseHint::kSnipe, VekMatrix(VekVector3{1, 0, 0},
                                      VekVector3{0, 1, 0}, VekVector3{0, 0, 1},
                                      VekVector3{0.0f, 0.0f, 10.0f}), 0);
    EXPECT_NE(hint, nullptr);
    hint->SetProperty(BaseHint::kKeyMode, "5");
    HintManager::AddHint(hint);
    return hint;
  }
  static void Join(AIUnit& unit) {
    unit.SetTeam(1);
    unit.SetPerceivedTeam(1);
    TeamManager::AddObject(&unit);
    TeamManager::UpdatePositions();
  }
  // One AI update of the agent: its post-vision pass, then its pre-vision pass.
  static void Pass(UnitAgent& agent, float at) {
    now = at;
    TeamManager::UpdatePositions();
    gPreVision = false;
    agent.Update(0.5f, true);
    gPreVision = true;
    agent.Update(0.5f, false);
    gPreVision = false;
  }
  static inline float now = 0.0f;
  StandingCarrier carrier;
  TestGameObject enemy;
  CommandPost* post = nullptr;
};

// A scout on its way takes the snipe position found and leaves it after 60 to 100 s, though its
// snipe helper would stay; back on the way its search may run again at once.
TEST_F(AiPostAgentHints, AScoutLeavesASnipePositionAfterSixtyToAHundredSeconds) {
  const BaseHint* hint = AddSnipeHint();
  AIUnit unit;
  Join(unit);
  UnitMobileController c(&unit.Unit());
  UnitScoutAgent agent(&c, post);
  Pass(agent, 10.0f);
  ASSERT_EQ(agent.GetCurrentState(), UnitPostAgent::kGoToPost);
  Pass(agent, 10.5f);
  ASSERT_EQ(agent.GetCurrentState(), UnitPostAgent::kSnipe);
  EXPECT_EQ(agent.GetSnipeHelper().GetHint(), hint);
  const float until = agent.GetSnipeUntil();
  EXPECT_GE(until - 10.5f, 60.0f);
  EXPECT_LE(until - 10.5f, 100.0f);
  for (float t = 11.0f; t < until - 0.5f; t += 2.0f) Pass(agent, t);  // keeps its hint reserved
  Pass(agent, until - 0.5f);
  EXPECT_EQ(agent.GetCurrentState(), UnitPostAgent::kSnipe);
  Pass(agent, until + 0.5f);
  EXPECT_EQ(agent.GetCurrentState(), UnitPostAgent::kGoToPost);
  // Its own reservation lapses 4 s after the last renewal; then the search finds the hint again.
  Pass(agent, until + 5.0f);
  EXPECT_EQ(agent.GetCurrentState(), UnitPostAgent::kSnipe);
  agent.Kill();
}

namespace {

// A mine class as the AI tells it apart (the test drops none).
class LayableMineClass : public EntityItemClass {
 public:
  LayableMineClass() : EntityItemClass(VekHash("trooper_mine").Get()) {}
  bool IsRtti(uint32_t hash) const override {
    return hash == VekHash("EntityMineClass").Get() || EntityItemClass::IsRtti(hash);
  }
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc&) override { return nullptr; }
};

}  // namespace

// A trooper that finds a minefield on its way lays mines facing the default heading, as it
// attacks nobody meanwhile: a target it still remembers does not turn it.
TEST_F(AiPostAgentHints, ATrooperLayingMinesFacesTheDefaultHeading) {
  WeaponClass::UnlinkAll();
  LayableMineClass mine;
  WeaponDispenserClass dispenser(VekHash("trooper_dispenser").Get());
  dispenser.itemClass = &mine;
  dispenser.PostReadInit();
  {
    ArmedAIUnit unit;
    Join(unit);
    unit.Seat().Arm(dispenser);
    BaseHint* field = BaseHint::Create(BaseHint::kMinefield, VekMatrix(VekVector3{1, 0, 0}, VekVector3{0, 1, 0},
                                       VekVector3{0, 0, 1}, VekVector3{0.0f, 0.0f, 10.0f}), 0);
    ASSERT_NE(field, nullptr);
    field->SetProperty(BaseHint::kKeyRegionRadius, "5");
    HintManager::AddHint(field);
    UnitMobileController c(&unit.Unit());
    UnitTrooperAgent agent(&c, post);
    Pass(agent, 10.0f);
    ASSERT_EQ(agent.GetCurrentState(), UnitPostAgent::kGoToPost);
    Pass(agent, 20.5f);  // the minefield search, due 10 s after the first
    Pass(agent, 21.0f);
    ASSERT_EQ(agent.GetCurrentState(), UnitPostAgent::kLayMines);
    agent.GetAttackHelper().SetVisibleTarget(&enemy);  // remembered, not in sight now
    Pass(agent, 21.5f);
    ASSERT_EQ(agent.GetCurrentState(), UnitPostAgent::kLayMines);
    ASSERT_TRUE(agent.GetAttackHelper().HasTarget());
    EXPECT_EQ(unit.Unit().heading.mode, Controllable::Heading::kDefault);
    agent.Kill();
  }
  WeaponClass::UnlinkAll();
}

// A repairer answers its interrupts as the trooper does: on the way the defaults; patrolling at
// its post, the patrol helper's (no vehicle, no enemy heard of or seen from afar ends the
// patrol by itself).
TEST_F(AiPostAgentHints, APatrollingRepairerLetsThePatrolHelperAnswer) {
  AIUnit unit;
  Join(unit);
  UnitMobileController c(&unit.Unit());
  AIUnit vehicle("EntityHover");
  UnitRepairAgent agent(&c, post);
  Pass(agent, 10.0f);
  ASSERT_EQ(agent.GetCurrentState(), UnitRepairAgent::kGoToPost);
  EXPECT_TRUE(agent.VehicleNearbyInterrupt(&vehicle));
  unit.Place(VekVector3{30.0f, 0.0f, 0.0f});  // at the post
  Pass(agent, 10.5f);
  ASSERT_EQ(agent.GetCurrentState(), UnitRepairAgent::kPatrol);
  EXPECT_FALSE(agent.VehicleNearbyInterrupt(&vehicle));
  EXPECT_TRUE(agent.WaitSecondaryInterrupt());
  agent.Kill();
}

// A repairer looks for someone to help at most every 5 s, whichever state it is in, the first
// time at once: a friendly vehicle hurt just after a search waits for the next one, and is then
// taken with the unit going to help it.
TEST_F(AiPostAgentHints, ARepairerLooksForSomeoneToHelpEveryFiveSeconds) {
  WeaponClass::UnlinkAll();
  ReserveManager::Init();
  WeaponRepairClass tool(VekHash("trooper_repair_tool").Get());
  tool.SetProperty(0x7BFF9EC9, "10");  // rounds per clip
  tool.SetProperty(0xF33B41DF, "5");   // health for categories 0 and 2
  {
    ArmedAIUnit medic;
    Join(medic);
    medic.Seat().Arm(tool, 2);
    AIUnit hover("EntityHover");
    hover.Place(VekVector3{5.0f, 0.0f, 0.0f});
    hover.SetAlive(true);
    hover.SetMaxHealth(100.0f);
    hover.SetCurHealth(100.0f, false, nullptr);
    Join(hover);
    UnitMobileController c(&medic.Unit());
    UnitRepairAgent agent(&c, post);
    Pass(agent, 10.0f);
    ASSERT_EQ(agent.GetCurrentState(), UnitRepairAgent::kGoToPost);
    EXPECT_EQ(agent.GetNextRecipientSearch(), 15.0f);
    hover.SetCurHealth(40.0f, false, nullptr);
    for (float t : {11.0f, 13.0f, 15.0f}) {
      Pass(agent, t);
      EXPECT_EQ(agent.GetCurrentState(), UnitRepairAgent::kGoToPost) << t;
    }
    Pass(agent, 15.5f);
    EXPECT_EQ(agent.GetCurrentState(), UnitRepairAgent::kRepair);
    EXPECT_EQ(agent.GetRecipient(), &hover);
    EXPECT_EQ(agent.GetNextRecipientSearch(), 20.5f);
    agent.Kill();
    TeamManager::RemoveObject(&hover);
    TeamManager::RemoveObject(&medic);
  }
  ReserveManager::Reset();
  WeaponClass::UnlinkAll();
}

// A repairer that takes a snipe position on its way lets the snipe helper answer its
// interrupts (no vehicle while in place) and, in place with nothing targeted, faces where the
// helper looks: 10 m ahead along the hint.
TEST_F(AiPostAgentHints, ASnipingRepairerFollowsItsSnipeHelper) {
  AddSnipeHint();
  AIUnit unit;
  Join(unit);
  UnitMobileController c(&unit.Unit());
  AIUnit vehicle("EntityHover");
  UnitRepairAgent agent(&c, post);
  for (float t = 10.0f; t < 20.0f && agent.GetCurrentState() != UnitRepairAgent::kSnipe; t += 0.5f) Pass(agent, t);
  ASSERT_EQ(agent.GetCurrentState(), UnitRepairAgent::kSnipe);
  unit.Place(VekVector3{0.0f, 0.0f, 10.0f});  // at the hint, its path used up
  for (float t = 20.0f; t < 30.0f && agent.GetSnipeHelper().GetCurrentState() != SnipeHelper::kInPlace; t += 0.5f) {
    unit.Unit().SetDestCurrent();
    Pass(agent, t);
  }
  ASSERT_EQ(agent.GetSnipeHelper().GetCurrentState(), SnipeHelper::kInPlace);
  Pass(agent, 30.5f);
  ASSERT_EQ(agent.GetCurrentState(), UnitRepairAgent::kSnipe);
  EXPECT_FALSE(agent.VehicleNearbyInterrupt(&vehicle));
  const SnipeHelper& snipe = agent.GetSnipeHelper();
  ASSERT_TRUE(snipe.HELPERGetOverrideDefaultFacePos());
  EXPECT_EQ(unit.Unit().heading.mode, Controllable::Heading::kAlongDirection);
  EXPECT_EQ(unit.Unit().heading.direction, snipe.HELPERGetDefaultFacePos());
  // An enemy outside the field 45 m off: not worth a look (sight stops at 40 m), but heard it
  // is taken at any distance.
  InterruptHelper::QuestionHooks q;
  q.engageInCombat = [](const Controllable*, const GameObject*) { return true; };
  InterruptHelper::SetQuestions(q);
  TestGameObject aside;
  aside.matrix.GetTranslation() = VekVector3{-45.0f, 0.0f, 10.0f};
  EXPECT_FALSE(agent.SeeEnemyInterrupt(&aside));
  EXPECT_TRUE(agent.HearEnemyInterrupt(&aside));
  InterruptHelper::SetQuestions({});
  agent.Kill();
}

// The interrupt answers by state: on the way the defaults; patrolling, the patrol helper's (no
// secondary wait, no vehicle); the scout's secondary wait is always let through.
TEST_F(AiPostAgentHints, ThePatrolHelperAnswersTheInterruptsAtThePost) {
  AIUnit unit;
  Join(unit);
  UnitMobileController c(&unit.Unit());
  AIUnit vehicle("EntityHover");
  UnitTrooperAgent trooper(&c, post);
  UnitScoutAgent scout(&c, post);
  for (UnitPostAgent* agent : {static_cast<UnitPostAgent*>(&trooper),
                               static_cast<UnitPostAgent*>(&scout)}) {
    const bool isScout = agent == &scout;
    Pass(*agent, 10.0f);
    ASSERT_EQ(agent->GetCurrentState(), UnitPostAgent::kGoToPost);
    EXPECT_TRUE(agent->WaitSecondaryInterrupt());
    EXPECT_TRUE(agent->VehicleNearbyInterrupt(&vehicle));
    unit.Place(VekVector3{30.0f, 0.0f, 0.0f});  // at the post
    Pass(*agent, 10.5f);
    ASSERT_EQ(agent->GetCurrentState(), UnitPostAgent::kPatrol);
    EXPECT_EQ(agent->WaitSecondaryInterrupt(), isScout);
    EXPECT_FALSE(agent->VehicleNearbyInterrupt(&vehicle));
    EXPECT_TRUE(agent->GrenadeEventInterrupt());
    EXPECT_TRUE(agent->DamagedInterrupt(true, VekVector3{}));
    unit.Place(VekVector3{0.0f, 0.0f, 0.0f});
    agent->Kill();
  }
}

// A trooper's soldier on its way searches for snipe positions at most every 8 to 12 s and holds
// the one found while an enemy stays in front of it; a trooper that is not a soldier never
// snipes.
TEST_F(AiPostAgentHints, ATrooperSoldierSearchesEveryEightToTwelveSecondsAndSnipes) {
  AIUnit unit;
  Join(unit);
  UnitMobileController c(&unit.Unit());
  UnitTrooperAgent agent(&c, post);
  std::vector<float> searches;
  float next = agent.GetNextSnipeSearch();
  for (float t = 10.0f; t < 60.0f; t += 0.5f) {
    Pass(agent, t);
    if (agent.GetNextSnipeSearch() != next) {
      next = agent.GetNextSnipeSearch();
      searches.push_back(t);
      EXPECT_GE(next - t, 8.0f);
      EXPECT_LE(next - t, 12.0f);
    }
  }
  ASSERT_GE(searches.size(), 4u);
  for (size_t i = 1; i < searches.size(); ++i) {
    EXPECT_GE(searches[i] - searches[i - 1], 8.0f);
    EXPECT_LE(searches[i] - searches[i - 1], 12.5f);
  }
  EXPECT_EQ(agent.GetCurrentState(), UnitPostAgent::kGoToPost);
  AddSnipeHint();
  for (float t = 60.0f; t < 75.0f && agent.GetCurrentState() != UnitPostAgent::kSnipe; t += 0.5f)
    Pass(agent, t);
  EXPECT_EQ(agent.GetCurrentState(), UnitPostAgent::kSnipe);
  for (float t = 75.0f; t < 120.0f; t += 1.0f) Pass(agent, t);
  EXPECT_EQ(agent.GetCurrentState(), UnitPostAgent::kSnipe);
  agent.Kill();

  AIUnit hover("EntityHover");
  Join(hover);
  hover.Place(VekVector3{0.0f, 0.0f, -3.0f});
  UnitMobileController driver(&hover.Unit());
  UnitTrooperAgent other(&driver, post);
  for (float t = 200.0f; t < 230.0f; t += 0.5f) Pass(other, t);
  EXPECT_EQ(other.GetCurrentState(), UnitPostAgent::kGoToPost);  // not a soldier: no sniping
  other.Kill();
}

}  // namespace
