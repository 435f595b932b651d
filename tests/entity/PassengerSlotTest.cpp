/*
 * Runs a passenger seat turn by turn on a test vehicle and checks what it does for its pilot:
 * supplies of health, leaving, changing position, shouted orders, placement, camera and
 * controller. A test adds a seat, lets a TestPilot enter it, sets buttons or analogue values, and
 * calls Update. The outcome is read from the pilot's counters, the health of its body or the
 * orders collected in gOrders. Hooks, trackers and the shout observer are global, so the fixture
 * sets them up before a test and clears them after it.
 */
#include "entity/PassengerSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/PlayerController.h"
#include "ai/SquadCommands.h"
#include "ai/UnitStationaryController.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "entity/PassengerSlotClass.h"
#include "tests/entity/PositionTestSupport.h"
#include "entity/PositionRules.h"
#include "render/VuvModel.h"
#include "view/FirstPerson.h"
#include "view/Tracker.h"

namespace {

using entity_detail::kExitButton;
using entity_detail::kFirstOrderButton;

constexpr float kPassengerSlotTurn = 0.05f;

// Kept at namespace scope because the observer lambda in SetUp captures nothing. SetUp clears it,
// or the orders of an earlier test would be counted in the next.
std::vector<SquadCommands::SquadCommandOrder> gOrders;

class Seats : public ::testing::Test {
 protected:
  void SetUp() override {
    GameHooks::Reset();
    Tracker::Cleanup();
    FirstPerson::PreInit();
    gOrders.clear();
    SquadCommands::sShoutObserver = [](const SquadCommands::SquadCommandOrder& order) {
      gOrders.push_back(order);
    };
    vehicle.SetAlive(true);
    vehicle.matrix.SetTranslation(VekVector3{10.0f, 0.0f, 5.0f});
  }
  void TearDown() override {
    // The seats must go here: left to the fixture's destructor they would be deleted after
    // MemoryPool::DestroyAll.
    seats.clear();
    SquadCommands::sShoutObserver = nullptr;
    Tracker::Cleanup();
    GameHooks::Reset();
    Thread::Reset();
    MemoryPool::DestroyAll();
  }
  PassengerSlot& AddSeat() {
    seats.emplace_back(new PassengerSlot(&vehicle, &definition, nullptr));
    vehicle.GetControllables().Add(&seats.back()->mPositionLink, seats.back().get());
    return *seats.back();
  }
  // A pilot with health 50 of 1000.
  TestPilot& MakePilot(int player) {
    bodies.push_back(std::make_unique<TestGameObject>());
    bodies.back()->SetMaxHealth(1000.0f);
    bodies.back()->SetCurHealth(50.0f, false, nullptr);
    bodies.back()->SetAlive(true);
    // Bodies and pilots are held by pointer, so the body address the pilot is given and the
    // reference returned here stay valid when the vectors grow.
    pilots.push_back(std::make_unique<TestPilot>(bodies.back().get(), player));
    return *pilots.back();
  }

