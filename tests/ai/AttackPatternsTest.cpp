// The ground attack patterns' firing band: a unit too near its target steps out, one too far
// steps in, one inside the band stops.

#include "ai/helpers/AttackPatterns.h"

#include <gtest/gtest.h>

#include "ArmedAIUnit.h"
#include "HintHelperWorld.h"
#include "JetSoldierWorld.h"
#include "PathTestWorld.h"
#include "ai/BaseHint.h"
#include "ai/CmdInfo.h"
#include "ai/HintManager.h"
#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "collision/TreeGridStack.h"
#include "core/Thread.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "support/ArenaHeap.h"
#include "ai/ControllerManager.h"
#include "ai/agents/UnitCombatAgent.h"
#include "ai/helpers/GroundGotoHelper.h"
#include "ai/helpers/InterruptHelper.h"
#include "entity/GameHooks.h"
#include "rules/TeamManager.h"
#include "support/TestSphereBody.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/WeaponCannon.h"

namespace {

// A combat agent whose goto helper records what the patterns ask of it.
class RecordingCombatAgent : public UnitCombatAgent {
 public:
  RecordingCombatAgent(UnitController* controller, CmdInfo& command)
      : UnitCombatAgent(controller, command) {
    delete mGotoHelper;
    mGotoHelper = go = new RecordingGoto();
  }
  RecordingGoto* go;
};

class AiAttackPatterns : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    TeamManager::Init();
    ControllerManager::Init();
    now = 10.0f;
    GameHooks::missionTime = [] { return now; };
  }
  void TearDown() override {
    GameHooks::Reset();
    ControllerManager::Reset();
    TeamManager::Init();
    store.Clear();
    PathTestWorld::TearDown();
  }
  // An armed unit of no AI kind (counted as infantry, with no jet pack) at the origin facing
  // +X, and a live enemy 20 m away along +Z, seen between its eye and its body.
  struct Fight {
    explicit Fight(WeaponClass& gun, const char* kind = nullptr) : unit(kind) {
      unit.SetTeam(1);
      unit.SetPerceivedTeam(1);
      unit.Stand(VekVector3{0, 0, 0}, VekVector3{1, 0, 0});
      unit.Seat().Arm(gun);
      MakeEnemyAt(target, VekVector3{0, 0, 20});
    }
    ArmedAIUnit unit;
    AIUnit target;
  };
  WeaponCannonClass& Gun() {
    auto& bullet = store.Make<OrdnanceBulletClass>("pattern_bullet");
    bullet.velocity = 500.0f;
    auto& gun = store.Make<WeaponCannonClass>("pattern_gun");
    gun.ordnance = &bullet;
    gun.maxRange = 60.0f;
    gun.maxRangeDefaulted = false;
    return gun;
  }
  static inline float now = 0.0f;
  WeaponStore store;
};

