// The soldier in vehicles, with a small test vehicle: a game object whose positions are plain
// test controllables of pilot kind 2 (some marked as passenger seats), over static boxes in a
// collision world; and the AI's turn of a bot soldier.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/AIUtil.h"
#include "ai/UnitMobileController.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "core/PerformanceTimer.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/ControllableClass.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "tests/entity/GeometryTestKind.h"
#include "entity/GameHooks.h"
#include "entity/PassengerSlot.h"
#include "entity/PassengerSlotClass.h"
#include "entity/SoldierAnimatorClass.h"
#include "net/game/NetGame.h"
#include "rules/Character.h"
#include "support/TestGameObject.h"
#include "tests/rules/BattleFixture.h"
#include "weapon/Aimer.h"
#include "weapon/OrdnanceGrapplingHook.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponClass.h"

namespace {

using collision_world_test::Box;

// A position of the test vehicle, taking a soldier (pilot kind 2).
class Seat : public TestPosition {
 public:
  Seat(GameObject* owner, const ControllableClass* settings) : TestPosition(owner, settings, -1),
                                                                 mSettings(settings) {}
  const ControllableClass* GetControllableClass() const override { return mSettings; }
  int GetPilotDeathType() override { return deathType; }
  int deathType = 1;  // 0: a dead occupant is thrown out

 private:
  const ControllableClass* mSettings;
};

// A seat facing straight up, along the vehicle's Y axis.
class UpwardSeat : public Seat {
 public:
  UpwardSeat(GameObject* owner, const ControllableClass* settings) : Seat(owner, settings) {
    mMatrix.GetZAxis() = VekVector3{0.0f, 1.0f, 0.0f};
    mMatrix.GetYAxis() = VekVector3{0.0f, 0.0f, -1.0f};
  }
  const VekMatrix& GetMatrix() const override { return mMatrix; }

 private:
  VekMatrix mMatrix;
};

// The entity of a passenger seat.
class PassengerSlotEntity : public TestGameObject {
 public:
  bool IsRtti(uint32_t hash) const override {
    return hash == VekHash("PassengerSlot").Get() || TestGameObject::IsRtti(hash);
  }
};

class PassengerSeat : public Seat {
 public:
  using Seat::Seat;
  Entity* GetEntity() override { return &mEntity; }
  const Entity* GetEntity() const override { return &mEntity; }

 private:
  PassengerSlotEntity mEntity;
};

// The test vehicle: alive, neutral, with its positions in order.
class TestVehicle : public TestGameObject {
 public:
  TestVehicle() {
    SetAlive(true);
    settings.pilotType = ControllableClass::kPilotVehicle;
  }
  Seat& AddSeat(bool passenger = false) {
    seats.push_back(passenger ? std::make_unique<PassengerSeat>(this, &settings)
                              : std::make_unique<Seat>(this, &settings));
    GetControllables().Add(&seats.back()->mPositionLink, seats.back().get());
    return *seats.back();
  }
  // The run-time class the AI tells kinds apart by (0: a plain vehicle).
  bool IsRtti(uint32_t hash) const override {
    return (kind != 0 && hash == kind) || TestGameObject::IsRtti(hash);
  }
  const GameModel* GetModel() const override { return model; }
  ControllableClass settings;
  std::vector<std::unique_ptr<Seat>> seats;
  uint32_t kind = 0;
  const GameModel* model = nullptr;
};

// A remote unit: one position, whose settings carry the operator's pose.
class RemoteUnit : public TestGameObject {
 public:
  RemoteUnit() : position(this, &settings) {}
  Controllable* GetControllable() override { return &position; }
  const Controllable* GetControllable() const override { return &position; }
  ControllableClass settings;
  Seat position;
};

class SoldierVehicles : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    GameHooks::Reset();
    CollisionWorld::SetUp();
    NetGame::InstallGameHooks();
    EntityClass::UnlinkAll();
    EntitySoldierClass::ResetReadingState();
    root = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    type.reset(static_cast<EntitySoldierClass*>(root->Derive(VekHash("trooper").Get())));
    type->SetProperty(GameObjectClass::kMaxHealth, "100");
    type->PostReadSetup();
  }
  void TearDown() override {
    soldiers.clear();
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
    SoldierAnimatorClass::Destroy();
    CollisionWorld::TearDown();
    Thread::Reset();
    GameHooks::Reset();
  }

  struct Deleter {
    void operator()(EntitySoldier* s) const { delete s; }
  };

  // A soldier with its character (player index 0 or more: a player's; below 0: a bot's).
  EntitySoldier* Place(const VekVector3& at, int player) {
    EntityDesc desc;
    desc.matrix.SetTranslation(at);
    desc.playerIndex = player;
    auto* s = static_cast<EntitySoldier*>(type->Build(desc));
    if (s == nullptr) return nullptr;
    soldiers.emplace_back(s);
    characters.push_back(std::make_unique<Character>());
    characters.back()->SetPlayerIndex(player);
    s->SetCharacter(characters.back().get());
    s->SetAlive(true);
    return s;
  }
  // The floor: a static slab with its top at height 0.
  void Floor() {
    Make(kCollisionStatic, Box(20.0f, 0.5f, 20.0f), VekVector3{0.0f, -0.5f, 0.0f}, 30.0f)
        ->AddStaticToCollisionManager();
  }
  // A static block (half extents) standing on the floor.
  void Block(const VekVector3& centre, float hx, float hy, float hz) {
    Make(kCollisionStatic, Box(hx, hy, hz), centre, 2.0f * (hx + hy + hz))
        ->AddStaticToCollisionManager();
  }
  // One AI turn that is not skipped: the scheduler's parity against the soldier's serial.
  static void Think(EntitySoldier* s, float dt) {
    gThreadIsEven = (s->GetHandleId() & 1u) != 0u;
    s->UpdateIndirect(dt);
  }

  std::unique_ptr<EntitySoldierClass> root;
  std::unique_ptr<EntitySoldierClass> type;
  std::vector<std::unique_ptr<EntitySoldier, Deleter>> soldiers;
  std::vector<std::unique_ptr<Character>> characters;
};

TEST_F(SoldierVehicles, PlayerTakesABotsPositionAndTheBotMovesOnOrOut) {
  struct Case {
    const char* name;
    int seats;
    bool botMovesOn;  // else it is put outside
  };
  for (const Case& c : {Case{"a free seat further on", 2, true}, Case{"no other seat", 1, false}}) {
    SCOPED_TRACE(c.name);
    TestVehicle vehicle;
    for (int i = 0; i < c.seats; ++i) vehicle.AddSeat();
    EntitySoldier* bot = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
    EntitySoldier* player = Place(VekVector3{3.0f, 0.0f, 0.0f}, 0);
    ASSERT_TRUE(bot->EnterVehicle(&vehicle));
    EXPECT_EQ(vehicle.seats[0]->GetPilot(), bot);
    EXPECT_EQ(bot->GetCharacter()->GetVehicle(), vehicle.seats[0].get());
    EXPECT_FALSE(bot->IsThreadActive());  // out of the world as a body

    ASSERT_TRUE(player->EnterVehicle(&vehicle));
    EXPECT_EQ(vehicle.seats[0]->GetPilot(), player);
    EXPECT_EQ(player->GetCharacter()->GetVehicle(), vehicle.seats[0].get());
    if (c.botMovesOn) {
      EXPECT_EQ(vehicle.seats[1]->GetPilot(), bot);
      EXPECT_EQ(bot->GetCharacter()->GetVehicle(), vehicle.seats[1].get());
    } else {
      EXPECT_EQ(bot->GetCharacter()->GetVehicle(), nullptr);
      EXPECT_TRUE(bot->IsThreadActive());  // back in the world
      EXPECT_EQ(bot->GetState(), SoldierState::Stand);
    }
    soldiers.clear();
  }
}

