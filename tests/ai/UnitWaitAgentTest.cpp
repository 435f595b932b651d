// The wait agent (look points near the first heading, a gunner that leaves a gun that cannot
// move) and the wait-for-passengers agent of real hover vehicles and flyers (a full vehicle, a
// seat still reserved after the deadline, a flyer that takes off when disturbed, the call to
// board).

#include "ai/agents/UnitWaitAgent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AIUnitFixture.h"
#include "ai/AIUtil.h"
#include "ai/SquadCommands.h"
#include "ai/UnitFlyController.h"
#include "ai/UnitMobileController.h"
#include "ai/UnitStationaryController.h"
#include "ai/helpers/InterruptHelper.h"
#include "rules/Character.h"
#include "VehicleAgentWorld.h"

namespace {

// A gun that only looks ahead (as an armed building's does), whatever it is.
class LookAheadController : public UnitStationaryController {
 public:
  explicit LookAheadController(Controllable* unit) : UnitStationaryController(unit) {
    mLookAheadOnly = true;
  }
};

std::vector<SquadCommands::SquadCommandOrder>& Shouts() {
  static std::vector<SquadCommands::SquadCommandOrder> shouts;
  return shouts;
}

class AiWaitAgent : public VehicleAgentWorld {
 protected:
  void SetUp() override {
    VehicleAgentWorld::SetUp();
    Shouts().clear();
    SquadCommands::sShoutObserver = [](const SquadCommands::SquadCommandOrder& o) {
      Shouts().push_back(o);
    };
    // Nobody fights here: seen and heard enemies are not worth a combat command.
    InterruptHelper::QuestionHooks q;
    q.engageInCombat = [](const Controllable*, const GameObject*) { return false; };
    q.hasWeapon = [](const Controllable*) { return true; };
    InterruptHelper::SetQuestions(q);
  }
  void TearDown() override {
    controllers.clear();
    for (Character* c : characters) c->SetVehicle(nullptr);
    characters.clear();
    owned.clear();
    SquadCommands::sShoutObserver = nullptr;
    InterruptHelper::SetQuestions({});
    AIUtil::gStationaryWaitTime = 10.0f;
    VehicleAgentWorld::TearDown();
  }
  // A hover with its pilot, waiting for passengers after its first turn: its controller.
  UnitController* WaitingHover(EntityHover** out) {
    EntityHover* hover = Hover({0.0f, 1.5f, 0.0f});
    *out = hover;
    if (hover == nullptr) return nullptr;
    Seat(hover);
    UnitController* ctrl = Control<UnitMobileController>(hover);
    ctrl->ForceCommand(UnitWaitSecondaryInfo());
    Turn(ctrl);
    return ctrl;
  }
  // A character of team 1 seated in the vehicle (its pilot), without the strategy's reassignment.
  Character* Seat(Controllable* vehicle) {
    owned.push_back(std::make_unique<Character>());
    Character* c = owned.back().get();
    c->Init(1, "pilot", 0);
    c->SetVehicle(vehicle);
    vehicle->SetCharacter(c);
    characters.push_back(c);
    return c;
  }
  std::vector<std::unique_ptr<Character>> owned;
  std::vector<Character*> characters;
};

float YawBetween(const VekVector3& a, const VekVector3& b) {
  const float c = DotProduct(Normalize(VekVector3{a.x, 0, a.z}), Normalize(VekVector3{b.x, 0, b.z}));
  return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c)));
}

}  // namespace

