// The combat agent's states: investigate, look around, evade, prone and the early ends.

#include "ai/agents/UnitCombatAgent.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AIUnitFixture.h"
#include "ArmedAIUnit.h"
#include "PathTestWorld.h"
#include "ai/CmdInfo.h"
#include "ai/ControllerManager.h"
#include "entity/GameHooks.h"
#include "rules/TeamManager.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/WeaponCannon.h"

namespace {

class AiCombatAgent : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    TeamManager::Init();
    now = 10.0f;
    GameHooks::missionTime = [] { return now; };
  }
  void TearDown() override {
    GameHooks::Reset();
    TeamManager::Init();
    PathTestWorld::TearDown();
  }
  // Applies the agent's pending states (the pre-vision pass).
  static void Apply(UnitCombatAgent& agent) { agent.FSMUpdate(0.0f, false); }
  static inline float now = 0.0f;
};

TEST_F(AiCombatAgent, AnInvestigatePlaceNearerThanTenMetresIsPushedOutToFifteen) {
  struct Case {
    VekVector3 place, look;
  };
  const Case cases[] = {
      {{3, 0, 4}, {9, 0, 12}},    // 5 m away along (0.6, 0.8): out to 15 m
      {{6, 0, 8}, {6, 0, 8}},     // exactly 10 m: stays
      {{0, 0, 30}, {0, 0, 30}},
  };
  for (const Case& c : cases) {
    AIUnit unit;
    unit.Place(VekVector3{0, 0, 0});
    CmdInfo cmd = UnitCombatInfo(UnitCombatInfo::kHeard, c.place);
    UnitCombatAgent agent(unit.controller.get(), cmd);
    EXPECT_EQ(agent.GetCurrentState(), UnitCombatAgent::kStart);
    Apply(agent);
    ASSERT_EQ(agent.GetCurrentState(), UnitCombatAgent::kInvestigate);
    EXPECT_NEAR(agent.GetLookPos().x, c.look.x, 1e-4f);
    EXPECT_NEAR(agent.GetLookPos().z, c.look.z, 1e-4f);
    EXPECT_EQ(unit.Unit().aiRequests.modeValue, 1);  // combat mode while the agent runs
  }
}

// Flyers only attack; only infantry and the Gorvak look around; a place command without its
// place ends at once.
TEST_F(AiCombatAgent, FlyersAndNonInfantryEndEarly) {
  struct Case {
    const char* kind;
    UnitCombatInfo::State command;
    int32_t first;
  };
  const Case cases[] = {
      {"EntityFlyer", UnitCombatInfo::kHeard, Fsm::kDone},
      {"EntityFlyer", UnitCombatInfo::kFlee, Fsm::kDone},
      {"EntityFlyer", UnitCombatInfo::kNoTarget, Fsm::kDone},
      {"EntitySoldier", UnitCombatInfo::kNoTarget, UnitCombatAgent::kProne},
      {"EntityHover", UnitCombatInfo::kHeard, UnitCombatAgent::kInvestigate},
      // An attack without a target looks around; a hover cannot and is done.
      {"EntitySoldier", UnitCombatInfo::kSeen, UnitCombatAgent::kLookAround},
      {"EntityHover", UnitCombatInfo::kSeen, Fsm::kDone},
      {"EntityWalker", UnitCombatInfo::kSeen, Fsm::kDone},
  };
  for (const Case& c : cases) {
    AIUnit unit(c.kind);
    unit.Place(VekVector3{0, 0, 0});
    CmdInfo cmd = c.command == UnitCombatInfo::kSeen
                      ? CmdInfo(UnitCombatInfo(c.command, VekHandle<const GameObject>()))
                      : CmdInfo(UnitCombatInfo(c.command, VekVector3{0, 0, 30}));
    UnitCombatAgent agent(unit.controller.get(), cmd);
    Apply(agent);
    EXPECT_EQ(agent.GetCurrentState(), c.first) << c.kind << " " << c.command;
  }
  AIUnit soldier;
  CmdInfo bare;
  bare.command = CmdInfo::kCombat;
  bare.state = UnitCombatInfo::kHeard;  // no place was attached
  UnitCombatAgent agent(soldier.controller.get(), bare);
  Apply(agent);
  EXPECT_TRUE(agent.IsDone());
}

