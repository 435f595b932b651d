#include "ai/UnitController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AIUnitFixture.h"
#include "ai/ControllerManager.h"
#include "ai/UnitDroidController.h"
#include "ai/UnitFlyController.h"
#include "ai/UnitMobileController.h"
#include "ai/UnitStationaryController.h"
#include "entity/GameHooks.h"
#include "rules/Character.h"
#include "rules/TeamManager.h"
#include "support/TestGameObject.h"
#include "weapon/DamageDesc.h"

namespace {

TEST(AiUnitController, MailboxCapsDropTheExtraEntriesAndANullOwnerRecordsNothing) {
  TestGameObject unit;
  unit.AddDriver();
  UnitController c(unit.driver.get());
  TestGameObject other;
  other.SetAlive(true);
  for (int i = 0; i < 21; ++i) c.AddAudibleEnemy(VekHandle<const GameObject>(&other));
  for (int i = 0; i < 11; ++i) c.AddVehicleEvent(VekHandle<GameObject>(&other));
  for (int i = 0; i < 9; ++i) c.AddFriendlyFire(&other);
  EXPECT_EQ(c.GetAudibleCount(), 20);
  EXPECT_EQ(c.GetVehicleEventCount(), 10);
  EXPECT_EQ(c.GetFriendlyFireCount(), 8);
  EXPECT_EQ(c.GetFriendlyFire(8), nullptr);

  c.SetDamaged(nullptr, true, VekVector3{1.0f, 0.0f, 0.0f});
  EXPECT_FALSE(c.IsDamaged());
  EXPECT_FALSE(c.IsShot());
  Character attacker;
  c.SetDamaged(&attacker, true, VekVector3{1.0f, 0.0f, 0.0f});
  EXPECT_TRUE(c.IsDamaged() && c.IsShot());
  EXPECT_EQ(c.GetDamageOwner(), &attacker);
}

// A hit alerts the AI of the unit hit only when it comes from an enemy team and is worth more
// than one point against the unit or against a shield.
TEST(AiUnitController, OnlyAnEnemysHitOfMoreThanOnePointAlertsTheUnit) {
  struct Case {
    const char* name;
    int ownerTeam;  // the unit is on team 1: team 2 its enemy, team 3 neutral
    float damage;
    float shieldScale;
    bool alerted;
  };
  const Case cases[] = {
      {"an enemy's hit", 2, 10, 1, true},
      {"a team-mate's hit", 1, 10, 1, false},
      {"a neutral's hit", 3, 10, 1, false},
      {"an enemy's hit of one point", 2, 1, 1, false},
      {"an enemy's one point that a shield would feel twice", 2, 1, 2, true},
  };
  TeamManager::Init();
  TeamManager::GetTeam(1)->SetAffiliation(1, 1);
  TeamManager::GetTeam(1)->SetAffiliation(2, -1);
  TeamManager::GetTeam(1)->SetAffiliation(3, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGameObject unit;
    unit.SetTeam(1);
    unit.SetMaxHealth(100.0f);
    unit.SetCurHealth(100.0f, false, nullptr);
    unit.AddDriver();
    auto* controller = new UnitController(unit.driver.get());
    unit.driver->AddController(controller, false);  // the unit owns and releases it
    Character attacker;
    DamageDesc desc;
    desc.owner.character = &attacker;
    desc.owner.team = c.ownerTeam;
    desc.damage = c.damage;
    desc.scale[DamageDesc::kShield] = c.shieldScale;
    unit.ApplyDamage(desc, Damageable::kDamageAll);
    EXPECT_LT(unit.GetCurHealth(), 100.0f);  // every case is a hit that took health
    EXPECT_EQ(controller->IsDamaged(), c.alerted);
    EXPECT_EQ(controller->GetDamageOwner(), c.alerted ? &attacker : nullptr);
  }
  TeamManager::Init();
}

// Events left between two turns are seen by exactly one post-vision pass; the pre-vision pass
// leaves them.
TEST(AiUnitController, EventsAreSeenByExactlyOnePostVisionPass) {
  TestGameObject unit;
  unit.AddDriver();
  UnitController c(unit.driver.get());
  Character attacker;
  c.SetDamaged(&attacker, false, {});
  c.SetGrenadeEvent(VekVector3{0.0f, 0.0f, 2.0f});
  gPreVision = true;
  c.Update(0.05f);
  EXPECT_TRUE(c.IsDamaged() && c.IsGrenadeEvent());
  gPreVision = false;
  c.Update(0.05f);
  EXPECT_FALSE(c.IsDamaged());
  EXPECT_FALSE(c.IsGrenadeEvent());
  EXPECT_EQ(c.GetAudibleCount(), 0);
}

TEST(AiUnitController, AFullPotentiallyVisibleHeapKeepsTheBestKeys) {
  UnitController c;
  for (int key = 1; key <= UnitController::kPVCapacity; ++key) c.AddPVEnemy({}, key * 10);
  EXPECT_EQ(c.GetPVKey(1), 1120);
  c.AddPVEnemy({}, 10);  // equal to the smallest leaf: dropped
  c.AddPVEnemy({}, 5);
  EXPECT_EQ(c.GetPVCount(), UnitController::kPVCapacity);
  std::vector<int> keys;
  for (int i = 1; i <= c.GetPVCount(); ++i) keys.push_back(c.GetPVKey(i));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 10), 1);
  c.AddPVEnemy({}, 5000);  // better than all: takes the smallest leaf's slot and rises
  EXPECT_EQ(c.GetPVKey(1), 5000);
  keys.clear();
  for (int i = 1; i <= c.GetPVCount(); ++i) keys.push_back(c.GetPVKey(i));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 10), 0);
  for (int i = 2; i <= c.GetPVCount(); ++i) EXPECT_LE(c.GetPVKey(i), c.GetPVKey(i / 2));
}