// Optimal range 30, minimum 0, maximum 35: the band runs from 10 m (the minimum + 10) to 30 m
// (the optimal range, above the maximum - 10), but no farther than the target's visible distance
// - 10 (radius x 20 + 20).
TEST_F(AiAttackPatterns, GetInRangeStepsFifteenMetresOutOrInOrStops) {
  auto& bullet = store.Make<OrdnanceBulletClass>("band_bullet");
  bullet.velocity = 500.0f;
  auto& gun = store.Make<WeaponCannonClass>("band_gun");
  gun.ordnance = &bullet;
  gun.minRange = 0.0f;
  gun.optimalRange = 30.0f;
  gun.maxRange = 35.0f;
  gun.maxRangeDefaulted = false;
  struct Case {
    const char* name;
    float distance;
    float targetRadius;
    bool inside;
    float after;  // the slide's distance from the target; -1: no slide
  };
  const Case cases[] = {
      {"5 m: 15 m further out", 5, 1, false, 20},
      {"exactly 10 m: inside", 10, 1, true, -1},
      {"20 m: inside", 20, 1, true, -1},
      {"exactly 30 m: inside", 30, 1, true, -1},
      {"50 m: 15 m closer", 50, 1, false, 35},
      {"25 m from a target of no size: beyond its visible 20 m", 25, 0, false, 10},
  };
  for (const Case& c : cases) {
    ArmedAIUnit unit;
    unit.SetTeam(1);
    unit.SetPerceivedTeam(1);
    unit.Stand(VekVector3{0, 0, 0}, VekVector3{1, 0, 0});
    unit.Seat().Arm(gun);
    AIUnit target;
    MakeEnemyAt(target, VekVector3{0, 0, c.distance});
    TestSphereBody body(&target, VekVector3{0, 0, c.distance}, c.targetRadius);
    if (c.targetRadius > 0.0f) target.collision = &body;
    CmdInfo command = UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(&target));
    RecordingCombatAgent agent(unit.controller.get(), command);
    EXPECT_EQ(agent.GetAttackPatterns().GetInRange(), c.inside) << c.name;
    if (c.after < 0.0f) {
      EXPECT_EQ(agent.go->slides, 0) << c.name;
      EXPECT_EQ(agent.go->stops, 1) << c.name;
    } else {
      EXPECT_EQ(agent.go->slides, 1) << c.name;
      const VekVector3 to = agent.go->HELPERGetDest();
      EXPECT_NEAR(to.x, 0.0f, 1e-3f) << c.name;
      EXPECT_NEAR(c.distance - to.z, c.after, 1e-3f) << c.name;  // along the same bearing
    }
  }
}

// A moving pattern whose target has been out of sight for more than 2 s goes to the last seen
// place and resumes as soon as the target is seen again; holding and retreating never search.
TEST_F(AiAttackPatterns, MovingPatternsSearchAfterTwoSecondsUnseenAndResume) {
  using S = AttackPatterns::State;
  WeaponCannonClass& gun = Gun();
  struct Case {
    const char* name;
    int32_t pattern;
    bool searches;
  };
  const Case cases[] = {
      {"simple", S::StateSimple, true},          {"serpentine", S::StateSerpentine, true},
      {"flank", S::StateFlank, true},            {"slide", S::StateSlide, true},
      {"stationary", S::StateStationary, false}, {"retreat", S::StateRetreat, false},
  };
  for (const Case& c : cases) {
    now = 10.0f;
    Fight fight(gun);
    CmdInfo command =
        UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(&fight.target));
    RecordingCombatAgent agent(fight.unit.controller.get(), command);
    AttackPatterns& patterns = agent.GetAttackPatterns();
    patterns.HELPERSetNextState(c.pattern, 0.0f);  // no cover wanted
    ASSERT_EQ(patterns.GetCurrentState(), c.pattern) << c.name;
    const VekVector3 lastSeen = patterns.GetLastSeenTargetPos();
    now = 12.0f;  // last seen when the command came, at 10 s
    agent.GetAttackHelper().UpdateTarget();  // out of sight from now on
    patterns.FSMUpdate(0.1f, false);
    EXPECT_EQ(patterns.GetCurrentState(), c.pattern) << c.name << ": 2 s unseen";
    now = 12.1f;
    patterns.FSMUpdate(0.1f, false);
    if (!c.searches) {
      EXPECT_EQ(patterns.GetCurrentState(), c.pattern) << c.name;
      continue;
    }
    ASSERT_EQ(patterns.GetCurrentState(), S::StateSearch) << c.name;
    EXPECT_EQ(patterns.GetReturnState(), c.pattern) << c.name;
    EXPECT_NEAR(agent.go->HELPERGetDest().z, lastSeen.z, 1e-3f) << c.name;
    agent.GetAttackHelper().SetVisibleTarget(&fight.target);
    patterns.FSMUpdate(0.1f, false);
    EXPECT_EQ(patterns.GetCurrentState(), c.pattern) << c.name << ": seen again";
  }
}

