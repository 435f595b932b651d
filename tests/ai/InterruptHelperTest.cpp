#include "ai/helpers/InterruptHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include <string>

#include "AIUnitFixture.h"
#include "PathTestWorld.h"
#include "ai/AIUtil.h"
#include "ai/ControllerManager.h"
#include "ai/agents/UnitAgent.h"
#include "ai/agents/UnitRepairAgent.h"
#include "entity/GameHooks.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "entity/PlayableEntitySoundsClass.h"
#include "sound/GameSound.h"
#include "rules/Character.h"
#include "rules/TeamManager.h"

namespace {

// An agent whose filters the test sets; it runs nothing of its own.
class ProbeAgent : public UnitAgent {
 public:
  explicit ProbeAgent(UnitController* c) : UnitAgent(c) {}
  void EnterState() override {}
  void ExitState() override {}
  void UpdateStatePostVision(float) override {}
  bool GrenadeEventInterrupt() const override { return accept; }
  bool DamagedInterrupt(bool, const VekVector3&) const override { return accept; }
  bool SeeEnemyInterrupt(const GameObject*) const override { return accept; }
  bool HearEnemyInterrupt(const GameObject*) const override { return accept; }
  bool QueueCurCmd(const CmdInfo&) const override { return resume; }
  bool SquadCommandInterrupt(const SquadCommands::SquadCommandOrder&) const override { return squadAccept; }
  bool accept = true;
  bool squadAccept = true;
  bool resume = true;
};

class AiInterrupt : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    TeamManager::Init();
    now = 10.0f;
    GameHooks::missionTime = [] { return now; };
    InterruptHelper::QuestionHooks q;
    q.hasWeapon = [](const Controllable*) { return true; };
    q.engageInCombat = [](const Controllable*, const GameObject*) { return true; };
    q.canFaceDisturbance = [](const Controllable*, const VekVector3&) { return canFace; };
    q.reacts = [](const Controllable*) { return reacts; };
    q.inDangerRegion = [](const GameObject*) { return danger; };
    q.groupSize = [](const GameObject* o) { return o == bigGroup ? 3 : 1; };
    q.maxVisibleDist = [](const Controllable*, const GameObject*) { return 100.0f; };
    q.combatRange = [](const Controllable*) { return 60.0f; };
    InterruptHelper::SetQuestions(q);
    canFace = true;
    reacts = true;
    danger = false;
    bigGroup = nullptr;
  }
  void TearDown() override {
    InterruptHelper::SetQuestions({});
    GameHooks::Reset();
    TeamManager::Init();
    PathTestWorld::TearDown();
  }
  static inline float now = 0.0f;
  static inline bool canFace = true, reacts = true, danger = false;
  static inline const GameObject* bigGroup = nullptr;
};

enum Event { kGrenade = 1, kDamage = 2, kSeen = 4, kHeard = 8 };

