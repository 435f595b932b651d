// The attack helper: keeping, waiting for and replacing a target, and firing at an unseen one.

#include "ai/helpers/AttackHelper.h"

#include <gtest/gtest.h>

#include "AIUnitFixture.h"
#include "ArmedAIUnit.h"
#include "PathTestWorld.h"
#include "ai/AIUtil.h"
#include "ai/agents/UnitAgent.h"
#include "entity/GameHooks.h"
#include "rules/TeamManager.h"
#include "weapon/OrdnanceShell.h"
#include "weapon/WeaponCannon.h"

namespace {

class ProbeAgent : public UnitAgent {
 public:
  explicit ProbeAgent(UnitController* c) : UnitAgent(c) {}
  void EnterState() override {}
  void ExitState() override {}
  void UpdateStatePostVision(float) override {}
};

class AiAttackHelper : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    TeamManager::Init();
    now = 10.0f;
    GameHooks::missionTime = [] { return now; };
    me.SetTeam(1);
    me.SetPerceivedTeam(1);
    me.Place(VekVector3{0, 0, 0});
    me.Unit().aimOrigin = VekVector3{0, 0, 0};
    me.Unit().aimDirection = VekVector3{0, 0, 1};
    for (AIUnit* e : {&a, &b}) {
      e->SetTeam(2);
      e->SetPerceivedTeam(2);
      e->SetMaxHealth(100.0f);
      e->SetCurHealth(100.0f, false, nullptr);
    }
    a.Place(VekVector3{0, 0, 20});
    b.Place(VekVector3{20, 0, 0});  // as far as a: the same visual priority
  }
  void TearDown() override {
    GameHooks::Reset();
    TeamManager::Init();
    PathTestWorld::TearDown();
  }
  // One post-vision look: the controller sees object (or nothing) and the helper updates.
  bool Look(ProbeAgent& agent, GameObject* object) {
    me.controller->SetVisibleObject(object, object ? object->GetMatrix().GetTranslation()
                                                   : VekVector3{});
    return agent.GetAttackHelper().UpdateTarget();
  }
  static inline float now = 0.0f;
  AIUnit me, a, b;
};

TEST_F(AiAttackHelper, AnEqualPriorityKeepsTheTargetUntilTheWaitRunsOut) {
  ProbeAgent agent(me.controller.get());
  AttackHelper& h = agent.GetAttackHelper();
  EXPECT_TRUE(Look(agent, &a));
  EXPECT_EQ(h.GetVisibleTarget(), &a);
  EXPECT_EQ(h.GetLastSeenTargetPos(), a.GetMatrix().GetTranslation());
  EXPECT_EQ(h.GetLastTimeSeen(), 10.0f);
  EXPECT_EQ(h.GetTargetPriority(), 20.0f * 11.0f);  // 20 m x (21 - 10 for a soldier)
  now = 11.0f;
  EXPECT_FALSE(Look(agent, &b));  // equal priority: the target stays, unseen, and the wait runs
  EXPECT_EQ(h.GetTarget(), &a);
  EXPECT_EQ(h.GetVisibleTarget(), nullptr);
  EXPECT_TRUE(h.IsWaiting());
  EXPECT_EQ(h.GetWaitDeadline(), 14.0f);
  now = 14.0f;
  EXPECT_FALSE(Look(agent, &b));  // not past the deadline yet
  now = 14.01f;
  EXPECT_TRUE(Look(agent, &b));
  EXPECT_EQ(h.GetVisibleTarget(), &b);
  EXPECT_FALSE(h.IsWaiting());
}

TEST_F(AiAttackHelper, AnUnseenTargetIsDroppedAfterTheWaitUnlessUnseenEnemiesAreAllowed) {
  for (bool allow : {false, true}) {
    ProbeAgent agent(me.controller.get());
    AttackHelper& h = agent.GetAttackHelper();
    now = 10.0f;
    Look(agent, &a);
    h.AllowEnemyUnseen(allow);
    now = 11.0f;
    Look(agent, nullptr);
    EXPECT_EQ(h.GetTarget(), &a);
    now = 100.0f;
    Look(agent, nullptr);
    EXPECT_EQ(h.GetTarget(), allow ? &a : nullptr) << allow;
    // A strictly better target in sight replaces even a kept one.
    AIUnit nearer;
    nearer.SetTeam(2);
    nearer.SetPerceivedTeam(2);
    nearer.Place(VekVector3{0, 0, 5});
    Look(agent, &nearer);
    EXPECT_EQ(h.GetVisibleTarget(), &nearer) << allow;
  }
}