// Serpentine: coming into the enemy's sights (its eye turned to the unit within 18 degrees)
// changes the leg at once; a target that looks away inside the band leaves the leg alone.
TEST_F(AiAttackPatterns, SerpentineChangesItsLegWhenTheEnemyAimsAtTheUnit) {
  WeaponCannonClass& gun = Gun();
  for (bool aimed : {false, true}) {
    Fight fight(gun);
    fight.target.Unit().aimDirection = aimed ? VekVector3{0, 0, -1} : VekVector3{0, 0, 1};
    fight.target.Unit().AddController(fight.target.controller.get(), false);  // a fighter's eye
    CmdInfo command =
        UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(&fight.target));
    RecordingCombatAgent agent(fight.unit.controller.get(), command);
    AttackPatterns& patterns = agent.GetAttackPatterns();
    patterns.HELPERSetNextState(AttackPatterns::StateSerpentine, 0.0f);
    EXPECT_EQ(agent.go->slides, 1);  // the first leg
    const int32_t side = patterns.GetSerpSide();
    patterns.FSMUpdate(0.1f, false);
    EXPECT_EQ(agent.go->slides, aimed ? 2 : 1) << aimed;
    EXPECT_EQ(patterns.GetSerpSide() != side, aimed) << aimed;
    fight.target.Unit().AddController(nullptr, false);
  }
}

// A sliding soldier runs for where the target he sees will be a second later; the slide's goal
// stays the place he last saw it.
TEST_F(AiAttackPatterns, ASlideLeadsASeenTargetByOneSecond) {
  WeaponCannonClass& gun = Gun();
  for (const VekVector3 velocity : {VekVector3{0, 0, 0}, VekVector3{3, 0, -2}}) {
    Fight fight(gun, "EntitySoldier");
    fight.target.velocity = velocity;
    CmdInfo command =
        UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(&fight.target));
    UnitCombatAgent agent(fight.unit.controller.get(), command);
    agent.GetAttackHelper().SetVisibleTarget(&fight.target);
    AttackPatterns& patterns = agent.GetAttackPatterns();
    patterns.HELPERSetNextState(AttackPatterns::StateSlide, 0.0f);
    patterns.FSMUpdate(0.1f, false);
    auto* go = dynamic_cast<GroundGotoHelper*>(agent.GetGotoHelper());
    ASSERT_NE(go, nullptr);
    ASSERT_EQ(go->GetCurrentState(), GroundGotoHelper::kObjectSlide);
    const VekVector3 seen = patterns.GetLastSeenTargetPos();
    EXPECT_EQ(go->GetLastObjectTarget(), seen + velocity) << velocity.x;
    EXPECT_EQ(go->HELPERGetDest(), seen) << velocity.x;
  }
}

// A glancing hover that gets no nearer to its leg's end for 10 s paths to the target instead;
// any progress restarts the 10 s.
TEST_F(AiAttackPatterns, AGlanceWithoutProgressForTenSecondsPathsToTheTarget) {
  WeaponCannonClass& gun = Gun();
  struct Case {
    const char* name;
    bool progress;  // the hover gets nearer at 15 s
    float quiet;    // the last update time that does not yet send it to the target (10 s on)
  };
  for (const Case& c : {Case{"stuck", false, 20.0f}, Case{"nearer at 15 s", true, 25.0f}}) {
    now = 10.0f;
    Fight fight(gun, "EntityHover");
    fight.unit.maxSpeed = 20.0f;
    CmdInfo command =
        UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(&fight.target));
    RecordingCombatAgent agent(fight.unit.controller.get(), command);
    AttackPatterns& patterns = agent.GetAttackPatterns();
    patterns.HELPERSetNextState(AttackPatterns::StateGlance, 0.0f);
    const VekVector3 end = patterns.GetGlanceDest();
    for (float t : {15.0f, 20.0f, c.quiet}) {
      now = t;
      if (c.progress && t == 15.0f) fight.unit.Place(end * 0.1f, VekVector3{1, 0, 0});
      patterns.FSMUpdate(0.1f, false);
      EXPECT_EQ(agent.go->dests, 0) << c.name << " at " << t;
    }
    now = c.quiet + 0.1f;
    patterns.FSMUpdate(0.1f, false);
    EXPECT_EQ(agent.go->dests, 1) << c.name;
    EXPECT_TRUE(patterns.IsGlancePathPending()) << c.name;
    EXPECT_NEAR(agent.go->HELPERGetDest().z, patterns.GetLastSeenTargetPos().z, 1e-3f) << c.name;
  }
}