  struct Deleter {
    void operator()(PassengerSlot* s) const { delete s; }
  };
  // Members are destroyed in reverse order, so the pilots go before the bodies they were built on,
  // and the vehicle goes last.
  TestGameObject vehicle;
  PassengerSlotClass definition{VekHash("test_vehicle").Get()};
  std::vector<std::unique_ptr<TestGameObject>> bodies;
  std::vector<std::unique_ptr<TestPilot>> pilots;
  std::vector<std::unique_ptr<PassengerSlot, Deleter>> seats;
};

TEST_F(Seats, SupplyComesOnTheTwentiethTurnAndKeepsTheRemainder) {
  PassengerSlot& seat = AddSeat();
  TestPilot& pilot = MakePilot(-1);
  pilot.Enter(seat);
  for (int turn = 1; turn <= 19; ++turn) seat.Update(kPassengerSlotTurn);
  EXPECT_FLOAT_EQ(bodies[0]->GetCurHealth(), 50.0f);
  seat.Update(kPassengerSlotTurn);
  // One supply adds 15 health, so the twentieth turn of 0.05 s gives 65 and ten supplies make 50 +
  // 10 x 15 = 200 below.
  EXPECT_FLOAT_EQ(bodies[0]->GetCurHealth(), 65.0f);
  // Ten seconds of turns give ten supplies: nothing is lost to the turn length.
  for (int turn = 21; turn <= 200; ++turn) seat.Update(kPassengerSlotTurn);
  EXPECT_FLOAT_EQ(bodies[0]->GetCurHealth(), 200.0f);
  EXPECT_LT(seat.GetSupplyTimer(), kPassengerSlotTurn);
}

TEST_F(Seats, ADisabledVehicleThrowsThePilotOutEveryTurn) {
  PassengerSlot& seat = AddSeat();
  TestPilot& pilot = MakePilot(0);
  vehicle.SetDisableTime(2.0f);
  for (int turn = 0; turn < 3; ++turn) {
    pilot.Enter(seat);
    seat.Update(kPassengerSlotTurn);
    EXPECT_EQ(pilot.exits, turn + 1);
    // The seat is empty because TestPilot::ExitVehicle clears it, which is also why the pilot has
    // to enter again in the next round.
    EXPECT_EQ(seat.GetPilot(), nullptr);
  }
  // Undisabled, the exit control does it; in a client world the host decides.
  vehicle.SetDisableTime(0.0f);
  pilot.Enter(seat);
  seat.Update(kPassengerSlotTurn);
  EXPECT_EQ(pilot.exits, 3);
  Press(seat, kExitButton);
  seat.Update(kPassengerSlotTurn);
  EXPECT_EQ(pilot.exits, 4);
}

TEST_F(Seats, CyclingNeedsASecondPosition) {
  PassengerSlot& seat = AddSeat();
  TestPilot& pilot = MakePilot(0);
  pilot.Enter(seat);
  SetAnalogue(seat, 0, 1.0f);
  seat.Update(kPassengerSlotTurn);
  EXPECT_TRUE(pilot.cycles.empty());
  AddSeat();
  SetAnalogue(seat, 0, -1.0f);
  seat.Update(kPassengerSlotTurn);
  // The negative value asks for the position before, hence false. A single entry also shows that
  // the turn with one seat asked for nothing.
  EXPECT_EQ(pilot.cycles, std::vector<bool>{false});
}

TEST_F(Seats, OnlyTheFirstPressedOrderIsShouted) {
  PassengerSlot& seat = AddSeat();
  TestPilot& pilot = MakePilot(0);
  pilot.Enter(seat);
  Press(seat, kFirstOrderButton + 1);
  Press(seat, kFirstOrderButton + 2);
  seat.Update(kPassengerSlotTurn);
  ASSERT_EQ(gOrders.size(), 1u);
  EXPECT_EQ(gOrders[0].type, 2);
  EXPECT_EQ(gOrders[0].character, &pilot.character);
  EXPECT_EQ(gOrders[0].object.Get(), nullptr);
  // The third order names the vehicle.
  seat.GetButton(kFirstOrderButton + 1).counter = 2;
  // The other button's counter of 2 means held since an earlier turn, not pressed now, so this one
  // is the first pressed order. Its type is 4.
  seat.GetButton(kFirstOrderButton + 2).counter = 1;
  seat.Update(kPassengerSlotTurn);
  ASSERT_EQ(gOrders.size(), 2u);
  EXPECT_EQ(gOrders[1].type, 4);
  EXPECT_EQ(gOrders[1].object.Get(), &vehicle);
}

TEST_F(Seats, TheAttachNodePlacesTheSeat) {
  VuvModel::Info info;
  VuvModel::Info::Bone node;  // "seat_node" hangs from "hull" one metre up
  node.key = VekTEMPHash("seat_node");
  node.matrix.Reset();
  node.matrix.SetTranslation(VekVector3{0.0f, 1.0f, 0.0f});
  // The parent is named by key and stands later in the list, so placing the node can't rely on
  // parents coming first.
  node.parent = VekTEMPHash("hull");
  info.bones.push_back(node);
  VuvModel::Info::Bone hull;  // the root, at the model's origin
  hull.key = VekTEMPHash("hull");
  hull.matrix.Reset();
  info.bones.push_back(hull);
  const VuvModel model(info);

  // A name without a bone is still accepted, as the key is known; the seat then sits at the
  // vehicle's own origin.
  EXPECT_TRUE(definition.SetProperty(PassengerSlotClass::kPassengerAttachNode, "missing", &model));
  EXPECT_EQ(AddSeat().GetMatrix().GetTranslation(), vehicle.matrix.GetTranslation());

  EXPECT_TRUE(
      definition.SetProperty(PassengerSlotClass::kPassengerAttachNode, "seat_node", &model));
  PassengerSlot& seat = AddSeat();
  EXPECT_EQ(seat.GetMatrix().GetTranslation(), (VekVector3{10.0f, 1.0f, 5.0f}));
  EXPECT_EQ(seat.GetEyePoint(), (VekVector3{10.0f, 1.0f, 5.0f}));
  // Keys of neither the seat nor its settings are refused.
  EXPECT_TRUE(definition.SetProperty(ControllableClass::kPilotType, "remote", &model));
  EXPECT_FALSE(definition.SetProperty(0x12345678, "1", &model));
}

TEST_F(Seats, AKilledSeatReturnsItsPlayerToThirdPersonFirst) {
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  PassengerSlot& seat = AddSeat();
  TestPilot& pilot = MakePilot(0);
  pilot.Enter(seat);
  ASSERT_NE(seat.GetTracker(), nullptr);  // the player's camera follows the seat
  Tracker::SetFirstPersonView(0, true);
  FirstPerson::Activate(0, true);
  // Release gives up ownership without deleting; otherwise the body would be deleted a second time
  // with the fixture.
  bodies[0].release();  // the seat's death deletes the pilot's body
  seat.Kill();
  // The flag starts out true and TestPilot::Kill overwrites it, so false shows both that the kill
  // reached the pilot and that first person was already off by then.
  EXPECT_FALSE(pilot.firstPersonAtKill);
  EXPECT_EQ(seat.GetPilot(), nullptr);
}

TEST_F(Seats, TheViewControlTogglesFirstPerson) {
  PassengerSlot& seat = AddSeat();
  TestPilot& pilot = MakePilot(0);
  pilot.Enter(seat);
  Press(seat, entity_detail::kViewButton);
  seat.Update(kPassengerSlotTurn);
  EXPECT_TRUE(seat.IsFirstPersonView());
  Press(seat, entity_detail::kViewButton);
  seat.Update(kPassengerSlotTurn);
  EXPECT_FALSE(seat.IsFirstPersonView());
  // A definition that forces third person keeps it.
  definition.controllable.integer1 = 1;
  Press(seat, entity_detail::kViewButton);
  seat.Update(kPassengerSlotTurn);
  EXPECT_FALSE(seat.IsFirstPersonView());
}

TEST_F(Seats, PilotsGetTheirControllers) {
  PassengerSlot& seat = AddSeat();
  TestPilot& player = MakePilot(0);
  player.Enter(seat);
  ASSERT_NE(seat.GetController(), nullptr);
  EXPECT_TRUE(seat.GetController()->IsRtti(PlayerController::rttiHashPlayerController));
  EXPECT_FALSE(seat.IsAIActive());
  seat.SetPilot(nullptr);

  TestPilot& bot = MakePilot(-1);
  bot.Enter(seat);
  ASSERT_NE(seat.GetController(), nullptr);
  EXPECT_TRUE(
      seat.GetController()->IsRtti(UnitStationaryController::rttiHashUnitStationaryController));
  EXPECT_TRUE(seat.IsAIActive());
  seat.SetPilot(nullptr);

  // Set while the seat is empty, so that they are in force when the bot enters. TearDown resets
  // both hooks.
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  bot.Enter(seat);
  EXPECT_EQ(seat.GetController(), nullptr);
}

}  // namespace