// One table of events to commands: the grenade goes first and only soldiers dodge it; damage
// from an attacker in sight is fought, otherwise a soldier gets away; then sight, then sound.
// The reaction gate stops all four; the danger-region gate only stops a flyer.
TEST_F(AiInterrupt, EventsBecomeCommandsInTheirOrder) {
  struct Case {
    const char* name;
    const char* kind;
    int events;
    float attackerAt;  // X of the attacker (the unit stands at the origin)
    bool reacts, danger, accept;
    int command, state;  // state: the combat state, -1 for no command
  };
  const Case cases[] = {
      {"all four", "EntitySoldier", kGrenade | kDamage | kSeen | kHeard, 20, true, false, true,
       CmdInfo::kCombat, UnitCombatInfo::kFlee},
      {"hover: no dodge", "EntityHover", kGrenade | kDamage, 20, true, false, true,
       CmdInfo::kCombat, UnitCombatInfo::kHeard},
      {"damage beyond sight", "EntitySoldier", kDamage, 150, true, false, true, CmdInfo::kCombat,
       UnitCombatInfo::kFlee},
      {"hover hit from afar", "EntityHover", kDamage, 150, true, false, true, CmdInfo::kNone,
       -1},
      {"seen before heard", "EntitySoldier", kSeen | kHeard, 20, true, false, true,
       CmdInfo::kCombat, UnitCombatInfo::kSeen},
      {"heard", "EntitySoldier", kHeard, 20, true, false, true, CmdInfo::kCombat,
       UnitCombatInfo::kHeard},
      {"heard out of range", "EntitySoldier", kHeard, 70, true, false, true, CmdInfo::kNone, -1},
      {"no reaction", "EntitySoldier", kGrenade | kDamage | kSeen | kHeard, 20, false, false,
       true, CmdInfo::kNone, -1},
      {"soldier in danger", "EntitySoldier", kSeen, 20, true, true, true, CmdInfo::kCombat,
       UnitCombatInfo::kSeen},
      {"flyer in danger", "EntityFlyer", kGrenade | kDamage | kSeen | kHeard, 20, true, true,
       true, CmdInfo::kNone, -1},
      {"agent refuses", "EntitySoldier", kGrenade | kDamage | kSeen | kHeard, 20, true, false,
       false, CmdInfo::kNone, -1},
  };
  for (const Case& c : cases) {
    AIUnit unit(c.kind);
    unit.Place(VekVector3{0, 0, 0});
    AIUnit attacker;
    attacker.Place(VekVector3{c.attackerAt, 0, 0});
    Character owner;
    owner.SetUnit(&attacker.Unit());
    reacts = c.reacts;
    danger = c.danger;
    UnitController& ctrl = *unit.controller;
    ctrl.ForceCommand(UnitCmdInfo(CmdInfo::kWait));
    ctrl.FSMUpdate(0.0f, false);  // the wait is current
    ctrl.SetSecondaryWaitDeadline(0.0f);  // vehicles start with one
    ProbeAgent agent(&ctrl);
    agent.accept = c.accept;
    if (c.events & kGrenade) ctrl.SetGrenadeEvent(VekVector3{3, 0, 0});
    if (c.events & kDamage) ctrl.SetDamaged(&owner, true, VekVector3{c.attackerAt, 0, 0});
    if (c.events & kSeen) ctrl.SetVisibleObject(&attacker, VekVector3{c.attackerAt, 0, 0});
    if (c.events & kHeard) ctrl.AddAudibleEnemy(VekHandle<const GameObject>(&attacker));
    const bool issued = agent.RunInterruptHelper();
    EXPECT_EQ(issued, c.command != CmdInfo::kNone) << c.name;
    if (!issued) {
      EXPECT_EQ(ctrl.GetQueueCount(), 0) << c.name;
      continue;
    }
    ASSERT_GE(ctrl.GetQueueCount(), 1) << c.name;
    const CmdInfo& cmd = ctrl.GetQueued(0);
    EXPECT_EQ(cmd.command, c.command) << c.name;
    EXPECT_EQ(cmd.state, c.state) << c.name;
    if (c.state == UnitCombatInfo::kFlee && (c.events & kGrenade)) {
      EXPECT_FLOAT_EQ(static_cast<const UnitCombatInfo&>(cmd).GetTargetPos().x, 3.0f) << c.name;
    }
    if (c.state == UnitCombatInfo::kFlee && !(c.events & kGrenade)) {
      // Within 1 m of the unit on each axis.
      const VekVector3 p = static_cast<const UnitCombatInfo&>(cmd).GetTargetPos();
      EXPECT_LE(std::abs(p.x), 1.0f) << c.name;
      EXPECT_LE(std::abs(p.z), 1.0f) << c.name;
    }
  }
}

// A turret that cannot turn to an attacker in sight leaves its seat and the damage does not
// interrupt; one that can turn fights; staying in turrets keeps it seated and fighting.
TEST_F(AiInterrupt, ATurretThatCannotFaceItsAttackerLeavesItsSeat) {
  struct Case {
    bool canFace, stay;
    bool leaves, interrupted;
  };
  const Case cases[] = {{false, false, true, false}, {true, false, false, true},
                        {false, true, false, true}};
  for (const Case& c : cases) {
    AIUnit turret("MountedTurret");
    turret.maxSpeed = 0.0f;
    AIUnit attacker;
    attacker.Place(VekVector3{30, 0, 0});
    Character owner;
    owner.SetUnit(&attacker.Unit());
    canFace = c.canFace;
    AIUtil::gStayInTurrets = c.stay;
    ProbeAgent agent(turret.controller.get());
    turret.controller->SetDamaged(&owner, true, VekVector3{30, 0, 0});
    EXPECT_EQ(agent.RunInterruptHelper(), c.interrupted);
    EXPECT_EQ(turret.Unit().HasExitRequest(), c.leaves);
  }
  AIUtil::gStayInTurrets = false;
}

