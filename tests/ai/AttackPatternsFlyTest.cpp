// The flyer attack patterns on real flyers attacking a real hover vehicle: the strafe path from
// each flyer's own class and its height cap, firing when the target lies ahead, the direct
// pass's chance shots and loops, the tight and wide circles, and following.

#include <gtest/gtest.h>

#include <memory>

#include "ai/AIUtil.h"
#include "ai/UnitFlyController.h"
#include "ai/agents/UnitCombatAgent.h"
#include "ai/helpers/AttackPatterns.h"
#include "ai/helpers/FlyGotoHelper.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathFollower.h"
#include "VehicleAgentWorld.h"

namespace {

class AiFlyerPatterns : public VehicleAgentWorld {
 protected:
  void SetUp() override {
    VehicleAgentWorld::SetUp();
    FlyGotoHelper::InitPool();
    target = Hover({0.0f, 1.5f, 400.0f});
    ASSERT_NE(target, nullptr);
    target->SetTeam(2);
    target->SetPerceivedTeam(2);
  }
  void TearDown() override {
    agents.clear();
    controllers.clear();
    AIUtil::gMaxFlyHeight = 200.0f;
    AIUtil::gMinFlyHeight = -200.0f;
    FlyGotoHelper::Pool().Reset();
    VehicleAgentWorld::TearDown();
  }
  // A combat agent of a flyer of the type at the point (facing +Z) with the hover as its seen
  // target; its patterns are driven directly.
  UnitCombatAgent* Attacker(const char* type, const VekVector3& at) {
    EntityFlyer* flyer = Flying(type, at);
    if (flyer == nullptr) return nullptr;
    flyer->SetTeam(1);
    flyer->SetPerceivedTeam(1);
    UnitFlyController* c = Control<UnitFlyController>(flyer);
    CmdInfo cmd = UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(target));
    agents.push_back(std::make_unique<UnitCombatAgent>(c, cmd));
    agents.back()->GetAttackHelper().SetVisibleTarget(target);
    return agents.back().get();
  }
  static void Pattern(UnitCombatAgent* agent, int32_t state) {
    agent->GetAttackPatterns().HELPERSetNextState(state, 0.0f);
  }
  static void Update(UnitCombatAgent* agent) { agent->GetAttackPatterns().FSMUpdate(0.25f, false); }
  static EntityFlyer* FlyerOf(UnitCombatAgent* agent) {
    return static_cast<EntityFlyer*>(agent->GetMe()->GetGameObject());
  }

  EntityHover* target = nullptr;
  std::vector<std::unique_ptr<UnitCombatAgent>> agents;
};

}  // namespace

// The strafe path: run-in A far before the target and 90 m above it, attack point B before it at
// its height, pull-out C beyond it 30 m up; the distances come from each flyer's own class
// (maximum speed 30: 160 and 40; 60: 240 and 60), whichever strafed first. Heights above the
// maximum flying height are flown at it.
TEST_F(AiFlyerPatterns, StrafePathsFromEachFlyersOwnClass) {
  struct Case {
    const char* type;
    float maxFlyHeight;
    float runIn, attack;
  };
  const Case cases[] = {
      {"fast_jet", 200.0f, 240.0f, 60.0f},
      {"jet", 200.0f, 160.0f, 40.0f},
      {"jet", 50.0f, 160.0f, 40.0f},  // the run-in capped at 50 m
  };
  float x = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    AIUtil::gMaxFlyHeight = c.maxFlyHeight;
    UnitCombatAgent* agent = Attacker(c.type, {x, 60.0f, 0.0f});
    x += 20.0f;
    ASSERT_NE(agent, nullptr);
    Pattern(agent, AttackPatterns::StateFlyStrafe);
    EXPECT_FLOAT_EQ(agent->GetAttackHelper().GetWaitDelay(), AttackPatterns::kStrafeWait);
    const PathFollower* follower = FlyerOf(agent)->pathFollower;
    ASSERT_NE(follower, nullptr);
    const AIPathNode* C = follower->GetPath()->Last();
    ASSERT_NE(C, nullptr);
    const AIPathNode* B = C->prev;
    ASSERT_NE(B, nullptr);
    const AIPathNode* A = B->prev;
    ASSERT_NE(A, nullptr);
    const VekVector3 t = agent->GetAttackHelper().GetLastSeenTargetPos();
    const VekVector3 p = FlyerOf(agent)->GetMatrix().GetTranslation();
    const VekVector3 d = AIUtil::GetSafeNormalXZ(t - p);
    EXPECT_NEAR(DotProduct(t - A->position, d), c.runIn, 0.01f);
    EXPECT_NEAR(DotProduct(t - B->position, d), c.attack, 0.01f);
    EXPECT_NEAR(DotProduct(C->position - t, d), c.attack, 0.01f);
    EXPECT_NEAR(A->position.y, std::min(t.y + 90.0f, c.maxFlyHeight), 0.01f);
    EXPECT_NEAR(B->position.y, t.y, 0.01f);
    EXPECT_NEAR(C->position.y, t.y + 30.0f, 0.01f);
    EXPECT_FALSE(FlyerOf(agent)->pathFlags[0]);
  }
}

