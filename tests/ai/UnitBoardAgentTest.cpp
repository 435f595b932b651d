// The board and unboard agents: a soldier runs for a real hover vehicle's seat, holds its
// reservation, asks to board within half a metre of the vehicle's collision sphere and gives up
// when the vehicle speeds off, dies, loses the reservation or cannot be entered; it ignores
// enemies only while the line to the vehicle is clear. The unboard agent asks to get out.

#include "ai/agents/UnitBoardAgent.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/UnitMobileController.h"
#include "ai/helpers/GotoHelper.h"
#include "ai/helpers/InterruptHelper.h"
#include "rules/TeamManager.h"
#include "support/TestGameObject.h"
#include "support/TestSphereBody.h"
#include "VehicleAgentWorld.h"

namespace {

// A soldier's seat that may enter vehicles unless told otherwise.
class BoarderSeat : public TestPosition {
 public:
  BoarderSeat(GameObject* owner, const ControllableClass* settings)
      : TestPosition(owner, settings, -1) {}
  bool CanEnterVehicle(GameObject*) const override { return canEnter; }
  bool canEnter = true;
};

// A soldier of team 1 with a collision sphere of radius 0.5 about its position.
class Boarder : public TestGameObject {
 public:
  Boarder() {
    auto* seat = new BoarderSeat(this, &TestGameObject::DefaultClass().controls);
    driver.reset(seat);
    GetControllables().Add(&seat->mPositionLink, seat);
    body = std::make_unique<TestSphereBody>(this, VekVector3{}, 0.5f);
    collision = body.get();
    SetTeam(1);
    SetPerceivedTeam(1);
  }
  bool IsRtti(uint32_t hash) const override {
    return hash == VekHash("EntitySoldier").Get() || TestGameObject::IsRtti(hash);
  }
  void Place(const VekVector3& at) {
    matrix = gMatrixIdentity;
    matrix.SetTranslation(at);
    body->SetPosition(at);
  }
  BoarderSeat& Seat() { return static_cast<BoarderSeat&>(*driver); }

  std::unique_ptr<TestSphereBody> body;
};

class AiBoardAgent : public VehicleAgentWorld {
 protected:
  void SetUp() override {
    VehicleAgentWorld::SetUp();
    hover = Hover({0.0f, 1.5f, 20.0f});
    ASSERT_NE(hover, nullptr);
    hover->SetTeam(1);
    soldier = std::make_unique<Boarder>();
    soldier->Place({0.0f, 0.0f, 0.0f});
    controller = Control<UnitMobileController>(&soldier->Seat());
  }
  void TearDown() override {
    controllers.clear();
    soldier.reset();
    InterruptHelper::SetQuestions({});
    VehicleAgentWorld::TearDown();
  }
  UnitBoardAgent* Agent() const {
    UnitAgent* a = controller->GetAgent();
    return a != nullptr && a->IsRtti(UnitBoardAgent::rttiHashUnitBoardAgent)
               ? static_cast<UnitBoardAgent*>(a)
               : nullptr;
  }
  // The sphere of the hover: centre and radius.
  VekVector3 HoverCentre() const {
    return hover->GetCollisionObject()->GetGridEntry().GetCollisionCenter();
  }
  float HoverRadius() const { return hover->GetCollisionObject()->GetGridEntry().GetCollisionRadius(); }
  // Puts the soldier's sphere `gap` metres from touching the hover's, on the hover's -Z side.
  void StandAtGap(float gap) {
    const float d = HoverRadius() + 0.5f + gap;
    soldier->Place(HoverCentre() - VekVector3{0.0f, 0.0f, d});
  }
  void Board() {
    controller->ForceCommand(UnitBoardInfo(VekHandle<GameObject>(hover)));
    Turn(controller);
  }

  EntityHover* hover = nullptr;
  std::unique_ptr<Boarder> soldier;
  UnitMobileController* controller = nullptr;
};

}  // namespace