TEST_F(AiAttackHelper, ATargetThatStopsBeingAnEnemyIsReplacedAndADeadOneForgotten) {
  ProbeAgent agent(me.controller.get());
  AttackHelper& h = agent.GetAttackHelper();
  h.AllowEnemyUnseen(true);
  Look(agent, &a);
  a.SetTeam(1);
  a.SetPerceivedTeam(1);
  EXPECT_TRUE(Look(agent, &b));
  EXPECT_EQ(h.GetVisibleTarget(), &b);
  b.SetAlive(false);
  EXPECT_EQ(h.GetTarget(), nullptr);
  EXPECT_FALSE(h.HasTarget());
  EXPECT_TRUE(Look(agent, nullptr) || h.GetTarget() == nullptr);
}

// Without a weapon nothing is fired; an unseen target that has moved 3 m from where it was
// seen is never fired at blind.
TEST_F(AiAttackHelper, NoFireWithoutATargetOrAtOneThatMovedAway) {
  ProbeAgent agent(me.controller.get());
  AttackHelper& h = agent.GetAttackHelper();
  h.Fire();
  EXPECT_FALSE(me.Unit().GetFireRequest());
  EXPECT_FALSE(me.Unit().GetFireWhenReady());
  Look(agent, &a);
  h.Fire();
  EXPECT_FALSE(me.Unit().GetFireRequest());
  EXPECT_TRUE(me.Unit().GetFireWhenReady());  // seen: fire once the weapon bears
  now = 11.0f;
  Look(agent, nullptr);
  a.Place(VekVector3{3, 0, 20});
  h.Fire();
  EXPECT_FALSE(me.Unit().GetFireRequest());
  EXPECT_FALSE(me.Unit().GetFireWhenReady());
}

// Firing blind at a target its shells cannot reach, the unit shoots where its aimer leads the
// last seen point (raised for the longest throw), so a unit aiming there fires; the flat last
// seen point itself is off its aim.
TEST_F(AiAttackHelper, BlindFireAimsWhereTheAimerLeadsAnUnreachableTarget) {
  WeaponStore store;
  auto& shell = store.Make<OrdnanceShellClass>("blind_slow_shell");
  shell.velocity = 10.0f;  // reaches about 10 m; the target stands 40 m away
  auto& mortar = store.Make<WeaponCannonClass>("blind_mortar");
  mortar.ordnance = &shell;
  mortar.maxRange = 100.0f;
  mortar.maxRangeDefaulted = false;
  ArmedAIUnit shooter;
  shooter.SetTeam(1);
  shooter.SetPerceivedTeam(1);
  shooter.Stand(VekVector3{0, 0, 0});
  shooter.Seat().Arm(mortar);
  shooter.Stand(VekVector3{0, 0, 0});
  ProbeAgent agent(shooter.controller.get());
  AttackHelper& h = agent.GetAttackHelper();
  a.Place(VekVector3{0, 0, 40});
  shooter.controller->SetVisibleObject(&a, AIUtil::GetHisVisionTargetPos(&shooter.Unit(), &a));
  h.UpdateTarget();
  now = 11.0f;
  shooter.controller->SetVisibleObject(nullptr, VekVector3{});
  h.UpdateTarget();
  ASSERT_EQ(h.GetTarget(), &a);
  ASSERT_EQ(h.GetVisibleTarget(), nullptr);
  VekVector3 lead{};
  ASSERT_FALSE(shooter.Unit().GetCurAimer()->GetLeadPos(h.GetLastSeenTargetPos(), VekVector3{}, &lead));  // out of reach
  ASSERT_GT(lead.y, h.GetLastSeenTargetPos().y + 1.0f);
  const VekVector3 aim = Normalize(lead - shooter.Unit().aimOrigin);
  shooter.Unit().aimDirection = aim;
  shooter.Seat().TurnAimer(aim);
  h.Fire();
  EXPECT_TRUE(shooter.Unit().GetFireRequest());
  EXPECT_FALSE(shooter.Unit().GetFireWhenReady());
}

TEST_F(AiAttackHelper, ANamedTargetStartsOverSeen) {
  ProbeAgent agent(me.controller.get());
  AttackHelper& h = agent.GetAttackHelper();
  h.SetWaitDelay(9.0f);
  h.SetVisibleTarget(&b);
  EXPECT_EQ(h.GetVisibleTarget(), &b);
  EXPECT_EQ(h.GetWaitDelay(), AttackHelper::kDefaultWaitDelay);
  EXPECT_EQ(h.GetLastTimeSeen(), 10.0f);
  // A drivable target is seen between its eye and its body.
  EXPECT_EQ(h.GetLastSeenTargetPos(), AIUtil::GetHisVisionTargetPos(&me.Unit(), &b));
}

}  // namespace
