// The repair helper and the repair agents: what a unit can give and a target needs, whom a
// repair soldier chooses to help, when aid is given up, and the repair droid's owner.

#include "ai/helpers/RepairHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/ControllerManager.h"
#include "ai/ReserveManager.h"
#include "ai/UnitController.h"
#include "ai/agents/UnitRepairAgent.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "collision/TreeGridStack.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "entity/EntityClass.h"
#include "entity/GameHooks.h"
#include "rules/TeamManager.h"
#include "support/ArenaHeap.h"
#include "support/TestGameObject.h"
#include "weapon/Aimer.h"
#include "weapon/PowerupItem.h"
#include "weapon/WeaponDesc.h"
#include "weapon/WeaponDispenser.h"
#include "weapon/WeaponRepair.h"

namespace {

using collision_world_test::Sphere;

enum : uint32_t {
  kHealthInfantry = 0xF33B41DF,  // categories 0 and 2
  kHealthPerson = 0xF51AD206,    // category 0
  kAmmoVehicle = 0xE728D955,     // category 3
  kRoundsPerClip = 0x7BFF9EC9,
};

// A position that carries weapons (owned) and selects the first.
class AidPosition : public TestPosition {
 public:
  AidPosition(GameObject* owner, int player)
      : TestPosition(owner, &TestGameObject::DefaultClass().controls, player) {}
  ~AidPosition() override {
    for (Weapon* w : weapons) delete w;
  }
  int GetWeaponCount() const override { return int(weapons.size()); }
  Weapon* GetWeaponPtr(int i) const override {
    return i >= 0 && i < int(weapons.size()) ? weapons[size_t(i)] : nullptr;
  }
  int GetWeaponIndex(int) const override { return weapons.empty() ? -1 : current; }
  Aimer* GetAimer(int) const override { return aimer; }
  Aimer* aimer = nullptr;  // not owned
  Weapon* Arm(WeaponClass& definition, int clips) {
    WeaponDesc desc;
    desc.owner = this;
    desc.ammunition = clips;
    weapons.push_back(definition.Build(desc));
    return weapons.back();
  }
  std::vector<Weapon*> weapons;
  int current = 0;
};

// A unit of a run-time kind with a collision body, its own position (a player's when player is
// 0 or more) and a target category, registered with the team registry.
class AidUnit : public TestGameObject {
 public:
  AidUnit(const char* kind, int team, int category, int player)
      : mKind(VekHash(kind).Get()) {
    SetTeam(team);
    SetPerceivedTeam(team);
    SetTargetCategory(category);
    SetMaxHealth(100.0f);
    SetCurHealth(100.0f, false, nullptr);
    SetAlive(true);
    matrix.Reset();
    position = std::make_unique<AidPosition>(this, player);
    GetControllables().Add(&position->mPositionLink, position.get());
  }
  ~AidUnit() override {
    if (controller) position->AddController(nullptr, false);
    controller.reset();
  }
  bool IsRtti(uint32_t hash) const override {
    return hash == mKind || TestGameObject::IsRtti(hash);
  }
  const Controllable* GetControllable() const override { return position.get(); }
  Controllable* GetControllable() override { return position.get(); }
  // A unit controller drives its position.
  UnitController& Drive() {
    controller = std::make_unique<UnitController>(position.get());
    position->AddController(controller.get(), false);
    return *controller;
  }
  std::unique_ptr<AidPosition> position;
  std::unique_ptr<UnitController> controller;

