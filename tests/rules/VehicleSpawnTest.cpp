#include "rules/VehicleSpawn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "render/VuvPath.h"
#include "rules/BoundaryManager.h"
#include "rules/CharacterRoster.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"
#include "support/TestGameObject.h"
#include "tests/entity/GeometryTestKind.h"

namespace {

std::vector<std::string> gCalls;

// A position that any unit may enter.
class Boardable : public TestPosition {
 public:
  using TestPosition::TestPosition;
  bool CanEnterVehicle(GameObject*) const override { return true; }
};

// A player's soldier whose position may board any vehicle.
struct HumanUnit : TestGameObject {
  HumanUnit() : feet(this, &TestGameObject::DefaultClass().controls, 0) {}
  const Controllable* GetControllable() const override { return &feet; }
  Controllable* GetControllable() override { return &feet; }
  Boardable feet;
};

// A vehicle drawn with a game model.
struct ModelledVehicle : TestGameObject {
  ModelledVehicle(TestObjectClass* definition, const EntityDesc& desc, const GameModel* shape)
      : TestGameObject(definition, desc), model(shape) {}
  const GameModel* GetModel() const override { return model; }
  const GameModel* model;
};

// Vehicles of a test kind, each built on the current heap; the spawn may delete a carrier.
class VehicleClass : public TestObjectClass {
 public:
  explicit VehicleClass(const char* name) : TestObjectClass(VekHash(name).Get()) {}
  Entity* Build(const EntityDesc& desc) override {
    if (full) return nullptr;
    auto* v = new ModelledVehicle(this, desc, model);
    v->SetMaxHealth(100.0f);
    v->SetCurHealth(100.0f, false, nullptr);
    v->SetAlive(true);
    built.emplace_back(v);
    return v;
  }
  // The vehicles still alive in memory; the rest were deleted by the spawn.
  void DeleteRest() {
    for (VekHandle<GameObject>& h : built) delete h.Get();
    built.clear();
  }
  TestGameObject* Last() { return static_cast<TestGameObject*>(built.back().Get()); }
  std::vector<VekHandle<GameObject>> built;
  bool full = false;
  const GameModel* model = nullptr;  // of the vehicles built from now on
};

class RulesVehicleSpawn : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    TeamManager::Init();
    TeamManager::GetTeam(1)->SetName("tam");
    TeamManager::GetTeam(2)->SetName("dru");
    VehicleSpawn::sDelivery = {};
  }
  void TearDown() override {
    tank.DeleteRest();
    flyer.DeleteRest();
    carrier.DeleteRest();
    geometry_test::ClearFixtures();
    VehicleSpawn::sDelivery = {};
    CharacterRoster::Reset();
    BoundaryManager::Destroy();
    VuvPath::ClearPaths();
    TeamManager::Init();
    Thread::Reset();
  }
  // A spawn of team 1 whose tam class is the named vehicle class.
  std::unique_ptr<VehicleSpawn> Spawn(VehicleSpawnClass& kind, const char* vehicle, float x = 0.0f) {
    EntityDesc desc;
    desc.matrix.SetTranslation(VekVector3(x, 0.0f, 0.0f));
    auto spawn = std::make_unique<VehicleSpawn>(&kind, desc);
    spawn->SetProperty(VehicleSpawn::kTeam, "1");
    spawn->SetProperty(VehicleSpawn::sSideLabel[1][0], vehicle);  // ClassTam
    return spawn;
  }
  void Delivery() {
    VehicleSpawn::Delivery& d = VehicleSpawn::sDelivery;
    d.isFlyerClass = [](const EntityClass* c) { return c->GetTypeId() == VekHash("gunship").Get(); };
    d.landing = [](const EntityClass*, float* t, float* v, float* h, float* s) {
      *t = 4.0f;
      *v = 1.0f;
      *h = 10.0f;
      *s = 5.0f;
    };
    d.initAsFlying = [](GameObject*) { gCalls.push_back("fly"); };
    d.land = [](GameObject*) { gCalls.push_back("land"); };
    d.takeOff = [](GameObject*) { gCalls.push_back("takeoff"); };
    d.attachCargo = [](GameObject*, GameObject*) { gCalls.push_back("attach"); };
    d.detachCargo = [](GameObject*) { gCalls.push_back("detach"); };
  }

  VehicleSpawnClass spawnKind{VekHash("vs_test").Get(), false};
  VehicleSpawnClass padKind{VekHash("vp_test").Get(), true};
  VehicleClass tank{"tank"};
  VehicleClass flyer{"gunship"};
  VehicleClass carrier{"dropship"};
};