// Look points lie 1000 m out within 75 degrees of the first heading, within 30 for a gun that
// only looks ahead; over many draws both limits are nearly reached.
TEST_F(AiWaitAgent, LookPointsStayNearTheFirstHeading) {
  struct Case {
    bool lookAheadOnly;
    float limit;
  };
  for (const Case c : {Case{false, 1.3089969f}, Case{true, 0.5235988f}}) {
    AIUnit gun("MountedTurret");
    gun.maxSpeed = 0.0f;
    gun.Place({10.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    float widest = 0.0f;
    for (int i = 0; i < 60; ++i) {
      UnitController* ctrl =
          c.lookAheadOnly ? static_cast<UnitController*>(Control<LookAheadController>(&gun.Unit()))
                          : Control<UnitStationaryController>(&gun.Unit());
      ctrl->ForceCommand(UnitCmdInfo(CmdInfo::kWait));
      Turn(ctrl);
      UnitAgent* agent = ctrl->GetAgent();
      ASSERT_NE(agent, nullptr);
      ASSERT_TRUE(agent->IsRtti(UnitWaitAgent::rttiHashUnitWaitAgent));
      const VekVector3 look = static_cast<UnitWaitAgent*>(agent)->GetLookPos() - VekVector3{10, 0, 0};
      EXPECT_NEAR(Length(look), 1000.0f, 1.0f);
      const float yaw = YawBetween(look, {1.0f, 0.0f, 0.0f});
      EXPECT_LE(yaw, c.limit + 1e-3f);
      widest = std::fmax(widest, yaw);
    }
    EXPECT_GT(widest, 0.8f * c.limit) << c.lookAheadOnly;
    controllers.clear();
  }
}

// A gun seat of a building that points its own way (the building faces +Z, the gun +X): the
// look points stay within 30 degrees of where the gun pointed when its gunner took it.
class TurnedSeat : public TestPosition {
 public:
  using TestPosition::TestPosition;
  const VekMatrix& GetMatrix() const override { return seatMatrix; }
  VekMatrix seatMatrix;
};

class BuildingGun : public AIUnit {
 public:
  BuildingGun()
      : AIUnit("EntityBuilding", [](GameObject* owner) -> std::unique_ptr<TestPosition> {
          return std::make_unique<TurnedSeat>(owner, nullptr, -1);
        }) {}
  TurnedSeat& Seat() { return static_cast<TurnedSeat&>(*driver); }
};

TEST_F(AiWaitAgent, ABuildingsGunLooksAheadAlongTheGunNotTheBuilding) {
  BuildingGun gun;
  gun.maxSpeed = 0.0f;
  gun.Place({10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
  const VekVector3 seatAt{12.0f, 3.0f, 0.0f};
  gun.Seat().seatMatrix =
      VekMatrix(VekVector3{0, 0, -1}, VekVector3{0, 1, 0}, VekVector3{1, 0, 0}, seatAt);
  for (int i = 0; i < 20; ++i) {
    UnitController* ctrl = Control<UnitStationaryController>(&gun.Unit());
    ASSERT_TRUE(ctrl->IsLookAheadOnly());
    ctrl->ForceCommand(UnitCmdInfo(CmdInfo::kWait));
    Turn(ctrl);
    auto* agent = static_cast<UnitWaitAgent*>(ctrl->GetAgent());
    ASSERT_NE(agent, nullptr);
    EXPECT_LE(YawBetween(agent->GetLookPos() - seatAt, {1.0f, 0.0f, 0.0f}), 0.5235988f + 1e-3f);
  }
}

// A gunner of a gun that cannot move leaves it after gStationaryWaitTime without a target; a
// moment with a target starts the count again. A unit that can move never leaves.
TEST_F(AiWaitAgent, AGunnerLeavesAGunThatSeesNothingForTheWaitTime) {
  AIUtil::gStationaryWaitTime = 10.0f;
  AIUnit gun("EntityBuilding");
  gun.maxSpeed = 0.0f;
  gun.SetTeam(1);
  gun.SetPerceivedTeam(1);
  AIUnit enemy("EntitySoldier");
  enemy.SetTeam(2);
  enemy.SetPerceivedTeam(2);
  enemy.SetAlive(true);
  enemy.SetMaxHealth(100.0f);
  enemy.Place({0.0f, 0.0f, 30.0f});
  UnitController* ctrl = Control<UnitStationaryController>(&gun.Unit());
  ctrl->ForceCommand(UnitCmdInfo(CmdInfo::kWait));
  Turn(ctrl);
  auto* agent = static_cast<UnitWaitAgent*>(ctrl->GetAgent());
  ASSERT_NE(agent, nullptr);
  EXPECT_FLOAT_EQ(agent->GetIdleSince(), 100.0f);
  now = 108.0f;
  ctrl->SetVisibleObject(&enemy, enemy.GetMatrix().GetTranslation());
  Turn(ctrl);
  EXPECT_FLOAT_EQ(agent->GetIdleSince(), 108.0f);
  ctrl->SetVisibleObject(nullptr, VekVector3{});
  enemy.SetAlive(false);  // gone: the target is lost
  now = 117.9f;
  Turn(ctrl);
  EXPECT_FALSE(gun.Unit().HasExitRequest());
  now = 118.1f;
  Turn(ctrl);
  EXPECT_TRUE(gun.Unit().HasExitRequest());
  EXPECT_EQ(gun.Unit().GetExitRequest(), nullptr);

  AIUnit walker("EntityWalker");
  UnitController* mobile = Control<UnitMobileController>(&walker.Unit());
  mobile->ForceCommand(UnitCmdInfo(CmdInfo::kWait));
  Turn(mobile);
  now = 200.0f;
  Turn(mobile);
  EXPECT_FALSE(walker.Unit().HasExitRequest());
}

// A full vehicle ends its wait at once and moves the deadline to now (so no new wait follows).
TEST_F(AiWaitAgent, AFullVehicleEndsItsWaitAtOnce) {
  EntityHover* hover = Hover({0.0f, 1.5f, 0.0f});
  ASSERT_NE(hover, nullptr);
  Seat(hover);
  UnitController* ctrl = Control<UnitMobileController>(hover);
  EXPECT_FLOAT_EQ(ctrl->GetSecondaryWaitDeadline(), 104.0f);
  ctrl->ForceCommand(UnitWaitSecondaryInfo());
  Turn(ctrl);
  UnitAgent* agent = ctrl->GetAgent();
  ASSERT_NE(agent, nullptr);
  ASSERT_TRUE(agent->IsRtti(UnitWaitSecondaryAgent::rttiHashUnitWaitSecondaryAgent));
  EXPECT_EQ(agent->GetCurrentState(), UnitWaitSecondaryAgent::kWait);
  // Every seat gets a controller: the pilot's is ctrl's stand-in, the passengers' their own.
  std::vector<std::unique_ptr<UnitController>> seated;
  for (Controllable* seat : hover->GetControllables()) {
    seated.push_back(std::make_unique<UnitMobileController>(seat));
    seat->AddController(seated.back().get(), false);
  }
  now = 101.0f;
  Turn(ctrl);
  EXPECT_TRUE(ctrl->GetAgent() == nullptr || ctrl->GetAgent()->IsDone());
  EXPECT_FLOAT_EQ(ctrl->GetSecondaryWaitDeadline(), 101.0f);
  for (Controllable* seat : hover->GetControllables()) seat->AddController(nullptr, false);
}

// After the deadline the vehicle still waits while a unit of its side holds a seat reservation;
// an enemy's reservation does not hold it, and it goes once the last friendly one lapses.
TEST_F(AiWaitAgent, AfterTheDeadlineAReservedSeatKeepsTheVehicleWaiting) {
  EntityHover* hover = nullptr;
  UnitController* ctrl = WaitingHover(&hover);
  ASSERT_NE(ctrl, nullptr);
  AIUnit friendly, enemy;
  friendly.SetTeam(1);
  enemy.SetTeam(2);
  now = 102.5f;  // a claim lives 3 s after it was made
  ReserveManager::Reserve(hover, &friendly, ReserveManager::kVehicleSeat);
  ReserveManager::Reserve(hover, &enemy, ReserveManager::kVehicleSeat);
  now = 103.9f;
  Turn(ctrl);
  ASSERT_NE(ctrl->GetAgent(), nullptr);
  EXPECT_FALSE(ctrl->GetAgent()->IsDone());
  now = 105.0f;
  Turn(ctrl);
  ASSERT_NE(ctrl->GetAgent(), nullptr);
  EXPECT_FALSE(ctrl->GetAgent()->IsDone());
  ReserveManager::Reset();
  ReserveManager::Reserve(hover, &enemy, ReserveManager::kVehicleSeat);
  Turn(ctrl);
  EXPECT_TRUE(ctrl->GetAgent() == nullptr || ctrl->GetAgent()->IsDone());
}

// The wait runs to the end of its deadline: at the deadline's own mission time the vehicle still
// waits (and no new wait is issued), just after it the wait ends.
TEST_F(AiWaitAgent, TheWaitEndsOnceItsDeadlineHasPassed) {
  EntityHover* hover = nullptr;
  UnitController* ctrl = WaitingHover(&hover);
  ASSERT_NE(ctrl, nullptr);
  ASSERT_FLOAT_EQ(ctrl->GetSecondaryWaitDeadline(), 104.0f);
  now = 104.0f;
  Turn(ctrl);
  ASSERT_NE(ctrl->GetAgent(), nullptr);
  EXPECT_TRUE(ctrl->GetAgent()->IsRtti(UnitWaitSecondaryAgent::rttiHashUnitWaitSecondaryAgent));
  EXPECT_FALSE(ctrl->GetAgent()->IsDone());
  EXPECT_EQ(ctrl->GetQueueCount(), 0);
  now = 104.25f;
  Turn(ctrl);
  EXPECT_TRUE(ctrl->GetAgent() == nullptr || ctrl->GetAgent()->IsDone() ||
              !ctrl->GetAgent()->IsRtti(UnitWaitSecondaryAgent::rttiHashUnitWaitSecondaryAgent));
}

// A waiting flyer ignores what it sees; hearing an enemy, damage or a grenade end its wait at
// once (deadline 0) without an interrupt. A hover answers as any unit: damage and grenades
// interrupt, its deadline stays.
TEST_F(AiWaitAgent, AWaitingFlyerTakesOffWhenDisturbed) {
  EntityFlyer* jet = Flyer("jet", {0.0f, 0.0f, 0.0f});
  EntityHover* hover = Hover({30.0f, 1.5f, 0.0f});
  ASSERT_NE(jet, nullptr);
  ASSERT_NE(hover, nullptr);
  UnitController* fly = Control<UnitFlyController>(jet);
  UnitController* drive = Control<UnitMobileController>(hover);
  for (UnitController* c : {fly, drive}) {
    c->ForceCommand(UnitWaitSecondaryInfo());
    Turn(c);
    ASSERT_NE(c->GetAgent(), nullptr);
  }
  UnitAgent* flyer = fly->GetAgent();
  UnitAgent* other = drive->GetAgent();
  struct Case {
    const char* name;
    bool (*ask)(UnitAgent*, const GameObject*);
  };
  const Case cases[] = {
      {"hear", [](UnitAgent* a, const GameObject* e) { return a->HearEnemyInterrupt(e); }},
      {"damaged", [](UnitAgent* a, const GameObject*) { return a->DamagedInterrupt(true, {}); }},
      {"grenade", [](UnitAgent* a, const GameObject*) { return a->GrenadeEventInterrupt(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fly->SetSecondaryWaitDeadline(104.0f);
    EXPECT_FALSE(c.ask(flyer, hover));
    EXPECT_FLOAT_EQ(fly->GetSecondaryWaitDeadline(), 0.0f);
    drive->SetSecondaryWaitDeadline(104.0f);
    c.ask(other, jet);
    EXPECT_FLOAT_EQ(drive->GetSecondaryWaitDeadline(), 104.0f);
  }
  fly->SetSecondaryWaitDeadline(104.0f);
  EXPECT_FALSE(flyer->SeeEnemyInterrupt(hover));
  EXPECT_FLOAT_EQ(fly->GetSecondaryWaitDeadline(), 104.0f);
  EXPECT_TRUE(other->DamagedInterrupt(true, {}));
  EXPECT_TRUE(other->GrenadeEventInterrupt());
  for (UnitAgent* a : {flyer, other}) {
    EXPECT_FALSE(a->WaitSecondaryInterrupt());
    EXPECT_FALSE(a->VehicleNearbyInterrupt(hover));
    EXPECT_FALSE(a->QueueCurCmd(UnitCmdInfo(CmdInfo::kCombat)));
  }
}

// A stand-down order reaching a waiting vehicle puts the deadline 2 s in the past; with no seat
// reserved the wait then ends.
TEST_F(AiWaitAgent, AStandDownOrderEndsTheWait) {
  EntityHover* hover = Hover({0.0f, 1.5f, 0.0f});
  ASSERT_NE(hover, nullptr);
  Seat(hover);
  UnitController* ctrl = Control<UnitMobileController>(hover);
  ctrl->ForceCommand(UnitWaitSecondaryInfo());
  Turn(ctrl);
  ASSERT_NE(ctrl->GetAgent(), nullptr);
  now = 101.0f;
  SquadCommands::SquadCommandOrder order;
  order.type = 0;
  ctrl->SetSquadCommandEvent(order);
  Turn(ctrl);
  EXPECT_FLOAT_EQ(ctrl->GetSecondaryWaitDeadline(), 99.0f);
  Turn(ctrl);
  EXPECT_TRUE(ctrl->GetAgent() == nullptr || ctrl->GetAgent()->IsDone());
}

// Entering the wait calls units to board with a chance of 0.3 from the general generator: a
// board order (type 4) naming the vehicle. Without a character in a vehicle nothing is called.
TEST_F(AiWaitAgent, TheWaitCallsUnitsToBoardNowAndThen) {
  EntityHover* hover = Hover({0.0f, 1.5f, 0.0f});
  ASSERT_NE(hover, nullptr);
  UnitController* ctrl = Control<UnitMobileController>(hover);
  VekRandom::_Global.SetState(12345u);
  for (int i = 0; i < 20; ++i) {
    ctrl->ForceCommand(UnitWaitSecondaryInfo());
    Turn(ctrl);
  }
  EXPECT_TRUE(Shouts().empty());
  Character* pilot = Seat(hover);
  constexpr int kTries = 200;
  for (int i = 0; i < kTries; ++i) {
    ctrl->ForceCommand(UnitWaitSecondaryInfo());
    Turn(ctrl);
  }
  ASSERT_GT(Shouts().size(), size_t(kTries / 5));
  ASSERT_LT(Shouts().size(), size_t(kTries * 2 / 5));
  for (const SquadCommands::SquadCommandOrder& o : Shouts()) {
    EXPECT_EQ(o.type, 4);
    EXPECT_EQ(o.character, pilot);
    EXPECT_EQ(o.object.Get(), hover);
  }
}