// Squad orders: 0 and 1 issue nothing but are kept as the last order; 2 holds; a follow order
// is refused when the object's group has 3 members; an unboard blocks vehicles for 20 s.
TEST_F(AiInterrupt, SquadOrders) {
  AIUnit leader;
  Character giver;
  giver.SetUnit(&leader.Unit());
  struct Case {
    int type;
    bool bigGroup;
    int command;
  };
  const Case cases[] = {{0, false, CmdInfo::kNone},    {1, false, CmdInfo::kNone},
                        {2, false, CmdInfo::kHold},    {3, false, CmdInfo::kFollow},
                        {3, true, CmdInfo::kNone},     {4, false, CmdInfo::kBoard},
                        {5, false, CmdInfo::kUnBoard}, {7, false, CmdInfo::kNone}};
  for (const Case& c : cases) {
    AIUnit unit;
    Character self;
    unit.Unit().SetCharacter(&self);
    bigGroup = c.bigGroup ? &leader : nullptr;
    ProbeAgent agent(unit.controller.get());
    SquadCommands::SquadCommandOrder order;
    order.character = &giver;
    order.type = c.type;
    order.object = &leader;
    unit.controller->SetSquadCommandEvent(order);
    EXPECT_EQ(agent.RunInterruptHelper(), c.command != CmdInfo::kNone) << c.type;
    if (c.command != CmdInfo::kNone) {
      EXPECT_EQ(unit.controller->GetQueued(0).command, c.command) << c.type;
    }
    EXPECT_EQ(unit.controller->GetLastSquadCommand().type, c.type);
    EXPECT_EQ(unit.controller->GetLastSquadCommand().character, &giver);
    EXPECT_EQ(self.GetVehicleBlockTime() == now + 20.0f, c.type == 5) << c.type;
    unit.Unit().SetCharacter(nullptr);
  }
}

namespace {

// A soldier with a voice whose acknowledgement is "ack_line".
class VoicedUnit : public AIUnit, public PlayableEntitySounds {
 public:
  VoicedUnit() : PlayableEntitySounds(&voice) { voice.SetProperty(0x8e131444, "ack_line"); }
  const PlayableEntitySounds* GetPlayableEntitySounds() const override { return this; }
  PlayableEntitySounds* GetPlayableEntitySounds() override { return this; }
  PlayableEntitySoundsClass voice;
};

std::vector<std::pair<uint32_t, VekVector3>> gPlays;

}  // namespace

// A bot that takes a squad order says so: its soldier's acknowledgement plays once at the
// unit, whatever the order makes of it; a unit its filter keeps from the order, or one without
// a voice, says nothing.
TEST_F(AiInterrupt, ATakenSquadOrderIsAcknowledgedAloud) {
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3* at, const VekVector3*,
                                const Snd::VoiceVirtual*) { gPlays.push_back({sound.GetID(), at ? *at : gVectorZero}); };
  AIUnit leader;
  Character giver;
  giver.SetUnit(&leader.Unit());
  struct Case {
    int type;
    bool voiced, accepted;
    int plays;
  };
  const Case cases[] = {{2, true, true, 1}, {0, true, true, 1}, {5, true, true, 1},
                        {2, true, false, 0}, {2, false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.voiced << " " << c.accepted);
    VoicedUnit voiced;
    AIUnit plain;
    AIUnit& unit = c.voiced ? static_cast<AIUnit&>(voiced) : plain;
    unit.Place({3.0f, 0.0f, -4.0f});
    Character self;
    self.SetUnit(&unit.Unit());
    unit.Unit().SetCharacter(&self);
    ProbeAgent agent(unit.controller.get());
    agent.squadAccept = c.accepted;
    SquadCommands::SquadCommandOrder order;
    order.character = &giver;
    order.type = c.type;
    order.object = &leader;
    unit.controller->SetSquadCommandEvent(order);
    gPlays.clear();
    agent.RunInterruptHelper();
    ASSERT_EQ(int(gPlays.size()), c.plays);
    if (c.plays > 0) {
      EXPECT_EQ(gPlays[0].first, VekHash("ack_line").Get());
      EXPECT_EQ(gPlays[0].second, (VekVector3{3.0f, 0.0f, -4.0f}));
    }
    unit.Unit().SetCharacter(nullptr);
  }
  GameSound::sPlayObserver = nullptr;
}