TEST_F(RulesVehicleSpawn, FirstBuildAtOnceThenAfterTheDelayAndAFullPoolRetries) {
  auto spawn = Spawn(spawnKind, "tank");
  spawn->Update(0.1f);
  ASSERT_EQ(tank.built.size(), 1u);
  EXPECT_EQ(tank.Last()->GetTeam(), 0);  // an empty vehicle stays neutral
  EXPECT_EQ(tank.Last()->inits, 1);
  tank.Last()->SetAlive(false);
  spawn->Update(5.0f);
  EXPECT_EQ(tank.built.size(), 1u);
  tank.full = true;
  spawn->Update(5.0f);  // 10 s: the pool is full, 1 s more
  EXPECT_FLOAT_EQ(spawn->GetSpawnTimer(), 1.0f);
  tank.full = false;
  spawn->Update(0.5f);
  EXPECT_EQ(tank.built.size(), 1u);
  spawn->Update(0.5f);
  EXPECT_EQ(tank.built.size(), 2u);
}

TEST_F(RulesVehicleSpawn, AbandonedVehicleDecaysAfter20sAndANearbyPlayerPausesIt) {
  BoundaryManager::Create();
  BoundaryManager::Get()->AddPolygon(*VuvPath::Add(1, {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}}));
  auto spawn = Spawn(spawnKind, "tank", 100.0f);  // out of bounds
  spawn->Update(0.1f);
  TestGameObject* vehicle = tank.Last();
  for (int s = 0; s < 20; ++s) spawn->Update(1.0f);
  EXPECT_FLOAT_EQ(vehicle->GetCurHealth(), 100.0f);
  // A human player who could board it stands beside it: the count stops.
  static HumanUnit* sHuman = nullptr;
  HumanUnit human;
  sHuman = &human;
  human.matrix.Reset();
  human.matrix.SetTranslation(VekVector3(105.0f, 0.0f, 0.0f));
  CharacterRoster::count = [] { return 1; };
  CharacterRoster::human = [](int) { return true; };
  CharacterRoster::unit = [](int) -> GameObject* { return sHuman; };
  CharacterRoster::controlled = [](int) -> Controllable* { return &sHuman->feet; };
  for (int s = 0; s < 5; ++s) spawn->Update(1.0f);
  EXPECT_FLOAT_EQ(spawn->GetIdleSeconds(), 20.0f);
  // What he controls now decides, not his soldier: seated in a turret that cannot leave for
  // the vehicle, he does not stop the count.
  static TestPosition* sSeat = nullptr;
  TestPosition seat(&human, &TestGameObject::DefaultClass().controls, 0);
  sSeat = &seat;
  CharacterRoster::controlled = [](int) -> Controllable* { return sSeat; };
  spawn->Update(1.0f);
  EXPECT_FLOAT_EQ(spawn->GetIdleSeconds(), 21.0f);
  EXPECT_FLOAT_EQ(vehicle->GetCurHealth(), 90.0f);  // a tenth of its health each second
  CharacterRoster::Reset();
  for (int s = 0; s < 9; ++s) spawn->Update(1.0f);
  EXPECT_FALSE(vehicle->IsAlive());
}

TEST_F(RulesVehicleSpawn, OccupiedVehicleNeverDecays) {
  auto spawn = Spawn(spawnKind, "tank", 100.0f);
  BoundaryManager::Create();
  BoundaryManager::Get()->AddPolygon(*VuvPath::Add(1, {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}}));
  spawn->Update(0.1f);
  TestGameObject* vehicle = tank.Last();
  TestPosition& seat = vehicle->AddDriver();
  TestPosition driver(nullptr, &TestGameObject::DefaultClass().controls, 0);
  seat.SetPilot(&driver);
  for (int s = 0; s < 40; ++s) spawn->Update(1.0f);
  EXPECT_TRUE(vehicle->IsAlive());
  EXPECT_FLOAT_EQ(spawn->GetIdleSeconds(), 0.0f);
  seat.SetPilot(nullptr);
}

TEST_F(RulesVehicleSpawn, PadDeliveryByALandingFlyer) {
  Delivery();
  auto spawn = Spawn(padKind, "gunship");
  spawn->Update(0.1f);
  ASSERT_EQ(flyer.built.size(), 1u);
  const VekVector3 at = flyer.Last()->matrix.GetTranslation();
  EXPECT_FLOAT_EQ(at.y, 4.0f * 0.5f * 1.0f + 10.0f);  // above the pad
  EXPECT_FLOAT_EQ(at.z, -10.0f);                      // and behind it
  EXPECT_EQ(gCalls, (std::vector<std::string>{"fly", "land"}));
}