// The jet soldier's world, under the patterns' own name.
class AiPatternWorld : public JetSoldierWorld {};

// A first-side soldier of the type in combat with an enemy 20 m ahead, his patterns about to
// start on the simple state.
struct SoldierInCombat {
  explicit SoldierInCombat(EntitySoldierClass& type)
      : soldier(Build(type), [](EntitySoldier* s) { delete s; }), controller(soldier.get()),
        command(Engage(target)),
        agent(&controller, command), patterns(agent.GetAttackPatterns()) {
    soldier->SetTeam(1);
    soldier->SetPerceivedTeam(1);
    patterns.HELPERSetNextState(AttackPatterns::StateSimple, 0.0f);
  }
  static EntitySoldier* Build(EntitySoldierClass& type) {
    EntityDesc desc;
    desc.playerIndex = -1;
    return static_cast<EntitySoldier*>(type.Build(desc));
  }
  static CmdInfo Engage(AIUnit& target) {
    MakeEnemyAt(target, VekVector3{0, 0, 20});
    return UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(&target));
  }

  std::unique_ptr<EntitySoldier, void (*)(EntitySoldier*)> soldier;
  AIUnit target;
  UnitController controller;
  CmdInfo command;
  RecordingCombatAgent agent;
  AttackPatterns& patterns;
};

// Once its jump is due, a soldier in the simple pattern jumps to a free spot; when none of its 10
// spots is free (a barrier over the whole field), the jump is abandoned and the pattern goes on
// in the same update.
TEST_F(AiPatternWorld, AJetJumpWithoutAFreeSpotIsAbandonedAfterTenTries) {
  using S = AttackPatterns::State;
  for (bool blocked : {false, true}) {
    now = 10.0f;
    if (blocked) PathTestWorld::Box(0, 0, 100, 100);
    SoldierInCombat fight(*type);
    ASSERT_NE(fight.soldier, nullptr);
    auto& [soldier, target, controller, command, agent, patterns] = fight;
    ASSERT_LE(patterns.GetNextJetJump(), 18.0f);  // due within 3 to 8 s
    now = 18.5f;
    agent.GetAttackHelper().SetVisibleTarget(&target);
    patterns.FSMUpdate(0.1f, false);
    // The jump was tried: entering a state (the jump, or the pattern again) set the next 3 to 8 s
    // ahead.
    EXPECT_GE(patterns.GetNextJetJump(), 21.5f);
    if (blocked) {
      EXPECT_EQ(patterns.GetCurrentState(), S::StateSimple);
      EXPECT_EQ(patterns.GetJetJumpStart(), -10.0f);
      EXPECT_EQ(agent.go->jumps, 0);
    } else {
      EXPECT_EQ(patterns.GetCurrentState(), S::StateJetJump);
      EXPECT_EQ(patterns.GetReturnState(), S::StateSimple);
      EXPECT_EQ(patterns.GetJetJumpStart(), 18.5f);
      EXPECT_EQ(agent.go->jumps, 1);
      const float d = Length(agent.go->direct - soldier->GetMatrix().GetTranslation());
      EXPECT_GE(d, 20.0f);
    }
  }
}