// A strafing flyer fires (and so holds the attack helper's fire) only while the target lies more
// than 0.5 m ahead along its axis; short of the end of its path it keeps half its top speed.
TEST_F(AiFlyerPatterns, StrafeFiresOnlyWithTheTargetAhead) {
  UnitCombatAgent* agent = Attacker("jet", {0.0f, 60.0f, 0.0f});
  ASSERT_NE(agent, nullptr);
  Pattern(agent, AttackPatterns::StateFlyStrafe);
  struct Case {
    const char* name;
    float z;  // of the target, the flyer at 0 facing +Z
    bool fires;
  };
  const Case cases[] = {{"far ahead", 400.0f, true}, {"0.6 m ahead", 0.6f, true},
                        {"0.4 m ahead", 0.4f, false}, {"behind", -50.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekMatrix m = target->GetMatrix();
    m.SetTranslation({0.0f, 60.0f, c.z});
    target->SetMatrix(m);
    FlyerOf(agent)->SetFireRequest(false, false);
    Update(agent);
    EXPECT_EQ(agent->GetAttackPatterns().FiredThisUpdate(), c.fires);
    EXPECT_EQ(FlyerOf(agent)->GetFireRequest(), c.fires);
    EXPECT_FLOAT_EQ(FlyerOf(agent)->aiRequests.flyDirectValue, 15.0f);
  }
}

// The direct pass fires every update at a target ahead, at one behind only on its chance; a loop
// started on its chance ends when the flyer is upright again after being upside down.
TEST_F(AiFlyerPatterns, DirectPassChanceShotsAndLoops) {
  UnitCombatAgent* agent = Attacker("jet", {0.0f, 60.0f, 0.0f});
  ASSERT_NE(agent, nullptr);
  EntityFlyer* jet = FlyerOf(agent);
  Pattern(agent, AttackPatterns::StateFlyDirect);
  EXPECT_FLOAT_EQ(agent->GetAttackHelper().GetWaitDelay(), AttackPatterns::kFlyWait);
  AttackPatterns& patterns = agent->GetAttackPatterns();
  int ahead = 0;
  for (int i = 0; i < 40; ++i) {
    Update(agent);
    ahead += patterns.FiredThisUpdate() ? 1 : 0;
  }
  EXPECT_EQ(ahead, 40);

  VekMatrix m = target->GetMatrix();
  m.SetTranslation({0.0f, 60.0f, -300.0f});
  target->SetMatrix(m);
  agent->GetAttackHelper().SetVisibleTarget(target);
  int behind = 0;
  for (int i = 0; i < 200; ++i) {
    Update(agent);
    behind += patterns.FiredThisUpdate() ? 1 : 0;
  }
  EXPECT_GT(behind, 0);
  EXPECT_LT(behind, 100);
  Pattern(agent, AttackPatterns::StateFlyDirect);  // a fresh pass: no loop under way
  EXPECT_FALSE(patterns.IsLooping());
  for (int i = 0; i < 2000 && !patterns.IsLooping(); ++i) Update(agent);
  ASSERT_TRUE(patterns.IsLooping());
  EXPECT_TRUE(jet->aiRequests.flyDirect);
  // Upside down, then upright: the loop is over.
  VekMatrix inverted(VekVector3{-1, 0, 0}, VekVector3{0, -1, 0}, VekVector3{0, 0, 1},
                     jet->GetMatrix().GetTranslation());
  const VekMatrix upright = jet->GetMatrix();
  jet->SetMatrix(inverted);
  Update(agent);
  EXPECT_TRUE(patterns.IsLooping());
  EXPECT_TRUE(patterns.IsLoopInverted());
  jet->SetMatrix(upright);
  Update(agent);
  EXPECT_FALSE(patterns.IsLooping());
  EXPECT_FALSE(patterns.IsLoopInverted());
  EXPECT_FALSE(jet->aiRequests.flyDirect);
}

// Circling: the wide ellipse ahead of the target and to one side; the tight circle 8.75 m ahead
// while the tow cable holds a walker, the wide one again when it lets go; leaving the pattern
// clears the circle target.
TEST_F(AiFlyerPatterns, CirclingSwitchesToTheTightCircleWhileTethered) {
  UnitCombatAgent* agent = Attacker("jet", {0.0f, 60.0f, 0.0f});
  ASSERT_NE(agent, nullptr);
  EntityFlyer* jet = FlyerOf(agent);
  Pattern(agent, AttackPatterns::StateFlyCircle);
  const AttackPatterns& patterns = agent->GetAttackPatterns();
  const float side = patterns.GetCircleSide() ? 12.5f : -12.5f;
  const float radius = patterns.GetCircleSense() ? 25.0f : -25.0f;
  auto wide = [&] {
    EXPECT_EQ(jet->GetCircleTarget().Get(), target);
    EXPECT_EQ(jet->circleOffset, (VekVector3{side, 0.0f, 25.0f}));
    EXPECT_FLOAT_EQ(jet->circleRadius, radius);
    EXPECT_FLOAT_EQ(jet->circleFactor, 2.5f);
  };
  wide();
  jet->SetTowCableWalker(target);
  Update(agent);
  EXPECT_EQ(jet->circleOffset, (VekVector3{0.0f, 0.0f, 8.75f}));
  EXPECT_FLOAT_EQ(jet->circleRadius, radius);
  EXPECT_FLOAT_EQ(jet->circleFactor, 1.0f);
  jet->SetTowCableWalker(nullptr);
  Update(agent);
  wide();
  Pattern(agent, AttackPatterns::StateFlyFollow);
  EXPECT_EQ(jet->GetCircleTarget().Get(), nullptr);
  EXPECT_FLOAT_EQ(jet->circleRadius, 1.0f);
  EXPECT_FLOAT_EQ(jet->circleFactor, 1.0f);
}

// Following heads for the target's position, planned as a path.
TEST_F(AiFlyerPatterns, FollowingHeadsForTheTarget) {
  UnitCombatAgent* agent = Attacker("jet", {0.0f, 60.0f, 0.0f});
  ASSERT_NE(agent, nullptr);
  Pattern(agent, AttackPatterns::StateFlyFollow);
  EXPECT_TRUE(agent->GetGotoHelper()->HELPERIsStopped());
  Update(agent);
  const VekVector3 dest = agent->GetGotoHelper()->HELPERGetDest();
  EXPECT_NEAR(dest.x, target->GetMatrix().GetTranslation().x, 0.5f);
  EXPECT_NEAR(dest.z, target->GetMatrix().GetTranslation().z, 0.5f);
}
