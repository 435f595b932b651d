#include "rules/CommandBuilding.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "collision/CollisionManager.h"
#include "collision/CollisionObjectType.h"
#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "entity/GameHooks.h"
#include "rules/CommandVehicle.h"
#include "rules/TeamManager.h"
#include "support/NetRecordImage.h"
#include "tests/entity/GeometryTestKind.h"

namespace {

std::vector<const CommandPost*> gChangeTeams;
void RecordChangeTeam(const CommandPost* post) { gChangeTeams.push_back(post); }
bool Networked() { return true; }

class RulesCommandBuilding : public ::testing::Test {
 protected:
  void SetUp() override {
    TeamManager::Init();
    CommandPost::Create();
    CommandPost::sChangeTeamHook = RecordChangeTeam;
    gChangeTeams.clear();
    root.SetProperty(CommandPostClass::kSpawnPointCount, "1");
    root.SetProperty(CommandPostClass::kSpawnPoint, "0 0 3 90");
  }
  void TearDown() override {
    buildings.clear();
    CommandPost::Destroy();
    CommandPost::sChangeTeamHook = nullptr;
    GameHooks::Reset();
    Thread::Reset();
  }
  CommandBuilding& Build(CommandBuildingClass& definition, float x) {
    EntityDesc desc;
    desc.matrix.GetTranslation() = VekVector3{x, 0.0f, 0.0f};
    Entity* built = definition.Build(desc);
    EXPECT_NE(built, nullptr);
    buildings.emplace_back(static_cast<CommandBuilding*>(built));
    return *buildings.back();
  }

  CommandBuildingClass root{VekHash("commandpost").Get()};
  std::vector<std::unique_ptr<CommandBuilding>> buildings;
};

}  // namespace

// Every key reaches both halves of the definition, and a derived one copies the post's half.
TEST_F(RulesCommandBuilding, DefinitionKeysReachTheBuildingAndThePost) {
  root.SetProperty(CommandPostClass::kCaptureTime, "4");
  auto derived = std::unique_ptr<CommandBuildingClass>(
      static_cast<CommandBuildingClass*>(root.Derive(VekHash("demo_post").Get())));
  ASSERT_NE(derived, nullptr);
  EXPECT_FLOAT_EQ(derived->GetPostClass().captureTime, 4.0f);
  EXPECT_EQ(derived->GetPostClass().spawnPoints.size(), 1u);
  EXPECT_TRUE(derived->IsRtti(GameObjectClass::rttiHashGameObjectClass));
  EXPECT_STREQ(derived->GetDerivedRttiName(), "CommandBuildingClass");
}

// A building placed standing starts its post; one placed destroyed starts it inactive (no
// spawning, no capture) until it is rebuilt. A network host tells the players when the post
// ends or comes back, though the team stays.
TEST_F(RulesCommandBuilding, TheBuildingsLifeDrivesItsPost) {
  GameHooks::isNetworkPlay = Networked;
  CommandBuilding& standing = Build(root, 0.0f);
  CommandBuilding& ruin = Build(root, 50.0f);
  standing.SetProperty(GameObject::kTeam, "1");
  standing.SetProperty(CommandPost::kRegionRadius, "6");
  ruin.SetProperty(GameObject::kTeam, "1");
  ruin.SetBuildingState(1);
  standing.Init();
  ruin.Init();
  ASSERT_TRUE(standing.GetPost() && ruin.GetPost());
  EXPECT_NE(standing.GetPost()->GetCaptureRegion(), nullptr);
  EXPECT_EQ(standing.GetEntityType(), CommandBuilding::kEntityType);
  EXPECT_EQ(CommandPost::GetActive(0), standing.GetPost());
  EXPECT_EQ(CommandPost::GetActive(1), nullptr);
  EXPECT_EQ(CommandPost::GetCount(), 1);
  EXPECT_EQ(CommandPost::TallyFor(1).held, 1);
  EXPECT_TRUE(gChangeTeams.empty());

  ruin.Respawn();
  EXPECT_EQ(CommandPost::GetActive(1), ruin.GetPost());
  standing.InstantDeath(DamageOwner{}, false);
  EXPECT_EQ(CommandPost::GetActive(0), nullptr);
  EXPECT_EQ(CommandPost::TallyFor(1).held, 1);
  EXPECT_EQ(gChangeTeams, (std::vector<const CommandPost*>{ruin.GetPost(), standing.GetPost()}));
  standing.Kill();  // already down: no second event
  EXPECT_EQ(gChangeTeams.size(), 2u);
}