TEST_F(AiCombatAgent, EvadeLastsTwoSecondsAndProneFourThenTheUnitLooksAround) {
  struct Case {
    UnitCombatInfo::State command;
    float lasts;
  };
  for (const Case& c : {Case{UnitCombatInfo::kFlee, 2.0f}, Case{UnitCombatInfo::kNoTarget, 4.0f}}) {
    now = 10.0f;
    AIUnit unit;
    unit.Place(VekVector3{0, 0, 0});
    CmdInfo cmd = UnitCombatInfo(c.command, VekVector3{0, 0, -5});
    UnitCombatAgent agent(unit.controller.get(), cmd);
    Apply(agent);
    const int32_t state = agent.GetCurrentState();
    EXPECT_EQ(state, c.command == UnitCombatInfo::kFlee ? UnitCombatAgent::kEvade
                                                        : UnitCombatAgent::kProne);
    now = 10.0f + c.lasts;
    agent.UpdateStatePostVision(0.05f);
    Apply(agent);
    EXPECT_EQ(agent.GetCurrentState(), state);
    now = 10.01f + c.lasts;
    agent.UpdateStatePostVision(0.05f);
    Apply(agent);
    EXPECT_EQ(agent.GetCurrentState(), UnitCombatAgent::kLookAround);
    EXPECT_EQ(agent.GetLookCount(), 1);
  }
}

// Two looks, each 30 to 75 degrees off and then the other way; done 0.1 s after facing the
// second.
TEST_F(AiCombatAgent, LookAroundMakesTwoLooksAndEndsAfterTheSecond) {
  AIUnit unit;
  unit.Place(VekVector3{0, 0, 0});
  CmdInfo cmd = UnitCombatInfo(UnitCombatInfo::kNoTarget, VekVector3{});
  UnitCombatAgent agent(unit.controller.get(), cmd);
  Apply(agent);
  agent.SetNextState(UnitCombatAgent::kLookAround);
  Apply(agent);
  ASSERT_EQ(agent.GetCurrentState(), UnitCombatAgent::kLookAround);
  // The unit turns its eye to each look point at once.
  auto faceLook = [&] {
    VekVector3 to = agent.GetLookPos() - unit.Unit().aimOrigin;
    to.y = 0.0f;
    unit.Unit().aimDirection = Normalize(to);
  };
  const VekVector3 first = agent.GetLookPos();
  const float yaw1 = std::atan2(first.x, first.z);
  EXPECT_GE(std::fabs(yaw1), 0.52f);
  EXPECT_LE(std::fabs(yaw1), 1.31f);
  faceLook();
  agent.UpdateStatePostVision(0.05f);  // the wait starts
  now += 0.11f;
  agent.UpdateStatePostVision(0.05f);  // the second look
  EXPECT_EQ(agent.GetLookCount(), 2);
  const VekVector3 second = agent.GetLookPos();
  EXPECT_LT(std::atan2(second.x, second.z) * yaw1, 0.0f);  // the other side
  faceLook();
  agent.UpdateStatePostVision(0.05f);
  now += 0.05f;
  agent.UpdateStatePostVision(0.05f);
  Apply(agent);
  EXPECT_EQ(agent.GetCurrentState(), UnitCombatAgent::kLookAround);
  now += 0.06f;
  agent.UpdateStatePostVision(0.05f);
  Apply(agent);
  EXPECT_TRUE(agent.IsDone());
}