TEST_F(SoldierVehicles, BotsDisplaceNobodyAndVehiclesRefuse) {
  TestVehicle vehicle;
  vehicle.AddSeat();
  EntitySoldier* player = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
  EntitySoldier* bot = Place(VekVector3{3.0f, 0.0f, 0.0f}, -1);
  EntitySoldier* other = Place(VekVector3{6.0f, 0.0f, 0.0f}, -1);
  ASSERT_TRUE(player->EnterVehicle(&vehicle));
  EXPECT_FALSE(bot->CanEnterVehicle(&vehicle));
  EXPECT_FALSE(bot->EnterVehicle(&vehicle));
  EXPECT_EQ(vehicle.seats[0]->GetPilot(), player);
  player->ExitVehicle(false, false);
  ASSERT_TRUE(bot->EnterVehicle(&vehicle));
  EXPECT_FALSE(other->EnterVehicle(&vehicle));  // a bot's seat is only a player's to take
  bot->ExitVehicle(false, false);

  struct Case {
    const char* name;
    bool alive;
    float disable;
    int team;
  };
  const Case cases[] = {
      {"dead", false, 0.0f, 0},
      {"disabled", true, 2.0f, 0},
      {"another team's", true, 0.0f, 2},
  };
  other->SetTeam(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vehicle.SetAlive(c.alive);
    vehicle.SetDisableTime(c.disable);
    vehicle.SetTeam(c.team);
    EXPECT_FALSE(other->EnterVehicle(&vehicle));
    EXPECT_EQ(vehicle.seats[0]->GetPilot(), nullptr);
  }
  vehicle.SetAlive(true);
  vehicle.SetDisableTime(0.0f);
  vehicle.SetTeam(1);
  EXPECT_TRUE(other->EnterVehicle(&vehicle));  // its own team's
}

TEST_F(SoldierVehicles, CyclingFromAPassengerSeatSkipsTheOtherPassengerSeats) {
  TestVehicle vehicle;
  Seat& driver = vehicle.AddSeat();
  Seat& first = vehicle.AddSeat(true);
  vehicle.AddSeat(true);
  Seat& gunner = vehicle.AddSeat();
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
  Character* character = s->GetCharacter();
  ASSERT_TRUE(s->EnterVehicle(&vehicle));
  ASSERT_EQ(character->GetVehicle(), &driver);
  ASSERT_TRUE(s->CyclePosition(true));
  EXPECT_EQ(character->GetVehicle(), &first);
  ASSERT_TRUE(s->CyclePosition(true));
  EXPECT_EQ(character->GetVehicle(), &gunner);
  EXPECT_EQ(first.GetPilot(), nullptr);
  EXPECT_EQ(gunner.GetPilot(), s);
  ASSERT_TRUE(s->CyclePosition(true));  // wraps
  EXPECT_EQ(character->GetVehicle(), &driver);
  ASSERT_TRUE(s->CyclePosition(false));
  EXPECT_EQ(character->GetVehicle(), &gunner);
  ASSERT_TRUE(s->CyclePosition(false));
  EXPECT_EQ(character->GetVehicle(), vehicle.seats[2].get());
  ASSERT_TRUE(s->CyclePosition(false));  // from a passenger seat: past the other one
  EXPECT_EQ(character->GetVehicle(), &driver);

  TestVehicle single;
  single.AddSeat();
  EntitySoldier* alone = Place(VekVector3{3.0f, 0.0f, 0.0f}, 0);
  ASSERT_TRUE(alone->EnterVehicle(&single));
  EXPECT_FALSE(alone->CyclePosition(true));
}

// A rider of a passenger seat is not drawn (his shadow only); in another seat he is.
TEST_F(SoldierVehicles, ARiderOfAPassengerSeatIsNotDrawn) {
  static int turn = 0;
  GameHooks::turnNumber = [] { return turn; };
  turn = 10;
  for (const bool passenger : {false, true}) {
    SCOPED_TRACE(passenger);
    TestVehicle vehicle;
    vehicle.AddSeat(passenger);
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
    ASSERT_TRUE(s->EnterVehicle(&vehicle));
    const VekVector3 still{0.0f, 0.0f, 0.0f};
    s->SetPilotInfo(VekMatrix(), still, VekHash("ride").Get(), false, 0.0f, 0.0f, 0.0f, 0.05f);
    s->Render(2, 1.0f, 0);
    EXPECT_TRUE(s->WasDrawn());
    EXPECT_FLOAT_EQ(s->GetDrawnAlpha(), passenger ? 0.0f : 1.0f);
    EXPECT_EQ(s->RenderTrackable(0), !passenger);
    s->ExitVehicle(false, false);
    soldiers.clear();
  }
  GameHooks::turnNumber = nullptr;
}

// A seat's own turn poses its soldier with the turn's time: a seated trooper's jet fuel
// recharges by that time, not by the seat's pose values.
TEST_F(SoldierVehicles, ASeatsTurnPosesItsSoldierWithTheTurnsTime) {
  type->mJetFuelRechargeRate = 0.2f;
  TestGameObject vehicle;
  vehicle.SetAlive(true);
  PassengerSlotClass definition{VekHash("test_vehicle").Get()};
  definition.controllable.pilotType = ControllableClass::kPilotVehicle;
  definition.controllable.pilotAnimation = VekHash("ride").Get();
  definition.supplyInterval = 100.0f;
  std::unique_ptr<PassengerSlot> seat(new PassengerSlot(&vehicle, &definition, nullptr));
  vehicle.GetControllables().Add(&seat->mPositionLink, seat.get());
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  ASSERT_TRUE(s->EnterVehicle(&vehicle));
  ASSERT_EQ(seat->GetPilot(), s);
  s->SetJetFuel(0.5f);
  seat->Update(0.05f);
  EXPECT_EQ(s->GetPilotAnimation(), VekHash("ride").Get());
  EXPECT_FLOAT_EQ(s->GetJetFuel(), 0.51f);
  s->ExitVehicle(false, false);
}