 private:
  uint32_t mKind;
};

// An agent that only lends the repair helper its unit.
class ProbeAgent : public UnitAgent {
 public:
  explicit ProbeAgent(UnitController* c) : UnitAgent(c) {}
  void EnterState() override {}
  void ExitState() override {}
  void UpdateStatePostVision(float) override {}
};

class AiRepair : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    arena = std::make_unique<ArenaHeap>(8u << 20);
    CollisionWorld::SetUp();
    TreeGridStack::SizePool();
    PathFinder::Initialize();
    PathManager::Initialize();
    AIPath::InitPools();
    TeamManager::Init();
    // The sides' reinforcements as a mission gives them: neither side is in its end game.
    for (int team = 1; team <= 2; ++team) TeamManager::GetTeam(team)->SetReinforcementCount(100);
    ReserveManager::Init();
    now = 10.0f;
    GameHooks::missionTime = [] { return now; };
    tool = std::make_unique<WeaponRepairClass>(VekHash("test_repair_tool").Get());
    tool->SetProperty(kRoundsPerClip, "10");
    tool->SetProperty(kHealthInfantry, "5");
    tool->SetProperty(kAmmoVehicle, "1");
    medkit = std::make_unique<PowerupItemClass>(VekHash("test_medkit").Get());
    medkit->SetProperty(kHealthPerson, "50");
    dispenser = std::make_unique<WeaponDispenserClass>(VekHash("test_dispenser").Get());
    dispenser->itemClass = medkit.get();
  }
  void TearDown() override {
    units.clear();
    Thread::Reset();
    TeamManager::Init();
    ReserveManager::Reset();
    PathManager::Reset();
    PathFinder::Reset();
    CollisionWorld::TearDown();
    tool.reset();
    dispenser.reset();
    medkit.reset();
    MemoryPool::DestroyAll();
    GameHooks::Reset();
    arena.reset();
  }
  AidUnit& Unit(const char* kind, const VekVector3& at, int team = 1, int category = 0,
                int player = -1) {
    units.push_back(std::make_unique<AidUnit>(kind, team, category, player));
    AidUnit& u = *units.back();
    u.matrix.SetTranslation(at);
    auto* body = Make(kCollisionSoft, Sphere(0.5f), at, 0.5f, &u);
    u.collision = body;
    EXPECT_TRUE(CollisionManager::AddSoftBody(body));
    TeamManager::AddObject(&u);
    return u;
  }
  // A medkit lying at the point (the pool and the scheduler take it away at tear-down).
  void Medkit(const VekVector3& at) {
    EntityDesc desc;
    desc.matrix.Reset();
    desc.matrix.SetTranslation(at);
    ASSERT_NE(medkit->Build(desc), nullptr);
  }
  std::unique_ptr<ArenaHeap> arena;
  std::unique_ptr<WeaponRepairClass> tool;
  std::unique_ptr<PowerupItemClass> medkit;
  std::unique_ptr<WeaponDispenserClass> dispenser;
  std::vector<std::unique_ptr<AidUnit>> units;
  static inline float now = 0.0f;
};

TEST_F(AiRepair, AidMasksComeFromToolsAndDispensersWithAmmunitionLeft) {
  AidUnit& medic = Unit("EntitySoldier", {0, 0, 0});
  UnitController& ctrl = medic.Drive();
  ProbeAgent agent(&ctrl);
  RepairHelper helper(&agent);
  uint32_t health = 0xFF, ammo = 0xFF;
  helper.CalcMyAidTypes(&health, &ammo);
  EXPECT_EQ(health, 0u);
  EXPECT_EQ(ammo, 0u);
  medic.position->Arm(*tool, 2);
  helper.CalcMyAidTypes(&health, &ammo);
  EXPECT_EQ(health, 0x05u);
  EXPECT_EQ(ammo, 0x08u);
  // A dispenser of pick-ups adds what the pick-up serves; an empty tool adds nothing.
  AidUnit& other = Unit("EntitySoldier", {50, 0, 0});
  ProbeAgent otherAgent(&other.Drive());
  RepairHelper second(&otherAgent);
  other.position->Arm(*tool, 0);
  other.position->Arm(*dispenser, 3);
  second.CalcMyAidTypes(&health, &ammo);
  EXPECT_EQ(health, 0x01u);
  EXPECT_EQ(ammo, 0u);
}

TEST_F(AiRepair, ANeedAPickupNearbyServesAlreadyDoesNotCount) {
  AidUnit& medic = Unit("EntitySoldier", {0, 0, 0});
  ProbeAgent agent(&medic.Drive());
  RepairHelper helper(&agent);
  AidUnit& hurt = Unit("EntitySoldier", {40, 0, 0});
  RepairHelper::AidType aid;
  EXPECT_FALSE(helper.FindAidNeed(&hurt, 0x05, 0x08, &aid, true));  // full health
  hurt.SetCurHealth(50.0f, false, nullptr);
  ASSERT_TRUE(helper.FindAidNeed(&hurt, 0x05, 0x08, &aid, true));
  EXPECT_EQ(aid.category, 0);
  EXPECT_EQ(aid.kind, RepairHelper::kHealth);
  EXPECT_FALSE(helper.FindAidNeed(&hurt, 0x04, 0x08, &aid, true));  // not his category
  // Category 7 never needs aid: no mask has its bit.
  AidUnit& odd = Unit("EntitySoldier", {-40, 0, 0}, 1, 7);
  odd.SetCurHealth(10.0f, false, nullptr);
  EXPECT_FALSE(helper.FindAidNeed(&odd, 0x7F, 0x7F, &aid, true));
  // A medkit 10 m away serves him already; 20 m away it does not.
  Medkit({40, 0, 10});
  EXPECT_FALSE(helper.FindAidNeed(&hurt, 0x05, 0x08, &aid, true));
  EXPECT_TRUE(helper.FindAidNeed(&hurt, 0x05, 0x08, &aid, false));
  AidUnit& far = Unit("EntitySoldier", {40, 0, -25});
  far.SetCurHealth(50.0f, false, nullptr);
  EXPECT_TRUE(helper.FindAidNeed(&far, 0x05, 0x08, &aid, true));
}