TEST_F(RulesVehicleSpawn, PadDeliveryByACarrierThatLeavesAgain) {
  Delivery();
  TeamManager::GetTeam(1)->SetCarrier("dropship");
  static int sFlight = 1;
  VehicleSpawn::sDelivery.flightState = [](const GameObject*) { return sFlight; };
  const VekVector3 low(-2.0f, -1.0f, -3.0f), high(2.0f, 2.0f, 3.0f);  // 3 high
  tank.model = geometry_test::FileGameModel("tank_model", geometry_test::Box(low, high));
  ASSERT_NE(tank.model, nullptr);
  auto spawn = Spawn(padKind, "tank");
  spawn->Update(0.1f);
  ASSERT_EQ(tank.built.size(), 1u);
  ASSERT_EQ(carrier.built.size(), 1u);
  EXPECT_EQ(spawn->GetDeliveringCarrier(), carrier.Last());
  EXPECT_EQ(carrier.Last()->GetTeam(), 1);
  // At the start of the landing approach (12 up, 10 behind), the tank's model height higher.
  EXPECT_EQ(tank.Last()->GetMatrix().GetTranslation().y, 12.0f);
  EXPECT_EQ(carrier.Last()->GetMatrix().GetTranslation().y, 12.0f + 3.0f);
  EXPECT_EQ(carrier.Last()->GetMatrix().GetTranslation().z, -10.0f);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"attach", "fly", "land"}));
  sFlight = 1;
  spawn->Update(0.1f);
  sFlight = 0;  // landed: it drops the vehicle and takes off
  spawn->Update(0.1f);
  EXPECT_EQ(gCalls.size(), 5u);
  EXPECT_EQ(gCalls[3], "detach");
  EXPECT_EQ(gCalls[4], "takeoff");
  sFlight = 2;  // flying again: gone
  spawn->Update(0.1f);
  EXPECT_EQ(spawn->GetDeliveringCarrier(), nullptr);
  EXPECT_EQ(carrier.built[0].Get(), nullptr);
  carrier.built.clear();
  sFlight = 1;
}

}  // namespace

namespace {

// A post's carrier that changes hands: the spawn takes the new owner's class; the old owner's
// empty vehicle in the post's control region lasts the reclaim delay and the decay time, and
// the new owner's vehicle follows one spawn delay later.
// In a historical battle the main sides answer only to the historical labels: the tam label
// finds no team, the historical label for team 1 does. The flag ends with the battle.
TEST_F(RulesVehicleSpawn, AHistoricalBattleUsesTheHistoricalLabelsForTheMainSides) {
  SpawnManager::SetHistorical();
  auto spawn = Spawn(spawnKind, "tank");
  spawn->Update(0.1f);
  EXPECT_TRUE(tank.built.empty());
  spawn->SetProperty(VehicleSpawn::sSideLabel[6][1], "tank");
  spawn->Update(0.1f);
  EXPECT_EQ(tank.built.size(), 1u);
  SpawnManager::Destroy();
  EXPECT_FALSE(SpawnManager::IsHistorical());
}

TEST_F(RulesVehicleSpawn, PostChangingHandsReclaimsTheOldOwnersVehicle) {
  VehicleClass walker{"walker"};
  CommandPost::Create();
  CommandPostManager::sInstance = new CommandPostManager();
  EntityDesc at;
  at.nameHash = VekHash("cp_north").Get();
  TestGameObject carrier(&TestGameObject::DefaultClass(), at);
  carrier.SetTeam(1);
  carrier.SetAlive(true);
  CommandPostClass def;
  CommandPost* post = CommandPost::BuildPost(&carrier, &def);
  ASSERT_NE(post, nullptr);
  post->SetProperty(CommandPost::kRegionRadius, "20");
  post->Respawn();  // active

  EntityDesc desc;
  VehicleSpawn spawn(&spawnKind, desc);
  spawn.SetProperty(VehicleSpawn::kCommandPostName, "cp_north");
  spawn.SetProperty(VehicleSpawn::sSideLabel[1][0], "tank");    // tam
  spawn.SetProperty(VehicleSpawn::sSideLabel[2][0], "walker");  // dru
  EXPECT_EQ(spawn.GetTeam(), 1);
  spawn.Update(0.1f);
  ASSERT_EQ(tank.built.size(), 1u);
  TestGameObject* old = tank.Last();

  carrier.SetTeam(2);
  float seconds = 0.0f;
  while (old->IsAlive() && seconds < 60.0f) {
    spawn.Update(1.0f);
    seconds += 1.0f;
  }
  EXPECT_EQ(spawn.GetTeam(), 2);
  EXPECT_FLOAT_EQ(seconds, 10.0f + 10.0f);  // 10 idle seconds, then 10 of decay
  EXPECT_TRUE(walker.built.empty());
  for (int s = 0; s < 9; ++s) spawn.Update(1.0f);
  EXPECT_TRUE(walker.built.empty());
  spawn.Update(1.0f);
  EXPECT_EQ(walker.built.size(), 1u);
  walker.DeleteRest();
  CommandPost::Destroy();
  delete CommandPostManager::sInstance;
  CommandPostManager::sInstance = nullptr;
}

}  // namespace