// A soldier without jet fuel never jumps; one whose jet pack hovers never jumps at hints but
// still jumps at random spots; any other takes a jet-jump hint near it first.
TEST_F(AiPatternWorld, JetPacksDecideBetweenHintsAndRandomSpots) {
  using S = AttackPatterns::State;
  BaseHint* hint = BaseHint::Create(BaseHint::kJetJump, HintAt(VekVector3{10, 0, 0}), 0);
  ASSERT_NE(hint, nullptr);
  HintManager::AddHint(hint);
  struct Case {
    const char* name;
    float recharge;
    bool hover;
    int32_t state;
  };
  const Case cases[] = {
      {"no jet pack", 0.0f, false, S::StateSimple},
      {"a jet pack near a hint", 0.1f, false, S::StateJetJumpHint},
      {"a hovering jet pack near a hint", 0.1f, true, S::StateJetJump},
  };
  for (const Case& c : cases) {
    now = 10.0f;
    type->mJetFuelRechargeRate = c.recharge;
    type->mJetHover = c.hover;
    SoldierInCombat fight(*type);
    ASSERT_NE(fight.soldier, nullptr);
    auto& [soldier, target, controller, command, agent, patterns] = fight;
    now = 18.5f;  // both jump checks are due
    agent.GetAttackHelper().SetVisibleTarget(&target);
    patterns.FSMUpdate(0.1f, false);
    EXPECT_EQ(patterns.GetCurrentState(), c.state) << c.name;
    if (c.state != S::StateSimple) {
      EXPECT_EQ(patterns.GetReturnState(), S::StateSimple) << c.name;
    }
    patterns.HELPERClean();
  }
}

// While the soldier jumps at a jet-jump hint the combat agent takes no interrupt (a grenade lands
// beside it); at the hint before the jump it does.
TEST_F(AiPatternWorld, NoInterruptIsTakenDuringAJumpAtAJetJumpHint) {
  using S = AttackPatterns::State;
  BaseHint* hint = BaseHint::Create(BaseHint::kJetJump, HintAt(VekVector3{10, 0, 0}), 0);
  ASSERT_NE(hint, nullptr);
  HintManager::AddHint(hint);
  // The soldier counts as armed: a grenade interrupts only armed units.
  InterruptHelper::QuestionHooks armed;
  armed.hasWeapon = [](const Controllable*) { return true; };
  InterruptHelper::SetQuestions(armed);
  for (bool jumping : {true, false}) {
    SCOPED_TRACE(jumping);
    now = 10.0f;
    SoldierInCombat fight(*type);
    ASSERT_NE(fight.soldier, nullptr);
    auto& [soldier, target, controller, command, agent, patterns] = fight;
    now = 18.5f;
    agent.GetAttackHelper().SetVisibleTarget(&target);
    patterns.FSMUpdate(0.1f, false);
    ASSERT_EQ(patterns.GetCurrentState(), S::StateJetJumpHint);
    soldier->aiRequests.soldierFlags[0] = jumping;
    controller.SetGrenadeEvent(VekVector3{1, 0, 0});
    agent.UpdateStatePostVision(0.05f);
    EXPECT_EQ(controller.GetQueueCount(), jumping ? 0 : 1);
    patterns.HELPERClean();
  }
  InterruptHelper::SetQuestions({});
}

// At a jet-jump hint the fight still ends when the target is gone (here it turns friendly), but
// not while the unit is in the air: then the patterns finish the jump first.
TEST_F(AiPatternWorld, AtAJetJumpHintALostTargetEndsTheFightUnlessTheUnitIsInTheAir) {
  using S = AttackPatterns::State;
  BaseHint* hint = BaseHint::Create(BaseHint::kJetJump, HintAt(VekVector3{10, 0, 0}), 0);
  ASSERT_NE(hint, nullptr);
  HintManager::AddHint(hint);
  // A jet trooper with a gun, so the fight has a response to hold it in the attack.
  WeaponStore store;
  auto& bullet = store.Make<OrdnanceBulletClass>("hint_bullet");
  bullet.velocity = 500.0f;
  bullet.SetProperty(0x59E94C40, "30");  // damage
  auto& gun = store.Make<WeaponCannonClass>("hint_gun");
  gun.ordnance = &bullet;
  gun.maxRange = 60.0f;
  gun.maxRangeDefaulted = false;
  std::unique_ptr<EntitySoldierClass> armed(
      static_cast<EntitySoldierClass*>(root->Derive(VekHash("armed_jet_trooper").Get())));
  armed->SetProperty(GameObjectClass::kMaxHealth, "100");
  armed->SetProperty(0x2CE1A1D1, "hint_gun");  // weapon slot 0
  armed->SetProperty(0x9E84BC86, "10");        // its clips
  armed->PostReadSetup();
  armed->mJetFuelRechargeRate = 0.1f;
  for (bool jumping : {true, false}) {
    SCOPED_TRACE(jumping);
    now = 10.0f;
    SoldierInCombat fight(*armed);
    ASSERT_NE(fight.soldier, nullptr);
    auto& [soldier, target, controller, command, agent, patterns] = fight;
    ASSERT_NE(soldier->GetWeaponPtr(0), nullptr);
    gPreVision = true;  // the pre-vision pass enters the attack
    agent.FSMUpdate(0.05f, false);
    gPreVision = false;
    ASSERT_EQ(agent.GetCurrentState(), UnitCombatAgent::kAttack);
    now = 18.5f;
    agent.GetAttackHelper().SetVisibleTarget(&target);
    patterns.FSMUpdate(0.1f, false);
    ASSERT_EQ(patterns.GetCurrentState(), S::StateJetJumpHint);
    soldier->aiRequests.soldierFlags[0] = jumping;
    target.SetPerceivedTeam(1);
    agent.FSMUpdate(0.05f, false);  // the post-vision pass decides
    gPreVision = true;
    agent.FSMUpdate(0.05f, false);
    gPreVision = false;
    EXPECT_EQ(agent.GetCurrentState(),
              jumping ? UnitCombatAgent::kAttack : UnitCombatAgent::kLookAround);
    patterns.HELPERClean();
  }
}

