/*
 * Drives the control state of game objects turn by turn and checks what reaches the pilot, the
 * player character and the AI. The tests build a test object, take a driver position from it, feed
 * it buttons, axes or a pilot, and read the state back through the getters. The pilot tests share
 * a fixture holding a vehicle, a soldier and the player's character; seating the soldier links
 * them, and leaving or killing undoes those links. The last tests set class properties from
 * strings and check how they place a seated pilot and turn his aimer. Hooks, static counters and
 * the controller manager outlive a test, so they are reset around their use.
 */
#include "entity/Controllable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ai/Controller.h"
#include "ai/ControllerManager.h"
#include "ai/PlayerController.h"
#include "tests/collision/CollisionTestObject.h"
#include "core/VekHash.h"
#include "core/VekQuaternion.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "render/VuvPose.h"
#include "rules/Character.h"
#include "rules/TeamManager.h"
#include "support/LogCapture.h"
#include "support/TestGameObject.h"
#include "weapon/Aimer.h"

namespace {

using Button = Controllable::Button;

// A counter grows by one each turn while the button is down and falls by one each turn while it is
// up, starting again at 1 or -1 when the button changes. Zero means the state before is unknown,
// and the first update from there gives 2 or -2, so a counter of 1 or -1 marks a change that was
// really seen. Taps read 1 after a short press, 2 on a second press soon after it and 3 during a
// long hold.
TEST(ControllableButtons, CountersAndTapStatesTurnByTurn) {
  struct Case {
    const char* name;
    std::string steps;           // D down, U up, C ClearControllable, one letter per turn
    std::vector<int> counters;   // after each step
    std::vector<int> taps;
  };
  // The first step is an update with the button up from the unknown state, hence -2 and not -1.
  // Starting that way also lets the following press read 1.
  std::vector<int> held20Counters = {-2};
  std::vector<int> held20Taps = {0};
  for (int i = 1; i <= 20; ++i) {
    held20Counters.push_back(i);
    // The hold state begins on the 16th turn down, so turns 1 to 15 still read 0.
    held20Taps.push_back(i >= 16 ? 3 : 0);
  }
  // Letting go after a hold gives tap 0. Letting go after the 3-turn press in the next case gives
  // 1.
  held20Counters.push_back(-1);
  held20Taps.push_back(0);
  // A tap, then up for 26 turns: pressed at -26, below the double-tap window.
  std::vector<int> lateCounters = {-2, 1};
  std::vector<int> lateTaps = {0, 0};
  for (int i = 1; i <= 26; ++i) {
    lateCounters.push_back(-i);
    lateTaps.push_back(1);
  }
  // The new press counts as 1 but its tap stays 1. In the case above, the press made at -10 reads
  // 2.
  lateCounters.push_back(1);
  lateTaps.push_back(1);
  const Case cases[] = {
      {"released, held 20 turns, released", "U" + std::string(20, 'D') + "U", held20Counters,
       held20Taps},
      {"down 3, up 10, down: a tap, then a double tap", "UDDD" + std::string(10, 'U') + "D",
       {-2, 1, 2, 3, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, 1},
       {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
      {"pressed again too late: still a tap", "UD" + std::string(26, 'U') + "D", lateCounters,
       lateTaps},
      {"held across a clear reads 2, never 1", "DDCD", {2, 3, 0, 2}, {0, 0, 0, 0}},
      {"released from unknown reads -2", "CU", {0, -2}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGameObject object;
    TestPosition& controls = object.AddDriver();
    std::vector<int> counters;
    std::vector<int> taps;
    for (char step : c.steps) {
      if (step == 'C') {
        controls.ClearControllable();
      } else {
        // One update stands for one turn, so calling it twice in a turn would count the button
        // twice.
        controls.GetButton(0).Update(step == 'D');
      }
      counters.push_back(controls.GetButton(0).counter);
      taps.push_back(controls.GetButton(0).tap);
    }
    EXPECT_EQ(counters, c.counters);
    EXPECT_EQ(taps, c.taps);
  }
  Button button;
  // The counter stops at 100 and at -100 however long the button stays put. The second loop runs
  // on the same button, so it goes from 100 to -1 and then down to the lower limit.
  for (int i = 0; i < 300; ++i) button.Update(true);
  EXPECT_EQ(button.counter, 100);
  for (int i = 0; i < 300; ++i) button.Update(false);
  EXPECT_EQ(button.counter, -100);
}

// SetSwitch looks at the counter of the switch's own button: at 1 it stores the value it is given,
// at 2 it stores 0. The button therefore has to be updated before SetSwitch in each turn.
TEST(ControllableButtons, SwitchTakesItsValueOnlyOnTheTurnItsButtonWentDown) {
  TestGameObject object;
  TestPosition& controls = object.AddDriver();
  // This turn with the button up takes the counter off 0. Without it the next press would read 2
  // and the switch would store 0.
  controls.GetSwitchButton(0).Update(false);
  controls.GetSwitchButton(0).Update(true);  // counter 1
  controls.SetSwitch(1.0f, 0);
  EXPECT_EQ(controls.GetSwitch(0), 1.0f);
  controls.GetSwitchButton(0).Update(true);  // counter 2
  controls.SetSwitch(1.0f, 0);
  EXPECT_EQ(controls.GetSwitch(0), 0.0f);
  // Down already when the controls were cleared: counter 2 on the first turn, so 0 stored.
  controls.ClearControllable();
  controls.GetSwitchButton(1).Update(true);
  controls.SetSwitch(-1.0f, 1);
  EXPECT_EQ(controls.GetSwitch(1), 0.0f);
  // Nothing is expected afterwards; the call merely has to return for an index past the two
  // switches.
  controls.SetSwitch(1.0f, 2);  // no such switch
}

// The ramp adds the elapsed seconds while the turn axis is at full deflection, falls straight to 0
// when it is not, and stops at 1. Strafing counts as turning for an object whose maximum strafe is
// 0. In mouse mode the ramp is left as it was.
TEST(ControllableButtons, TurnRampRisesWhileTurningAtFullDeflection) {
  struct Case {
    const char* name;
    float turn;      // axis 2
    float strafe;    // axis 1
    float maxStrafe;
    bool mouse;
    float rampAfter;  // from 0.5, after 0.25 s
  };
  // Starting from 0.5, a quarter second at full deflection gives 0.5 + 0.25 = 0.75. The sign of
  // the axis does not matter, and a value beyond 1 such as -1.2 still counts as full.
  const Case cases[] = {
      {"full turn", 1.0f, 0.0f, 5.0f, false, 0.75f},
      {"full turn the other way", -1.2f, 0.0f, 5.0f, false, 0.75f},
      {"half turn", 0.5f, 0.0f, 5.0f, false, 0.0f},
      {"full strafe of an object that cannot strafe", 0.0f, -1.0f, 0.0f, false, 0.75f},
      {"full strafe of an object that can", 0.0f, 1.0f, 5.0f, false, 0.0f},
      {"mouse mode leaves it", 0.0f, 0.0f, 5.0f, true, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGameObject object;
    object.maxStrafe = c.maxStrafe;
    TestPosition& controls = object.AddDriver();
    controls.SetAxis(2, 1.0f);
    controls.UpdateTurnRamp(0.5f, false);
    // The expected values below build on this 0.5, so the case ends here if the start is wrong.
    ASSERT_EQ(controls.GetTurnRamp(), 0.5f);
    controls.SetAxis(2, c.turn);
    controls.SetAxis(1, c.strafe);
    controls.UpdateTurnRamp(0.25f, c.mouse);
    EXPECT_FLOAT_EQ(controls.GetTurnRamp(), c.rampAfter);
    controls.SetAxis(2, 1.0f);
    // Two seconds would carry each of the cases past 1, whether it starts from 0, 0.5 or 0.75, so
    // this checks the upper limit.
    controls.UpdateTurnRamp(2.0f, false);
    EXPECT_EQ(controls.GetTurnRamp(), 1.0f);
  }
}

// ResetControls drops the inputs of one turn, while ClearControllable also wipes what lasts across
// turns: button counters, switches, the turn ramp, the AI's steering and the current contact.
TEST(ControllableButtons, ClearingEndsADriversStateResettingOnlyTheTurnsInputs) {
  TestGameObject object;
  TestGameObject target;
  TestPosition& c = object.AddDriver();
  // Moves each checked value away from its default, so that a reset which misses one is seen. The
  // up and down updates of the switch button come before SetSwitch, because it stores 1 only at
  // counter 1.
  const auto dirty = [&] {
    c.GetButton(3).Update(true);
    c.GetSwitchButton(0).Update(false);
    c.GetSwitchButton(0).Update(true);
    c.SetSwitch(1.0f, 0);
    c.SetAxis(0, 0.5f);
    c.SetAxis(2, 1.0f);
    c.UpdateTurnRamp(0.25f, false);
    c.SetFireRequest(true, true);
    c.SetAlert();
    c.SetNextWeapon(2);
    c.SetWpnDistFactor(3.0f);
    c.SetTarget(&target);
    c.aiRequests.rollLeft = true;
    c.aiRequests.modeValue = 5;
    c.aiRequests.landAtDestination = true;
    c.aiFiring.charging = true;
    c.heading.mode = Controllable::Heading::kAlongDirection;
    c.SetCurrentCollision(&target);
  };
  dirty();
  c.ResetControls();
  EXPECT_EQ(c.GetAxis(0), 0.0f);
  EXPECT_FALSE(c.GetFireRequest());
  EXPECT_FALSE(c.IsAlert());
  EXPECT_EQ(c.GetNextWeapon(), -1);
  EXPECT_EQ(c.GetWpnDistFactor(), 1.0f);
  EXPECT_EQ(c.GetTarget(), nullptr);
  EXPECT_FALSE(c.aiRequests.rollLeft);
  // Kept: buttons, switches, the turn ramp and the AI's steering.
  EXPECT_EQ(c.GetButton(3).counter, 2);
  EXPECT_EQ(c.GetSwitch(0), 1.0f);
  EXPECT_EQ(c.GetTurnRamp(), 0.25f);
  EXPECT_EQ(c.aiRequests.modeValue, 5);
  EXPECT_TRUE(c.aiRequests.landAtDestination);
  EXPECT_TRUE(c.aiFiring.charging);
  EXPECT_EQ(c.heading.mode, Controllable::Heading::kAlongDirection);
  EXPECT_EQ(c.GetCurrentCollision(), &target);

  // Dirtied again because the reset above already put some of the values back, and the full clear
  // has to be seen clearing those too.
  dirty();
  c.ClearControllable();
  EXPECT_EQ(c.GetButton(3).counter, 0);
  EXPECT_EQ(c.GetSwitchButton(0).counter, 0);
  EXPECT_EQ(c.GetSwitch(0), 0.0f);
  EXPECT_EQ(c.GetAxis(2), 0.0f);
  EXPECT_EQ(c.GetTurnRamp(), 0.0f);
  EXPECT_EQ(c.GetTarget(), nullptr);
  EXPECT_EQ(c.GetNextWeapon(), -1);
  EXPECT_EQ(c.GetWpnChannel(), 0);
  EXPECT_EQ(c.GetWpnDistFactor(), 1.0f);
  // The cleared mode value is 2, not 0, so zeroing the whole request structure would not be
  // equivalent.
  EXPECT_EQ(c.aiRequests.modeValue, 2);
  EXPECT_FALSE(c.aiRequests.landAtDestination);
  EXPECT_FALSE(c.aiFiring.charging);
  EXPECT_EQ(c.heading.mode, Controllable::Heading::kDefault);
  EXPECT_EQ(c.GetCurrentCollision(), nullptr);
}

// A vehicle with its own driver position and a soldier that pilots itself.
class Pilots : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    TeamManager::Init();
    vehicleClass.SetProperty(GameObjectClass::kMaxHealth, "1000");
    // Health 1000 times this 0.01 gives the 10 that the vehicle gains while a pilot sits in it.
    vehicleClass.SetProperty(GameObjectClass::kPilotSkillRepairScale, "0.01");
    // Set before the soldier is built and given its driver position, since with this type the
    // position becomes its own pilot.
    soldierClass.controls.pilotType = ControllableClass::kPilotSelf;
    soldierClass.soldierType = 4;  // a pilot: repairs what it drives
    soldierClass.SetProperty(GameObjectClass::kMaxHealth, "100");
    soldierClass.SetProperty(GameObjectClass::kDeathSound, "argh");
    vehicle = std::make_unique<TestGameObject>(&vehicleClass);
    vehicle->collision = &vehicleBody;
    seat = &vehicle->AddDriver();
    soldier = std::make_unique<TestGameObject>(&soldierClass);
    soldier->collision = &soldierBody;
    soldier->SetTeam(2);
    soldier->SetPerceivedTeam(2);
    legs = &soldier->AddDriver(0);
    player.SetPlayerIndex(0);
    legs->SetCharacter(&player);
  }
  // Members are destroyed in reverse order, so without these resets the player's character would
  // go before the soldier that refers to it. The hooks are put back because a test may have turned
  // on network play.
  void TearDown() override {
    soldier.reset();
    vehicle.reset();
    GameHooks::Reset();
    EntityClass::UnlinkAll();
  }

  // Declared ahead of the objects so that the classes and the collision bodies outlive the objects
  // pointing to them.
  TestObjectClass vehicleClass{VekHash("vehicle_test").Get()};
  TestObjectClass soldierClass{VekHash("soldier_test").Get()};
  collision_test::TestObject vehicleBody{kCollisionRigid, nullptr};
  collision_test::TestObject soldierBody{kCollisionSoft, nullptr};
  std::unique_ptr<TestGameObject> vehicle;
  std::unique_ptr<TestGameObject> soldier;
  // Both point at positions held by the objects above and are no longer valid once those are
  // reset.
  TestPosition* seat = nullptr;
  TestPosition* legs = nullptr;
  Character player;
};

// Entering copies the pilot's team, perceived team and character to the vehicle's side, clears the
// seat's controls, makes the two bodies ignore each other's contact from the soldier's side and
// adds the pilot's repair. Leaving takes these back, except for the last player index.
TEST_F(Pilots, EnteringAndLeavingMovesTeamCharacterCollisionAndSkill) {
  ASSERT_EQ(legs->GetPilot(), legs);  // pilot type self
  ASSERT_EQ(seat->GetPilot(), nullptr);
  seat->GetButton(0).Update(true);
  seat->SetPilot(legs);
  EXPECT_EQ(seat->GetPilot(), legs);
  EXPECT_EQ(vehicle->GetTeam(), 2);
  EXPECT_EQ(vehicle->GetPerceivedTeam(), 2);
  EXPECT_EQ(seat->GetCharacter(), &player);
  EXPECT_EQ(seat->GetPlayerIndex(), 0);
  EXPECT_EQ(seat->GetLastPlayerIndex(), 0);
  EXPECT_EQ(seat->GetButton(0).counter, 0);  // cleared for the new driver
  EXPECT_EQ(soldierBody.GetIgnoredCollider(), &vehicleBody);
  EXPECT_FLOAT_EQ(vehicle->GetAddHealth(), 10.0f);

  // The seat was cleared on entry, so this update gives 2. Had the repeated SetPilot cleared it
  // again, the counter would read 0.
  seat->GetButton(0).Update(true);
  seat->SetPilot(legs);  // the same pilot: nothing happens
  EXPECT_EQ(seat->GetButton(0).counter, 2);

  seat->SetPilot(nullptr);
  EXPECT_EQ(vehicle->GetTeam(), 0);  // neutral when empty
  EXPECT_EQ(vehicle->GetPerceivedTeam(), 0);
  EXPECT_EQ(seat->GetCharacter(), nullptr);
  EXPECT_EQ(seat->GetPlayerIndex(), -1);
  // The current index falls to -1, but the last one still tells which player was here.
  EXPECT_EQ(seat->GetLastPlayerIndex(), 0);
  EXPECT_EQ(soldierBody.GetIgnoredCollider(), nullptr);
  EXPECT_FLOAT_EQ(vehicle->GetAddHealth(), 0.0f);
}

TEST_F(Pilots, ACommandVehicleKeepsItsTeamWhenEmpty) {
  // The vehicle already exists at this point, so the setting takes effect through its class and
  // not through a copy made when it was built.
  vehicleClass.MakeCommandVehicle();
  seat->SetPilot(legs);
  seat->SetPilot(nullptr);
  EXPECT_EQ(vehicle->GetTeam(), 2);
}

TEST_F(Pilots, KillByPilotType) {
  // Self: the character leaves its vehicle and dies.
  seat->SetPilot(legs);
  // The links from the character to its vehicle and remote are made by hand, because the test
  // checks that Kill undoes them.
  player.SetVehicle(seat);
  player.SetRemote(vehicle.get());
  legs->Kill();
  EXPECT_EQ(seat->GetPilot(), nullptr);
  EXPECT_EQ(player.GetVehicle(), nullptr);
  EXPECT_EQ(legs->exitRemotes, 1);
  EXPECT_EQ(legs->GetCharacter(), nullptr);
  EXPECT_EQ(legs->GetPlayerIndex(), -1);
  EXPECT_EQ(legs->GetPilot(), nullptr);

  // Vehicle: the pilot dies with the vehicle's killer and is removed, unless it is fixed to
  // the vehicle's collision object.
  for (bool attached : {false, true}) {
    SCOPED_TRACE(attached ? "attached pilot" : "free pilot");
    // Allocated with new because Kill deletes the free pilot. The attached one survives as a dead
    // object and is deleted by the test below.
    auto* pilot = new TestGameObject(&soldierClass);
    collision_test::TestObject pilotBody{attached ? kCollisionAttached : kCollisionSoft, nullptr};
    pilot->collision = &pilotBody;
    TestPosition& pilotLegs = pilot->AddDriver();
    seat->SetPilot(&pilotLegs);
    DamageOwner killer;
    killer.team = 7;
    // The vehicle has to know its killer before the seat is killed, since that is where the
    // pilot's own damage owner, team 7, comes from.
    vehicle->InstantDeath(killer, false);
    // The handle reads null once its object is deleted, which lets the test ask about the pilot
    // without touching freed memory.
    VekHandle<GameObject> handle(pilot);
    seat->Kill();
    EXPECT_EQ(seat->GetPilot(), nullptr);
    if (attached) {
      ASSERT_NE(handle.Get(), nullptr);
      EXPECT_FALSE(pilot->IsAlive());
      EXPECT_EQ(pilot->GetLastDamageOwner().team, 7);
      EXPECT_EQ(pilotLegs.kills, 1);
      delete pilot;
    } else {
      EXPECT_EQ(handle.Get(), nullptr);
    }
  }
}

TEST_F(Pilots, KillOfARemoteAndOnAClient) {
  TestObjectClass remoteClass(VekHash("remote_test").Get());
  remoteClass.controls.pilotType = ControllableClass::kPilotRemote;
  TestGameObject droid(&remoteClass);
  TestPosition& drive = droid.AddDriver();
  // Killing a remote sends its pilot back through the exit call, counted in exitRemotes, and
  // empties the seat.
  drive.SetPilot(legs);
  drive.Kill();
  EXPECT_EQ(legs->exitRemotes, 1);
  EXPECT_EQ(drive.GetPilot(), nullptr);

  // A client clears the controls and releases the controller, and leaves the pilot.
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  seat->SetPilot(legs);
  seat->GetButton(1).Update(true);
  seat->Kill();
  EXPECT_EQ(seat->GetPilot(), legs);
  EXPECT_EQ(seat->GetButton(1).counter, 0);
}

TEST_F(Pilots, ExitRequestsClimbThePilotChain) {
  seat->SetPilot(legs);
  // The request is set on the seat and then on its pilot, so the soldier learns of it as well.
  seat->SetExitVehicle(nullptr);
  EXPECT_TRUE(seat->HasExitRequest());
  EXPECT_TRUE(legs->HasExitRequest());
  TestGameObject walker;
  TestPosition& alone = walker.AddDriver();
  TestObjectClass selfClass(VekHash("self_test").Get());
  selfClass.controls.pilotType = ControllableClass::kPilotSelf;
  TestGameObject trooper(&selfClass);
  TestPosition& self = trooper.AddDriver();
  // A position that is its own pilot would make the climb go round without end, so it has to stop
  // there.
  self.SetExitVehicle(nullptr);  // its pilot is itself: only itself
  EXPECT_TRUE(self.HasExitRequest());
  EXPECT_FALSE(alone.HasExitRequest());
}

// The counts are static so that they can still be read after the controller itself has been
// deleted. Each test that uses them sets them to 0 first.
struct CountingController : Controller {
  void KillController() override { ++kills; }
  ~CountingController() override { ++destroyed; }
  static inline int kills = 0;
  static inline int destroyed = 0;
};

TEST_F(Pilots, ControllersRunTheAITaskAndAreKilledOnRelease) {
  CountingController::kills = CountingController::destroyed = 0;
  // The seat takes ownership of the controller. The true marks it as an AI one, which also starts
  // the seat's AI task.
  seat->AddController(new CountingController, true);
  EXPECT_TRUE(seat->IsAIActive());
  EXPECT_TRUE(seat->GetAIThread().IsThreadActive());
  // Releasing calls KillController and then deletes the controller, stops the AI task and leaves
  // the seat with none.
  seat->ReleaseController();
  EXPECT_EQ(CountingController::kills, 1);
  EXPECT_EQ(CountingController::destroyed, 1);
  EXPECT_EQ(seat->GetController(), nullptr);
  EXPECT_FALSE(seat->GetAIThread().IsThreadActive());
  seat->AddController(new CountingController, false);  // a player's: no AI task
  EXPECT_FALSE(seat->GetAIThread().IsThreadActive());
  seat->SetPilot(legs);  // a new pilot releases the old controller
  EXPECT_EQ(CountingController::destroyed, 2);
}

// A counting controller of the player kind, so the manager files it; its pass may replace
// its seat's controller, as a unit's own step may.
struct FiledController : CountingController {
  // Answers to the player controller's type hash without deriving from that class, which is enough
  // for the manager to count it among the players.
  bool IsRtti(uint32_t hash) const override {
    return hash == PlayerController::rttiHashPlayerController || Controller::IsRtti(hash);
  }
  void Update(float) override {
    // The exchange empties replaceWith before the seat is touched, so a later pass would not hand
    // over the same controller twice.
    if (replaceWith != nullptr) seat->AddController(std::exchange(replaceWith, nullptr), false);
  }
  Controllable* seat = nullptr;
  Controller* replaceWith = nullptr;
};

// A seat owns one controller: a new one releases the one before (after the manager's walk when
// the old one's own pass replaced it); the same one attached again stays filed once; a null
// detaches without deleting and unfiles, so that a detached controller is walked no more.
TEST_F(Pilots, AReplacedControllerIsReleasedAndADetachedOneUnfiled) {
  CountingController::kills = CountingController::destroyed = 0;
  // Starts from an empty manager, as the counts below are absolute.
  ControllerManager::Reset();
  ControllerManager::Init();
  auto* first = new FiledController;
  seat->AddController(first, false);
  ASSERT_EQ(ControllerManager::GetPlayerCount(), 1);
  auto* second = new FiledController;
  seat->AddController(second, false);
  EXPECT_EQ(CountingController::kills, 1);
  EXPECT_EQ(CountingController::destroyed, 1);
  EXPECT_EQ(seat->GetController(), second);
  EXPECT_EQ(ControllerManager::GetPlayerCount(), 1);

  // Attaching the controller that is already there must not release it, or the seat would be left
  // holding a deleted object.
  seat->AddController(second, false);
  EXPECT_EQ(CountingController::destroyed, 1);
  EXPECT_EQ(ControllerManager::GetPlayerCount(), 1);

  // After this the test alone holds the second controller, and it gives it back to the seat three
  // lines on.
  seat->AddController(nullptr, false);
  EXPECT_EQ(CountingController::destroyed, 1);
  EXPECT_EQ(ControllerManager::GetPlayerCount(), 0);
  seat->AddController(second, false);
  EXPECT_EQ(ControllerManager::GetPlayerCount(), 1);

  // Replaced from its own pass: deleted once the walk is over, never under it.
  auto* third = new FiledController;
  second->seat = seat;
  second->replaceWith = third;
  // The second controller replaces itself inside its own Update. Deleting it at once would destroy
  // the object whose method is still running, so the count reaches 2 only by the time the manager
  // returns.
  ControllerManager::Update(0.05f);
  EXPECT_EQ(seat->GetController(), third);
  EXPECT_EQ(CountingController::destroyed, 2);
  EXPECT_EQ(ControllerManager::GetPlayerCount(), 1);
  seat->ReleaseController();
  EXPECT_EQ(CountingController::destroyed, 3);
  ControllerManager::Reset();
}

TEST_F(Pilots, ContactsAreRecordedWhileTheOtherLives) {
  // The first object's position records the second object as its contact; the reverse direction
  // needs its own call, as made below.
  Controllable::OnContact(soldier.get(), vehicle.get());
  EXPECT_EQ(legs->GetCurrentCollision(), vehicle.get());
  // The contact is checked when it is read: the same record gives null once the other object is no
  // longer alive.
  vehicle->SetAlive(false);
  EXPECT_EQ(legs->GetCurrentCollision(), nullptr);
  Controllable::OnContact(vehicle.get(), soldier.get());  // the seat is the vehicle's own
  EXPECT_EQ(seat->GetCurrentCollision(), soldier.get());
}

TEST(ControllableClassKeys, KeysAndTheirIndexedForms) {
  using C = ControllableClass;
  ControllableClass settings;
  EXPECT_EQ(settings.pilotType, C::kPilotVehicle);
  // 48 degrees in radians.
  EXPECT_FLOAT_EQ(settings.firstPersonFOV, 0.83775806f);
  struct Case {
    uint32_t key;
    const char* value;
  };
  // Order matters for the pilot type: the unknown word comes after "self" and must leave it in
  // place. Indexed keys take the index first and then the values, so "2 1 2 3" stores the vector
  // 1, 2, 3 at index 2. That index may be hexadecimal, as "0x5" shows.
  const Case cases[] = {
      {C::kPilotType, "self"},         {C::kPilotType, "bogus"},
      {C::kPilotAnimation, "sit"},     {C::kFirstPersonFOV, "90"},
      {C::kThirdPersonFOV, "wide"},    {C::kPilotDeath, "unknown"},
      {C::kCameraScale, "2"},          {C::kVectors[1], "2 1 2 3"},
      {C::kVectors[3], "0x5 4 5 6"},   {C::kFloats, "5 0.5"},
      {C::kInteger1, "12"},            {C::kInteger2, "0x10"},
      {C::kFirstPersonAimValue, "3"},  {C::kNameHash, "gunner seat"},
      {C::kPilotAnimationFlag, "0"},   {C::kCaptureFlag, "1"},
      {C::kVehicleManagerFlag, "0"},   {C::kOccupantAim1, "1"},
      {C::kPilotBone, "bone_seat"},    {C::kPilotPosition, "no_model"},
  };
  // The result tells whether the key belongs to this class, not whether its value made sense, so
  // even "bogus" and "wide" return true. A key of another class returns false.
  for (const Case& c : cases) EXPECT_TRUE(settings.SetProperty(c.key, c.value, nullptr)) << c.key;
  EXPECT_FALSE(settings.SetProperty(GameObjectClass::kMaxHealth, "5", nullptr));
  EXPECT_EQ(settings.pilotType, C::kPilotSelf);
  EXPECT_EQ(settings.pilotAnimation, VekTEMPHash("human_sit"));
  EXPECT_FALSE(settings.ninePose);
  // Angles are given in degrees and kept in radians: 90 becomes half of pi. The text "wide" is no
  // number, so the third person angle below keeps its default.
  EXPECT_FLOAT_EQ(settings.firstPersonFOV, 1.5707963f);
  EXPECT_FLOAT_EQ(settings.thirdPersonFOV, 0.83775806f);
  EXPECT_EQ(settings.pilotDeath, 1);
  EXPECT_EQ(settings.cameraScale, 2.0f);
  EXPECT_EQ(settings.vectors[1][2].z, 3.0f);
  EXPECT_EQ(settings.vectors[3][5].x, 4.0f);
  EXPECT_EQ(settings.floats[5], 0.5f);
  EXPECT_EQ(settings.integer1, 12);
  EXPECT_EQ(settings.integer2, 0);  // "%d" stops at the "x"
  EXPECT_EQ(settings.firstPersonAimValue, 3.0f);
  // The name ends at the first space, so "gunner seat" is hashed as "gunner".
  EXPECT_EQ(settings.nameHash, VekHash("gunner").Get());
  EXPECT_FALSE(settings.pilotAnimationFlag);
  EXPECT_TRUE(settings.captureFlag);
  EXPECT_TRUE(settings.vehicleManagerFlag);  // true when 0
  EXPECT_TRUE(settings.occupantAim[0]);
  EXPECT_EQ(settings.pilotBone, VekTEMPHash("bone_seat"));
  EXPECT_TRUE(settings.pilotBoneIsSeat);
  EXPECT_EQ(settings.pilotSeat.GetXAxis().x, 1.0f);  // no model: no bone, the seat stays

  // Indices outside 0..5 are ignored with a warning.
  LogCapture log;
  EXPECT_TRUE(settings.SetProperty(C::kVectors[0], "6 9 9 9", nullptr));
  EXPECT_TRUE(settings.SetProperty(C::kFloats, "-1 9", nullptr));
  EXPECT_EQ(log.Count(), 2u);
  // An index of -1 is dropped and not pulled up to 0, where it would have stored 9.
  EXPECT_EQ(settings.floats[0], 0.0f);

  // This key builds the animation name with the same "human_" prefix as the plain one and also
  // turns on the nine-pose flag.
  settings.SetProperty(C::kPilot9Pose, "ride", nullptr);
  EXPECT_TRUE(settings.ninePose);
  const ControllableClass copy(&settings);
  EXPECT_EQ(copy.pilotAnimation, VekTEMPHash("human_ride"));
  EXPECT_EQ(copy.vectors[1][2].z, 3.0f);
}

TEST(ControllableClassKeys, PilotSeatFromBonePoseAndVehicle) {
  EntityClass::UnlinkAll();
  TestGameObject rider;
  TestPosition& pilot = rider.AddDriver();
  // The vehicle, the bone and the seat each shift along a different axis without turning, so every
  // coordinate of the result shows whether its matrix took part.
  const VekMatrix vehicle(VekQuaternion(), VekVector3(100.0f, 0.0f, 0.0f));
  const VekMatrix bone(VekQuaternion(), VekVector3(0.0f, 2.0f, 0.0f));
  VuvPose pose;
  ASSERT_TRUE(pose.SetJointMatrix(VekTEMPHash("bone_seat"), &bone));

  ControllableClass settings;
  settings.UpdatePilotAnimation(&pilot, &pose, vehicle, VekVector3(0, 0, 0), 0.1f, 0, 0, 0);
  EXPECT_EQ(pilot.lastAnimation, 0u);  // no pilot animation: the vehicle's matrix
  EXPECT_EQ(pilot.lastSeat.GetTranslation().x, 100.0f);

  settings.SetProperty(ControllableClass::kPilotAnimation, "sit", nullptr);
  settings.pilotSeat.SetTranslation(VekVector3(0.0f, 0.0f, 1.0f));
  settings.pilotBone = VekTEMPHash("bone_seat");
  struct Case {
    const char* name;
    bool boneIsSeat;
    const VuvPose* pose;
    VekVector3 seat;
  };
  // The first case adds up to 100 from the vehicle on x, 2 from the bone on y and 1 from the seat
  // on z. When the bone itself is the seat, the seat's own 1 drops out. Without a pose there is no
  // bone to use, and the seat's matrix stands in even if the bone was meant to be the seat.
  const Case cases[] = {
      {"seat x bone x vehicle", false, &pose, VekVector3(100.0f, 2.0f, 1.0f)},
      {"bone x vehicle", true, &pose, VekVector3(100.0f, 2.0f, 0.0f)},
      {"no pose: seat x vehicle", false, nullptr, VekVector3(100.0f, 0.0f, 1.0f)},
      {"a bone seat without a pose: seat x vehicle", true, nullptr, VekVector3(100.0f, 0.0f, 1.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.pilotBoneIsSeat = c.boneIsSeat;
    settings.UpdatePilotAnimation(&pilot, c.pose, vehicle, VekVector3(0, 0, 0), 0.1f, 0, 0, 0);
    EXPECT_EQ(pilot.lastAnimation, VekTEMPHash("human_sit"));
    EXPECT_FLOAT_EQ(pilot.lastSeat.GetTranslation().x, c.seat.x);
    EXPECT_FLOAT_EQ(pilot.lastSeat.GetTranslation().y, c.seat.y);
    EXPECT_FLOAT_EQ(pilot.lastSeat.GetTranslation().z, c.seat.z);
  }
  // A call without a pilot has to return without doing anything to one.
  settings.UpdatePilotAnimation(nullptr, &pose, vehicle, VekVector3(0, 0, 0), 0.1f, 0, 0, 0);
}

// A seat whose occupant may aim turns the occupant's first aimer with every seating.
TEST(ControllableClassKeys, AnOccupantWhoMayAimTurnsHisAimer) {
  // A gunner of no game object (objects of this test would shift the handle serials that
  // later tests' bots think by).
  struct Gunner : Controllable {
    // The aimer is given the addresses of this gunner and of its matrix, so a gunner must stay
    // where it was built. The matrix is declared before the aimer and is therefore ready when the
    // aimer is constructed.
    explicit Gunner(AimerClass* definition)
        : Controllable(nullptr, -1), aimer(definition, this, &matrix) {}
    const VekMatrix& GetMatrix() const override { return matrix; }
    Aimer* GetAimer(int i) const override { return i == 0 ? const_cast<Aimer*>(&aimer) : nullptr; }
    VekMatrix matrix{gVectorUnitX, gVectorUnitY, gVectorUnitZ, VekVector3(0.0f, 0.0f, 0.0f)};
    Aimer aimer;
  };
  AimerClass definition;
  Gunner gunner(&definition);
  gunner.aimer.SetAimPoint(VekVector3(10.0f, 0.0f, 10.0f));  // 45 degrees to the side
  const VekMatrix vehicle = gunner.matrix;
  ControllableClass settings;
  settings.UpdatePilotAnimation(&gunner, nullptr, vehicle, VekVector3(0, 0, 0), 0.1f, 0, 0, 0);
  // The aim point alone turns nothing; the seat must first allow its occupant to aim.
  EXPECT_EQ(gunner.aimer.GetYaw(), 0.0f);
  settings.SetProperty(ControllableClass::kOccupantAim1, "1", nullptr);
  settings.UpdatePilotAnimation(&gunner, nullptr, vehicle, VekVector3(0, 0, 0), 0.1f, 0, 0, 0);
  // The target lies about 0.785 radians to the side, more than one step can cover, so the turn
  // rate decides the yaw. The absolute value leaves open which side counts as positive.
  EXPECT_FLOAT_EQ(std::fabs(gunner.aimer.GetYaw()), 0.2f);  // 2 rad/s for 0.1 s
}

}  // namespace