// The run: the agent reserves a seat, heads for the vehicle, switches to boarding within half a
// metre of the spheres (0.6 m is not close enough), then asks to board and faces the vehicle.
TEST_F(AiBoardAgent, RunsReservesAndBoardsWithinHalfAMetre) {
  Board();
  UnitBoardAgent* agent = Agent();
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->GetCurrentState(), UnitBoardAgent::kRun);
  EXPECT_TRUE(ReserveManager::IsReservedBy(hover, soldier.get(), ReserveManager::kVehicleSeat));
  EXPECT_EQ(agent->GetGotoHelper()->HELPERGetDest().z, hover->GetMatrix().GetTranslation().z);
  StandAtGap(0.6f);
  Turn(controller);
  EXPECT_EQ(agent->GetCurrentState(), UnitBoardAgent::kRun);
  EXPECT_FALSE(soldier->Seat().HasBoardRequest());
  StandAtGap(0.4f);
  Turn(controller);
  Turn(controller);
  EXPECT_EQ(agent->GetCurrentState(), UnitBoardAgent::kBoard);
  EXPECT_TRUE(agent->GetGotoHelper()->HELPERIsStopped());
  Turn(controller);
  EXPECT_TRUE(soldier->Seat().HasBoardRequest());
  EXPECT_EQ(soldier->Seat().heading.object.Get(), hover);
  EXPECT_EQ(controller->GetCurCmd().command, CmdInfo::kBoard);
}