template <class Kind>
std::vector<int> StatesOf(Controllable* unit) {
  std::vector<int> states;
  for (int command = 0; command <= 11; ++command) {
    Kind c(unit);
    c.QueueCommand(UnitCmdInfo(command));
    gPreVision = true;
    c.Update(0.05f);
    gPreVision = false;
    states.push_back(c.GetCurrentState());
  }
  return states;
}

// One row per kind: the state each command number leads to from a fresh controller (0: the
// command changes no state).
TEST(AiUnitController, EachKindMapsCommandsToItsStates) {
  TestGameObject unit;
  unit.AddDriver();
  Controllable* seat = unit.driver.get();
  EXPECT_EQ(StatesOf<UnitMobileController>(seat),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 0, 9, 10, 11, 0}));
  EXPECT_EQ(StatesOf<UnitStationaryController>(seat),
            (std::vector<int>{0, 1, 2, 1, 0, 0, 6, 0, 0, 0, 0, 0}));
  EXPECT_EQ(StatesOf<UnitFlyController>(seat),
            (std::vector<int>{0, 0, 2, 7, 4, 0, 0, 0, 0, 0, 11, 0}));
  EXPECT_EQ(StatesOf<UnitDroidController>(seat),
            (std::vector<int>{0, 0, 2, 3, 0, 0, 0, 8, 0, 0, 0, 0}));
}

TEST(AiUnitController, TheDefendStateChoosesItsAgentBySoldierType) {
  using K = UnitController::AgentKind;
  struct Case {
    int state, soldierType;
    K agent;
  };
  const Case cases[] = {
      {3, 0, K::kScout},   {3, 3, K::kRepair}, {3, 4, K::kRepair}, {3, 1, K::kTrooper},
      {3, 6, K::kTrooper}, {1, 0, K::kWait},   {2, 0, K::kCombat}, {5, 0, K::kBoard},
      {7, 0, K::kNone},    {8, 0, K::kNone},   {11, 0, K::kHold},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnitController::BaseAgentFor(c.state, c.soldierType), c.agent)
        << "state " << c.state << ", soldier type " << c.soldierType;
  }
}

