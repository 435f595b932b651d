// The cover helper and the jet-jump hint helper of the attack patterns: which cover hints suit,
// the stances and side steps at a hint, moving on, the jump at a jet-jump hint, and the
// patterns' cover sub-state.

#include "ai/helpers/CoverHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "HintHelperWorld.h"
#include "ai/CmdInfo.h"
#include "ai/agents/UnitCombatAgent.h"
#include "ai/helpers/AttackHelper.h"
#include "ai/helpers/AttackPatterns.h"
#include "ai/helpers/JetJumpHintHelper.h"
#include "core/MemoryPool.h"
#include "weapon/WeaponDispenser.h"

namespace {

// A combat agent whose goto helper records what it is asked.
class CombatProbe : public UnitCombatAgent {
 public:
  CombatProbe(UnitController* controller, CmdInfo& command)
      : UnitCombatAgent(controller, command) {
    delete mGotoHelper;
    mGotoHelper = go = new RecordingGoto();
  }
  RecordingGoto* go;
};

class AiCoverHelper : public HintHelperWorld {
 protected:
  void SetUp() override {
    HintHelperWorld::SetUp();
    WeaponClass::UnlinkAll();
    soldier.matrix.GetTranslation() = VekVector3{0, 0, 0};
    soldier.SetTeam(1);
    soldier.SetPerceivedTeam(1);
    TeamManager::AddObject(&soldier);
    // A weapon with an optimal range of 20 and no minimum: the near distance is 10; its
    // maximum range of 60 caps the cover search at 40 m.
    gun.optimalRange = 20.0f;
    gun.minRange = 0.0f;
    gun.maxRange = 60.0f;
    gun.PostReadInit();
    soldier.seat.Arm(gun, WeaponDesc::kUnlimitedClips);
    soldier.seat.current = 0;
    enemy = &AddEnemy(VekVector3{0, 0, 30});
    CmdInfo command = UnitCombatInfo(UnitCombatInfo::kHeard, VekVector3{0, 0, 30});
    agent = std::make_unique<CombatProbe>(soldier.controller.get(), command);
    agent->GetAttackHelper().SetVisibleTarget(enemy);
  }
  void TearDown() override {
    agent.reset();
    for (Weapon* w : soldier.seat.weapons) delete w;
    soldier.seat.weapons.clear();
    HintHelperWorld::TearDown();
    MemoryPool::DestroyAll();
    WeaponClass::UnlinkAll();
  }
  AttackPatterns& Patterns() { return agent->GetAttackPatterns(); }
  BaseHint* Cover(const VekVector3& at, const VekVector3& facing,
                  std::vector<std::pair<uint32_t, std::string>> props = {}) {
    return AddHint(BaseHint::kCover, at, facing, std::move(props));
  }
  template <class Helper>
  static void Step(Helper& helper, float at) {
    now = at;
    helper.FSMUpdate(0.05f, false);
  }
  ArmedUnit soldier;
  WeaponDispenserClass gun{VekHash("ai_cover_gun").Get()};
  TestGameObject* enemy = nullptr;
  std::unique_ptr<CombatProbe> agent;
};

VekVector3 Turned(float degrees) {  // +Z turned about Y
  const float r = degrees * 3.14159265f / 180.0f;
  return VekVector3{std::sin(r), 0.0f, std::cos(r)};
}

// The unit stands at the origin and its target 30 m ahead (+Z). A hint suits when it lies on the
// unit's side of the target, faces the target within 60 degrees and is more than the near
// distance (10) but less than the search range (40) from it; the score weighs the distance to
// the unit 2.25 times.
TEST_F(AiCoverHelper, ACoverHintMustFaceTheTargetFromTheUnitsSide) {
  CoverHelper helper(&Patterns());
  // A weapon that reaches nowhere searches nowhere (a range beyond an int converted to one was
  // undefined).
  for (float range : {-1e20f, -5.0f, std::nanf("")}) {
    gun.maxRange = range;
    EXPECT_EQ(helper.SearchRange(), 0) << range;
  }
  gun.maxRange = 60.0f;
  ASSERT_EQ(helper.SearchRange(), 40);
  ASSERT_FLOAT_EQ(Patterns().GetNear(), 10.0f);
  struct Case {
    VekVector3 at;
    VekVector3 facing;
    float score;  // CoverHelper::kUnsuitable when refused
  };
  const float no = CoverHelper::kUnsuitable;
  const Case cases[] = {
      {{0, 0, 18}, {0, 0, 1}, 144.0f + 2.25f * 324.0f},
      {{0, 0, 40}, {0, 0, -1}, no},           // behind the target
      {{10, 0, 30}, {-1, 0, 0}, no},          // beside it: the dot product is zero
      {{0, 0, 18}, Turned(60.0f), no},        // turned 60 degrees away
      {{0, 0, 18}, Turned(-55.0f), 144.0f + 2.25f * 324.0f},
      {{0, 0, 21}, {0, 0, 1}, no},            // within the near distance
      {{0, 0, 20}, {0, 0, 1}, no},            // at it
      {{0, 0, 19}, {0, 0, 1}, 121.0f + 2.25f * 361.0f},
      {{0, 0, -10.5f}, {0, 0, 1}, no},        // 40.5 m from the target: beyond the search
      {{6, 3, 15}, {0, 0, 1}, 36.0f + 225.0f + 2.25f * (36.0f + 225.0f)},  // heights ignored
  };
  for (const Case& c : cases) {
    const BaseHint* hint = BaseHint::Create(BaseHint::kCover, HintAt(c.at, c.facing), 0);
    ASSERT_NE(hint, nullptr);
    const float score = helper.Score(hint);
    if (c.score == no) {
      EXPECT_EQ(score, no) << c.at.x << " " << c.at.z;
    } else {
      EXPECT_NEAR(score, c.score, 0.01f) << c.at.x << " " << c.at.z;
    }
    BaseHint::Destroy(const_cast<BaseHint*>(hint));
  }
}

// The search keeps the lowest score among hints nobody holds.
TEST_F(AiCoverHelper, TheSearchTakesTheBestFreeHint) {
  CoverHelper helper(&Patterns());
  EXPECT_EQ(helper.HELPERFindHint(), nullptr);
  Cover(VekVector3{0, 0, 40}, VekVector3{0, 0, -1});  // behind the target
  EXPECT_EQ(helper.HELPERFindHint(), nullptr);
  const BaseHint* worse = Cover(VekVector3{12, 0, 14}, VekVector3{-12, 0, 16});  // 1165
  const BaseHint* best = Cover(VekVector3{0, 0, 14}, VekVector3{0, 0, 1});         // 697
  for (uint32_t seed : {1u, 2u, 3u}) {
    VekRandom::_Sim.SetState(seed);
    EXPECT_EQ(helper.HELPERFindHint(), best);
  }
  TestGameObject other;
  best->Reserve(&other);
  EXPECT_EQ(helper.HELPERFindHint(), worse);
}

// At the hint: a primary stance for 2 to 4 s, then a side step where the hint allows one (to
// the side it names, 3 m off, with a 4 s wait for an unseen target), else a secondary stance;
// after the side step the unit walks back and starts over. The hint stays reserved.
TEST_F(AiCoverHelper, SideStepsOnlyWhereTheHintAllowsThem) {
  struct Case {
    const char* secondary;  // the secondary stance property: stances and side-step bits
    bool steps;
    float stepX;
  };
  const Case cases[] = {
      {"2", false, 0.0f},
      {"10", true, 3.0f},    // side-step bit 0: the direction drawn as 0, to the hint's right
      {"18", true, -3.0f},   // bit 1: the other way
  };
  for (const Case& c : cases) {
    BaseHint* hint = Cover(VekVector3{0, 0, 18}, VekVector3{0, 0, 1},
                           {{BaseHint::kKeyPrimaryStance, "4"},
                            {BaseHint::kKeySecondaryStance, c.secondary}});
    CoverHelper helper(&Patterns());
    now = 100.0f;
    helper.HELPERInit(hint);
    EXPECT_EQ(helper.GetCurrentState(), CoverHelper::kToHint);
    EXPECT_EQ(agent->go->HELPERGetDest(), hint->GetPosition());
    agent->go->atDest = true;
    Step(helper, 100.1f);
    ASSERT_EQ(helper.GetCurrentState(), CoverHelper::kPrimary);
    EXPECT_EQ(helper.HELPERGetHeight(), 2);
    const float timer = helper.GetStanceTimer();
    EXPECT_GE(timer - 100.1f, 2.0f);
    EXPECT_LE(timer - 100.1f, 4.0f);
    Step(helper, timer);
    EXPECT_EQ(helper.GetCurrentState(), CoverHelper::kPrimary);
    Step(helper, timer + 0.05f);
    EXPECT_TRUE(hint->IsReserved(1));
    if (!c.steps) {
      EXPECT_EQ(helper.GetCurrentState(), CoverHelper::kSecondary) << c.secondary;
      EXPECT_EQ(helper.HELPERGetHeight(), 1);
      continue;
    }
    ASSERT_EQ(helper.GetCurrentState(), CoverHelper::kSidestep) << c.secondary;
    EXPECT_EQ(agent->go->HELPERGetDest(), (VekVector3{c.stepX, 0, 18}));
    EXPECT_EQ(helper.HELPERGetHeight(), 1);
    EXPECT_FLOAT_EQ(agent->GetAttackHelper().GetWaitDelay(), CoverHelper::kSidestepWait);
    // (An update in which the 5 s suitability check runs does nothing else.)
    const float back = helper.GetStanceTimer();
    Step(helper, back + 0.05f);
    Step(helper, back + 0.1f);
    EXPECT_EQ(helper.GetCurrentState(), CoverHelper::kToHint);
    EXPECT_EQ(agent->go->HELPERGetDest(), hint->GetPosition());
    EXPECT_FLOAT_EQ(agent->GetAttackHelper().GetWaitDelay(), AttackHelper::kDefaultWaitDelay);
    EXPECT_EQ(helper.HELPERGetHeight(), 0);
    helper.HELPERClean();
  }
}

// Every 16 to 25 s the unit looks for another hint: the one it holds is never returned, so with
// no other it stays; with another it moves there. When the target moves so that the hint no
// longer covers, the next check (every 5 s) moves the unit to one that does (with nothing left
// the manoeuvre ends: see the patterns' test below).
TEST_F(AiCoverHelper, ARepickNeverReturnsTheHintInUse) {
  const BaseHint* first = Cover(VekVector3{0, 0, 18}, VekVector3{0, 0, 1});
  CoverHelper helper(&Patterns());
  now = 100.0f;
  helper.HELPERInit(first);
  agent->go->atDest = true;
  for (float t = 100.5f; t < 130.0f; t += 0.5f) {
    agent->go->atDest = true;
    Step(helper, t);
    ASSERT_EQ(helper.GetHint(), first) << t;
    ASSERT_FALSE(helper.IsDone());
  }
  const BaseHint* second = Cover(VekVector3{-6, 0, 15}, VekVector3{0.3f, 0, 1});
  float moved = 0.0f;
  for (float t = 130.0f; t < 160.0f && moved == 0.0f; t += 0.5f) {
    agent->go->atDest = true;
    Step(helper, t);
    if (helper.GetHint() == second) moved = t;
  }
  ASSERT_GT(moved, 0.0f);
  EXPECT_LE(moved, 130.0f + 25.0f);
  EXPECT_EQ(helper.GetCurrentState(), CoverHelper::kToHint);
  EXPECT_EQ(agent->go->HELPERGetDest(), second->GetPosition());

  // The target walks round behind the unit: neither hint covers any more; one behind the unit
  // does, and the next check moves the unit there, giving up the old hint at once.
  const BaseHint* behind = Cover(VekVector3{0, 0, -18}, VekVector3{0, 0, -1});
  enemy->matrix.GetTranslation() = VekVector3{0, 0, -30};
  agent->GetAttackHelper().SetVisibleTarget(enemy);
  float switched = 0.0f;
  for (float t = moved; t < moved + 6.0f && switched == 0.0f; t += 0.25f) {
    Step(helper, t);
    if (helper.GetHint() == behind) switched = t;
  }
  ASSERT_GT(switched, 0.0f);
  EXPECT_LE(switched - moved, 5.25f);
  EXPECT_EQ(helper.GetCurrentState(), CoverHelper::kToHint);
  EXPECT_FALSE(second->IsReserved(1));
  EXPECT_TRUE(behind->IsReserved(1));
}

// The patterns look for cover at their first update with the pattern's chance; the cover
// sub-state returns to the pattern when the helper is done.
TEST_F(AiCoverHelper, TheSimplePatternTakesCoverAndComesBack) {
  Cover(VekVector3{0, 0, 18}, VekVector3{0, 0, 1});
  now = 100.0f;
  Patterns().HELPERSetNextState(AttackPatterns::StateSimple, 0.0f);
  Step(Patterns(), 100.1f);
  EXPECT_EQ(Patterns().GetCurrentState(), AttackPatterns::StateSimple);  // chance 0: never
  Patterns().HELPERSetNextState(AttackPatterns::StateSimple, 1.0f);
  Step(Patterns(), 100.2f);
  ASSERT_EQ(Patterns().GetCurrentState(), AttackPatterns::StateCover);
  EXPECT_EQ(Patterns().GetReturnState(), AttackPatterns::StateSimple);
  EXPECT_EQ(Patterns().GetCoverHelper().GetCurrentState(), CoverHelper::kToHint);
  // The target moves behind the unit; with no hint left the helper ends at its next check.
  enemy->matrix.GetTranslation() = VekVector3{0, 0, -30};
  agent->GetAttackHelper().SetVisibleTarget(enemy);
  for (float t = 100.5f; t < 106.0f; t += 0.5f) {
    agent->GetAttackHelper().SetVisibleTarget(enemy);  // seen all along
    Step(Patterns(), t);
  }
  EXPECT_EQ(Patterns().GetCurrentState(), AttackPatterns::StateSimple);
  EXPECT_EQ(Patterns().GetReturnState(), AttackPatterns::StateDone);
}

// The jet-jump hint: the nearest within 40 m in XZ, never reserved; the unit walks there, jumps
// along the hint with a direct path 80 m on, and the jump ends 1 s later at the earliest and
// not while the jump latch is set.
TEST_F(AiCoverHelper, AJetJumpAtAHintLastsASecondAndWaitsForTheLatch) {
  JetJumpHintHelper helper(&Patterns());
  EXPECT_EQ(helper.HELPERFindHint(), nullptr);
  AddHint(BaseHint::kJetJump, VekVector3{0, 0, 39.5f});
  AddHint(BaseHint::kJetJump, VekVector3{20, 10, 0});
  const BaseHint* near = AddHint(BaseHint::kJetJump, VekVector3{15, -20, 0}, VekVector3{1, 0, 0});
  AddHint(BaseHint::kJetJump, VekVector3{0, 0, 41});
  const BaseHint* hint = helper.HELPERFindHint();
  ASSERT_EQ(hint, near);
  now = 100.0f;
  helper.HELPERInit(hint);
  EXPECT_FALSE(hint->IsReserved(1));
  EXPECT_EQ(helper.GetCurrentState(), JetJumpHintHelper::kToHint);
  EXPECT_EQ(agent->go->HELPERGetDest(), hint->GetPosition());
  soldier.matrix.GetTranslation() = VekVector3{15, 0, 0};
  agent->go->atDest = true;
  Step(helper, 101.0f);
  ASSERT_EQ(helper.GetCurrentState(), JetJumpHintHelper::kJumping);
  EXPECT_EQ(agent->go->jumps, 1);
  EXPECT_EQ(agent->go->jump, (VekVector3{1, 0, 0}));
  EXPECT_EQ(agent->go->direct, (VekVector3{95, 0, 0}));
  Step(helper, 102.0f);
  EXPECT_FALSE(helper.IsDone());
  soldier.seat.aiRequests.soldierFlags[0] = true;  // the jump is still in progress
  Step(helper, 102.5f);
  EXPECT_FALSE(helper.IsDone());
  soldier.seat.aiRequests.soldierFlags[0] = false;
  Step(helper, 102.6f);
  EXPECT_TRUE(helper.IsDone());
}

}  // namespace