// Each condition of the run: the boarding ends (state 100) at once when it fails.
TEST_F(AiBoardAgent, EndsWhenTheVehicleCannotBeHadAnyMore) {
  struct Case {
    const char* name;
    float speed;       // m/s along X
    bool kill;         // the vehicle dies
    bool unreserve;    // the reservation lapses
    bool cannotEnter;  // the soldier may not enter it
    bool ends;
  };
  const Case cases[] = {
      {"all well", 0.0f, false, false, false, false},
      {"slower than 2 m/s", 1.9f, false, false, false, false},
      {"drives off at 2.1 m/s", 2.1f, false, false, false, true},
      {"destroyed", 0.0f, true, false, false, true},
      {"reservation gone", 0.0f, false, true, false, true},
      {"cannot be entered", 0.0f, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hover->SetVelocity({0.0f, 0.0f, 0.0f});
    hover->SetAlive(true);
    soldier->Seat().canEnter = true;
    ReserveManager::Reset();
    soldier->Place({0.0f, 0.0f, 0.0f});
    Board();
    ASSERT_NE(Agent(), nullptr);
    ASSERT_EQ(Agent()->GetCurrentState(), UnitBoardAgent::kRun);
    hover->SetVelocity({c.speed, 0.0f, 0.0f});
    if (c.kill) hover->SetAlive(false);
    if (c.unreserve) ReserveManager::Reset();
    soldier->Seat().canEnter = !c.cannotEnter;
    Turn(controller);
    Turn(controller);
    EXPECT_EQ(Agent() == nullptr || Agent()->IsDone(), c.ends);
  }
  hover->SetAlive(true);
}

// A vehicle whose seats are all reserved by other units of the side ends the command on entry;
// a unit that already holds one of the reservations keeps it and runs, its claim renewed as the
// run starts: a claim made 2.5 s before still holds 2 s after the order (its next renewal comes
// with the unit's next decision pass, which may lie that far off).
TEST_F(AiBoardAgent, SeatsReservedByOthersEndTheCommandUnlessOneIsOurs) {
  const int seats = hover->GetReservableSlots(ReserveManager::kVehicleSeat);
  ASSERT_GE(seats, 2);
  std::vector<std::unique_ptr<Boarder>> others;
  for (int i = 0; i < seats; ++i) {
    others.push_back(std::make_unique<Boarder>());
    ASSERT_TRUE(ReserveManager::Reserve(hover, others.back().get(), ReserveManager::kVehicleSeat));
  }
  Board();
  EXPECT_TRUE(Agent() == nullptr || Agent()->IsDone());
  EXPECT_FALSE(ReserveManager::IsReservedBy(hover, soldier.get(), ReserveManager::kVehicleSeat));

  ReserveManager::Reset();
  for (int i = 0; i + 1 < seats; ++i) {
    ReserveManager::Reserve(hover, others[i].get(), ReserveManager::kVehicleSeat);
  }
  ReserveManager::Reserve(hover, soldier.get(), ReserveManager::kVehicleSeat);
  now += 2.5f;
  Board();
  ASSERT_NE(Agent(), nullptr);
  EXPECT_EQ(Agent()->GetCurrentState(), UnitBoardAgent::kRun);
  now += 2.0f;
  EXPECT_TRUE(ReserveManager::IsReservedBy(hover, soldier.get(), ReserveManager::kVehicleSeat));
}

// With the line to the vehicle clear the runner takes no hear, see, damage or grenade
// interrupt; with a hostile within 8 m of it the hear and see questions get the base answer
// and damage and grenades interrupt. A dead vehicle lets every interrupt through.
TEST_F(AiBoardAgent, HostilesNearTheWayLetInterruptsThrough) {
  TeamManager::Init();
  InterruptHelper::QuestionHooks q;
  q.engageInCombat = [](const Controllable*, const GameObject*) { return true; };
  InterruptHelper::SetQuestions(q);
  TeamManager::AddObject(soldier.get());
  Board();
  UnitBoardAgent* agent = Agent();
  ASSERT_NE(agent, nullptr);
  TestGameObject enemy;
  enemy.SetTeam(2);
  enemy.SetPerceivedTeam(2);
  enemy.SetAlive(true);
  enemy.SetMaxHealth(100.0f);
  enemy.matrix.GetTranslation() = VekVector3{30.0f, 0.0f, 10.0f};
  TeamManager::AddObject(&enemy);
  TeamManager::UpdatePositions();
  struct Answers {
    bool hear, see, damaged, grenade;
  };
  auto answers = [&] {
    return Answers{agent->HearEnemyInterrupt(&enemy), agent->SeeEnemyInterrupt(&enemy),
                   agent->DamagedInterrupt(true, VekVector3{}), agent->GrenadeEventInterrupt()};
  };
  Answers a = answers();
  EXPECT_FALSE(a.hear || a.see || a.damaged || a.grenade);
  EXPECT_FALSE(agent->WaitSecondaryInterrupt());
  EXPECT_FALSE(agent->VehicleNearbyInterrupt(hover));
  EXPECT_FALSE(agent->QueueCurCmd(UnitCmdInfo(CmdInfo::kCombat)));

  enemy.matrix.GetTranslation() = VekVector3{4.0f, 0.0f, 10.0f};
  TeamManager::UpdatePositions();
  a = answers();
  EXPECT_TRUE(a.hear && a.see && a.damaged && a.grenade);

  enemy.matrix.GetTranslation() = VekVector3{30.0f, 0.0f, 10.0f};
  TeamManager::UpdatePositions();
  hover->SetAlive(false);
  a = answers();
  EXPECT_TRUE(a.hear && a.see && a.damaged && a.grenade);
  hover->SetAlive(true);
  TeamManager::Clear();
}

// The unboard agent asks the pilot chain to leave with no post, at once, and takes no
// interrupt but a seen enemy.
TEST_F(AiBoardAgent, UnboardAsksToLeaveWithNoPost) {
  controller->ForceCommand(UnitUnBoardInfo());
  Turn(controller);
  UnitAgent* agent = controller->GetAgent();
  ASSERT_NE(agent, nullptr);
  ASSERT_TRUE(agent->IsRtti(UnitUnBoardAgent::rttiHashUnitUnBoardAgent));
  EXPECT_EQ(agent->GetCurrentState(), UnitUnBoardAgent::kGetOut);
  EXPECT_TRUE(soldier->Seat().HasExitRequest());
  EXPECT_EQ(soldier->Seat().GetExitRequest(), nullptr);
  EXPECT_FALSE(agent->GrenadeEventInterrupt());
  EXPECT_FALSE(agent->DamagedInterrupt(true, VekVector3{}));
  EXPECT_FALSE(agent->HearEnemyInterrupt(hover));
  EXPECT_FALSE(agent->VehicleNearbyInterrupt(hover));
  EXPECT_FALSE(agent->WaitSecondaryInterrupt());
  EXPECT_FALSE(agent->CheckStuckInterrupt());
  Turn(controller);
  EXPECT_FALSE(agent->IsDone());
}
