// The vehicle notices: who is told of a standing vehicle with a free seat (the owner rule) and
// where a vehicle stands too tight for its own size to be announced.

#include "ai/VehicleManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PathTestWorld.h"
#include "ai/ControllerManager.h"
#include "ai/UnitController.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "support/TestGameObject.h"

namespace {

// A vehicle definition of a given vehicle type (2: a hover), owned by a team or by none.
class NoticeVehicleClass : public TestObjectClass {
 public:
  NoticeVehicleClass() : TestObjectClass(VekHash("notice_vehicle").Get()) {
    SetProperty(kAISizeType, "HOVER");
  }
  int GetVehicleType() const override { return 2; }
};

// A vehicle with a driver seat (a human's when playerIndex >= 0) and a free passenger seat.
class NoticeVehicle : public TestGameObject {
 public:
  NoticeVehicle(NoticeVehicleClass* definition, int driverPlayer)
      : TestGameObject(definition), passenger(this, &definition->controls, -1) {
    AddDriver(driverPlayer);
    GetControllables().Add(&passenger.mPositionLink, &passenger);
  }
  ~NoticeVehicle() override { GetControllables().Remove(&passenger.mPositionLink); }
  TestPosition passenger;
};

// A seat whose definition answers for it (test positions answer none by default).
class NoticeSeat : public TestPosition {
 public:
  NoticeSeat(GameObject* owner, ControllableClass* settings)
      : TestPosition(owner, settings, -1), mSettings(settings) {}
  const ControllableClass* GetControllableClass() const override { return mSettings; }
  ControllableClass* GetControllableClass() override { return mSettings; }

 private:
  ControllableClass* mSettings;
};

// A bot of a team whose definition asks for vehicle notices, with a unit controller.
class NoticeBot : public TestGameObject {
 public:
  NoticeBot(int team, const VekVector3& at) {
    settings.vehicleManagerFlag = true;
    seat = std::make_unique<NoticeSeat>(this, &settings);
    GetControllables().Add(&seat->mPositionLink, seat.get());
    SetTeam(team);
    SetPerceivedTeam(team);
    matrix.SetTranslation(at);
    controller = new UnitController(seat.get());
    seat->AddController(controller, false);
  }
  ~NoticeBot() override {
    seat->ReleaseController();
    GetControllables().Remove(&seat->mPositionLink);
  }
  const Controllable* GetControllable() const override { return seat.get(); }
  Controllable* GetControllable() override { return seat.get(); }

  ControllableClass settings;
  std::unique_ptr<NoticeSeat> seat;
  UnitController* controller = nullptr;
};

class AiVehicleNotices : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    TeamManager::Init();
    VehicleManager::Reset();
    VehicleManager::SetRound(-1);
    mUpdates = ControllerManager::UPDATES_PER_SECOND;
    ControllerManager::UPDATES_PER_SECOND = 2;  // P = 6: each vehicle every 7 cycles
    TeamManager::GetTeam(1)->SetReinforcementCount(100);
    TeamManager::GetTeam(2)->SetReinforcementCount(100);
  }
  void TearDown() override {
    ControllerManager::UPDATES_PER_SECOND = mUpdates;
    VehicleManager::Reset();
    TeamManager::Init();
    PathTestWorld::TearDown();
  }
  // The notices the bot gets in 14 cycles (two rounds) from the listed vehicle.
  static int Notices(NoticeVehicle& vehicle, NoticeBot& bot) {
    TeamManager::AddObject(&vehicle);
    TeamManager::AddObject(&bot);
    VehicleManager::Add(&vehicle);
    for (int cycle = 0; cycle < 14; ++cycle) VehicleManager::Update();
    TeamManager::RemoveObject(&vehicle);
    TeamManager::RemoveObject(&bot);
    VehicleManager::Reset();
    VehicleManager::SetRound(-1);
    return bot.controller->GetVehicleEventCount();
  }

  int32_t mUpdates = 0;
};