// A look point on the eye counts as faced.
TEST_F(AiCombatAgent, InvestigatingAPlaceOnTheEyeCountsAsFacingIt) {
  AIUnit unit;
  unit.Place(VekVector3{0, 0, 0});
  CmdInfo cmd = UnitCombatInfo(UnitCombatInfo::kHeard, VekVector3{0, 0, 30});
  UnitCombatAgent agent(unit.controller.get(), cmd);
  Apply(agent);
  unit.Unit().aimOrigin = agent.GetLookPos();
  agent.UpdateStatePostVision(0.05f);  // facing: the 0.75 s wait starts
  now += 0.76f;
  agent.UpdateStatePostVision(0.05f);
  Apply(agent);
  EXPECT_EQ(agent.GetCurrentState(), UnitCombatAgent::kLookAround);
}

// A Gorvak whose shield is down but more than half charged takes its second weapon (the
// shield) and triggers it instead of shooting; a raised, weak or missing shield changes nothing,
// and only the Gorvak does it.
TEST_F(AiCombatAgent, AGorvakRaisesAChargedShieldInsteadOfShooting) {
  WeaponStore store;
  auto& bullet = store.Make<OrdnanceBulletClass>("shield_test_bullet");
  bullet.velocity = 500.0f;
  bullet.SetProperty(0x59E94C40, "30");  // damage
  auto& gun = store.Make<WeaponCannonClass>("shield_test_gun");
  gun.ordnance = &bullet;
  gun.maxRange = 50.0f;
  gun.maxRangeDefaulted = false;
  struct Case {
    const char* name;
    const char* kind;
    bool raised;
    float shield, maxShield;
    bool raises;
  };
  const Case cases[] = {
      {"down, 80 of 100", "EntityGorvak", false, 80, 100, true},
      {"already raised", "EntityGorvak", true, 80, 100, false},
      {"down, exactly half", "EntityGorvak", false, 50, 100, false},
      {"no shield", "EntityGorvak", false, 0, 0, false},
      {"infantry of no class with a shield", nullptr, false, 80, 100, false},
  };
  for (const Case& c : cases) {
    ArmedAIUnit unit(c.kind);
    unit.SetTeam(1);
    unit.SetPerceivedTeam(1);
    unit.Stand(VekVector3{0, 0, 0}, VekVector3{1, 0, 0});  // the target lies off its aim
    unit.Seat().Arm(gun);
    unit.Seat().Arm(gun);
    unit.SetMaxShield(c.maxShield);
    unit.SetCurShield(c.shield);
    unit.SetShieldActive(c.raised);
    AIUnit target;
    MakeEnemyAt(target, VekVector3{0, 0, 20});
    CmdInfo cmd = UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(&target));
    UnitCombatAgent agent(unit.controller.get(), cmd);
    Apply(agent);
    ASSERT_EQ(agent.GetCurrentState(), UnitCombatAgent::kAttack) << c.name;
    agent.UpdateStatePostVision(0.05f);
    EXPECT_EQ(agent.GetCurrentState(), UnitCombatAgent::kAttack) << c.name;
    EXPECT_EQ(unit.Unit().GetNextWeapon() == 1, c.raises) << c.name;
    // The attack helper's fire is held: the shield's trigger request stands.
    if (c.raises) {
      EXPECT_TRUE(unit.Unit().GetFireRequest()) << c.name;
      EXPECT_FALSE(unit.Unit().GetFireWhenReady()) << c.name;
    }
  }
}