// The armed kinds drive their posts alike but send no change-team events.
TEST_F(RulesCommandBuilding, ArmedBuildingsTellTheClientsNothing) {
  GameHooks::isNetworkPlay = Networked;
  CommandBuildingArmedClass armed(VekHash("commandarmedbuilding").Get());
  CommandBuildingAnimatedArmedClass animated(VekHash("commandarmedanimatedbuilding").Get());
  EntityDesc desc;
  std::unique_ptr<Entity> one(armed.Build(desc));
  desc.matrix.GetTranslation() = VekVector3{20.0f, 0.0f, 0.0f};
  std::unique_ptr<Entity> two(animated.Build(desc));
  auto* a = static_cast<CommandBuildingArmed*>(one.get());
  auto* b = static_cast<CommandBuildingAnimatedArmed*>(two.get());
  EXPECT_STREQ(a->GetDerivedRttiName(), "CommandBuildingArmed");
  EXPECT_TRUE(b->IsRtti(VekHash("CommandBuildingAnimatedArmed").Get()));
  a->Init();
  b->Init();
  EXPECT_EQ(CommandPost::GetCount(), 2);
  a->Kill();
  b->Kill();
  EXPECT_EQ(CommandPost::GetCount(), 0);
  a->Respawn();
  EXPECT_EQ(CommandPost::GetCount(), 1);
  EXPECT_TRUE(gChangeTeams.empty());
}

// A carrier rebuilt at the same place with the same definition takes its old post back.
TEST_F(RulesCommandBuilding, ARebuiltCarrierTakesItsOldPostBack) {
  CommandBuilding& first = Build(root, 10.0f);
  CommandPost* post = first.GetPost();
  buildings.clear();
  CommandBuilding& again = Build(root, 10.5f);
  EXPECT_EQ(again.GetPost(), post);
}

// ---- mobile posts ----

namespace {

template <class Kind>
class RulesCommandVehicle : public RulesCommandBuilding {
 protected:
  void SetUp() override {
    RulesCommandBuilding::SetUp();
    MemoryPool& pool = Kind::Pool();
    if (!pool.IsBuilt()) pool.SetCount(1);
  }
};
using Kinds = ::testing::Types<CommandWalkerKind, CommandHoverKind>;
TYPED_TEST_SUITE(RulesCommandVehicle, Kinds);

// The command building's record: health (11 bits, none at unlimited health), alive, shield
// active and the state (2 bits). A received state 1 or 2 on a standing copy runs the building's
// plain death and the post's; 0 brings a destroyed copy and its post back; 3 runs the
// building's own Kill.
TEST_F(RulesCommandBuilding, NetRecordSizesAndTransitions) {
  root.SetProperty(GameObjectClass::kMaxHealth, "1000");
  CommandBuildingClass endless(VekHash("net_endless_post").Get());
  CommandBuilding& unlimited = Build(endless, -40.0f);
  unlimited.Init();
  int bits = 0;
  net_record_image::Write(unlimited, &bits);
  EXPECT_EQ(bits, 4);  // no health field

  CommandBuilding& host = Build(root, 0.0f);
  CommandBuilding& copy = Build(root, 30.0f);
  host.Init();
  copy.Init();
  ASSERT_TRUE(host.GetPost() && copy.GetPost());
  host.SetCurHealth(420.0f, false, nullptr);
  host.SetShieldActive(true);
  host.SetBuildingState(2);
  std::vector<uint8_t> bytes = net_record_image::Write(host, &bits);
  EXPECT_EQ(bits, 15);
  ASSERT_TRUE(net_record_image::Read(bytes, copy));
  EXPECT_NEAR(copy.GetCurHealth(), 420.0f, 1000.0f / 2047.0f);
  EXPECT_TRUE(copy.IsShieldActive());
  EXPECT_NE(copy.GetBuildingState(), 0);
  EXPECT_FALSE(copy.GetPost()->IsThreadActive());
  EXPECT_TRUE(net_record_image::EveryCutRefused(bytes, bits, [&] { return &Build(root, 60.0f); }));

  host.SetBuildingState(0);
  ASSERT_TRUE(net_record_image::Read(net_record_image::Write(host), copy));
  EXPECT_EQ(copy.GetBuildingState(), 0);
  EXPECT_TRUE(copy.GetPost()->IsThreadActive());

  // State 3 on a standing copy: the building's own Kill, which ends its post with it.
  host.SetBuildingState(3);
  ASSERT_TRUE(net_record_image::Read(net_record_image::Write(host), copy));
  EXPECT_NE(copy.GetBuildingState(), 0);
  EXPECT_FALSE(copy.IsAlive());
  EXPECT_FALSE(copy.GetPost()->IsThreadActive());
}

}  // namespace