// An unowned vehicle is announced to every side near it; a side's own vehicle to its allies
// only, unless a human drives it.
TEST_F(AiVehicleNotices, AnOwnedVehicleIsAnnouncedToItsAlliesOrWhenAHumanDrivesIt) {
  struct Case {
    int owner, botTeam, driverPlayer;
    int notices;
  };
  const Case cases[] = {
      {0, 1, -1, 2},  // no owner: the first side
      {0, 2, -1, 2},  // no owner: the second side
      {1, 1, -1, 2},  // the owner's own bots
      {1, 2, -1, 0},  // an enemy's vehicle, no human in it
      {1, 2, 0, 2},   // an enemy's vehicle driven by a human: his passengers may be anyone
  };
  for (const Case& c : cases) {
    NoticeVehicleClass definition;
    definition.SetOwningTeam(c.owner);
    NoticeVehicle vehicle(&definition, c.driverPlayer);
    NoticeBot bot(c.botTeam, VekVector3{5, 0, 0});
    EXPECT_EQ(Notices(vehicle, bot), c.notices)
        << "owner " << c.owner << " bot team " << c.botTeam << " driver " << c.driverPlayer;
  }
}

// A vehicle is announced only where it has room for its own size: obstacles that bar its
// strategic class (a hover here) keep it quiet, those of other classes do not.
TEST_F(AiVehicleNotices, AVehicleStandingInAnObstacleOfItsClassIsNotAnnounced) {
  struct Case {
    uint32_t obstacleMask;
    int notices;
  };
  const Case cases[] = {
      {0, 2},                               // no obstacle
      {GameObjectClass::kAIHover, 0},       // bars hovers
      {GameObjectClass::kAISmall, 2},       // bars small vehicles only
      {GameObjectClass::kAISoldier, 0},     // bars soldiers: nobody could walk up to it
  };
  float x = 0.0f;
  for (const Case& c : cases) {
    x += 200.0f;  // each case's vehicle and obstacle far from the others
    if (c.obstacleMask != 0) Box(x, 0.0f, 1.0f, 1.0f, c.obstacleMask);
    NoticeVehicleClass definition;
    NoticeVehicle vehicle(&definition, -1);
    vehicle.matrix.SetTranslation(VekVector3{x, 0, 0});
    NoticeBot bot(1, VekVector3{x + 5.0f, 0, 0});
    EXPECT_EQ(Notices(vehicle, bot), c.notices) << "obstacle mask " << c.obstacleMask;
  }
}

// A removed vehicle's place in the list goes to the last one: of three vehicles looked at in
// the same cycle, with the first removed, a nearby bot hears of the third before the second.
TEST_F(AiVehicleNotices, ARemovedVehiclesPlaceGoesToTheLastOne) {
  const int period = 3 * ControllerManager::UPDATES_PER_SECOND;
  NoticeVehicleClass definition;
  std::vector<std::unique_ptr<NoticeVehicle>> made;
  std::vector<NoticeVehicle*> sameRound;  // serials alike modulo the round's length
  while (sameRound.size() < 3) {
    made.push_back(std::make_unique<NoticeVehicle>(&definition, -1));
    NoticeVehicle* v = made.back().get();
    if (sameRound.empty() ||
        v->GetHandleId() % uint32_t(period) == sameRound[0]->GetHandleId() % uint32_t(period)) {
      sameRound.push_back(v);
    }
  }
  NoticeBot bot(1, VekVector3{5, 0, 0});
  TeamManager::AddObject(&bot);
  for (NoticeVehicle* v : sameRound) VehicleManager::Add(v);
  VehicleManager::Remove(sameRound[0]);
  ASSERT_EQ(VehicleManager::GetCount(), 2);
  for (int cycle = 0; cycle <= period; ++cycle) VehicleManager::Update();
  TeamManager::RemoveObject(&bot);
  ASSERT_EQ(bot.controller->GetVehicleEventCount(), 2);
  EXPECT_EQ(bot.controller->GetVehicleEvent(0), sameRound[2]);
  EXPECT_EQ(bot.controller->GetVehicleEvent(1), sameRound[1]);
}

}  // namespace

// Each world keeps its own round: however many rounds the client world's predicted turns run,
// the host world's notices come in the same rounds, so a replica host's bots hear of vehicles
// when the primary's do.
TEST_F(AiVehicleNotices, TheClientWorldsRoundsLeaveTheHostWorldsAlone) {
  VehicleManager::Update();
  VehicleManager::Update();
  ASSERT_EQ(VehicleManager::GetRound(), 1);
  VehicleManager::EnterClient();
  EXPECT_EQ(VehicleManager::GetRound(), -1);
  for (int i = 0; i < 4; ++i) VehicleManager::Update();
  VehicleManager::LeaveClient();
  EXPECT_EQ(VehicleManager::GetRound(), 1);
  VehicleManager::EnterClient();
  EXPECT_EQ(VehicleManager::GetRound(), 3);
  VehicleManager::LeaveClient();
}