// A target last seen beyond the combat range + 10 m ends the fight only while the response
// stays the same; a new response enters the attack again, which chooses it.
TEST_F(AiCombatAgent, BeyondCombatRangeTheFightEndsUnlessTheResponseChanged) {
  WeaponStore store;
  auto& bullet = store.Make<OrdnanceBulletClass>("range_test_bullet");
  bullet.velocity = 500.0f;
  bullet.SetProperty(0x59E94C40, "30");  // damage
  auto& gun = store.Make<WeaponCannonClass>("range_test_gun");
  gun.ordnance = &bullet;
  gun.maxRange = 30.0f;  // with 5 s at 2 m/s: combat range 40 m, the fight ends beyond 50 m
  gun.maxRangeDefaulted = false;
  struct Case {
    const char* name;
    float lastSeen, now;  // m along +Z
    int32_t state, pattern;
  };
  using S = AttackPatterns::State;
  const Case cases[] = {
      {"last seen at 60 m, in range again: the same response", 60, 20, Fsm::kDone,
       S::StateStationary},
      {"last seen at 60 m, out of band now: a new response", 60, 35, UnitCombatAgent::kAttack,
       S::StateSimple},
      {"last seen at 45 m: the fight goes on", 45, 20, UnitCombatAgent::kAttack,
       S::StateStationary},
  };
  for (const Case& c : cases) {
    ArmedAIUnit unit(nullptr);  // infantry of no class: no jet pack to look at
    unit.maxSpeed = 2.0f;
    unit.SetTeam(1);
    unit.SetPerceivedTeam(1);
    unit.Stand(VekVector3{0, 0, 0}, VekVector3{1, 0, 0});
    unit.Seat().Arm(gun);
    AIUnit target;
    auto put = [&](float z) {
      target.Place(VekVector3{0, 0, z});
      target.Unit().aimOrigin = VekVector3{0, 1.6f, z};
    };
    put(20.0f);
    target.SetTeam(2);
    target.SetPerceivedTeam(2);
    target.SetMaxHealth(100.0f);
    target.SetCurHealth(100.0f, false, nullptr);
    CmdInfo cmd = UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(&target));
    UnitCombatAgent agent(unit.controller.get(), cmd);
    Apply(agent);
    ASSERT_EQ(agent.GetPattern(), S::StateStationary) << c.name;  // seed 0, in range: hold
    put(c.lastSeen);
    agent.GetAttackHelper().SetVisibleTarget(&target);
    put(c.now);
    agent.UpdateStatePostVision(0.05f);
    // The next pre-vision pass applies the change (its vision step asks for no rays here).
    gPreVision = true;
    Apply(agent);
    gPreVision = false;
    EXPECT_EQ(agent.GetCurrentState(), c.state) << c.name;
    EXPECT_EQ(agent.GetPattern(), c.pattern) << c.name;
  }
}

// An interrupt issued in the post-vision pass ends that pass: the unit neither steers nor
// fires in it.
TEST_F(AiCombatAgent, AnInterruptInThePostVisionPassHoldsTheFire) {
  WeaponStore store;
  auto& bullet = store.Make<OrdnanceBulletClass>("interrupt_test_bullet");
  bullet.velocity = 500.0f;
  bullet.SetProperty(0x59E94C40, "30");  // damage
  auto& gun = store.Make<WeaponCannonClass>("interrupt_test_gun");
  gun.ordnance = &bullet;
  gun.maxRange = 50.0f;
  gun.maxRangeDefaulted = false;
  for (bool grenade : {false, true}) {
    ArmedAIUnit unit(nullptr);
    unit.SetTeam(1);
    unit.SetPerceivedTeam(1);
    unit.Stand(VekVector3{0, 0, 0});
    unit.Seat().Arm(gun);
    AIUnit target;
    MakeEnemyAt(target, VekVector3{0, 0, 20});
    CmdInfo cmd = UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(&target));
    UnitCombatAgent agent(unit.controller.get(), cmd);
    Apply(agent);
    ASSERT_EQ(agent.GetCurrentState(), UnitCombatAgent::kAttack);
    unit.controller->SetVisibleObject(&target, VekVector3{0, 0.8f, 20});
    if (grenade) unit.controller->SetGrenadeEvent(VekVector3{0, 0, 5});
    unit.Unit().SetFireRequest(false, false);
    agent.UpdateStatePostVision(0.05f);
    // Seen and in range, the unit fires when ready, unless the grenade's interrupt came first.
    EXPECT_EQ(unit.Unit().GetFireWhenReady(), !grenade) << grenade;
  }
}

}  // namespace