// A full pool builds nothing; the root definition keeps a mobile post from turning neutral
// when empty. Destroying the vehicle ends its post once; the vehicle keeps its post, so
// bringing it back starts the post again; deleting it afterwards does not touch the post.
TYPED_TEST(RulesCommandVehicle, TheVehiclesLifeDrivesItsPostAndKeepsIt) {
  CommandCarrierClass<TypeParam> root(VekHash(TypeParam::kClassName).Get());
  EXPECT_FALSE(root.IsNeutralWhenEmpty());
  EntityDesc desc;
  Entity* built = root.Build(desc);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(root.Build(desc), nullptr);  // the pool's one block is taken
  auto* vehicle = static_cast<CommandVehicle<TypeParam>*>(built);
  EXPECT_EQ(vehicle->GetEntityType(), TypeParam::kEntityType);
  EXPECT_STREQ(vehicle->GetDerivedRttiName(), TypeParam::kName);
  vehicle->SetProperty(GameObject::kTeam, "2");
  vehicle->Init();
  CommandPost* post = vehicle->GetPost();
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(CommandPost::GetCount(), 1);
  EXPECT_EQ(post->GetTeam(), 2);

  vehicle->Kill();
  EXPECT_EQ(CommandPost::GetCount(), 0);
  vehicle->Kill();
  EXPECT_EQ(CommandPost::GetCount(), 0);  // once
  vehicle->Respawn();
  EXPECT_EQ(vehicle->GetPost(), post);
  EXPECT_EQ(CommandPost::GetCount(), 1);
  vehicle->Kill();
  delete vehicle;
  EXPECT_EQ(CommandPost::GetCount(), 0);
  EXPECT_EQ(post->GetCarrier(), nullptr);
  EXPECT_EQ(TypeParam::Pool().GetInUse(), 0u);
}

// The carrier's change of team reaches its post: the owner loop of the new owner's side.
TEST_F(RulesCommandBuilding, TheCarriersTeamChangeReachesItsPost) {
  TeamManager::GetTeam(2)->SetName("dru");
  root.SetProperty(CommandPostClass::kOwnerLoopSound, "dru dru_loop");
  CommandBuilding& building = Build(root, 0.0f);
  building.Init();
  CommandPost* post = CommandPost::FindPostByObject(&building);
  ASSERT_NE(post, nullptr);
  EXPECT_FALSE(post->GetOwnerLoop().IsPlaying());
  building.SetTeam(2);
  EXPECT_EQ(post->GetTeam(), 2);
  EXPECT_EQ(post->GetOwnerLoop().GetPlayingID(), VekHash("dru_loop").Get());
  building.SetTeam(0);
  EXPECT_FALSE(post->GetOwnerLoop().IsPlaying());
}

// ---- carriers in the world ----

namespace {

std::vector<const GameObject*> gNetCreated, gNetDestroyed;

class RulesCommandCarriers : public RulesCommandBuilding {
 protected:
  void SetUp() override {
    RulesCommandBuilding::SetUp();
    ASSERT_TRUE(CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f),
                                         VekVector3(1024.0f, 0.0f, 1024.0f)));
    gNetCreated.clear();
    gNetDestroyed.clear();
    GameHooks::netCreated = [](GameObject* o) { gNetCreated.push_back(o); };
    GameHooks::netDestroyed = [](GameObject* o) { gNetDestroyed.push_back(o); };
    for (MemoryPool* pool : {&CommandWalkerKind::Pool(), &CommandHoverKind::Pool()}) {
      if (!pool->IsBuilt()) pool->SetCount(1);
    }
  }
  void TearDown() override {
    RulesCommandBuilding::TearDown();
    CollisionManager::Destroy();
    geometry_test::ClearFixtures();
  }
  // A built carrier stands in the collision world as the kind's body, its task running.
  template <class Carrier>
  static void ExpectInTheWorld(Carrier* carrier, CollisionObjectType type) {
    ASSERT_NE(carrier, nullptr);
    SCOPED_TRACE(carrier->GetDerivedRttiName());
    EXPECT_TRUE(carrier->IsInCollisionList());
    EXPECT_EQ(carrier->GetCollisionType(), type);
    EXPECT_TRUE(carrier->IsThreadActive());
  }
};

}  // namespace