// Walkers, hover vehicles and flyers may wait for passengers for 4 s after their controller is
// made; every other unit, a gunner in one of their seats or turrets among them, never.
TEST(AiUnitController, OnlyAVehiclesOwnControllerMayWaitForPassengers) {
  // A position of the vehicle that is an entity of its own (a passenger seat or a turret).
  class OwnEntityPosition : public TestPosition {
   public:
    OwnEntityPosition(GameObject* vehicle, Entity* self)
        : TestPosition(vehicle, nullptr, -1), mSelf(self) {}
    Entity* GetEntity() override { return mSelf; }
    const Entity* GetEntity() const override { return mSelf; }

   private:
    Entity* mSelf;
  };
  struct Case {
    const char* vehicle;
    const char* position;  // null: the vehicle's own controllable
    float deadline;
  };
  const Case cases[] = {
      {"EntityWalker", nullptr, 104.0f},          {"EntityHover", nullptr, 104.0f},
      {"EntityFlyer", nullptr, 104.0f},           {"EntitySoldier", nullptr, 0.0f},
      {"EntityGorvak", nullptr, 0.0f},            {"EntityWalker", "PassengerSlot", 0.0f},
      {"EntityHover", "MountedTurret", 0.0f},     {"EntityFlyer", "PassengerSlot", 0.0f},
  };
  GameHooks::missionTime = [] { return 100.0f; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vehicle) + " " + (c.position ? c.position : "itself"));
    AIUnit vehicle(c.vehicle);
    AIUnit self(c.position);
    OwnEntityPosition seat(&vehicle, &self);
    Controllable* unit = c.position != nullptr ? static_cast<Controllable*>(&seat) : &vehicle.Unit();
    UnitController controller(unit);
    EXPECT_FLOAT_EQ(controller.GetSecondaryWaitDeadline(), c.deadline);
  }
  GameHooks::Reset();
}

TEST(AiUnitController, AFlyerToldToDefendTwiceEntersTheFlyStateOnce) {
  class Counting : public UnitFlyController {
   public:
    using UnitFlyController::UnitFlyController;
    void EnterState() override {
      ++enters;
      UnitFlyController::EnterState();
    }
    int enters = 0;
  };
  Counting c(nullptr);
  gPreVision = true;
  c.ForceCommand(UnitDefendInfo(nullptr));
  c.Update(0.05f);
  c.ForceCommand(UnitDefendInfo(nullptr));
  c.Update(0.05f);
  gPreVision = false;
  EXPECT_EQ(c.GetCurrentState(), UnitController::kStateFly);
  EXPECT_EQ(c.enters, 1);
}

}  // namespace

// A soldier seen standing among at least two other soldiers within 9 m, none of them a friend
// of the looker, is in a crowd for 5 s; a seen soldier is tested at most every 5 s.
TEST(AiUnitControllerCrowd, ASoldierSeenAmongTwoOthersIsInACrowdUnlessAFriendIsNear) {
  static float now = 100.0f;
  GameHooks::missionTime = [] { return now; };
  TeamManager::Init();
  AIUnit looker, seen, second, third, helper;
  TestGameObject notASoldier;
  auto place = [](GameObject& o, int team, float x) {
    TeamManager::RemoveObject(&o);
    o.SetTeam(team);
    o.SetPerceivedTeam(team);
    static_cast<TestGameObject&>(o).matrix.GetTranslation() = VekVector3{x, 0.0f, 0.0f};
    TeamManager::AddObject(&o);
    TeamManager::UpdatePositions();
  };
  place(looker, 1, -30.0f);
  place(seen, 2, 0.0f);
  place(second, 3, 3.0f);  // an enemy of the seen soldier counts too
  place(notASoldier, 2, 4.0f);
  place(helper, 1, 50.0f);
  seen.driver->AddController(seen.controller.release(), false);
  const Controller* c = seen.driver->GetController();
  auto look = [&](float at) {
    now = at;
    looker.controller->SetVisibleObject(&seen, VekVector3{});
    return c->IsInCrowd();
  };
  EXPECT_FALSE(look(100.0f));  // two soldiers
  place(third, 2, -5.0f);
  EXPECT_FALSE(look(104.0f));  // tested at 100: not again before 105
  EXPECT_TRUE(look(105.5f));
  EXPECT_TRUE(look(110.0f));  // in a crowd until 110.5, not tested again
  place(helper, 1, 6.0f);     // a friend of the looker joins them
  EXPECT_FALSE(look(111.0f));
  place(helper, 1, 50.0f);
  EXPECT_TRUE(look(116.6f));
  TeamManager::Clear();
  GameHooks::Reset();
}
