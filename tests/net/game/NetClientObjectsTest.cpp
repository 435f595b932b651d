// The client world's slot records: binding and looking up by net slot, and removal, which
// detaches a soldier from the vehicle he pilots and from his character, and takes the local
// players who see the world from the object's seats out of first person, before it goes.

#include "net/game/NetClientObjects.h"

#include <gtest/gtest.h>

#include <memory>

#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "support/LogCapture.h"
#include "support/TestGameObject.h"
#include "view/FirstPerson.h"
#include "view/Tracker.h"

namespace {

class NetGameClientObjects : public ::testing::Test {
 protected:
  void TearDown() override {
    netEnabled = false;
    netOnClient = false;
    NetGame::Reset();
    NetCommP::GetLocalIndex(0) = NetCommP::GetLocalIndex(1) = -1;
    Tracker::Cleanup();
    FirstPerson::PreInit();
  }
};

// An object of an entity type with a driver's and a gunner's seat, each last taken by a player.
class SeatedObject : public TestGameObject {
 public:
  SeatedObject(int type, int driverPlayer, int gunnerPlayer) : type(type) {
    AddDriver().SetLastPlayerIndex(driverPlayer);
    gunner = std::make_unique<TestPosition>(this, &DefaultClass().controls, -1);
    gunner->SetLastPlayerIndex(gunnerPlayer);
    GetControllables().Add(&gunner->mPositionLink, gunner.get());
  }
  int GetEntityType() const override { return type; }
  int type;
  std::unique_ptr<TestPosition> gunner;
};

TEST_F(NetGameClientObjects, SlotsNameTheirObjectsAndSixtyThreeNamesNone) {
  auto* object = new TestGameObject();
  NetObj* record = NetClientObjects::Bind(5, object, 40);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(NetClientObjects::FindClientObject(5), object);
  EXPECT_EQ(NetClientObjects::FindClientObject(6), nullptr);
  EXPECT_EQ(NetClientObjects::FindClientObject(63), nullptr);
  EXPECT_EQ(NetClientObjects::FindClientObject(1000), nullptr);
  EXPECT_EQ(NetClientObjects::GetUniqObjectBits(), 6u);
  // A taken slot, slot 63 and a negative slot are refused.
  TestGameObject other;
  EXPECT_EQ(NetClientObjects::Bind(5, &other, 40), nullptr);
  EXPECT_EQ(NetClientObjects::Bind(63, &other, 40), nullptr);
  EXPECT_EQ(NetClientObjects::Bind(-1, &other, 40), nullptr);
  NetClientObjects::Remove(record);
  EXPECT_EQ(NetClientObjects::FindClientObject(5), nullptr);
  EXPECT_EQ(NetClientObjects::GetCount(), 0);
}

// Removing a soldier who pilots a vehicle clears the vehicle's pilot and the character's
// vehicle and unit before the soldier is deleted; in a session the removal is no fault.
TEST_F(NetGameClientObjects, RemovingAPilotFreesHisVehicleAndCharacter) {
  netEnabled = true;
  netOnClient = true;
  Character character;
  TestGameObject vehicle;
  TestPosition& seat = vehicle.AddDriver();
  auto* soldier = new TestGameObject();
  TestPosition& self = soldier->AddDriver();
  self.SetPilot(&self);
  self.SetCharacter(&character);
  character.SetUnit(&self);
  character.SetVehicle(&seat);
  seat.SetPilot(&self);
  seat.SetCharacter(&character);

  LogCapture log;
  NetObj* record = NetClientObjects::Bind(0, soldier, 1);
  NetClientObjects::Remove(record);
  EXPECT_EQ(seat.GetPilot(), nullptr);
  EXPECT_EQ(character.GetVehicle(), nullptr);
  EXPECT_EQ(character.GetUnit(), nullptr);
  EXPECT_EQ(NetClientObjects::FindClientObject(0), nullptr);
  EXPECT_FALSE(log.Contains("outside its removal"));

  // A client object destroyed any other way is reported.
  NetGame::Destroyed(&vehicle);
  EXPECT_TRUE(log.Contains("outside its removal"));
}

// A character seated by his own record points at the vehicle while the vehicle's seat does not
// name him; removing the vehicle still clears his link, and the bot who boards or leaves picks
// his post again over a crew that holds no dead seat.
TEST_F(NetGameClientObjects, RemovingAVehicleFreesEveryCharacterSeatedInIt) {
  netEnabled = true;
  netOnClient = true;
  SpawnManager::Create();
  SpawnManager::sSession.localPlayers = 0;
  SpawnManager::Instance()->GetTeamPtr(1)->SetUnitCount(2);
  SpawnManager::InitialUpdate();
  Character* seated = SpawnManager::Instance()->GetCharacter(0);
  Character* other = SpawnManager::Instance()->GetCharacter(1);
  ASSERT_NE(seated, nullptr);
  ASSERT_NE(other, nullptr);
  auto* vehicle = new SeatedObject(7, -1, -1);
  TestGameObject otherVehicle;
  seated->SetVehicle(vehicle->gunner.get());  // the seat itself names nobody
  other->SetVehicle(&otherVehicle.AddDriver());
  NetClientObjects::Remove(NetClientObjects::Bind(3, vehicle, 1));
  EXPECT_EQ(seated->GetVehicle(), nullptr);
  EXPECT_NE(other->GetVehicle(), nullptr);
  other->SetVehicle(nullptr);
  SpawnManager::Destroy();
  SpawnManager::sSession = SpawnManager::Session{};
}

// Removing an object takes each local player who sees the world from one of its seats in first
// person out of it: the first view switched off gets the object's own view kind, later seats
// count as cockpits. A seat of a player on another machine, and a local player in third
// person, leave the views alone.
TEST_F(NetGameClientObjects, RemovingAnObjectTakesItsLocalPlayersOutOfFirstPerson) {
  netEnabled = true;
  netOnClient = true;
  NetCommP::GetLocalIndex(0) = 3;  // players 3 and 4 play on this machine, in views 0 and 1
  NetCommP::GetLocalIndex(1) = 4;
  struct Case {
    int type;                 // entity type of the removed object
    int driver, gunner;       // the seats' last players
    bool thirdPerson;         // player 4 watches in third person
    int kind0, kind1;         // the views' kinds after the removal (-1: untouched, still on)
  };
  const int kHover = FirstPerson::kHoverCockpit;
  const int kCockpit = FirstPerson::kCockpit;
  for (const Case& c : {Case{7, 3, 4, false, kHover, kCockpit},
                        Case{1, 3, -1, false, FirstPerson::kSoldier, -1},
                        Case{4, 4, 3, false, kCockpit, FirstPerson::kGorvak},
                        Case{2, 3, 4, false, kCockpit, kCockpit},
                        Case{7, 9, 4, false, -1, kHover},
                        Case{7, 3, 4, true, kHover, -1}}) {
    SCOPED_TRACE(c.type);
    Tracker::SetFirstPersonView(3, true);
    Tracker::SetFirstPersonView(4, !c.thirdPerson);
    for (unsigned view : {0u, 1u}) {
      FirstPerson::Activate(view, true);
      FirstPerson::Update(view, -1, FirstPerson::kNoModel, nullptr, nullptr);
    }
    NetObj* record = NetClientObjects::Bind(2, new SeatedObject(c.type, c.driver, c.gunner), 1);
    ASSERT_NE(record, nullptr);
    NetClientObjects::Remove(record);
    const int kinds[2] = {c.kind0, c.kind1};
    for (unsigned view : {0u, 1u}) {
      EXPECT_EQ(FirstPerson::IsActive(view), kinds[view] < 0) << view;
      EXPECT_EQ(FirstPerson::GetViewKind(view), kinds[view] < 0 ? -1 : kinds[view]) << view;
    }
  }
}

// A bound object that dies outside its removal leaves its slot naming nothing: the host's later
// removal of the slot frees the record without touching the dead object.
TEST_F(NetGameClientObjects, AnObjectDestroyedOutsideItsRemovalIsForgottenByItsSlot) {
  netEnabled = true;
  netOnClient = true;
  LogCapture log;
  NetObj* record = nullptr;
  {
    TestGameObject soldier;
    record = NetClientObjects::Bind(7, &soldier, 1);
    ASSERT_NE(record, nullptr);
    NetGame::Destroyed(&soldier);
  }
  EXPECT_TRUE(log.Contains("outside its removal"));
  EXPECT_EQ(NetClientObjects::FindClientObject(7), nullptr);
  EXPECT_EQ(NetClientObjects::Get(7), record);
  NetClientObjects::Remove(record);
  EXPECT_EQ(NetClientObjects::Get(7), nullptr);
}

}  // namespace