// A turret nearby (it cannot move) is worth boarding only to face the target the unit attacks:
// its guns must reach where the target was last seen. Staying in turrets, any soldier but a
// repairer or a pilot takes it.
TEST_F(AiInterrupt, ATurretIsBoardedOnlyToFaceTheTarget) {
  MountedTurretClass gunClass(VekHash("interrupt_turret").Get());
  gunClass.yawLimits[0] = -0.5f;  // it covers half a radian each side of +Z
  gunClass.yawLimits[1] = 0.5f;
  AIUnit building("EntityBuilding");
  building.maxSpeed = 0.0f;
  building.Place(VekVector3{0, 0, 0});
  MountedTurret gun(&building, &gunClass, nullptr);
  building.GetControllables().Add(&gun.mPositionLink, &gun);
  AIUnit enemy;
  enemy.SetTeam(2);
  enemy.SetPerceivedTeam(2);
  enemy.SetMaxHealth(100.0f);
  enemy.SetCurHealth(100.0f, false, nullptr);
  struct Case {
    const char* name;
    bool target;
    VekVector3 at;  // of the target
    bool board;
  };
  const Case cases[] = {{"no target", false, {0, 0, 20}, false},
                        {"a target in front", true, {0, 0, 20}, true},
                        {"a target behind", true, {0, 0, -20}, false}};
  for (const Case& c : cases) {
    AIUnit unit;
    ProbeAgent agent(unit.controller.get());
    enemy.Place(c.at);
    if (c.target) agent.GetAttackHelper().SetVisibleTarget(&enemy);
    EXPECT_EQ(agent.VehicleNearbyInterrupt(&building), c.board) << c.name;
  }
  building.GetControllables().Remove(&gun.mPositionLink);
}

// QueueCurCmd decides: the current command resumes after the interrupt, or is dropped.
TEST_F(AiInterrupt, TheCurrentCommandResumesOrIsDropped) {
  for (bool resume : {true, false}) {
    AIUnit unit;
    AIUnit enemy;
    UnitController& ctrl = *unit.controller;
    ctrl.ForceCommand(UnitCmdInfo(CmdInfo::kWait));
    ctrl.FSMUpdate(0.0f, false);  // the wait is current
    ProbeAgent agent(&ctrl);
    agent.resume = resume;
    ctrl.SetVisibleObject(&enemy, VekVector3{});
    ASSERT_TRUE(agent.RunInterruptHelper());
    ASSERT_EQ(ctrl.GetQueueCount(), resume ? 2 : 1);
    EXPECT_EQ(ctrl.GetQueued(0).command, CmdInfo::kCombat);
    if (resume) {
      EXPECT_EQ(ctrl.GetQueued(1).command, CmdInfo::kWait);
    }
  }
}