// The cover check of a pattern: on its first update with the pattern's cover chance (never at 0,
// always at 1), then again 16 to 25 s later; a cover hint between the unit and its target,
// facing the target, takes it into cover.
TEST_F(AiPatternWorld, APatternLooksForCoverFirstAndThenEvery16To25Seconds) {
  using S = AttackPatterns::State;
  WeaponStore store;
  auto& bullet = store.Make<OrdnanceBulletClass>("cover_bullet");
  bullet.velocity = 500.0f;
  auto& gun = store.Make<WeaponCannonClass>("cover_gun");
  gun.ordnance = &bullet;
  gun.maxRange = 60.0f;
  gun.maxRangeDefaulted = false;
  struct Case {
    const char* name;
    float chance;
    bool hintAtFirst;  // else it is placed 10 s later
    int32_t first, at10, at25;
  };
  const Case cases[] = {
      {"chance 0", 0.0f, true, S::StateSimple, S::StateSimple, S::StateSimple},
      {"chance 1", 1.0f, true, S::StateCover, S::StateCover, S::StateCover},
      {"chance 1, the hint comes later", 1.0f, false, S::StateSimple, S::StateSimple,
       S::StateCover},
  };
  for (const Case& c : cases) {
    HintManager::Reset();
    HintManager::Initialize();
    auto addHint = [] {
      BaseHint* hint = BaseHint::Create(BaseHint::kCover, HintAt(VekVector3{0, 0, 5}), 0);
      ASSERT_NE(hint, nullptr);
      HintManager::AddHint(hint);
    };
    if (c.hintAtFirst) addHint();
    now = 10.0f;
    ArmedAIUnit unit(nullptr);
    unit.SetTeam(1);
    unit.SetPerceivedTeam(1);
    unit.Stand(VekVector3{0, 0, 0});
    unit.Seat().Arm(gun);
    AIUnit target;
    MakeEnemyAt(target, VekVector3{0, 0, 20});
    CmdInfo command = UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(&target));
    RecordingCombatAgent agent(unit.controller.get(), command);
    AttackPatterns& patterns = agent.GetAttackPatterns();
    patterns.HELPERSetNextState(S::StateSimple, c.chance);
    const std::pair<float, int32_t> looks[] = {{10.0f, c.first}, {20.0f, c.at10}, {35.1f, c.at25}};
    for (const auto& [t, state] : looks) {
      now = t;
      if (t == 20.0f && !c.hintAtFirst) addHint();
      agent.GetAttackHelper().SetVisibleTarget(&target);
      patterns.FSMUpdate(0.1f, false);
      EXPECT_EQ(patterns.GetCurrentState(), state) << c.name << " at " << t;
    }
    patterns.HELPERClean();
  }
}

}  // namespace