// Every carrier is registered for collision, the buildings as static bodies and the mobile
// posts as rigid ones, and has its physics on, so that shots hit it and it updates. Each joins
// the network game once (the plain building by its carrier, the others by their own kind) and
// leaves it when deleted.
TEST_F(RulesCommandCarriers, CarriersStandInTheWorldAndTheNetworkGame) {
  CommandBuildingArmedClass armedClass(VekHash("commandarmedbuilding").Get());
  CommandBuildingAnimatedArmedClass animatedClass(VekHash("commandarmedanimatedbuilding").Get());
  CommandWalkerClass walkerClass(VekHash("commandwalker").Get());
  CommandHoverClass hoverClass(VekHash("commandhover").Get());
  EntityDesc desc;
  CommandBuilding& plain = Build(root, 0.0f);
  desc.matrix.GetTranslation() = VekVector3{20.0f, 0.0f, 0.0f};
  std::unique_ptr<Entity> armed(armedClass.Build(desc));
  desc.matrix.GetTranslation() = VekVector3{40.0f, 0.0f, 0.0f};
  std::unique_ptr<Entity> animated(animatedClass.Build(desc));
  desc.matrix.GetTranslation() = VekVector3{60.0f, 0.0f, 0.0f};
  Entity* walker = walkerClass.Build(desc);
  desc.matrix.GetTranslation() = VekVector3{80.0f, 0.0f, 0.0f};
  Entity* hover = hoverClass.Build(desc);
  ExpectInTheWorld(&plain, kCollisionStatic);
  ExpectInTheWorld(static_cast<CommandBuildingArmed*>(armed.get()), kCollisionStatic);
  ExpectInTheWorld(static_cast<CommandBuildingAnimatedArmed*>(animated.get()), kCollisionStatic);
  ExpectInTheWorld(static_cast<CommandWalker*>(walker), kCollisionRigid);
  ExpectInTheWorld(static_cast<CommandHover*>(hover), kCollisionRigid);
  EXPECT_EQ(std::count(gNetCreated.begin(), gNetCreated.end(), &plain), 1);
  EXPECT_EQ(gNetCreated.size(), 5u);
  const GameObject* gone = &plain;
  buildings.clear();
  EXPECT_EQ(std::count(gNetDestroyed.begin(), gNetDestroyed.end(), gone), 1);
  delete static_cast<CommandWalker*>(walker);
  delete static_cast<CommandHover*>(hover);
}

// A post's hardpoint spawn points are the bones of its carrier definition's model, numbered
// by the key's pattern; a number without a bone gives no point.
TEST_F(RulesCommandCarriers, HardpointSpawnPointsComeFromTheCarriersModel) {
  VuvModel::Info info = geometry_test::Box(VekVector3{-4.0f, 0.0f, -4.0f}, VekVector3{4.0f, 6.0f, 4.0f});
  const VekVector3 at[] = {{2.0f, 0.0f, 1.0f}, {-2.0f, 0.0f, 3.0f}};
  for (int i = 0; i < 2; ++i) {
    VuvModel::Info::Bone bone;
    bone.key = VekTEMPHash(i == 0 ? "hp_spawn_1" : "hp_spawn_2");
    bone.matrix.Reset();
    bone.matrix.SetTranslation(at[i]);
    info.bones.push_back(bone);
  }
  geometry_test::FileGameModel("post_model", info);
  CommandBuildingClass definition(VekHash("post_with_hardpoints").Get());
  definition.SetProperty(EntityGeometryClass::kGeometryName, "post_model");
  ASSERT_NE(definition.GetModel(), nullptr);
  definition.SetProperty(CommandPostClass::kSpawnPointHardpoints, "hp_spawn_%d 3");
  const auto& points = definition.GetPostClass().spawnPoints;
  ASSERT_EQ(points.size(), 2u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(points[i].position, at[i]) << i;
}