// The nearby-combat scan runs once per mission time; three fighting friendly soldiers within
// 7 m make it true.
TEST_F(AiInterrupt, NearbyCombatIsScannedOncePerMissionTime) {
  ControllerManager::Init();
  AIUnit unit;
  unit.SetTeam(1);
  unit.SetPerceivedTeam(1);
  TeamManager::AddObject(&unit);
  std::vector<std::unique_ptr<AIUnit>> friends;
  for (int i = 0; i < 3; ++i) {
    friends.push_back(std::make_unique<AIUnit>());
    AIUnit& f = *friends.back();
    f.Place(VekVector3{float(i + 1), 0, 0});
    f.SetTeam(1);
    f.SetPerceivedTeam(1);
    f.Unit().AddController(f.controller.get(), false);
    TeamManager::AddObject(&f);
  }
  TeamManager::UpdatePositions();
  ProbeAgent agent(unit.controller.get());
  InterruptHelper helper(&agent);
  EXPECT_FALSE(helper.AreNearbyUnitsInCombat());
  EXPECT_FALSE(helper.AreNearbyUnitsInCombat());
  EXPECT_EQ(helper.GetNearbyScans(), 1);
  for (auto& f : friends) {
    f->controller->ForceCommand(UnitCombatInfo(UnitCombatInfo::kNoTarget, VekVector3{}));
    f->controller->ApplyNextCommand();
    f->controller->SetNextState(UnitController::kStateCombat);
    f->controller->FSMUpdate(0.0f, false);
  }
  EXPECT_FALSE(helper.AreNearbyUnitsInCombat());  // the same mission time: the stored answer
  now = 10.5f;
  EXPECT_TRUE(helper.AreNearbyUnitsInCombat());
  EXPECT_EQ(helper.GetNearbyScans(), 2);
  for (auto& f : friends) {
    TeamManager::RemoveObject(f.get());
    f->Unit().AddController(nullptr, false);
  }
  TeamManager::RemoveObject(&unit);
  ControllerManager::Reset();
}

// An agent that refuses every sighting (as a unit busy fighting does) and keeps the default
// answer for what it hears.
class SightRefusingAgent : public UnitAgent {
 public:
  explicit SightRefusingAgent(UnitController* c) : UnitAgent(c) { mCurrentState = 1; }
  void EnterState() override {}
  void ExitState() override {}
  void UpdateStatePostVision(float) override { RunInterruptHelper(); }
  bool SeeEnemyInterrupt(const GameObject*) const override { return false; }
};

// A noise is judged by the hearing rule, not by the agent's answer to what it sees: an agent
// that refuses sightings still takes an enemy heard within its combat range, and a repair
// soldier, who lets sightings through only within 25 m, hears one 40 m away. The agent's own
// update runs the interrupt helper.
TEST_F(AiInterrupt, AHeardEnemyIsNotJudgedByTheSightAnswer) {
  struct Case {
    const char* name;
    bool repair;   // a repair soldier without a post, else the sight-refusing agent
    bool seen;     // the enemy is seen, else heard
    float at;      // X of the enemy
    int state;     // the combat state of the command, -1 for none
  };
  const Case cases[] = {
      {"repair: heard at 40 m", true, false, 40, UnitCombatInfo::kHeard},
      {"repair: seen at 40 m", true, true, 40, -1},
      {"repair: seen at 20 m", true, true, 20, UnitCombatInfo::kSeen},
      {"repair: heard beyond the combat range", true, false, 70, -1},
      {"busy: heard at 40 m", false, false, 40, UnitCombatInfo::kHeard},
      {"busy: seen at 20 m", false, true, 20, -1},
  };
  for (const Case& c : cases) {
    AIUnit unit;
    unit.Place(VekVector3{0, 0, 0});
    AIUnit enemy;
    enemy.Place(VekVector3{c.at, 0, 0});
    UnitController& ctrl = *unit.controller;
    ctrl.ForceCommand(UnitCmdInfo(CmdInfo::kWait));
    ctrl.FSMUpdate(0.0f, false);  // the wait is current
    std::unique_ptr<UnitAgent> agent;
    if (c.repair) {
      agent = std::make_unique<UnitRepairAgent>(&ctrl, nullptr);
    } else {
      agent = std::make_unique<SightRefusingAgent>(&ctrl);
    }
    if (c.seen) {
      ctrl.SetVisibleObject(&enemy, VekVector3{c.at, 0, 0});
    } else {
      ctrl.AddAudibleEnemy(VekHandle<const GameObject>(&enemy));
    }
    agent->Update(0.5f, false);  // the post-vision pass
    if (c.state < 0) {
      EXPECT_EQ(ctrl.GetQueueCount(), 0) << c.name;
      continue;
    }
    ASSERT_GE(ctrl.GetQueueCount(), 1) << c.name;
    EXPECT_EQ(ctrl.GetQueued(0).command, CmdInfo::kCombat) << c.name;
    EXPECT_EQ(ctrl.GetQueued(0).state, c.state) << c.name;
  }
}

}  // namespace