// Whom a repair soldier helps: a human within 30 m who faces him (by less than about 139
// degrees away) or stands still at once, even with a nearer idle vehicle; never an AI soldier;
// otherwise the nearest idle unit. Searches come at most every 5 s, the first at once.
TEST_F(AiRepair, TheRecipientIsAFacingHumanAtOnceElseTheNearestIdleUnit) {
  AidUnit& medic = Unit("EntitySoldier", {0, 0, 0});
  medic.position->Arm(*tool, 2);
  UnitController& ctrl = medic.Drive();
  UnitRepairAgent agent(&ctrl, nullptr);
  // A hurt AI soldier standing close: never chosen.
  AidUnit& bot = Unit("EntitySoldier", {3, 0, 0});
  bot.SetCurHealth(20.0f, false, nullptr);
  EXPECT_FALSE(agent.FindRecipient());
  // An idle AI vehicle (category 3 needs ammunition here: its weapons lack clips).
  AidUnit& idle = Unit("EntityHover", {10, 0, 0}, 1, 0);
  idle.SetCurHealth(50.0f, false, nullptr);
  AidUnit& moving = Unit("EntityHover", {6, 0, 0}, 1, 0);
  moving.SetCurHealth(50.0f, false, nullptr);
  moving.velocity = VekVector3{3, 0, 0};
  ASSERT_TRUE(agent.FindRecipient());
  EXPECT_EQ(agent.GetRecipient(), &idle);

  // A human 20 m away, moving and turned 120 degrees from the medic: taken at once.
  ReserveManager::Reset();
  AidUnit& human = Unit("EntityHover", {20, 0, 0}, 1, 0, 0);
  human.SetCurHealth(50.0f, false, nullptr);
  human.velocity = VekVector3{0, 0, 3};
  const float a = 2.0943951f;  // 120 degrees from the direction back to the medic (-X)
  const VekVector3 z{-std::cos(a), 0, std::sin(a)};
  human.matrix = VekMatrix(CrossProduct(gVectorUnitY, z), gVectorUnitY, z, {20, 0, 0});
  ASSERT_TRUE(agent.FindRecipient());
  EXPECT_EQ(agent.GetRecipient(), &human);
  // Turned 150 degrees away and moving: not taken at once, and not idle: the idle vehicle.
  const float b = 2.6179939f;
  const VekVector3 z2{-std::cos(b), 0, std::sin(b)};
  human.matrix = VekMatrix(CrossProduct(gVectorUnitY, z2), gVectorUnitY, z2, {20, 0, 0});
  ReserveManager::Reset();
  ASSERT_TRUE(agent.FindRecipient());
  EXPECT_EQ(agent.GetRecipient(), &idle);
}

TEST_F(AiRepair, RecipientSearchesComeAtMostEveryFiveSeconds) {
  AidUnit& medic = Unit("EntitySoldier", {0, 0, 0});
  medic.position->Arm(*tool, 2);
  UnitController& ctrl = medic.Drive();
  UnitRepairAgent agent(&ctrl, nullptr);
  EXPECT_EQ(agent.GetNextRecipientSearch(), -1.0f);
  // Without a post the unit stands; the state machine still starts.
  gPreVision = true;
  agent.Update(0.5f, false);
  gPreVision = false;
  EXPECT_EQ(agent.GetCurrentState(), UnitRepairAgent::kStart);
}