// Moving to another position ends the zoom; so does a rider's own turn when the weapon in his
// hand has no scope (here he holds none), as the seat poses him.
TEST_F(SoldierVehicles, ChangingSeatsOrRidingWithoutAScopeEndsTheZoom) {
  TestVehicle vehicle;
  vehicle.AddSeat();
  vehicle.AddSeat();
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
  ASSERT_TRUE(s->EnterVehicle(&vehicle));
  s->zoomed = true;
  ASSERT_TRUE(s->CyclePosition(true));
  EXPECT_FALSE(s->zoomed);
  s->ExitVehicle(false, false);

  TestGameObject carrier;
  carrier.SetAlive(true);
  PassengerSlotClass definition{VekHash("test_vehicle").Get()};
  definition.controllable.pilotType = ControllableClass::kPilotVehicle;
  definition.controllable.pilotAnimation = VekHash("ride").Get();
  definition.controllable.occupantAim[1] = true;  // an exposed seat: he rides
  definition.supplyInterval = 100.0f;
  std::unique_ptr<PassengerSlot> seat(new PassengerSlot(&carrier, &definition, nullptr));
  carrier.GetControllables().Add(&seat->mPositionLink, seat.get());
  ASSERT_TRUE(s->EnterVehicle(&carrier));
  s->zoomed = true;
  seat->Update(0.05f);
  EXPECT_EQ(s->GetState(), SoldierState::Riding);
  EXPECT_FALSE(s->zoomed);
  s->ExitVehicle(false, false);
}

// A rider of a seat that aims looks and aims where the seat looks, not along his own aim
// pitch; the seat's turn poses him so.
TEST_F(SoldierVehicles, ARiderOfAnAimingSeatLooksWhereTheSeatLooks) {
  TestGameObject carrier;
  carrier.SetAlive(true);
  VekMatrix turned;
  turned.SetRotateY(1.0f);
  carrier.SetMatrix(turned);
  PassengerSlotClass definition{VekHash("test_vehicle").Get()};
  definition.controllable.pilotType = ControllableClass::kPilotVehicle;
  definition.controllable.pilotAnimation = VekHash("ride").Get();
  definition.controllable.occupantAim[0] = true;  // he aims his hand weapon from it
  definition.supplyInterval = 100.0f;
  std::unique_ptr<PassengerSlot> seat(new PassengerSlot(&carrier, &definition, nullptr));
  carrier.GetControllables().Add(&seat->mPositionLink, seat.get());
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
  s->SetAimPitch(0.5f);  // his own aim looks up
  ASSERT_TRUE(s->EnterVehicle(&carrier));
  seat->Update(0.05f);
  ASSERT_EQ(s->GetState(), SoldierState::Riding);
  EXPECT_LT(Length(s->GetEyeDirection() - seat->GetForward()), 1e-5f);
  EXPECT_LT(Length(s->GetEyeDirection() - turned.GetZAxis()), 1e-5f);
  s->ExitVehicle(false, false);
}

