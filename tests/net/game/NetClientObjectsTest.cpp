// The client world's slot records: binding and looking up by net slot, and removal, which
// detaches a soldier from the vehicle he pilots and from his character before the object goes.

#include "net/game/NetClientObjects.h"

#include <gtest/gtest.h>

#include "net/game/NetGame.h"
#include "rules/Character.h"
#include "support/LogCapture.h"
#include "support/TestGameObject.h"

namespace {

class NetGameClientObjects : public ::testing::Test {
 protected:
  void TearDown() override {
    netEnabled = false;
    netOnClient = false;
    NetGame::Reset();
  }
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