// Coming no closer for 20 s gives the aid up only when the unit has no path left (or is stuck).
TEST_F(AiRepair, AidIsGivenUpAfterTwentySecondsOnlyWithoutAPath) {
  AidUnit& medic = Unit("EntitySoldier", {0, 0, 0});
  medic.position->Arm(*tool, 2);
  ProbeAgent agent(&medic.Drive());
  RepairHelper helper(&agent);
  AidUnit& hurt = Unit("EntityHover", {30, 0, 0});
  hurt.SetCurHealth(50.0f, false, nullptr);
  helper.SetAidType({0, RepairHelper::kHealth});
  helper.Init();
  now = 25.0f;
  AIPath* path = AIPath::Create();
  path->Append({30, 0, 0});
  path->Append({30, 0, 0});
  medic.position->SetPath(path, true, false);
  path->Release();
  ASSERT_TRUE(medic.position->HasPath());
  EXPECT_TRUE(helper.DoRepair(0.5f, &hurt));  // 15 s: on its way
  now = 31.0f;
  EXPECT_TRUE(helper.DoRepair(0.5f, &hurt));  // 21 s, but a path is left
  medic.position->SetDestCurrent();           // the path is gone
  ASSERT_FALSE(medic.position->HasPath());
  EXPECT_FALSE(helper.DoRepair(0.5f, &hurt));
  // The target stays reserved for the medic meanwhile.
  EXPECT_TRUE(ReserveManager::IsReservedBy(&hurt, &medic, ReserveManager::kRepairTarget));
}

// Lined up on a target 3 m ahead: a repair tool fires every update and gives up once 8 s of
// aid raised no health (a rise starts the window again); a dispenser drops one pick-up per aid
// cycle, a new cycle starting only after the line was lost.
TEST_F(AiRepair, LinedUpAidIsJudgedByRisingHealthAndADispenserDropsOncePerCycle) {
  AimerClass aimerClass;
  VekMatrix mount;
  mount.Reset();
  struct Case {
    bool dispenser;
  };
  for (const Case& c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.dispenser);
    now = 10.0f;
    AidUnit& medic = Unit("EntitySoldier", {0, 0, 100.0f * float(units.size())});
    const VekVector3 origin = medic.matrix.GetTranslation();
    Aimer aimer(&aimerClass, medic.position.get(), &mount);
    aimer.SetSoldierInfo(origin, {0, 0, 1});
    medic.position->aimer = &aimer;
    medic.position->aimOrigin = origin;
    medic.position->aimDirection = VekVector3{0, 0, 1};
    if (c.dispenser) {
      medic.position->Arm(*dispenser, 3);
    } else {
      medic.position->Arm(*tool, 2);
    }
    ProbeAgent agent(&medic.Drive());
    RepairHelper helper(&agent);
    AidUnit& hurt = Unit("EntityHover", origin + VekVector3{0, 0, 3});
    hurt.SetCurHealth(50.0f, false, nullptr);
    helper.SetAidType({0, RepairHelper::kHealth});
    helper.Init();
    int fires = 0;
    auto update = [&]() {
      medic.position->ResetControls();
      const bool going = helper.DoRepair(0.5f, &hurt);
      fires += medic.position->GetFireRequest() ? 1 : 0;
      return going;
    };
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(update());
      now += 1.0f;
    }
    EXPECT_EQ(fires, c.dispenser ? 1 : 4);
    EXPECT_EQ(helper.GetFirstAidTime(), 10.0f);
    // The health rises within the window: a new window from then.
    hurt.SetCurHealth(60.0f, false, nullptr);
    now = 18.5f;
    EXPECT_TRUE(update());
    EXPECT_EQ(helper.GetFirstAidTime(), 18.5f);
    // No rise in the next 8 s: given up.
    now = 27.0f;
    EXPECT_FALSE(update());
    medic.position->aimer = nullptr;
  }
}

// The repair droid dies as soon as its owner is gone; with nothing to mend it goes back.
TEST_F(AiRepair, TheRepairDroidReturnsToItsOwnerAndDiesWithoutOne) {
  AidUnit& droid = Unit("EntityDroid", {0, 0, 0});
  droid.position->Arm(*tool, 2);
  UnitController& ctrl = droid.Drive();
  auto owner = std::make_unique<AidUnit>("EntitySoldier", 1, 0, 0);
  owner->matrix.SetTranslation({10, 0, 0});
  AidUnit& target = Unit("EntityHover", {5, 0, 0});  // at full health
  DroidRepairAgent agent(&ctrl, &target, owner.get());
  gPreVision = true;
  for (int i = 0; i < 3; ++i) agent.Update(0.5f, false);  // start, nothing to mend, back
  gPreVision = false;
  EXPECT_EQ(agent.GetCurrentState(), DroidRepairAgent::kReturn);
  agent.Update(0.5f, true);
  EXPECT_TRUE(droid.IsAlive());
  owner.reset();
  agent.Update(0.5f, true);
  EXPECT_FALSE(droid.IsAlive());
}

}  // namespace