TEST_F(SoldierVehicles, ExitPointSearch) {
  struct Case {
    const char* name;
    bool floor;
    bool walls;  // blocking all eight sides
    bool step;   // a block under one probe of the first side
    VekVector3 expected;
  };
  const float r = 1.2f * 0.57f;  // no collision object: the vehicle's sphere is empty
  const Case cases[] = {
      {"blocked on all eight sides: above the vehicle", true, true, false, {0.0f, 0.0f, 0.0f}},
      {"no ground anywhere: at the vehicle", false, false, false, {0.0f, 0.5f, 0.0f}},
      {"the first side on a step: the highest probe", true, false, true, {0.0f, 0.5f, -r}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionWorld::TearDown();
    CollisionWorld::SetUp();
    if (c.floor) Floor();
    if (c.walls) {
      for (float side : {-0.4f, 0.4f}) {
        Block(VekVector3{side, 1.0f, 0.0f}, 0.05f, 1.5f, 3.0f);
        Block(VekVector3{0.0f, 1.0f, side}, 3.0f, 1.5f, 0.05f);
      }
    }
    if (c.step) Block(VekVector3{0.72f, 0.25f, 0.72f - r}, 0.2f, 0.25f, 0.2f);
    TestVehicle vehicle;
    vehicle.matrix.GetTranslation() = VekVector3{0.0f, 0.5f, 0.0f};
    vehicle.AddSeat();
    EntitySoldier* s = Place(VekVector3{5.0f, 0.0f, 5.0f}, 0);
    ASSERT_TRUE(s->EnterVehicle(&vehicle));
    EXPECT_TRUE(s->ExitVehicle(false, true));
    const VekVector3 at = s->GetMatrix().GetTranslation();
    EXPECT_NEAR(at.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(at.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(at.z, c.expected.z, 1e-4f);
    EXPECT_EQ(s->GetMatrix().GetYAxis().y, 1.0f);  // upright
    EXPECT_EQ(vehicle.seats[0]->GetPilot(), nullptr);
    EXPECT_TRUE(s->IsInCollisionList());
    soldiers.clear();
  }
}

TEST_F(SoldierVehicles, ExitFromASeatFacingAlongTheVehiclesUpUsesTheVehiclesAxes) {
  Floor();
  TestVehicle vehicle;
  vehicle.seats.push_back(std::make_unique<UpwardSeat>(&vehicle, &vehicle.settings));
  vehicle.GetControllables().Add(&vehicle.seats.back()->mPositionLink, vehicle.seats.back().get());
  EntitySoldier* s = Place(VekVector3{5.0f, 0.0f, 5.0f}, 0);
  ASSERT_TRUE(s->EnterVehicle(&vehicle));
  s->ExitVehicle(false, true);
  // The first side behind the vehicle, on the floor.
  const VekVector3 at = s->GetMatrix().GetTranslation();
  EXPECT_NEAR(at.x, 0.0f, 1e-4f);
  EXPECT_NEAR(at.y, 0.0f, 1e-4f);
  EXPECT_NEAR(at.z, -1.2f * 0.57f, 1e-4f);
  EXPECT_NEAR(s->GetMatrix().GetZAxis().z, 1.0f, 1e-4f);
}

TEST_F(SoldierVehicles, TryBoardTellsVehiclesFromTurretsAndArmedBuildings) {
  struct Case {
    const char* name;
    uint32_t kind;
    bool isVehicle;
  };
  const Case cases[] = {{"a vehicle", 0, true},
                        {"an armed building", VekHash("EntityBuildingArmed").Get(), false},
                        {"a mounted turret", VekHash("MountedTurret").Get(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestVehicle vehicle;
    vehicle.kind = c.kind;
    vehicle.AddSeat();
    // In front of the soldier's eye, which ranks what it may board.
    vehicle.matrix.SetTranslation(VekVector3{0.0f, 1.0f, 1.0f});
    Make(kCollisionStatic, Box(1.0f, 1.0f, 1.0f), VekVector3{0.0f, 1.0f, 1.0f}, 1.5f, &vehicle)
        ->AddStaticToCollisionManager();
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
    bool isVehicle = !c.isVehicle;
    EXPECT_EQ(s->TryBoard(true, &isVehicle), &vehicle);
    EXPECT_EQ(isVehicle, c.isVehicle);
    EXPECT_EQ(vehicle.seats[0]->GetPilot(), nullptr);  // a probe boards nothing
    EXPECT_EQ(s->TryBoard(false, &isVehicle), &vehicle);
    EXPECT_EQ(vehicle.seats[0]->GetPilot(), s);
    s->ExitVehicle(false, false);
    soldiers.clear();
    objects.clear();
  }
}

// The soldier's own turn boards what he stands at on the turn the use button goes down; a
// held button boards nothing more.
TEST_F(SoldierVehicles, TheUseButtonBoardsWhatTheSoldierStandsAt) {
  TestVehicle vehicle;
  vehicle.AddSeat();
  vehicle.matrix.SetTranslation(VekVector3{0.0f, 1.0f, 1.0f});
  Make(kCollisionStatic, Box(1.0f, 1.0f, 1.0f), VekVector3{0.0f, 1.0f, 1.0f}, 1.5f, &vehicle)
      ->AddStaticToCollisionManager();
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
  s->Update(0.05f);
  EXPECT_EQ(vehicle.seats[0]->GetPilot(), nullptr);
  s->GetButton(EntitySoldier::kButtonUse).Update(false);
  s->GetButton(EntitySoldier::kButtonUse).Update(true);  // down this turn
  s->Update(0.05f);
  EXPECT_EQ(vehicle.seats[0]->GetPilot(), s);
  s->ExitVehicle(false, false);
  s->GetButton(EntitySoldier::kButtonUse).Update(true);  // still held
  s->Update(0.05f);
  EXPECT_EQ(vehicle.seats[0]->GetPilot(), nullptr);
  soldiers.clear();
  objects.clear();
}

// A vehicle's collision sphere may reach the soldier while its hull is far: with a model,
// only a soldier whose bounding sphere's middle is within reach of the model's box (in the
// vehicle's frame) finds it.
TEST_F(SoldierVehicles, TryBoardNeedsTheSoldierNearTheModelsBox) {
  struct Case {
    const char* name;
    VekVector3 boxMin, boxMax;
    bool found;
  };
  const Case cases[] = {{"around the soldier", {-1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 1.0f}, true},
                        {"just beyond reach", {2.0f, 0.0f, -1.0f}, {4.0f, 2.0f, 1.0f}, false},
                        // a hull 2.2 m up, beyond reach of his feet, is within reach of his
                        // middle
                        {"overhead", {-1.0f, 1.2f, -1.0f}, {1.0f, 2.2f, 1.0f}, true},
                        {"no model", {}, {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestVehicle vehicle;
    vehicle.AddSeat();
    if (c.boxMax.y > 0.0f) {
      vehicle.model = geometry_test::FileGameModel(c.name, geometry_test::Box(c.boxMin, c.boxMax));
      ASSERT_NE(vehicle.model, nullptr);
    }
    // In front of the soldier's eye, which ranks what it may board.
    vehicle.matrix.SetTranslation(VekVector3{0.0f, 1.0f, 1.0f});
    Make(kCollisionStatic, Box(1.0f, 1.0f, 1.0f), VekVector3{0.0f, 1.0f, 1.0f}, 1.5f, &vehicle)
        ->AddStaticToCollisionManager();
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
    bool isVehicle = false;
    EXPECT_EQ(s->TryBoard(true, &isVehicle), c.found ? &vehicle : nullptr);
    soldiers.clear();
    objects.clear();
  }
  geometry_test::ClearFixtures();
}

TEST_F(SoldierVehicles, SeatedPoseCollisionAndPilotInfoAge) {
  const uint32_t key = VekHash("seated_pose").Get();
  struct Record {
    uint32_t key, word;
  };
  // The class's word is 0 (no definition sets another yet): record 1 is another class's, 2
  // is the first of this pose for this word.
  ASSERT_EQ(type->GetPoseCollisionKey(), 0);
  const Record records[EntitySoldierClass::kPoseRecords] = {
      {VekHash("other").Get(), 0}, {key, 5}, {key, 0}, {key, 9}, {key, 0}, {0, 0}, {0, 0}};
  for (int i = 0; i < EntitySoldierClass::kPoseRecords; ++i) {
    EntitySoldierClass::GetPoseCollisionData(i).animKey = records[i].key;
    EntitySoldierClass::GetPoseCollisionData(i).word = records[i].word;
  }
  TestVehicle vehicle;
  vehicle.AddSeat();
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
  s->zoomed = true;
  ASSERT_TRUE(s->EnterVehicle(&vehicle));
  EXPECT_FALSE(s->zoomed);  // boarding ends the zoom
  static int turn = 0;
  GameHooks::turnNumber = [] { return turn; };
  turn = 40;
  VekMatrix seat;
  seat.GetTranslation() = VekVector3{1.0f, 2.0f, 3.0f};
  const VekVector3 still{0.0f, 0.0f, 0.0f};
  s->SetPilotInfo(seat, still, key, false, 0.1f, 0.2f, 0.3f, 0.05f);
  EXPECT_EQ(s->GetCollisionModel(), &EntitySoldierClass::GetPoseCollisionData(2).model);
  EXPECT_EQ(s->GetState(), SoldierState::Piloting);
  EXPECT_EQ(s->GetPilotAnimation(), key);
  EXPECT_EQ(s->GetMatrix().GetTranslation().y, 2.0f);
  EXPECT_TRUE(s->IsPilotInfoCurrent(60));
  EXPECT_FALSE(s->IsPilotInfoCurrent(61));

  // A pose without a record leaves the shape; an exposed seat rides.
  vehicle.settings.occupantAim[1] = true;
  s->SetPilotInfo(seat, still, VekHash("no_record").Get(), true, 0.1f, 0.2f, 0.3f, 0.05f);
  EXPECT_EQ(s->GetCollisionModel(), &EntitySoldierClass::GetPoseCollisionData(2).model);
  EXPECT_EQ(s->GetState(), SoldierState::Riding);
  EXPECT_TRUE(s->IsInCollisionList());  // an attached body
  // Pose 0 hides the soldier.
  s->SetPilotInfo(seat, still, 0, true, 0.0f, 0.0f, 0.0f, 0.05f);
  EXPECT_FALSE(s->IsInCollisionList());
  EXPECT_FALSE(s->IsSceneActive());
  for (int i = 0; i < EntitySoldierClass::kPoseRecords; ++i) {
    EntitySoldierClass::GetPoseCollisionData(i).animKey = 0;
    EntitySoldierClass::GetPoseCollisionData(i).word = 0;
  }
}

// Killed in his seat, a soldier leaves the vehicle; where the seat throws its dead out he flies
// clear at 9 m/s along the killing direction with an upward part, else he stays where he sat.
TEST_F(SoldierVehicles, ASoldierKilledInHisSeatLeavesTheVehicle) {
  struct Case {
    int deathType;
    bool thrown;
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.deathType);
    TestVehicle vehicle;
    Seat& seat = vehicle.AddSeat();
    seat.deathType = c.deathType;
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
    ASSERT_TRUE(s->EnterVehicle(&vehicle));
    VekMatrix at;
    at.GetTranslation() = VekVector3{1.0f, 2.0f, 3.0f};
    s->SetPilotInfo(at, VekVector3{0.0f, 0.0f, 0.0f}, VekHash("sitting").Get(), false, 0.1f, 0.2f,
                    0.3f, 0.05f);
    ASSERT_EQ(s->GetState(), SoldierState::Piloting);
    DamageDesc kill;
    kill.damage = 200.0f;
    EXPECT_FALSE(s->ApplyDamage(kill, VekVector3{1.0f, 0.0f, 0.0f}, s->GetPosition(), -1,
                                Damageable::kDamageHealth));
    EXPECT_EQ(s->GetCharacter()->GetVehicle(), nullptr);
    EXPECT_EQ(seat.GetPilot(), nullptr);
    EXPECT_EQ(s->GetPosition(), at.GetTranslation());
    const VekVector3 v = s->GetVelocity();
    if (c.thrown) {
      EXPECT_EQ(s->GetState(), SoldierState::Thrown);
      EXPECT_FLOAT_EQ(v.x, 9.0f);
      EXPECT_GE(v.y, 0.4f * 9.0f);
      EXPECT_LT(v.y, 0.7f * 9.0f);
      EXPECT_FLOAT_EQ(v.z, 0.0f);
    } else {
      EXPECT_NE(s->GetState(), SoldierState::Thrown);
      EXPECT_EQ(v, VekVector3(0.0f, 0.0f, 0.0f));
    }
    soldiers.clear();
  }
}

// A blast spares the rider of a vehicle but not the gunner of a fixed emplacement (a static
// body), nor a soldier on foot.
// A seated soldier killed outright (the death his vehicle's own kill deals its pilot; his own
// update task does not run while he sits) leaves his seat: fixed to the vehicle as an attached
// body, as a pilot killed there does, thrown clear where the seat throws its dead out; a hidden
// one (not attached) just steps out.
TEST_F(SoldierVehicles, ASoldierKilledOutrightInHisSeatLeavesIt) {
  struct Case {
    bool attached;
    int deathType;
    bool thrown;
  };
  for (const Case c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 0, false}}) {
    SCOPED_TRACE(c.deathType);
    SCOPED_TRACE(c.attached);
    TestVehicle vehicle;
    vehicle.settings.occupantAim[1] = true;  // an exposed seat
    Seat& seat = vehicle.AddSeat();
    seat.deathType = c.deathType;
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
    Character* character = s->GetCharacter();
    ASSERT_TRUE(s->EnterVehicle(&vehicle));
    // Pose 0 hides him: no longer in the collision lists.
    s->SetPilotInfo(VekMatrix(), VekVector3{0.0f, 0.0f, 0.0f},
                    c.attached ? VekHash("sitting").Get() : 0u, true, 0.0f, 0.0f, 0.0f, 0.05f);
    ASSERT_EQ(s->IsInCollisionList(), c.attached);
    ASSERT_FALSE(s->IsThreadActive());
    s->InstantDeath(DamageOwner{}, false);
    s->Kill();
    EXPECT_FALSE(s->IsAlive());
    EXPECT_EQ(character->GetVehicle(), nullptr);
    EXPECT_EQ(seat.GetPilot(), nullptr);
    // Back in the world: his body runs its own turns again, as a soft body.
    EXPECT_TRUE(s->IsThreadActive());
    EXPECT_TRUE(s->IsInCollisionList());
    EXPECT_EQ(s->GetState() == SoldierState::Thrown, c.thrown);
    if (c.thrown) {
      EXPECT_GE(s->GetVelocity().y, 0.4f * 9.0f);
      EXPECT_FLOAT_EQ(s->GetVelocity().x, 0.0f);
    }
    soldiers.clear();
  }
}

TEST_F(SoldierVehicles, BlastsSpareRidersOfVehiclesOnly) {
  TestVehicle vehicle;
  vehicle.AddSeat();
  TestVehicle emplacement;
  emplacement.AddSeat();
  emplacement.collision = Make(kCollisionStatic, Box(1.0f, 1.0f, 1.0f),
                               VekVector3{5.0f, 1.0f, 0.0f}, 2.0f, &emplacement);
  EntitySoldier* rider = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  EntitySoldier* gunner = Place(VekVector3{5.0f, 0.0f, 0.0f}, -1);
  EntitySoldier* walker = Place(VekVector3{-5.0f, 0.0f, 0.0f}, -1);
  ASSERT_TRUE(rider->EnterVehicle(&vehicle));
  ASSERT_TRUE(gunner->EnterVehicle(&emplacement));
  DamageDesc blast;
  blast.damage = 30.0f;
  for (EntitySoldier* s : {rider, gunner, walker}) {
    s->ApplyRadiusDamage(s->GetPosition(), 2.0f, 10.0f, blast);
  }
  EXPECT_FLOAT_EQ(rider->GetCurHealth(), 100.0f);
  EXPECT_LT(gunner->GetCurHealth(), 100.0f);
  EXPECT_LT(walker->GetCurHealth(), 100.0f);
}

TEST_F(SoldierVehicles, RemoteUnitsTakeTheControlsAndGiveThemBack) {
  TestGameObject remote;
  TestPosition& unit = remote.AddDriver();
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
  ASSERT_NE(s->GetController(), nullptr);
  EXPECT_TRUE(s->EnterRemote(&remote));
  EXPECT_EQ(s->GetCharacter()->GetRemote(), &remote);
  EXPECT_EQ(unit.GetPilot(), s);
  EXPECT_EQ(s->GetController(), nullptr);  // the soldier's controls stop
  EXPECT_TRUE(s->ExitRemote());
  EXPECT_EQ(s->GetCharacter()->GetRemote(), nullptr);
  EXPECT_EQ(unit.GetPilot(), nullptr);
  EXPECT_NE(s->GetController(), nullptr);
}

TEST_F(SoldierVehicles, ControllersByKindOfSoldier) {
  EntitySoldier* bot = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  EntitySoldier* player = Place(VekVector3{3.0f, 0.0f, 0.0f}, 0);
  ASSERT_NE(bot->GetController(), nullptr);
  EXPECT_TRUE(bot->GetController()->IsRtti(UnitMobileController::rttiHashUnitMobileController));
  EXPECT_TRUE(bot->IsAIActive());
  ASSERT_NE(player->GetController(), nullptr);
  EXPECT_FALSE(player->GetController()->IsRtti(UnitController::rttiHashUnitController));
  EXPECT_FALSE(player->IsAIActive());
}

TEST_F(SoldierVehicles, BotThinksEveryOtherTurnWithTheSummedTime) {
  EntitySoldier* bot = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  TestGameObject leader;
  bot->SetFollowTarget(VekHandle<const GameObject>(&leader));
  const bool skipParity = (bot->GetHandleId() & 1u) == 0u;
  // The crumb timer shows the time each thinking turn received: a crumb resets it to 0.25.
  // Its aimer skips the turns it skips.
  std::vector<bool> skipped;
  std::vector<bool> aimerSkipped;
  std::vector<float> timers;
  ASSERT_NE(bot->GetAimer(0), nullptr);
  for (int turn = 0; turn < 4; ++turn) {
    gThreadIsEven = (turn % 2 == 0) == skipParity;
    bot->UpdateIndirect(0.05f);
    skipped.push_back(bot->HasSkippedTurn());
    aimerSkipped.push_back(bot->GetAimer(0)->IsSkipping());
    timers.push_back(bot->breadCrumbTimer);
  }
  EXPECT_EQ(skipped, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(aimerSkipped, skipped);
  EXPECT_FLOAT_EQ(timers[1], 0.25f);
  EXPECT_FLOAT_EQ(timers[3], 0.25f - 0.1f);  // two turns' time at once
  // Its own update skips with it.
  gThreadIsEven = skipParity;
  bot->UpdateIndirect(0.05f);
  ASSERT_TRUE(bot->GetAimer(0)->IsSkipping());
  bot->DeactivateIndirect();
  EXPECT_FALSE(bot->HasSkippedTurn());
  EXPECT_FALSE(bot->GetAimer(0)->IsSkipping());
}

// An important bot thinks every turn: a fast one, or one near the main camera.
TEST_F(SoldierVehicles, ImportantBotsThinkEveryTurn) {
  struct Case {
    const char* what;
    VekVector3 velocity;
    float (*cameraDistanceSquared)(const VekVector3&);
    int skips;  // of four turns
  };
  const Case cases[] = {
      {"slow, no camera", {0.0f, 0.0f, 9.9f}, nullptr, 2},
      {"fast", {0.0f, 0.0f, 10.0f}, nullptr, 0},
      {"camera at 45 m", {}, [](const VekVector3&) { return 45.0f * 45.0f; }, 0},
      {"camera beyond 45 m", {}, [](const VekVector3&) { return 45.1f * 45.1f; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIUtil::Hooks hooks;
    hooks.cameraDistanceSquared = c.cameraDistanceSquared;
    AIUtil::SetHooks(hooks);
    EntitySoldier* bot = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
    int skips = 0;
    for (int turn = 0; turn < 4; ++turn) {
      bot->SetVelocity(c.velocity);
      gThreadIsEven = turn % 2 == 0;
      bot->UpdateIndirect(0.05f);
      skips += bot->HasSkippedTurn() ? 1 : 0;
    }
    EXPECT_EQ(skips, c.skips);
  }
  AIUtil::SetHooks({});
}

TEST_F(SoldierVehicles, BotTurnJumpsThenJetsAndTakesTheWantedPosture) {
  Floor();
  EntitySoldier* bot = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  for (int i = 0; i < 10; ++i) Thread::UpdateAll(0.05f, false, false);
  ASSERT_EQ(bot->GetState(), SoldierState::Stand);
  bot->SetJetFuel(1.0f);
  bot->aiRequests.jetJump = true;
  Think(bot, 0.05f);
  EXPECT_EQ(bot->GetState(), SoldierState::Jump);
  EXPECT_FALSE(bot->aiRequests.jetJump);
  Think(bot, 0.05f);
  EXPECT_EQ(bot->GetState(), SoldierState::Jet);
  // The jet stays pending while it burns: the next turn takes no posture that would land him.
  EXPECT_TRUE(bot->aiRequests.soldierFlags[0]);
  Think(bot, 0.05f);
  EXPECT_EQ(bot->GetState(), SoldierState::Jet);

  // A pending jet outside Jump and Jet is dropped.
  EntitySoldier* other = Place(VekVector3{5.0f, 0.0f, 0.0f}, -1);
  other->aiRequests.soldierFlags[0] = true;
  Think(other, 0.05f);
  EXPECT_FALSE(other->aiRequests.soldierFlags[0]);
  EXPECT_EQ(other->GetState(), SoldierState::Stand);
  // With no request the wanted posture applies.
  other->SetHeight(1);
  Think(other, 0.05f);
  EXPECT_EQ(other->GetState(), SoldierState::Crouch);
}

// A bot's jet follows the direction its AI asks for, and its jet pack sounds as a player's does.
TEST_F(SoldierVehicles, ABotJetsWhereItsAIAsksWithTheEngineSound) {
  Floor();
  EntitySoldier* bot = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  for (int i = 0; i < 10; ++i) Thread::UpdateAll(0.05f, false, false);
  bot->SetJetFuel(1.0f);
  bot->aiRequests.jetJump = true;
  Think(bot, 0.05f);
  ASSERT_EQ(bot->GetState(), SoldierState::Jump);
  const VekVector3 before = bot->GetVelocity();
  bot->aiRequests.jetJumpVector = VekVector3{3.0f, 4.0f, 0.0f};
  Think(bot, 0.05f);
  ASSERT_EQ(bot->GetState(), SoldierState::Jet);
  const VekVector3 gained = bot->GetVelocity() - before;
  EXPECT_NEAR(Length(gained - VekVector3{0.6f, 0.8f, 0.0f} * type->mJetJumpSpeed), 0.0f, 1e-4f);
  EXPECT_TRUE(bot->IsJetEngineBurning());
  // Boarding in flight turns the jet pack off.
  TestVehicle vehicle;
  vehicle.AddSeat();
  ASSERT_TRUE(bot->EnterVehicle(&vehicle));
  EXPECT_FALSE(bot->IsJetEngineBurning());
}

// A bot whose state timer runs (here a grappling hook's hold, which sets it to 1 s every turn)
// drops its roll requests, while a bot at rest rolls.
TEST_F(SoldierVehicles, BotDropsRollsWhileItRecovers) {
  Floor();
  EntitySoldier* held = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  EntitySoldier* rested = Place(VekVector3{5.0f, 0.0f, 0.0f}, -1);
  for (int i = 0; i < 10; ++i) Thread::UpdateAll(0.05f, false, false);
  ASSERT_NE(OrdnanceGrapplingHook::sSoldier.setStateTime, nullptr);
  OrdnanceGrapplingHook::sSoldier.setStateTime(held, 1.0f);
  ASSERT_FLOAT_EQ(held->GetRecoverTime(), 1.0f);
  ASSERT_EQ(rested->GetState(), SoldierState::Stand);
  for (EntitySoldier* s : {held, rested}) {
    s->aiRequests.rollLeft = true;
    Think(s, 0.05f);
    EXPECT_FALSE(s->aiRequests.rollLeft);
  }
  EXPECT_NE(held->GetState(), SoldierState::RollLeft);
  EXPECT_EQ(rested->GetState(), SoldierState::RollLeft);
}

// In a network game the host notes the turn a player's soldier boards, so that his exit waits
// until his machine has acknowledged a later update; bots, the client world and a game
// without networking note nothing.
TEST_F(SoldierVehicles, TheHostNotesTheTurnAPlayerBoards) {
  struct Case {
    const char* name;
    int player;
    bool network;
    bool client;
    bool noted;
  };
  const Case cases[] = {
      {"a player on the host", 2, true, false, true},
      {"a bot on the host", -1, true, false, false},
      {"a player in the client world", 2, true, true, false},
      {"a player without networking", 2, false, false, false},
  };
  static bool network = false;
  static bool client = false;
  GameHooks::isNetworkPlay = [] { return network; };
  GameHooks::isClientWorld = [] { return client; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetGame::Reset();
    for (int i = 0; i < 7; ++i) {
      NetGame::SubmitMove(1);
      NetGame::IsTurnReady();
      NetGame::FinishTurn();
    }
    network = c.network;
    client = c.client;
    TestVehicle vehicle;
    vehicle.AddSeat();
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, c.player);
    ASSERT_TRUE(s->EnterVehicle(&vehicle));
    EXPECT_EQ(NetGame::GetEnterVehicleTurn(2), c.noted ? 7u : 0u);
    if (c.noted) {
      // Acknowledged updates up to turn 17 keep him inside; turn 18 lets him out.
      NetGame::SetAckedUpdateTurn(2, 17);
      EXPECT_FALSE(NetGame::CanExitVehicle(2));
      NetGame::SetAckedUpdateTurn(2, 18);
      EXPECT_TRUE(NetGame::CanExitVehicle(2));
    }
    network = client = false;
    soldiers.clear();
  }
  NetGame::Reset();
}

// Running a remote unit from where he stands, a bot takes the unit's operator pose (Piloting
// with the unit's pilot animation) and his turn keeps him so; leaving the unit stands him up.
// A player's soldier keeps standing.
TEST_F(SoldierVehicles, ABotRunningARemoteUnitTakesItsOperatorPose) {
  Floor();
  const uint32_t pose = VekHash("human_remote").Get();
  RemoteUnit remote;
  remote.settings.pilotAnimation = pose;
  EntitySoldier* bot = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  EntitySoldier* player = Place(VekVector3{5.0f, 0.0f, 0.0f}, 0);
  for (int i = 0; i < 10; ++i) Thread::UpdateAll(0.05f, false, false);
  ASSERT_EQ(bot->GetState(), SoldierState::Stand);

  EXPECT_TRUE(bot->EnterRemote(&remote));
  EXPECT_TRUE(bot->HasRemotePoseRequest());
  EXPECT_EQ(bot->GetState(), SoldierState::Piloting);
  EXPECT_EQ(bot->GetPilotAnimation(), pose);
  // The request outranks jumps and the wanted posture.
  bot->aiRequests.jetJump = true;
  bot->SetHeight(1);
  Think(bot, 0.05f);
  EXPECT_EQ(bot->GetState(), SoldierState::Piloting);
  EXPECT_EQ(bot->GetPilotAnimation(), pose);
  EXPECT_TRUE(bot->aiRequests.jetJump);
  // Already Piloting: a changed request does not change the pose.
  bot->SetRemotePoseRequest(VekHash("human_other").Get());
  Think(bot, 0.05f);
  EXPECT_EQ(bot->GetPilotAnimation(), pose);

  EXPECT_TRUE(bot->ExitRemote());
  EXPECT_FALSE(bot->HasRemotePoseRequest());
  EXPECT_EQ(bot->GetState(), SoldierState::Stand);

  EXPECT_TRUE(player->EnterRemote(&remote));
  EXPECT_FALSE(player->HasRemotePoseRequest());
  EXPECT_EQ(player->GetState(), SoldierState::Stand);
  EXPECT_TRUE(player->ExitRemote());
  EXPECT_EQ(player->GetState(), SoldierState::Stand);

  // The request alone, on a bot's turn, poses him; withdrawn, his turn stands him up again.
  bot->SetRemotePoseRequest(pose);
  Think(bot, 0.05f);
  EXPECT_EQ(bot->GetState(), SoldierState::Piloting);
  EXPECT_EQ(bot->GetPilotAnimation(), pose);
  bot->SetRemotePoseRequest(0);
  bot->aiRequests.jetJump = false;
  bot->SetHeight(0);
  for (int i = 0; i < 3; ++i) Think(bot, 0.05f);
  EXPECT_EQ(bot->GetState(), SoldierState::Stand);
}

// The "EntitySoldierAI" timer measures the bot's thinking turns, not the skipped ones.
TEST_F(SoldierVehicles, TheSoldierAITimerMeasuresTheThinkingTurns) {
  const PerformanceTimer* timer = PerformanceTimer::Find("EntitySoldierAI");
  ASSERT_NE(timer, nullptr);
  EntitySoldier* bot = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
  const bool skipParity = (bot->GetHandleId() & 1u) == 0u;
  const int before = timer->CallCount();
  for (int turn = 0; turn < 4; ++turn) {
    gThreadIsEven = (turn % 2 == 0) == skipParity;
    bot->UpdateIndirect(0.05f);
  }
  EXPECT_EQ(timer->CallCount() - before, 2);
  // Stopped each time: a timer started next does not nest under it.
  PerformanceTimer probe("EntitySoldierAITestProbe");
  probe.Start();
  EXPECT_EQ(probe.Parent(), nullptr);
  probe.Stop();
}

// A hand-weapon position: the soldier keeps his controller and takes the first weapon of the
// primary channel in hand, or none when that channel has no weapon; a plain position takes his
// controller away.
TEST_F(SoldierVehicles, AHandWeaponSeatPutsTheFirstPrimaryWeaponInHand) {
  constexpr uint32_t kWeaponSlot0 = 0x2CE1A1D1, kWeaponSlot1 = 0x29E19D18;
  constexpr uint32_t kChannelSlot0 = 0x2AFC405B, kChannelSlot1 = 0x2BFC41EE;
  WeaponClass::UnlinkAll();
  auto cannon = std::make_unique<WeaponCannonClass>(VekHash("cannon").Get());
  std::unique_ptr<WeaponClass> rifle(cannon->Derive(VekHash("seat_rifle").Get()));
  std::unique_ptr<WeaponClass> pistol(cannon->Derive(VekHash("seat_pistol").Get()));
  struct Case {
    const char* name;
    const char* slot0;
    const char* channel0;
    const char* slot1;
    const char* channel1;
    bool handWeapons;
    int inHand;  // weapon index in hand after boarding
  };
  const Case cases[] = {
      {"rifle primary, pistol secondary", "seat_rifle", "0", "seat_pistol", "1", true, 0},
      {"pistol secondary first, rifle primary", "seat_pistol", "1", "seat_rifle", "0", true, 1},
      {"a secondary weapon only", "", "0", "seat_pistol", "1", true, -1},
      {"a plain seat", "seat_rifle", "0", "seat_pistol", "1", false, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<EntitySoldierClass> armed(
        static_cast<EntitySoldierClass*>(root->Derive(VekHash("rider").Get())));
    armed->SetProperty(GameObjectClass::kMaxHealth, "100");
    if (c.slot0[0] != '\0') armed->SetProperty(kWeaponSlot0, c.slot0);
    armed->SetProperty(kChannelSlot0, c.channel0);
    armed->SetProperty(kWeaponSlot1, c.slot1);
    armed->SetProperty(kChannelSlot1, c.channel1);
    armed->PostReadSetup();
    EntityDesc desc;
    desc.playerIndex = -1;
    auto* s = static_cast<EntitySoldier*>(armed->Build(desc));
    ASSERT_NE(s, nullptr);
    soldiers.emplace_back(s);
    Character character;
    character.SetPlayerIndex(-1);
    s->SetCharacter(&character);
    s->SetAlive(true);
    ControllableClass plain;  // a second, plain seat (outlives the vehicle)
    plain.pilotType = ControllableClass::kPilotVehicle;
    TestVehicle vehicle;
    vehicle.settings.occupantAim[0] = c.handWeapons;
    vehicle.AddSeat();
    ASSERT_TRUE(s->EnterVehicle(&vehicle));
    if (c.handWeapons && c.inHand >= 0) {
      // On to a plain seat the weapon goes down and the controller away; back, both return.
      vehicle.seats.push_back(std::make_unique<Seat>(&vehicle, &plain));
      vehicle.GetControllables().Add(&vehicle.seats.back()->mPositionLink,
                                     vehicle.seats.back().get());
      ASSERT_TRUE(s->CyclePosition(true));
      EXPECT_EQ(vehicle.seats[1]->GetPilot(), s);
      EXPECT_EQ(s->GetController(), nullptr);
      EXPECT_FALSE(s->GetWeaponPtr(c.inHand)->IsSelected());
      ASSERT_TRUE(s->CyclePosition(true));
      EXPECT_EQ(vehicle.seats[0]->GetPilot(), s);
    }
    if (c.handWeapons) {
      EXPECT_NE(s->GetController(), nullptr);
      EXPECT_EQ(s->GetCurWeapon(), c.inHand);
      EXPECT_EQ(s->GetWeaponIndex(0), c.inHand);
      EXPECT_EQ(s->GetActiveWeaponChannel(), 0);
      for (int i = 0; i < s->GetWeaponCount(); ++i) {
        if (Weapon* weapon = s->GetWeaponPtr(i)) {
          EXPECT_EQ(weapon->IsSelected(), i == c.inHand);
        }
      }
    } else {
      EXPECT_EQ(s->GetController(), nullptr);
      for (int i = 0; i < s->GetWeaponCount(); ++i) {
        if (Weapon* weapon = s->GetWeaponPtr(i)) {
          EXPECT_FALSE(weapon->IsSelected());
        }
      }
    }
    // Back on foot, each channel's weapon is taken up again.
    EXPECT_TRUE(s->ExitVehicle(false, false));
    for (int channel : {0, 1}) {
      if (Weapon* weapon = s->GetWeaponPtr(s->GetWeaponIndex(channel))) {
        EXPECT_TRUE(weapon->IsSelected());
      }
    }
    s->SetCharacter(nullptr);
    soldiers.clear();
  }
  pistol.reset();
  rifle.reset();
  cannon.reset();
  WeaponClass::UnlinkAll();
}

}  // namespace

// Alone, the first local player standing at something to board hears of it by tool tip: tip 4
// for a vehicle, 6 for an armed building; nothing to board clears both. Boarding closes the tip
// shown and gives the seat's: 3 for a vehicle of two positions, 15 for a flyer, 5 for an armed
// building whose seat has two weapons.
TEST_F(SoldierVehicles, BoardingToolTipsForTheFirstLocalPlayer) {
  static std::vector<std::pair<int, bool>> tips;
  static int closed = 0;
  static Character* local = nullptr;
  GameHooks::isToolTipAlive = [](int) { return true; };
  GameHooks::updateToolTipStatus = [](int type, bool active) { tips.push_back({type, active}); };
  GameHooks::closeToolTip = [] { ++closed; };
  GameHooks::localCharacter = [](int viewport) { return viewport == 0 ? local : nullptr; };
  struct Case {
    const char* name;
    uint32_t kind;
    int seats;
    std::vector<std::pair<int, bool>> standing;
    int seated;  // -1: none
  };
  const Case cases[] = {
      {"a vehicle of two positions", 0, 2, {{4, true}, {6, false}}, 3},
      {"a vehicle of one position", 0, 1, {{4, true}, {6, false}}, -1},
      {"a flyer", EntitySoldier::kFlyerRtti, 1, {{4, true}, {6, false}}, 15},
      {"an armed building of one weapon", VekHash("EntityBuildingArmed").Get(), 1, {{4, false}, {6, true}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestVehicle vehicle;
    vehicle.kind = c.kind;
    for (int i = 0; i < c.seats; ++i) vehicle.AddSeat();
    vehicle.matrix.SetTranslation(VekVector3{0.0f, 1.0f, 1.0f});
    Make(kCollisionStatic, Box(1.0f, 1.0f, 1.0f), VekVector3{0.0f, 1.0f, 1.0f}, 1.5f, &vehicle)
        ->AddStaticToCollisionManager();
    EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
    local = characters.back().get();
    local->SetUnit(s);
    tips.clear();
    closed = 0;
    s->Update(0.05f);
    EXPECT_EQ(tips, c.standing);
    tips.clear();
    s->GetButton(EntitySoldier::kButtonUse).Update(false);
    s->GetButton(EntitySoldier::kButtonUse).Update(true);
    s->Update(0.05f);
    ASSERT_EQ(vehicle.seats[0]->GetPilot(), s);
    EXPECT_EQ(closed, 1);
    // The turn's standing tips, then the seat's.
    std::vector<std::pair<int, bool>> seated = c.standing;
    if (c.seated >= 0) seated.push_back({c.seated, true});
    EXPECT_EQ(tips, seated);
    s->ExitVehicle(false, false);
    local->SetUnit(nullptr);
    soldiers.clear();
    objects.clear();
  }
  // Nothing at hand: both standing tips go.
  EntitySoldier* s = Place(VekVector3{0.0f, 0.0f, 0.0f}, 0);
  local = characters.back().get();
  local->SetUnit(s);
  tips.clear();
  s->Update(0.05f);
  EXPECT_EQ(tips, (std::vector<std::pair<int, bool>>{{4, false}, {6, false}}));
  local->SetUnit(nullptr);
  local = nullptr;
}

namespace {

// The same vehicles in a battle: posts on test carriers and the strategy that hands bots posts.
class SoldierVehiclesInBattle : public SoldierVehicles, public BattleWorld {
 protected:
  using BattleWorld::Run;
  void SetUp() override {
    StartBattle();
    SoldierVehicles::SetUp();
  }
  void TearDown() override {
    SoldierVehicles::TearDown();
    StopBattle();
  }
};

}  // namespace

// A landed flyer's AI tells its bot pilot to get out at a post; the seat's next AI turn lets
// him out and hands him that post. When the post's carrier has gone in between (a command
// vehicle destroyed), he keeps the post the strategy gave him as he left the seat instead of a
// defend order for a post that no longer stands.
TEST_F(SoldierVehiclesInBattle, AnExitPostWhoseCarrierWentIsNotHandedOn) {
  Floor();
  CommandPost& doomed = Post(2, 20.0f);
  CommandPost& other = Post(2, 40.0f);
  for (CommandPost* post : {&doomed, &other}) {
    for (int side = 0; side < 8; ++side) post->SetStrategicValues(side, 1.0f, 1.0f);
  }
  struct Case {
    const char* name;
    bool carrierGone;
    CommandPost* expected;
  };
  const Case cases[] = {{"the post stands: the bot defends it", false, &doomed},
                        {"its carrier went: the strategy's post", true, &other}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestVehicle vehicle;
    vehicle.AddSeat();
    vehicle.SetAlive(true);
    EntitySoldier* bot = Place(VekVector3{0.0f, 0.0f, 0.0f}, -1);
    Character& character = *bot->GetCharacter();
    character.Init(1, "bot", -1);
    ASSERT_TRUE(bot->EnterVehicle(&vehicle));
    Seat& seat = *vehicle.seats[0];
    character.SetUnit(bot);
    seat.AddController(new UnitMobileController(&seat), true);  // the seat owns it
    seat.SetExitVehicle(&doomed);  // as the fly agent asks when it has landed
    if (c.carrierGone) {
      doomed.Kill();
      carriers[0].reset();
    }
    Run(0.05f);  // the seat's AI turn
    EXPECT_EQ(seat.GetPilot(), nullptr);
    EXPECT_EQ(character.GetVehicle(), nullptr);
    EXPECT_EQ(character.GetAssignedCP(), c.expected);
    ASSERT_NE(bot->GetController(), nullptr);
    ASSERT_TRUE(bot->GetController()->IsRtti(UnitController::rttiHashUnitController));
    const auto* own = static_cast<const UnitController*>(bot->GetController());
    ASSERT_GT(own->GetQueueCount(), 0);
    EXPECT_EQ(static_cast<const UnitDefendInfo&>(own->GetQueued(0)).GetCommandPost(), c.expected);
    character.SetUnit(nullptr);
    soldiers.clear();
  }
}
