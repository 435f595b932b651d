// The two worlds: what the switch makes current, the simulation generator's two sequences, the
// per-world pools (sizing, allocation, and the pool-wide passes seeing each array once), and
// that without a network session the switch changes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ai/ControllerManager.h"
#include "ai/UnitController.h"
#include "ai/VehicleManager.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionPrimitive.h"
#include "core/GameMemory.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekError.h"
#include "core/VekHandled.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "core/VuvMemory.h"
#include "entity/ChunkClusterManager.h"
#include "entity/EntitySoldier.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "net/game/NetClientCollision.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetEntityTable.h"
#include "net/game/NetEvents.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetUpdate.h"
#include "props/EntityDoor.h"
#include "props/EntityProp.h"
#include "props/EntityPropAnimated.h"
#include "props/EntityPropClass.h"
#include "props/EntityWater.h"
#include "net/game/detail/NetWorlds.h"
#include "render/VuvPath.h"
#include "render/VuvRegion.h"
#include "render/VuvRegionFactory.h"
#include "render/VuvModel.h"
#include "render/VuvSceneManager.h"
#include "render/VuvShadowProxy.h"
#include "rules/CommandBuilding.h"
#include "rules/CommandPost.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"
#include "sound/GameChat.h"
#include "view/Trackable.h"
#include "view/Tracker.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"
#include "weapon/PowerupStation.h"
#include "world/ClientWorld.h"
#include "world/LeafParticleManager.h"
#include "world/VuvTerrain.h"
#include "world/entities/GrassPatchClass.h"
#include "tests/net/game/ReplicaObject.h"
#include "core/VekMemChunk.h"
#include "effects/SKEffectClass.h"
#include "render/VuvModel.h"
#include "support/ExactBuffer.h"
#include "support/RecordingEffect.h"
#include "support/RegisteredObjects.h"
#include "support/TestGameObject.h"
#include "tools/level/LevelWriter.h"
#include "net/game/NetStaticObjects.h"

namespace {

// A mission's worth of managers on a small heap of its own, the session's flags at their start.
class NetGameWorlds : public ::testing::Test {
 protected:
  static constexpr size_t kArenaBytes = 8u << 20;

  void SetUp() override {
    mArena = static_cast<char*>(::operator new(kArenaBytes, std::align_val_t{64}));
    MakeArenaHeap();
    MakeManagers();
  }
  void MakeArenaHeap() {
    VuvInitHeap(mArena, mArena + kArenaBytes, 8);
    VuvSetCurrentHeap(VuvCreateHeap(mArena + 0x100, mArena + kArenaBytes, 16, "Runtime"));
  }
  void TearDown() override {
    DestroyManagers();
    MemoryPool::DestroyAll();
    VuvForgetHeapTable();
    ::operator delete(mArena, std::align_val_t{64});
  }
  void MakeManagers() {
    netInShell = false;
    netEnabled = false;
    CollisionManager::Create({-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f});
    ChunkClusterManager::Create();
    SpawnManager::Create();
    PlanetaryBonusManager::Create();
    CommandPost::Create();
    VuvSceneManager::sInstance = &mScene;
  }
  void DestroyManagers() {
    NetGame::LeaveClient();
    NetGame::DestroyClient();
    netEnabled = false;
    VuvSceneManager::sInstance = nullptr;
    CommandPost::Destroy();
    PlanetaryBonusManager::Destroy();
    SpawnManager::Destroy();
    ChunkClusterManager::DestroyClient();
    ChunkClusterManager::Destroy();
    CollisionManager::Destroy();
    NetGame::Reset();
    Thread::Reset();
  }

  // A mission's start: the live pools sized by the level, the client world built, the pools
  // sized and built at post-load.
  static void StartMission() {
    for (const char* name : {"EntitySoldier", "WalkerBlend", "WalkerBlendUnit", "Weapon"}) {
      Pool(name).SetBlockSize(64);  // the level's own sizes, whatever the classes' objects
    }
    Pool("EntitySoldier").SetCount(4);
    Pool("WalkerBlend").SetCount(5);
    Pool("WalkerBlendUnit").SetCount(7);
    Pool("Weapon").SetCount(6);
    NetGame::CreateClient();
    NetGame::CreateLast();
    MemoryPool::CreateAll();
  }

  static MemoryPool& Pool(const char* name) { return *MemoryPool::Find(name); }

  static bool Holds(const MemoryPool& pool, const void* block) {
    const char* first = static_cast<const char*>(pool.GetArray());
    const char* at = static_cast<const char*>(block);
    return first && at >= first && at < first + size_t(pool.GetCount()) * pool.GetBlockSize();
  }

  char* mArena = nullptr;
  VuvSceneManager mScene;
};

TEST_F(NetGameWorlds, WithoutASessionTheSwitchChangesNothing) {
  StartMission();
  MemoryPool& soldiers = Pool("EntitySoldier");
  const void* array = soldiers.GetArray();
  const uint32_t inUse = soldiers.GetInUse();
  VekRandom::_Sim.SetState(1234);
  CollisionManager* const collision = CollisionManager::GetInstance();
  const bool sceneFlag = mScene.IsClientWorld();
  NetGame::EnterClient();
  EXPECT_FALSE(netOnClient);
  EXPECT_FALSE(NetGame::IsInClient());
  EXPECT_FALSE(Thread::IsInClientWorld());
  EXPECT_EQ(mScene.IsClientWorld(), sceneFlag);
  EXPECT_EQ(soldiers.GetArray(), array);
  EXPECT_EQ(soldiers.GetInUse(), inUse);
  EXPECT_EQ(VekRandom::_Sim.GetState(), 1234u);
  EXPECT_EQ(CollisionManager::GetInstance(), collision);
  NetGame::LeaveClient();
  EXPECT_EQ(VekRandom::_Sim.GetState(), 1234u);
  // A single-player mission has no client collision world and no client pools; its debris
  // manager exists idle.
  EXPECT_FALSE(netgame::ClientCopy("EntitySoldier")->IsBuilt());
  EXPECT_EQ(CollisionManager::GetClientInstance(), nullptr);
  EXPECT_NE(ChunkClusterManager::GetClientInstance(), nullptr);
}

// A single-player mission still gives the mission's heap one block of 307,200 bytes that
// nothing owns: the mission's end leaves it there, and the next state's rebuild of the heaps
// takes it away with the heap. A session's mission takes no such block.
TEST_F(NetGameWorlds, ASinglePlayerMissionLeavesOneHeapBlockUntilTheHeapIsRebuilt) {
  // The game's own heaps in place of the fixture's.
  DestroyManagers();
  MemoryPool::DestroyAll();
  VuvForgetHeapTable();
  GameMemory::BuildHeaps(false);
  const uint32_t runtime = GameMemory::RunTimeHeap();
  const auto info = [runtime] {
    VuvHeapInfo got;
    EXPECT_TRUE(VuvGetHeapInfo(runtime, &got));
    return got;
  };
  const VuvHeapInfo fresh = info();
  const uint32_t block = 307200u + VuvHeapHeaderSize(GameMemory::kRuntimeAlignment);
  struct Case {
    bool session;
    uint32_t blocks;  // blocks the heap keeps after the mission
  };
  for (const Case c : {Case{false, 1}, Case{true, 0}}) {
    SCOPED_TRACE(c.session);
    MakeManagers();
    netEnabled = c.session;
    const VuvHeapInfo before = info();
    NetGame::CreateClient();
    NetGame::CreateLast();
    MemoryPool::CreateAll();
    if (!c.session) {
      EXPECT_LE(info().freeBytes + block, before.freeBytes);
    }
    DestroyManagers();
    MemoryPool::DestroyAll();
    const VuvHeapInfo after = info();
    EXPECT_EQ(after.usedBlocks, fresh.usedBlocks + c.blocks);
    EXPECT_EQ(after.freeBytes + c.blocks * block, fresh.freeBytes);
    // The next state.
    GameMemory::BuildHeaps(false);
    EXPECT_EQ(info().usedBlocks, fresh.usedBlocks);
    EXPECT_EQ(info().freeBytes, fresh.freeBytes);
  }
  VuvForgetHeapTable();
  MakeArenaHeap();
  MakeManagers();
}

TEST_F(NetGameWorlds, EachWorldsGeneratorContinuesItsOwnSequence) {
  netEnabled = true;
  StartMission();
  NetRandom::clientRandom = 77;
  // What each world would draw alone.
  VekRandom::_Sim.SetState(5);
  const uint32_t host[2] = {VekRandom::_Sim.GetUInt32(), VekRandom::_Sim.GetUInt32()};
  VekRandom::_Sim.SetState(77);
  const uint32_t client[2] = {VekRandom::_Sim.GetUInt32(), VekRandom::_Sim.GetUInt32()};

  VekRandom::_Sim.SetState(5);
  EXPECT_EQ(VekRandom::_Sim.GetUInt32(), host[0]);
  NetGame::EnterClient();
  EXPECT_EQ(VekRandom::_Sim.GetUInt32(), client[0]);
  NetGame::LeaveClient();
  EXPECT_EQ(VekRandom::_Sim.GetUInt32(), host[1]);
  NetGame::EnterClient();
  EXPECT_EQ(VekRandom::_Sim.GetUInt32(), client[1]);
  NetGame::LeaveClient();
}

// The host world's handle ids follow from its own creations, however many objects the client
// world makes in between (a replica host's objects bear the primary's ids); a relay host keeps
// one counter, its host world's own objects clear of the primary's ids it rebuilds.
TEST_F(NetGameWorlds, EachWorldsObjectsTakeHandleIdsFromTheirOwnCounter) {
  netEnabled = true;
  StartMission();
  for (const int mode : {2, 1}) {
    SCOPED_TRACE(mode);
    netHostIndex = 1;
    NetGameP::GetHostMode(1) = mode;
    auto host = std::make_unique<VekHandled>();
    NetGame::EnterClient();
    std::vector<std::unique_ptr<VekHandled>> client;
    for (int i = 0; i < 3; ++i) client.push_back(std::make_unique<VekHandled>());
    NetGame::LeaveClient();
    auto next = std::make_unique<VekHandled>();
    EXPECT_EQ(next->GetHandleId(), host->GetHandleId() + (mode == 2 ? 1 : 4));
    EXPECT_EQ(client[0]->GetHandleId() >= 0x40000000u, mode == 2);
  }
  netHostIndex = -1;
  NetGameP::GetHostMode(1) = 3;
}

TEST_F(NetGameWorlds, EachWorldAllocatesFromItsOwnArray) {
  netEnabled = true;
  StartMission();
  MemoryPool& live = Pool("EntitySoldier");
  MemoryPool& client = *netgame::ClientCopy("EntitySoldier");
  ASSERT_TRUE(live.IsBuilt());
  ASSERT_TRUE(client.IsBuilt());
  ASSERT_NE(live.GetArray(), client.GetArray());
  const void* hostArray = live.GetArray();
  const void* clientArray = client.GetArray();

  NetGame::EnterClient();
  void* inClient = live.Allocate(live.GetBlockSize());
  EXPECT_EQ(live.GetArray(), clientArray);
  NetGame::LeaveClient();
  void* inHost = live.Allocate(live.GetBlockSize());

  EXPECT_EQ(live.GetArray(), hostArray);
  EXPECT_TRUE(Holds(client, inClient));
  EXPECT_TRUE(Holds(live, inHost));
  EXPECT_EQ(client.GetInUse(), 1u);  // the client block is still counted in its own world
  EXPECT_EQ(live.GetInUse(), 1u);
  live.Free(inHost);
  NetGame::EnterClient();
  live.Free(inClient);
  NetGame::LeaveClient();
  EXPECT_EQ(client.GetInUse(), 0u);
}

TEST_F(NetGameWorlds, ClientCopiesAreSizedFromTheHostWorld) {
  netEnabled = true;
  StartMission();
  struct Case {
    const char* pool;
    uint32_t count;  // the client copy's blocks
  };
  const Case cases[] = {
      {"EntitySoldier", 4},
      {"WalkerBlend", 6},      // one more than the host world's
      {"WalkerBlendUnit", 10}, // three more
      {"Weapon", 6},           // sized when the client world is built
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pool);
    const MemoryPool& client = *netgame::ClientCopy(c.pool);
    EXPECT_EQ(client.GetCount(), c.count);
    EXPECT_TRUE(client.IsBuilt());
    // The host copies were cleared before the pools were built: nothing names the live array
    // twice.
    EXPECT_FALSE(netgame::HostCopy(c.pool)->IsBuilt());
  }
  EXPECT_EQ(netgame::ClientCopy("Ordnance"), nullptr);  // shared by the two worlds
  // A client copy's blocks hold one object of the class; the weapons' are the live pool's.
  EXPECT_GE(netgame::ClientCopy("EntitySoldier")->GetBlockSize(), sizeof(EntitySoldier));
  EXPECT_EQ(netgame::ClientCopy("Weapon")->GetBlockSize(), 64u);
}

// Each array is freed once when the state ends (the sanitizers see a second free), and the next
// mission sizes its client copies afresh.
TEST_F(NetGameWorlds, AMissionsArraysAreFreedOnceAndTheNextSizesAfresh) {
  netEnabled = true;
  for (int mission = 0; mission < 2; ++mission) {
    SCOPED_TRACE(mission);
    Pool("EntitySoldier").SetBlockSize(64);
    Pool("EntitySoldier").SetCount(3 + mission);
    NetGame::CreateClient();
    NetGame::CreateLast();
    MemoryPool::CreateAll();
    EXPECT_EQ(netgame::ClientCopy("EntitySoldier")->GetCount(), uint32_t(3 + mission));
    NetGame::EnterClient();
    Pool("EntitySoldier").Free(Pool("EntitySoldier").Allocate(8));
    NetGame::LeaveClient();
    NetGame::DestroyClient();
    MemoryPool::DestroyAll();
    EXPECT_FALSE(netgame::ClientCopy("EntitySoldier")->IsBuilt());
    EXPECT_EQ(netgame::ClientCopy("EntitySoldier")->GetCount(), 0u);
  }
}

// A value set in one world is not seen in the other.
TEST_F(NetGameWorlds, TheSwitchedManagersKeepOneCopyPerWorld) {
  netEnabled = true;
  StartMission();
  CollisionManager* const collision = CollisionManager::GetInstance();
  SpawnManager* const spawns = SpawnManager::Instance();
  PlanetaryBonusManager* const bonus = PlanetaryBonusManager::Get();
  ChunkClusterManager* const debris = ChunkClusterManager::GetInstance();

  NetGame::EnterClient();
  EXPECT_TRUE(netOnClient);
  EXPECT_TRUE(Thread::IsInClientWorld());
  EXPECT_TRUE(mScene.IsClientWorld());
  EXPECT_EQ(CollisionManager::GetInstance(), CollisionManager::GetClientInstance());
  EXPECT_NE(CollisionManager::GetInstance(), collision);
  EXPECT_NE(SpawnManager::Instance(), spawns);
  EXPECT_NE(PlanetaryBonusManager::Get(), bonus);
  EXPECT_NE(PlanetaryBonusManager::Get(), nullptr);
  EXPECT_NE(ChunkClusterManager::GetInstance(), debris);
  NetGame::LeaveClient();

  EXPECT_FALSE(netOnClient);
  EXPECT_FALSE(Thread::IsInClientWorld());
  EXPECT_FALSE(mScene.IsClientWorld());
  EXPECT_EQ(CollisionManager::GetInstance(), collision);
  EXPECT_EQ(SpawnManager::Instance(), spawns);
  EXPECT_EQ(PlanetaryBonusManager::Get(), bonus);
  EXPECT_EQ(ChunkClusterManager::GetInstance(), debris);

  // Torn down: the client managers are gone and the host world's stay current.
  NetGame::DestroyClient();
  EXPECT_EQ(CollisionManager::GetClientInstance(), nullptr);
  EXPECT_EQ(ChunkClusterManager::GetClientInstance(), nullptr);
  EXPECT_EQ(CollisionManager::GetInstance(), collision);
  NetGame::EnterClient();
  EXPECT_EQ(PlanetaryBonusManager::Get(), nullptr);
  NetGame::LeaveClient();
}

// Building the client world moves the mission's decoration into it in its order, each part as it
// enters and leaves the client world through the hooks the program installs: the falling leaves
// (with the rest of the ambient life and the lightning) before the leaf and grass patches, and
// the stencil shadows, built in the host world, after all of them.
std::vector<std::string> gMovedIn;
const GrassPatchClass* gMovingGrass = nullptr;
const VuvShadowProxy* gMovingShadow = nullptr;
void NoteMovedIn() {
  const auto note = [](const char* what, bool in) {
    if (in && std::find(gMovedIn.begin(), gMovedIn.end(), what) == gMovedIn.end()) gMovedIn.push_back(what);
  };
  note("falling leaves", LeafParticleManager::GetInstance()->GetThreadList() == &Thread::ClientFrameList());
  note("grass", gMovingGrass->GetThreadList() == &Thread::ClientFrameList());
  note("shadows", gMovingShadow->GetBox() != nullptr);
}

TEST_F(NetGameWorlds, TheDecorationMovesIntoTheClientWorldBeforeTheShadows) {
  netEnabled = true;
  ClientWorld::sEnter = NetGame::EnterClient;
  ClientWorld::sLeave = [] {
    NetGame::LeaveClient();
    NoteMovedIn();
  };
  GrassPatchClass grass(VekHash("test_grass").Get());
  grass.SetProperty(GrassPatchClass::kParticleCount, "4");
  grass.SetProperty(GrassPatchClass::kOuterRadius, "2");
  grass.Init();
  ASSERT_EQ(grass.GetThreadList(), &Thread::HostFrameList());
  ASSERT_TRUE(LeafParticleManager::Create());
  VuvModel::Info info;
  info.boxMin = {-1, 0, -1};
  info.boxMax = {1, 10, 1};
  info.stencilShadow = true;
  const VuvModel block(info);
  mScene._CreateClient();  // the level's building is built in the host world
  VuvShadowProxy shadow;
  shadow.BuildData(&block, gMatrixIdentity, 0.0f, {});
  ASSERT_EQ(shadow.GetBox(), nullptr);
  gMovingGrass = &grass;
  gMovingShadow = &shadow;
  gMovedIn.clear();
  StartMission();
  NoteMovedIn();
  EXPECT_EQ(gMovedIn, (std::vector<std::string>{"falling leaves", "grass", "shadows"}));
  shadow.Deactivate();
  VuvShadowProxy::Reset();
  LeafParticleManager::Destroy();
  GrassPatchClass::Reset();
  ClientWorld::sEnter = nullptr;
  ClientWorld::sLeave = nullptr;
}

// What a switched subsystem keeps in one world stays there: a vehicle the AI knows, a unit's
// controller, the mesh tests' scratch values, the model pairs' contact, a player's camera
// record, a command post.
TEST_F(NetGameWorlds, AValueSetInOneWorldIsNotSeenInTheOther) {
  netEnabled = true;
  StartMission();
  ControllerManager::Reset();
  ControllerManager::Init();
  netupdate::ReplicaClass kind(VekHash("net_worlds_value").Get());
  netupdate::Replica vehicle(&kind, EntityDesc{});
  netupdate::Replica carrier(&kind, EntityDesc{});
  CommandPostClass definition;
  TestObjectClass unitKind(VekHash("net_worlds_unit").Get());  // goes with the test's classes
  VehicleManager::Add(&vehicle);
  auto unit = std::make_unique<TestGameObject>(&unitKind);
  unit->AddDriver();
  unit->driver->AddController(new UnitController(unit->driver.get()), false);  // registers it
  ASSERT_EQ(ControllerManager::GetAICount(), 1);
  CollisionPrimitive::sRadius = 3.5f;
  CollisionModel::sCollisionResult.depth = 0.75f;
  const Tracker* hostTracker = Tracker::GetTracker(0);
  ASSERT_NE(CommandPost::BuildPost(&carrier, &definition), nullptr);
  const int hostPosts = CommandPost::GetSlotCount();

  NetGame::EnterClient();
  EXPECT_FALSE(VehicleManager::Contains(&vehicle));
  EXPECT_EQ(ControllerManager::GetAICount(), 0);
  EXPECT_NE(CollisionPrimitive::sRadius, 3.5f);
  CollisionPrimitive::sRadius = 1.25f;
  EXPECT_NE(CollisionModel::sCollisionResult.depth, 0.75f);
  CollisionModel::sCollisionResult.depth = 0.125f;
  EXPECT_NE(Tracker::GetTracker(0), hostTracker);
  EXPECT_EQ(CommandPost::GetSlotCount(), 0);
  NetGame::LeaveClient();

  EXPECT_TRUE(VehicleManager::Contains(&vehicle));
  EXPECT_EQ(ControllerManager::GetAICount(), 1);
  EXPECT_EQ(CollisionPrimitive::sRadius, 3.5f);
  EXPECT_EQ(CollisionModel::sCollisionResult.depth, 0.75f);
  EXPECT_EQ(Tracker::GetTracker(0), hostTracker);
  EXPECT_EQ(CommandPost::GetSlotCount(), hostPosts);
  NetGame::EnterClient();
  EXPECT_EQ(CollisionPrimitive::sRadius, 1.25f);  // the client's own values came back
  EXPECT_EQ(CollisionModel::sCollisionResult.depth, 0.125f);
  NetGame::LeaveClient();
  unit.reset();  // the unit releases its controller in the world that filed it
  EXPECT_EQ(ControllerManager::GetAICount(), 0);
  ControllerManager::Reset();
  // Once reset, a world switch brings back neither world's lists: a unit made before the next
  // Init is filed nowhere, so no later frame walks it after its memory is gone.
  NetGame::EnterClient();
  NetGame::LeaveClient();
  unit = std::make_unique<TestGameObject>(&unitKind);
  unit->AddDriver();
  unit->driver->AddController(new UnitController(unit->driver.get()), false);
  EXPECT_EQ(ControllerManager::GetAICount(), 0);
  unit.reset();
  VehicleManager::Reset();
}

TEST_F(NetGameWorlds, ANestedEnterIsAnAssertion) {
  netEnabled = true;
  StartMission();
  static int asserts = 0;
  asserts = 0;
  VekSetAssertHook([](const char*, int, const char*) { ++asserts; });
  NetGame::EnterClient();
  NetGame::EnterClient();
  VekSetAssertHook(nullptr);
  EXPECT_EQ(asserts, 1);
  // The second call switched nothing: one leave restores the host world.
  NetGame::LeaveClient();
  EXPECT_FALSE(Thread::IsInClientWorld());
  EXPECT_EQ(CollisionManager::GetInstance(), CollisionManager::GetHostInstance());
}

// A collision body standing where its owner stands, so that the host's circle query finds it.
class ReplicaBody : public CollisionObject {
 public:
  explicit ReplicaBody(GameObject& owner) : CollisionObject(kCollisionRigid, nullptr), mOwner(owner) {}
  const VekVector3& GetPosition() const override { return mOwner.GetMatrix().GetTranslation(); }
  const VekMatrix& GetMatrix() const override { return mOwner.GetMatrix(); }
  GameObject* GetGameObject() override { return &mOwner; }
  const GameObject* GetGameObject() const override { return &mOwner; }

 private:
  GameObject& mOwner;
};

// A replicated object whose body stands in the collision world for as long as it lives, as the
// relay feed and the circle query ask of the objects they take.
class BodiedReplica : public netupdate::Replica {
 public:
  BodiedReplica(GameObjectClass* definition, const EntityDesc& desc, int type = 9)
      : Replica(definition, desc, type), body(*this) {
    collision = &body;
    CollisionManager::AddRigidBody(&body);
  }
  ~BodiedReplica() override { CollisionManager::RemoveBody(&body); }
  ReplicaBody body;
};

class BodiedReplicaClass : public netupdate::ReplicaClass {
 public:
  using ReplicaClass::ReplicaClass;
  Entity* Build(const EntityDesc& desc) override { return new BodiedReplica(this, desc, type); }
  int type = 9;  // the entity type of what it builds
};

// Ordnance whose builds on a client are kept: what a relayed shot names on the relay's client.
class RelayedShotRecorder : public OrdnanceClass {
 public:
  RelayedShotRecorder() : OrdnanceClass("OrdnanceBulletClass", VekHash("net_relayed_shot").Get()) {}
  float GetRange() const override { return 100.0f; }
  Ordnance* Build(const OrdnanceDesc& desc) override {
    built.push_back(desc);
    return nullptr;
  }
  std::vector<OrdnanceDesc> built;
};

// A relay host rebuilds the primary host's mobile objects from the full state, under the
// primary's handle ids and with their states, and serves its own client from them: the
// client's copies are the relay's send list. A shot of one of them reaches the client naming
// the client's copy of its shooter. The next full state replaces them.
TEST_F(NetGameWorlds, ARelayServesItsClientFromThePrimarysFullState) {
  constexpr int kPlayer = 0;
  netEnabled = true;
  StartMission();
  NetGame::InstallGameHooks();
  netCurMaxPlayers = 1;
  hostPlayingMask = uint64_t{1} << kPlayer;
  netTurnsPerSecond = 20;
  netHostIndex = 0;
  NetGameP::GetHostMode(0) = 0;
  NetGameP::GetHostMode(1) = 1;
  NetGame::GetPlayer(kPlayer)->mClientOf = 1;  // the relay's client

  BodiedReplicaClass definition(VekHash("net_relay_replica").Get());
  RelayedShotRecorder bullet;
  struct Original {
    uint32_t handle;
    VekVector3 position;
    uint32_t counter;
  };
  // The primary's full state at a turn with that many objects, which exist only on the
  // primary's machine (here: while it is written).
  const auto primaryState = [&](uint32_t turn, int objects, std::vector<Original>& originals) {
    std::vector<std::unique_ptr<Entity>> primary;
    for (int i = 0; i < objects; ++i) {
      EntityDesc desc;
      desc.matrix.GetTranslation() = {3.0f * float(i) - 4.0f, 1.0f, 10.0f + float(turn % 7)};
      primary.emplace_back(definition.Build(desc));
      auto* object = static_cast<BodiedReplica*>(primary.back().get());
      object->counter = turn + uint32_t(i);
      originals.push_back({object->GetHandleId(), desc.matrix.GetTranslation(), object->counter});
    }
    if (objects > 1) {
      OrdnanceDesc shot;
      shot.position = VekVector3{-20.0f, 1.0f, 12.0f};
      shot.direction = VekVector3{1.0f, 0.0f, 0.0f};
      shot.ownerObject = static_cast<GameObject*>(primary[1].get());
      NetGame::CreateEvent_CreateOrdnance(&bullet, shot);
    }
    NetTurns().hostTurnNumber = turn;
    NetPktGroup feed;
    feed.BeginWrite();
    NetGame::WriteRelayMessage(feed);
    return feed.Bytes();
  };
  std::vector<Original> first, second;
  const std::vector<uint8_t> firstState = primaryState(60, 3, first);
  const std::vector<uint8_t> secondState = primaryState(61, 2, second);
  EXPECT_EQ(NetGame::GetNetEntities().GetCount(), 0);

  // This machine is the relay from here on, with rings and records of its own.
  netHostIndex = 1;
  NetTurns().hostTurnNumber = 0;
  NetEvents::Reset();
  NetGame::GetPlayer(kPlayer)->mEventCursor = 0;
  const auto read = [](const std::vector<uint8_t>& bytes) {
    NetPktGroup feed(bytes);
    feed.BeginRead();
    return NetGame::ReadRelayMessage(feed);
  };
  ASSERT_TRUE(read(firstState));
  EXPECT_EQ(NetTurns().hostTurnNumber, 60u);
  std::vector<GameObject*> rebuilt = RegisteredObjects();
  ASSERT_EQ(rebuilt.size(), first.size());
  for (size_t i = 0; i < rebuilt.size(); ++i) {
    SCOPED_TRACE(i);
    const auto* object = static_cast<const BodiedReplica*>(rebuilt[i]);
    EXPECT_EQ(object->GetHandleId(), first[i].handle);
    EXPECT_EQ(object->counter, first[i].counter);
    EXPECT_NEAR(object->GetMatrix().GetTranslation().x, first[i].position.x, netupdate::kPositionStep);
    EXPECT_NEAR(object->GetMatrix().GetTranslation().z, first[i].position.z, netupdate::kPositionStep);
  }

  // A character of the relay's battle linked to one of the objects (here as the remote he
  // steers) keeps no link into it once the next full state takes it away.
  SpawnManager::sSession.localPlayers = 0;
  SpawnManager::Instance()->GetTeamPtr(1)->SetUnitCount(1);
  SpawnManager::InitialUpdate();
  Character* rider = SpawnManager::Instance()->GetCharacter(0);
  ASSERT_NE(rider, nullptr);
  rider->SetRemote(rebuilt[0]);

  // The relay's update to its client, read by that client.
  NetCommP::GetLocalIndex(0) = kPlayer;
  GameObject* list[63];
  const int count = NetUpdate::CollectSendList(kPlayer, list);
  std::vector<GameObject*> sent(list, list + count);
  std::sort(sent.begin(), sent.end(),
            [](const GameObject* a, const GameObject* b) { return a->GetHandleId() < b->GetHandleId(); });
  EXPECT_EQ(sent, rebuilt);
  {
    NetPktGroup update;
    update.BeginWrite();
    NetUpdate::WriteUpdate(update, kPlayer, list, count, 800);
    EXPECT_EQ(NetUpdate::ReadUpdateBytes(update.Bytes()), NetUpdate::ReadResult::kRead);
  }
  ASSERT_EQ(NetClientObjects::GetCount(), 3);
  for (uint32_t slot = 0; slot < 3; ++slot) {  // slots in send order
    const auto* copy = static_cast<const netupdate::Replica*>(NetClientObjects::FindClientObject(slot));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->counter, static_cast<const BodiedReplica*>(list[slot])->counter);
  }
  ASSERT_EQ(NetEvents::GetShotHead(), 1);
  EXPECT_EQ(NetEvents::GetShot(0).ownerId, first[1].handle);
  ASSERT_EQ(bullet.built.size(), 1u);
  const auto* shooter = static_cast<const netupdate::Replica*>(bullet.built[0].ownerObject);
  ASSERT_NE(shooter, nullptr);
  EXPECT_EQ(shooter->counter, first[1].counter);
  EXPECT_NEAR(bullet.built[0].position.x, -20.0f, netupdate::kPositionStep);
  NetCommP::GetLocalIndex(0) = -1;

  // The next full state: the relay's mobile objects go and the primary's two come back.
  ASSERT_TRUE(read(secondState));
  EXPECT_EQ(NetTurns().hostTurnNumber, 61u);
  EXPECT_EQ(rider->GetRemote(), nullptr);
  rebuilt = RegisteredObjects();
  ASSERT_EQ(rebuilt.size(), 2u);
  EXPECT_EQ(rebuilt[0]->GetHandleId(), second[0].handle);
  EXPECT_EQ(rebuilt[1]->GetHandleId(), second[1].handle);

  for (uint32_t slot = 0; slot < 63; ++slot) NetClientObjects::Remove(NetClientObjects::Get(slot));
  NetUpdate::ResetClient();
  for (GameObject* object : rebuilt) delete object;
  EXPECT_EQ(NetGame::GetNetEntities().GetCount(), 0);
  netHostIndex = -1;
  NetGame::GetPlayer(kPlayer)->mClientOf = 0;
  NetGameP::GetHostMode(1) = 3;
  SpawnManager::sSession = SpawnManager::Session{};
  GameHooks::Reset();
}

// Beside the mobile objects, a full state builds the armed dynamic buildings anew: the relay lets
// its previous ones go first, so that each full state leaves one copy of each, not one more.
TEST_F(NetGameWorlds, AFullStateReplacesTheRelaysArmedDynamicBuildings) {
  netEnabled = true;
  StartMission();
  NetGame::InstallGameHooks();
  netCurMaxPlayers = 1;
  hostPlayingMask = 0;
  netTurnsPerSecond = 20;
  netHostIndex = 0;
  NetGameP::GetHostMode(0) = 0;
  NetGameP::GetHostMode(1) = 1;
  constexpr int kArmedDynamic = 10;
  BodiedReplicaClass definition(VekHash("net_relay_armed_dynamic").Get());
  definition.type = kArmedDynamic;
  const auto primaryState = [&](uint32_t turn, int objects) {
    std::vector<std::unique_ptr<Entity>> primary;
    for (int i = 0; i < objects; ++i) {
      EntityDesc desc;
      desc.matrix.GetTranslation() = {5.0f * float(i), 0.0f, 7.0f};
      primary.emplace_back(definition.Build(desc));
    }
    NetTurns().hostTurnNumber = turn;
    NetPktGroup feed;
    feed.BeginWrite();
    NetGame::WriteRelayMessage(feed);
    return feed.Bytes();
  };
  const std::vector<uint8_t> firstState = primaryState(60, 3);
  const std::vector<uint8_t> secondState = primaryState(61, 2);
  ASSERT_EQ(NetGame::GetNetEntities().GetCount(), 0);

  netHostIndex = 1;
  NetTurns().hostTurnNumber = 0;
  const auto read = [](const std::vector<uint8_t>& bytes) {
    NetPktGroup feed(bytes);
    feed.BeginRead();
    return NetGame::ReadRelayMessage(feed);
  };
  ASSERT_TRUE(read(firstState));
  EXPECT_EQ(RegisteredObjects().size(), 3u);
  ASSERT_TRUE(read(secondState));
  const std::vector<GameObject*> rebuilt = RegisteredObjects();
  EXPECT_EQ(rebuilt.size(), 2u);
  for (GameObject* object : rebuilt) EXPECT_EQ(object->GetEntityType(), kArmedDynamic);

  for (GameObject* object : rebuilt) delete object;
  EXPECT_EQ(NetGame::GetNetEntities().GetCount(), 0);
  netHostIndex = -1;
  NetGameP::GetHostMode(1) = 3;
  GameHooks::Reset();
}

// The update's playing mask decides who plays in the client world too: a player who left (booted,
// quit, silent) has his character made a bot there as the host made his, so that a soldier of
// that character is read with the fields the host wrote; one who comes back is a player again.
// The host world's characters are the host's own business.
TEST_F(NetGameWorlds, TheClientWorldsCharactersFollowTheUpdatesPlayingMask) {
  constexpr int kPlayer = 0;
  netEnabled = true;
  StartMission();
  NetGame::InstallGameHooks();
  SpawnManager::sSession.isPlaying = [](int player) { return player < 2; };
  const auto battle = [] {
    for (int team = 1; team <= 2; ++team) SpawnManager::Instance()->GetTeamPtr(team)->SetUnitCount(2);
    SpawnManager::InitialUpdate();
  };
  battle();
  NetGame::EnterClient();
  battle();
  NetGame::LeaveClient();
  netCurMaxPlayers = 2;
  hostPlayingMask = clientPlayingMask = 0b11;
  NetCommP::GetLocalIndex(0) = kPlayer;
  netTurnsPerSecond = 20;
  const auto update = [&](uint32_t turn, uint64_t playing) {
    NetTurns().hostTurnNumber = turn;
    hostPlayingMask = playing;
    NetPktGroup group;
    group.BeginWrite();
    NetUpdate::WriteUpdate(group, kPlayer, nullptr, 0, 800);
    EXPECT_EQ(NetUpdate::ReadUpdateBytes(group.Bytes()), NetUpdate::ReadResult::kRead);
  };
  const auto playerOf = [](int slot, bool client) {
    if (client) NetGame::EnterClient();
    const Character* character = SpawnManager::Instance()->GetCharacter(slot);
    const int player = character ? character->GetPlayerIndex() : -2;
    if (client) NetGame::LeaveClient();
    return player;
  };
  ASSERT_EQ(playerOf(1, true), 1);
  update(1, 0b11);
  EXPECT_EQ(playerOf(1, true), 1);
  update(2, 0b01);
  EXPECT_EQ(playerOf(1, true), -1);
  EXPECT_EQ(playerOf(0, true), 0);
  EXPECT_EQ(playerOf(1, false), 1);
  update(3, 0b11);
  EXPECT_EQ(playerOf(1, true), 1);
  NetCommP::GetLocalIndex(0) = -1;
  SpawnManager::sSession = SpawnManager::Session{};
  GameHooks::Reset();
}

// This machine as a plain client of two players' battle (its own player 0 and player 1), read
// from updates that the test writes with the host's writer: each world has its own battle.
void StartPlainClientOfTwo() {
  netIsHost = false;
  netHostIndex = -1;
  SpawnManager::sSession.isPlaying = [](int player) { return player < 2; };
  const auto battle = [] {
    for (int team = 1; team <= 2; ++team) SpawnManager::Instance()->GetTeamPtr(team)->SetUnitCount(2);
    SpawnManager::InitialUpdate();
  };
  battle();
  NetGame::EnterClient();
  battle();
  NetGame::LeaveClient();
  netCurMaxPlayers = 2;
  hostPlayingMask = clientPlayingMask = 0b11;
  NetCommP::GetLocalIndex(0) = 0;
  netTurnsPerSecond = 20;
}
// An update of a host turn to player 0 with the playing mask, read by this machine.
void UpdateOfTwo(uint32_t turn, uint64_t playing) {
  NetTurns().hostTurnNumber = turn;
  hostPlayingMask = playing;
  NetPktGroup group;
  group.BeginWrite();
  NetUpdate::WriteUpdate(group, 0, nullptr, 0, 800);
  EXPECT_EQ(NetUpdate::ReadUpdateBytes(group.Bytes()), NetUpdate::ReadResult::kRead);
}
void EndPlainClientOfTwo() {
  NetGame::sFrameHooks = {};
  NetCommP::GetLocalIndex(0) = -1;
  SpawnManager::sSession = SpawnManager::Session{};
  GameHooks::Reset();
}

// A player dropped from the update's playing mask leaves a plain client's session as he left
// the host's: the client gives his record up (the host's leave message still names him by the
// name he left with), his camera lets go, every pad stops shaking, a boot vote running
// against him is taken back and the voice participant that spoke for him (here this machine's
// second player's) speaks for nobody. A client queues no leave message of its own.
TEST_F(NetGameWorlds, AClientLetsGoOfAPlayerTheUpdateDrops) {
  constexpr int kLeaver = 1;
  netEnabled = true;
  StartMission();
  NetGame::InstallGameHooks();
  StartPlainClientOfTwo();
  NetGameP::SetPlayerName(kLeaver, "Leaver");
  static int stops;
  stops = 0;
  NetGame::sFrameHooks.stopAllRumble = [] { ++stops; };
  Trackable seen;
  NetGame::EnterClient();
  Tracker::SetTrackable(&seen, kLeaver);
  NetGame::LeaveClient();
  auto* own = new PlayerChat();
  auto* leaversVoice = new PlayerChat();
  own->SetID(0);
  leaversVoice->SetID(kLeaver);
  UpdateOfTwo(1, 0b11);
  NetGame::SetClientBootVote(kLeaver, 1000, 1);  // the players vote on the leaver
  const int queued = NetEvents::GetReliableHead();
  EXPECT_EQ(stops, 0);

  UpdateOfTwo(2, 0b01);
  EXPECT_STREQ(NetGame::GetPlayerName(kLeaver), "");
  EXPECT_STREQ(NetGame::GetPlayer(kLeaver)->mLastName, "Leaver");
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(NetGame::GetBootPlayer(), -1);
  EXPECT_EQ(leaversVoice->GetID(), -1);
  EXPECT_EQ(own->GetID(), 0);
  GameChat::Destroy();
  NetGame::EnterClient();
  EXPECT_EQ(Tracker::GetTracker(kLeaver)->GetFollowed(), nullptr);
  NetGame::LeaveClient();
  EXPECT_EQ(NetEvents::GetReliableHead(), queued);
  EndPlainClientOfTwo();
}

// The host tells a client of a player's new start team in the update's player changes: the
// client takes it as his start team, and his character in the client world moves to that team.
TEST_F(NetGameWorlds, AStartTeamTheHostTellsMovesTheClientWorldsCharacter) {
  constexpr int kOther = 1;
  netEnabled = true;
  StartMission();
  NetGame::InstallGameHooks();
  StartPlainClientOfTwo();
  const auto teamOf = [] {
    NetGame::EnterClient();
    const int team = SpawnManager::Instance()->FindPlayer(kOther)->GetTeamIndex();
    NetGame::LeaveClient();
    return team;
  };
  const int before = teamOf();
  const int after = 3 - before;
  // The host's part: player 0's machine is a remote one that hears of player 1's change.
  netIsHost = true;
  NetCommP::GetLocalIndex(0) = -1;
  NetCommP::GetConnected(0) = true;
  NetGame::SetStartTeam(kOther, after);
  NetLobby::AddGamePlayer(kOther);
  NetTurns().hostTurnNumber = 1;
  NetPktGroup group;
  group.BeginWrite();
  NetUpdate::WriteUpdate(group, 0, nullptr, 0, 800);
  const std::vector<uint8_t> bytes = group.Bytes();
  NetGame::SetStartTeam(kOther, before);
  // Player 0's machine reads it.
  netIsHost = false;
  NetCommP::GetLocalIndex(0) = 0;
  EXPECT_EQ(NetUpdate::ReadUpdateBytes(bytes), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(NetGame::GetStartTeam(kOther), after);
  EXPECT_EQ(teamOf(), after);
  NetCommP::GetConnected(0) = false;
  EndPlainClientOfTwo();
}

// A player who leaves makes his client-world character a bot, which lets go of his soldier's
// copy there: the copy no longer pilots itself nor names the character or the player, and the
// vehicle copy it rode loses its pilot; the copies stay until the host's updates remove them.
TEST_F(NetGameWorlds, AClientWorldsCharacterLetsGoOfItsUnitsCopyAsItBecomesABot) {
  constexpr int kLeaver = 1;
  netEnabled = true;
  StartMission();
  NetGame::InstallGameHooks();
  StartPlainClientOfTwo();
  UpdateOfTwo(1, 0b11);
  TestGameObject soldier;
  TestGameObject vehicle;
  TestPosition& self = soldier.AddDriver(kLeaver);
  TestPosition& seat = vehicle.AddDriver(kLeaver);
  NetGame::EnterClient();
  Character* leaver = SpawnManager::Instance()->FindPlayer(kLeaver);
  ASSERT_NE(leaver, nullptr);
  self.SetPilot(&self);  // as the update's create record seats a unit's copy
  self.AssignCharacter(leaver);
  leaver->SetUnit(&self);
  seat.SetPilot(&self);
  leaver->SetVehicle(&seat);
  NetGame::LeaveClient();

  UpdateOfTwo(2, 0b01);
  NetGame::EnterClient();
  EXPECT_EQ(leaver->GetPlayerIndex(), -1);
  EXPECT_EQ(leaver->GetUnit(), nullptr);
  EXPECT_EQ(leaver->GetVehicle(), nullptr);
  NetGame::LeaveClient();
  EXPECT_EQ(self.GetPilot(), nullptr);
  EXPECT_EQ(self.GetCharacter(), nullptr);
  EXPECT_EQ(self.GetPlayerIndex(), -1);
  EXPECT_EQ(seat.GetPilot(), nullptr);
  EndPlainClientOfTwo();
}

// One machine that hosts and shows: an object made in the host world is filed for replication
// by its own construction, travels in the updates to the local player, appears in the client
// world (built while that world is current) and follows the host object as it moves; once it
// leaves the host world, the next update removes the client's copy.
TEST_F(NetGameWorlds, AHostObjectAppearsAndMovesInTheClientWorld) {
  constexpr int kPlayer = 0;
  netEnabled = true;
  StartMission();
  NetGame::InstallGameHooks();
  netCurMaxPlayers = 1;
  hostPlayingMask = uint64_t{1} << kPlayer;
  NetCommP::GetLocalIndex(0) = kPlayer;
  netTurnsPerSecond = 20;

  netupdate::ReplicaClass definition(VekHash("net_worlds_replica").Get());
  EntityDesc desc;
  desc.matrix.GetTranslation() = {0.0f, 1.0f, -20.0f};  // near the view: a near-only kind
  auto host = std::make_unique<netupdate::Replica>(&definition, desc);
  ReplicaBody body(*host);
  host->collision = &body;
  ASSERT_TRUE(CollisionManager::AddRigidBody(&body));
  ASSERT_EQ(NetGame::GetNetEntities().GetCount(), 1);

  const auto update = [&](uint32_t turn) {
    NetTurns().hostTurnNumber = turn;
    GameObject* list[63];
    const int count = NetUpdate::CollectSendList(kPlayer, list);
    NetPktGroup group;
    group.BeginWrite();
    NetUpdate::WriteUpdate(group, kPlayer, list, count, 800);
    EXPECT_EQ(NetUpdate::ReadUpdateBytes(group.Bytes()), NetUpdate::ReadResult::kRead);
    NetPktGroup answer;
    answer.BeginWrite();
    NetUpdate::WriteSwitchAnswer(answer);
    answer.EndWrite();
    answer.BeginRead();
    NetUpdate::ReadSwitchResponse(answer, kPlayer);
  };
  for (uint32_t turn = 1; turn <= 40; ++turn) {
    host->matrix.GetTranslation().x = 0.25f * float(turn);
    host->counter = turn;
    update(turn);
    const auto* copy = static_cast<const netupdate::Replica*>(NetClientObjects::FindClientObject(0));
    ASSERT_NE(copy, nullptr) << turn;
    EXPECT_TRUE(copy->builtInClient);
    EXPECT_EQ(copy->counter, turn);
    EXPECT_NEAR(copy->GetMatrix().GetTranslation().x, host->GetMatrix().GetTranslation().x,
                netupdate::kPositionStep);
    EXPECT_NEAR(copy->GetMatrix().GetTranslation().z, -20.0f, netupdate::kPositionStep);
  }
  // Copies live in the client world only: the host registry still holds the one object.
  EXPECT_EQ(NetGame::GetNetEntities().GetCount(), 1);

  CollisionManager::RemoveBody(&body);
  host.reset();
  EXPECT_EQ(NetGame::GetNetEntities().GetCount(), 0);
  update(41);
  EXPECT_EQ(NetClientObjects::GetCount(), 0);
  NetCommP::GetLocalIndex(0) = -1;
  GameHooks::Reset();
}

// A point of view a player's camera can follow: the object it stands for.
class ViewPoint : public Trackable {
 public:
  explicit ViewPoint(GameObject& object) : mObject(object) {}
  GameObject* GetGameObject() override { return &mObject; }
  const GameObject* GetGameObject() const override { return &mObject; }

 private:
  GameObject& mObject;
};

// An update's send list holds what lies around the destination's view and around his guest's,
// and every command post's carrier that is a command vehicle or can be destroyed, wherever it
// stands; a carrier that can be neither is left to the circle around the views.
TEST_F(NetGameWorlds, AnUpdateListsTheGuestsSurroundingsAndThePostCarriers) {
  constexpr int kPlayer = 0;
  constexpr int kGuest = 1;
  netEnabled = true;
  StartMission();
  NetGame::InstallGameHooks();
  netCurMaxPlayers = 2;
  hostPlayingMask = 0b11;
  netTurnsPerSecond = 20;
  NetTurns().hostTurnNumber = 1;

  netupdate::ReplicaClass plain(VekHash("net_worlds_sent").Get());
  netupdate::ReplicaClass destructible(VekHash("net_worlds_destructible").Get());
  destructible.SetProperty(GameObjectClass::kMaxHealth, "500");
  const auto make = [](netupdate::ReplicaClass& kind, int type, VekVector3 at, bool bodied) {
    EntityDesc desc;
    desc.matrix.GetTranslation() = at;
    auto object = std::make_unique<netupdate::Replica>(&kind, desc);
    object->entityType = type;
    auto body = std::make_unique<ReplicaBody>(*object);
    if (bodied) {
      object->collision = body.get();
      EXPECT_TRUE(CollisionManager::AddRigidBody(body.get()));
    }
    return std::make_pair(std::move(object), std::move(body));
  };
  // A power-up travels only within 35 of a view: the guest looks from (60, 1, 60).
  auto nearPlayer = make(plain, 9, {0.0f, 1.0f, -20.0f}, true);
  auto nearGuest = make(plain, 9, {60.0f, 1.0f, 70.0f}, true);
  auto guestUnit = make(plain, 1, {60.0f, 1.0f, 60.0f}, true);
  // Carriers outside every collision list: the circle query never finds them.
  auto walker = make(plain, 13, {-80.0f, 1.0f, 80.0f}, false);
  auto tower = make(destructible, 11, {80.0f, 1.0f, -80.0f}, false);
  auto monument = make(plain, 11, {-80.0f, 1.0f, -80.0f}, false);
  CommandPostClass postDefinition;
  for (netupdate::Replica* carrier : {walker.first.get(), tower.first.get(), monument.first.get()}) {
    CommandPost* post = CommandPost::BuildPost(carrier, &postDefinition);
    ASSERT_NE(post, nullptr);
    post->Respawn();
  }
  ViewPoint guestView(*guestUnit.first);
  Tracker::SetTrackable(&guestView, kGuest);

  const auto listed = [&] {
    GameObject* list[63];
    const int count = NetUpdate::CollectSendList(kPlayer, list);
    return std::vector<GameObject*>(list, list + count);
  };
  const auto holds = [](const std::vector<GameObject*>& list, const netupdate::Replica* object) {
    return std::find(list.begin(), list.end(), object) != list.end();
  };
  std::vector<GameObject*> alone = listed();
  EXPECT_TRUE(holds(alone, nearPlayer.first.get()));
  EXPECT_FALSE(holds(alone, nearGuest.first.get()));
  EXPECT_TRUE(holds(alone, walker.first.get()));
  EXPECT_TRUE(holds(alone, tower.first.get()));
  EXPECT_FALSE(holds(alone, monument.first.get()));

  NetGameP::SetGuestOf(kGuest, kPlayer);
  std::vector<GameObject*> shared = listed();
  EXPECT_TRUE(holds(shared, nearPlayer.first.get()));
  EXPECT_TRUE(holds(shared, nearGuest.first.get()));
  EXPECT_TRUE(holds(shared, guestUnit.first.get()));
  EXPECT_TRUE(holds(shared, walker.first.get()));

  NetGameP::SetGuestOf(-1, kPlayer);
  Tracker::SetTrackable(nullptr, kGuest);
  for (auto* pair : {&nearPlayer, &nearGuest, &guestUnit}) CollisionManager::RemoveBody(pair->second.get());
  GameHooks::Reset();
}

// What a console printed, line by line.
class ConsoleLines : public VuvConsoleOutput {
 public:
  void Print(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// The console command "net.nearobjects" makes the next network step list, once, the objects
// within 100 of the view of the update's destination (the host's send step has none: the
// identity view), farthest first, each with how many listed objects lie ahead of the view no
// deeper than it, its angle and its depth; then the view's centre and forward axis.
TEST_F(NetGameWorlds, TheNearObjectsCommandListsTheObjectsAroundTheViewOnce) {
  netEnabled = true;
  StartMission();
  NetGame::InstallGameHooks();
  netupdate::ReplicaClass plain(VekHash("net_worlds_listed").Get());
  std::vector<std::unique_ptr<netupdate::Replica>> objects;
  std::vector<std::unique_ptr<ReplicaBody>> bodies;
  for (const VekVector3 at : {VekVector3{0.0f, 1.0f, 20.0f}, VekVector3{0.0f, 1.0f, 50.0f},
                              VekVector3{30.0f, 1.0f, -10.0f}}) {
    EntityDesc desc;
    desc.matrix.GetTranslation() = at;
    objects.push_back(std::make_unique<netupdate::Replica>(&plain, desc));
    bodies.push_back(std::make_unique<ReplicaBody>(*objects.back()));
    objects.back()->collision = bodies.back().get();
    ASSERT_TRUE(CollisionManager::AddRigidBody(bodies.back().get()));
  }
  ConsoleLines console;
  NetGame::SendHost();
  EXPECT_TRUE(console.lines.empty());
  VuvCommandConsole::Process(&console, "net.nearobjects");
  EXPECT_TRUE(console.lines.empty());  // the listing waits for the network step
  NetGame::SendHost();
  const auto line = [&](int i, int object, int front, double angle, double depth) {
    const VekVector3& at = objects[object]->GetMatrix().GetTranslation();
    char text[256];
    std::snprintf(text, sizeof text,
                  "%d: handleId(%d) type(%s) playerId(-1) pos(%.2f,%.2f,%.2f) frontCount(%d) frontAngle(%.2f) "
                  "frontDist(%.2f)",
                  i, int(objects[object]->GetHandleId()), objects[object]->GetDerivedRttiName(), double(at.x),
                  double(at.y), double(at.z), front, angle, depth);
    return std::string(text);
  };
  const std::vector<std::string> expected = {
      line(0, 1, 2, 0.0, 50.0),
      line(1, 2, 0, std::atan2(30.0, -10.0) * 180.0 / 3.14159265358979, -10.0),
      line(2, 0, 1, 0.0, 20.0),
      "center(0.00,0.00,0.00)\n",
      "front(0.00,0.00,1.00)\n",
  };
  EXPECT_EQ(console.lines, expected);
  console.lines.clear();
  NetGame::SendHost();
  EXPECT_TRUE(console.lines.empty());  // once per request
  for (auto& body : bodies) CollisionManager::RemoveBody(body.get());
  GameHooks::Reset();
}

// A static object of the level (an armed building's kind) is never created over the network:
// building the client world gives it a copy, a second instance of its class built in the client
// world at its matrix, and a registry record; the updates name it by that index and the copy
// follows the host object's state.
TEST_F(NetGameWorlds, AStaticHostObjectGetsItsCopyAndFollowsByItsIndex) {
  constexpr int kPlayer = 0;
  netEnabled = true;
  NetGame::InstallGameHooks();  // as at start-up: the level's objects are filed as they load
  netupdate::ReplicaClass definition(VekHash("net_worlds_static").Get());
  EntityDesc desc;
  desc.matrix.GetTranslation() = {3.0f, 1.0f, -20.0f};
  auto host = std::make_unique<netupdate::Replica>(&definition, desc);
  host->entityType = 14;
  ReplicaBody body(*host);
  host->collision = &body;
  ASSERT_TRUE(CollisionManager::AddStaticBody(&body));
  StartMission();
  netCurMaxPlayers = 1;
  hostPlayingMask = uint64_t{1} << kPlayer;
  NetCommP::GetLocalIndex(0) = kPlayer;
  netTurnsPerSecond = 20;

  ASSERT_EQ(NetStaticObjects::GetCount(), 1);
  EXPECT_EQ(NetStaticObjects::Host(0), host.get());
  std::unique_ptr<netupdate::Replica> copy(static_cast<netupdate::Replica*>(NetStaticObjects::Copy(0)));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), host.get());
  EXPECT_TRUE(copy->builtInClient);
  EXPECT_EQ(copy->GetMatrix().GetTranslation().x, 3.0f);
  EXPECT_EQ(copy->GetMatrix().GetTranslation().z, -20.0f);
  EXPECT_EQ(definition.built, 1);
  for (uint32_t turn = 1; turn <= 3; ++turn) {
    NetTurns().hostTurnNumber = turn;
    host->counter = 40 + turn;
    GameObject* list[63];
    const int count = NetUpdate::CollectSendList(kPlayer, list);
    NetPktGroup group;
    group.BeginWrite();
    NetUpdate::WriteUpdate(group, kPlayer, list, count, 800);
    ASSERT_EQ(NetUpdate::ReadUpdateBytes(group.Bytes()), NetUpdate::ReadResult::kRead);
    EXPECT_EQ(copy->counter, 40 + turn);
    EXPECT_EQ(NetClientObjects::GetCount(), 0);  // no slot, no create record
  }
  CollisionManager::RemoveBody(&body);
  NetCommP::GetLocalIndex(0) = -1;
  GameHooks::Reset();
}

// A supply station of the level gets its client copy while the client world is built: a second
// station of its class at its matrix, started in the client world, that dispenses into the host
// station's own region object; the host station is the record's host object.
TEST_F(NetGameWorlds, AStationsCopyDispensesIntoTheHostStationsRegion) {
  constexpr uint32_t kRadius = 0x0DBA4CB3;
  netEnabled = true;
  NetGame::InstallGameHooks();
  PowerupStationClass definition(VekHash("net_worlds_station").Get());
  EntityDesc desc;
  desc.matrix.GetTranslation() = {-6.0f, 0.0f, 9.5f};
  std::unique_ptr<PowerupStation> host(static_cast<PowerupStation*>(definition.Build(desc)));
  ASSERT_NE(host, nullptr);
  host->SetProperty(kRadius, "4");
  ASSERT_NE(host->GetRegion(), nullptr);
  StartMission();

  ASSERT_EQ(NetStaticObjects::GetCount(), 1);
  EXPECT_EQ(NetStaticObjects::Host(0), host.get());
  auto* copy = static_cast<PowerupStation*>(NetStaticObjects::Copy(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, host.get());
  EXPECT_TRUE(copy->IsRtti(PowerupStation::rttiHashPowerupStation));
  EXPECT_EQ(copy->GetEntityClass(), &definition);
  EXPECT_EQ(copy->GetMatrix().GetTranslation().x, -6.0f);
  EXPECT_EQ(copy->GetMatrix().GetTranslation().z, 9.5f);
  EXPECT_EQ(copy->GetRegion(), host->GetRegion());
  // The copy belongs to the client world: it leaves from there.
  NetGame::EnterClient();
  delete copy;
  NetGame::LeaveClient();
  host.reset();
  VuvRegionFactory::DeleteCreatedRegions();
  GameHooks::Reset();
}


// A command building of the level gets its client copy with its post in the host post's slot
// and the host's teams, though the client world has no post in the slots below it (the host's
// first post, a carrier's, has no copy).
TEST_F(NetGameWorlds, ACommandBuildingsCopyHoldsItsPostInTheHostPostsSlot) {
  netEnabled = true;
  NetGame::InstallGameHooks();
  netupdate::ReplicaClass kind(VekHash("net_worlds_carrier").Get());
  netupdate::Replica carrier(&kind, EntityDesc{});
  CommandPostClass carrierPost;
  ASSERT_NE(CommandPost::BuildPost(&carrier, &carrierPost), nullptr);
  CommandBuildingClass definition(VekHash("net_worlds_command").Get());
  EntityDesc desc;
  desc.matrix.GetTranslation() = {12.0f, 0.0f, -4.0f};
  std::unique_ptr<CommandBuilding> host(static_cast<CommandBuilding*>(definition.Build(desc)));
  ASSERT_NE(host, nullptr);
  host->SetProperty(GameObject::kTeam, "2");
  host->Init();
  ASSERT_TRUE(host->IsInCollisionList());  // its carrier filed it as a static body
  ASSERT_NE(host->GetPost(), nullptr);
  const int slot = host->GetPost()->GetIndex();
  ASSERT_GT(slot, 0);
  StartMission();

  ASSERT_EQ(NetStaticObjects::GetCount(), 1);
  auto* copy = static_cast<CommandBuilding*>(NetStaticObjects::Copy(0));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, host.get());
  NetGame::EnterClient();
  ASSERT_NE(copy->GetPost(), nullptr);
  EXPECT_NE(copy->GetPost(), host->GetPost());
  EXPECT_EQ(copy->GetPost()->GetIndex(), slot);
  EXPECT_EQ(copy->GetTeam(), 2);
  EXPECT_EQ(copy->GetPerceivedTeam(), host->GetPerceivedTeam());
  delete copy;  // the copy belongs to the client world: it leaves from there
  NetGame::LeaveClient();
  host->RemoveFromCollisionManager();
  host.reset();
  GameHooks::Reset();
}

// A plain command building of the level is filed for replication as it is built, like the armed
// kinds: the updates carry its record to its client copy, which follows the host building.
TEST_F(NetGameWorlds, APlainCommandBuildingsCopyFollowsTheHostBuilding) {
  constexpr int kPlayer = 0;
  netEnabled = true;
  NetGame::InstallGameHooks();
  CommandBuildingClass definition(VekHash("net_worlds_command").Get());
  EntityDesc desc;
  desc.matrix.GetTranslation() = {12.0f, 0.0f, -4.0f};
  std::unique_ptr<CommandBuilding> host(static_cast<CommandBuilding*>(definition.Build(desc)));
  ASSERT_NE(host, nullptr);
  host->Init();
  ASSERT_TRUE(host->IsInCollisionList());  // its carrier filed it as a static body
  StartMission();
  netCurMaxPlayers = 1;
  hostPlayingMask = uint64_t{1} << kPlayer;
  NetCommP::GetLocalIndex(0) = kPlayer;
  netTurnsPerSecond = 20;
  EXPECT_EQ(NetGame::GetNetEntities().GetCount(), 1);
  ASSERT_EQ(NetStaticObjects::GetCount(), 1);
  std::unique_ptr<CommandBuilding> copy(static_cast<CommandBuilding*>(NetStaticObjects::Copy(0)));
  ASSERT_NE(copy, nullptr);
  for (uint32_t turn = 1; turn <= 2; ++turn) {
    const bool shield = turn == 1;
    host->SetShieldActive(shield);
    NetTurns().hostTurnNumber = turn;
    GameObject* list[63];
    const int count = NetUpdate::CollectSendList(kPlayer, list);
    NetPktGroup group;
    group.BeginWrite();
    NetUpdate::WriteUpdate(group, kPlayer, list, count, 800);
    ASSERT_EQ(NetUpdate::ReadUpdateBytes(group.Bytes()), NetUpdate::ReadResult::kRead);
    EXPECT_EQ(copy->IsShieldActive(), shield) << turn;
  }
  NetGame::EnterClient();
  copy.reset();  // the copy belongs to the client world: it leaves from there
  NetGame::LeaveClient();
  host->RemoveFromCollisionManager();
  host.reset();
  EXPECT_EQ(NetGame::GetNetEntities().GetCount(), 0);
  NetCommP::GetLocalIndex(0) = -1;
  GameHooks::Reset();
}

// The level gives a command building's post its settings through the building's instance keys;
// the client copy's post takes them from the host post: its name, capture region, spawn path,
// bleed weight, post number, the bots' values and its voice-overs. An armed command building's
// copy keeps the host's instance name, a plain one's is unnamed. The host objects leave the
// client's map, where their copies stand.
TEST_F(NetGameWorlds, ACommandBuildingsCopyTakesTheHostPostsSettings) {
  netEnabled = true;
  NetGame::InstallGameHooks();
  static std::vector<const GameObject*> removedFromMap;
  removedFromMap.clear();
  GameHooks::mapRemoveTarget = [](const GameObject* object) { removedFromMap.push_back(object); };
  GameHooks::worldFileName = [] { return "demo"; };
  GameHooks::localize = [](uint32_t key) -> const uint16_t* {
    return key == VekHash("level.demo.north").Get() ? reinterpret_cast<const uint16_t*>(u"North Ridge") : nullptr;
  };
  VuvRegionDesc named;
  named.typeHash = VuvRegion::kBoxHash;
  named.nameHash = VekHash("copy_capture").Get();
  VuvRegion region(named);
  VuvPath::Add(VekHash("copy_spawn").Get(), {{12.0f, 0.0f, 2.0f}});
  const uint32_t voiceKey = CommandPost::kVoiceOverKeys[0][0][1][CommandPost::kStreamCaptured];

  CommandBuildingClass plainClass(VekHash("net_worlds_command").Get());
  CommandBuildingArmedClass armedClass(VekHash("net_worlds_armed_command").Get());
  EntityDesc desc;
  desc.nameHash = VekHash("north_post").Get();
  desc.matrix.GetTranslation() = {12.0f, 0.0f, -4.0f};
  std::unique_ptr<CommandBuilding> plain(static_cast<CommandBuilding*>(plainClass.Build(desc)));
  desc.nameHash = VekHash("south_post").Get();
  desc.matrix.GetTranslation() = {-30.0f, 0.0f, 8.0f};
  std::unique_ptr<CommandBuildingArmed> armed(static_cast<CommandBuildingArmed*>(armedClass.Build(desc)));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(armed, nullptr);
  plain->SetProperty(GameObject::kTeam, "2");
  plain->SetProperty(CommandPost::kLabel, "north");
  plain->SetProperty(CommandPost::kCaptureRegion, "copy_capture");
  plain->SetProperty(CommandPost::kSpawnPath, "copy_spawn");
  plain->SetProperty(CommandPost::kBleedValue, "40");
  plain->SetProperty(CommandPost::kPostNumber, "3");
  plain->SetProperty(CommandPostClass::kAttackValueKeys[1], "30");
  plain->SetProperty(voiceKey, "vo_tam_dru_captured");
  for (EntityBuilding* host : {static_cast<EntityBuilding*>(plain.get()), static_cast<EntityBuilding*>(armed.get())}) {
    host->Init();
    ASSERT_TRUE(host->IsInCollisionList());
  }
  const CommandPost* hostPost = plain->GetPost();
  ASSERT_NE(hostPost, nullptr);
  ASSERT_NE(hostPost->GetName(), nullptr);
  ASSERT_EQ(hostPost->GetCaptureRegion(), &region);
  ASSERT_NE(hostPost->GetVoiceOverID(1, 2, CommandPost::kStreamCaptured), 0u);
  removedFromMap.clear();
  StartMission();

  ASSERT_EQ(NetStaticObjects::GetCount(), 2);
  const int plainIndex = NetStaticObjects::IndexOf(plain->GetHandleId());
  const int armedIndex = NetStaticObjects::IndexOf(armed->GetHandleId());
  ASSERT_GE(plainIndex, 0);
  ASSERT_GE(armedIndex, 0);
  auto* plainCopy = static_cast<CommandBuilding*>(NetStaticObjects::Copy(uint32_t(plainIndex)));
  auto* armedCopy = static_cast<CommandBuildingArmed*>(NetStaticObjects::Copy(uint32_t(armedIndex)));
  ASSERT_NE(plainCopy, nullptr);
  ASSERT_NE(armedCopy, nullptr);
  EXPECT_EQ(std::count(removedFromMap.begin(), removedFromMap.end(), plain.get()), 1);
  EXPECT_EQ(std::count(removedFromMap.begin(), removedFromMap.end(), armed.get()), 1);
  EXPECT_EQ(plainCopy->GetInstanceName(), 0u);
  EXPECT_EQ(armedCopy->GetInstanceName(), VekHash("south_post").Get());
  NetGame::EnterClient();
  const CommandPost* copyPost = plainCopy->GetPost();
  ASSERT_NE(copyPost, nullptr);
  EXPECT_NE(copyPost, hostPost);
  EXPECT_EQ(copyPost->GetName(), hostPost->GetName());
  EXPECT_EQ(copyPost->GetCaptureRegion(), &region);
  EXPECT_TRUE(copyPost->CanTeamSpawnHere(2));  // by the spawn path: the class has no spawn points
  EXPECT_EQ(copyPost->GetBleedWeight(), 40);
  EXPECT_EQ(copyPost->GetPostNumber(), 3);
  EXPECT_EQ(copyPost->GetStrategicAttackValue(1), 30.0f);
  EXPECT_EQ(copyPost->GetVoiceOverID(1, 2, CommandPost::kStreamCaptured),
            hostPost->GetVoiceOverID(1, 2, CommandPost::kStreamCaptured));
  delete plainCopy;  // the copies belong to the client world: they leave from there
  delete armedCopy;
  NetGame::LeaveClient();
  for (EntityBuilding* host : {static_cast<EntityBuilding*>(plain.get()), static_cast<EntityBuilding*>(armed.get())}) {
    host->RemoveFromCollisionManager();
  }
  plain.reset();
  armed.reset();
  VuvPath::ClearPaths();
  GameHooks::Reset();
}

// The level's static content of the client collision world: a prop, a building, a static
// replicated object (the armed building's kind), a mobile object, and one terrain hole.
class NetClientCollisionLevel {
 public:
  NetClientCollisionLevel()
      : mPropClass(VekHash("net_collision_prop").Get()),
        mDefinition(VekHash("net_collision_kind").Get()) {
    GameModel::_HashTable.Add(VekHash("net_collision_model").Get(), &mModel);
    mPropClass.SetProperty(EntityPropClass::kGeometry, "net_collision_model");
    EntityDesc desc;
    desc.matrix.GetTranslation() = {4.0f, 0.0f, -8.0f};
    prop = std::make_unique<EntityProp>(&mPropClass, desc);
    prop->AddStaticToCollisionManager();
    for (int type : {16, 14, 1}) {
      desc.matrix.GetTranslation() = {float(type), 0.0f, 2.0f};
      mObjects.push_back(std::make_unique<netupdate::Replica>(&mDefinition, desc));
      mObjects.back()->entityType = type;
      mBodies.push_back(std::make_unique<ReplicaBody>(*mObjects.back()));
      mObjects.back()->collision = mBodies.back().get();
      CollisionManager::AddStaticBody(mBodies.back().get());
    }
    auto hole = std::make_unique<VuvTerrain::Hole>();
    hole->SetCollisionCenter({10.0f, 0.0f, 10.0f});
    hole->SetCollisionRadius(3.0f);
    hole->mPlanes = {VekVector4(1.0f, 0.0f, 0.0f, -13.0f), VekVector4(-1.0f, 0.0f, 0.0f, 7.0f)};
    VuvTerrain::_HoleList.push_back(std::move(hole));
    VuvTerrain::_bTreeHoles = true;
  }
  ~NetClientCollisionLevel() {
    for (auto& body : mBodies) CollisionManager::RemoveBody(body.get());
    prop->RemoveFromCollisionManager();
    VuvTerrain::_HoleList.clear();
    VuvTerrain::_bTreeHoles = false;
    GameModel::_HashTable.Clear();
  }
  // The shadows standing for the object, in the walk's order.
  static std::vector<NetCollisionObject*> ShadowsOf(const CollisionObject* source) {
    std::vector<NetCollisionObject*> found;
    for (int i = 0; i < NetClientCollision::GetShadowCount(); ++i) {
      NetCollisionObject* shadow = NetClientCollision::GetShadow(i);
      if (shadow->GetSource() == source) found.push_back(shadow);
    }
    return found;
  }
  CollisionObject* Body(int i) { return mBodies[size_t(i)].get(); }
  // What the current world's collision manager lists, in its order.
  static std::vector<CollisionObject*> Listed() {
    std::vector<CollisionObject*> all;
    CollisionManager::ListIterator it;
    CollisionManager::BeginList(it);
    for (;;) {
      CollisionObject* batch[10];
      int n = 10;
      CollisionManager::ListObjects(it, batch, n);
      if (n <= 0) break;
      all.insert(all.end(), batch, batch + n);
    }
    return all;
  }

  std::unique_ptr<EntityProp> prop;

 private:
  GameModel mModel;
  EntityPropClass mPropClass;
  netupdate::ReplicaClass mDefinition;
  std::vector<std::unique_ptr<netupdate::Replica>> mObjects;
  std::vector<std::unique_ptr<ReplicaBody>> mBodies;
};

// Without a session every building, static replicated object and prop gets one shadow that
// nothing registers: no client collision world, water, hole copy or registry record.
TEST_F(NetGameWorlds, SinglePlayerGivesUnregisteredShadowsOnly) {
  NetClientCollisionLevel level;
  StartMission();
  EXPECT_EQ(NetClientCollision::GetShadowCount(), 3);
  CollisionObject* const sources[] = {level.prop.get(), level.Body(0), level.Body(1)};
  for (CollisionObject* source : sources) {
    const auto shadows = NetClientCollisionLevel::ShadowsOf(source);
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_FALSE(shadows[0]->IsInCollisionList());
  }
  EXPECT_TRUE(NetClientCollisionLevel::ShadowsOf(level.Body(2)).empty());  // a mobile object
  EXPECT_EQ(NetClientCollision::GetClientWater(), nullptr);
  EXPECT_EQ(NetClientCollision::GetHoleCount(), 0);
  EXPECT_EQ(NetStaticObjects::GetCount(), 0);
  EXPECT_EQ(CollisionManager::GetClientInstance(), nullptr);
  NetGame::DestroyClient();
  EXPECT_EQ(NetClientCollision::GetShadowCount(), 0);
}

// In a session props and buildings are shared through shadows in the client collision world,
// the client world gets its own water and a copy of each hole; the static object is copied and
// registered. A shadow answers with its source's matrix and moves its source.
TEST_F(NetGameWorlds, ASessionSharesPropsAndCopiesTheWaterAndTheHoles) {
  netEnabled = true;
  NetClientCollisionLevel level;
  StartMission();
  ASSERT_NE(CollisionManager::GetClientInstance(), nullptr);
  EXPECT_EQ(NetClientCollision::GetShadowCount(), 2);  // the prop and the building
  EXPECT_EQ(NetStaticObjects::GetCount(), 1);
  EXPECT_EQ(NetStaticObjects::Host(0), level.Body(1)->GetGameObject());
  std::unique_ptr<GameObject> copy(NetStaticObjects::Copy(0));

  // The client world lists the two shadows; the host world lists none of them.
  const auto listed = NetClientCollisionLevel::Listed;
  const auto propShadow = NetClientCollisionLevel::ShadowsOf(level.prop.get());
  const auto buildingShadow = NetClientCollisionLevel::ShadowsOf(level.Body(0));
  ASSERT_EQ(propShadow.size(), 1u);
  ASSERT_EQ(buildingShadow.size(), 1u);
  const auto hostList = listed();
  EXPECT_EQ(std::count(hostList.begin(), hostList.end(), propShadow[0]), 0);
  NetGame::EnterClient();
  const auto clientList = listed();
  EXPECT_EQ(std::count(clientList.begin(), clientList.end(), propShadow[0]), 1);
  EXPECT_EQ(std::count(clientList.begin(), clientList.end(), buildingShadow[0]), 1);
  EXPECT_EQ(std::count(clientList.begin(), clientList.end(), level.prop.get()), 0);
  ASSERT_NE(NetClientCollision::GetClientWater(), nullptr);
  EXPECT_EQ(CollisionManager::GetInstance()->GetWater(), NetClientCollision::GetClientWater());
  NetGame::LeaveClient();
  EXPECT_NE(CollisionManager::GetInstance()->GetWater(), NetClientCollision::GetClientWater());

  // The hole's copy: the same sphere and planes, filed in the client grid at twice its radius.
  ASSERT_EQ(NetClientCollision::GetHoleCount(), 1);
  const VuvTerrain::Hole& source = *VuvTerrain::_HoleList[0];
  const VuvTerrain::Hole& hole = *NetClientCollision::GetHole(0);
  EXPECT_EQ(hole.GetSphere().x, source.GetSphere().x);
  EXPECT_EQ(hole.GetSphere().w, source.GetSphere().w);
  EXPECT_EQ(hole.mPlanes.size(), source.mPlanes.size());
  EXPECT_EQ(hole.mPlanes[1].w, source.mPlanes[1].w);
  EXPECT_EQ(hole.GetObjectData(), VuvTerrain::kHoleFilter);
  EXPECT_TRUE(hole.IsFiled());
  EXPECT_EQ(hole.mGrid, CollisionManager::GetClientInstance()->GetGrid());
  EXPECT_FALSE(source.IsFiled());  // the host's own hole is left as it was

  // The shadow follows its source and moves it.
  NetCollisionObject& shadow = *propShadow[0];
  EXPECT_EQ(&shadow.GetMatrix(), &level.prop->GetMatrix());
  EXPECT_EQ(shadow.GetCollisionType(), kCollisionStatic);
  EXPECT_EQ(shadow.GetGameObject(), nullptr);
  EXPECT_EQ(shadow.GetEntity(), nullptr);
  shadow.SetPosition({6.0f, 1.0f, -3.0f});
  EXPECT_EQ(level.prop->GetPosition().x, 6.0f);
  EXPECT_EQ(level.prop->GetMatrix().GetTranslation().z, -3.0f);
  shadow.RecalculateAABB();
  EXPECT_EQ(shadow.GetGridEntry().GetCollisionCenter().x,
            level.prop->GetGridEntry().GetCollisionCenter().x);
  EXPECT_EQ(shadow.GetAABBMax().z, level.prop->GetAABBMax().z);

  NetGame::EnterClient();
  copy.reset();
  NetGame::LeaveClient();
  NetGame::DestroyClient();
  EXPECT_EQ(NetClientCollision::GetShadowCount(), 0);
  EXPECT_EQ(NetClientCollision::GetHoleCount(), 0);
  EXPECT_EQ(NetClientCollision::GetClientWater(), nullptr);
}

// An entity class that records, per instance, its placement, its keys and the world it was
// built in; an animated one answers as an animated prop's class.
class AttachedRecorder : public EntityClass {
 public:
  struct Built : public Entity {
    void SetProperty(uint32_t hash, const char* value) override {
      properties.emplace_back(hash, value);
    }
    VekMatrix matrix;
    bool onClient = false;
    std::vector<std::pair<uint32_t, std::string>> properties;
  };
  AttachedRecorder(const char* name, bool animated)
      : EntityClass(VekHash(name).Get()), mAnimated(animated) {}
  bool IsRtti(uint32_t hash) const override {
    return (mAnimated && hash == VekHash("EntityPropAnimatedClass").Get()) ||
           EntityClass::IsRtti(hash);
  }
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc& desc) override {
    built.push_back(std::make_unique<Built>());
    built.back()->matrix = desc.matrix;
    built.back()->onClient = netOnClient;
    return built.back().get();
  }
  std::vector<std::unique_ptr<Built>> built;

 private:
  bool mAnimated;
};

// A prop whose class attaches a lamp at two bones (one with the value 5), an animated kind and
// sparks: the host world's prop keeps only the animated kind; sharing it with the client world
// builds the lamps there at their bones (the value as the maximum distance, none without one)
// and places the sparks once.
TEST_F(NetGameWorlds, ASharedPropBuildsItsAttachmentsInTheClientWorld) {
  VuvModel::Info info;
  for (const auto& [name, at] : {std::pair{"hp_a", VekVector3{0.0f, 2.0f, 0.0f}},
                                 std::pair{"hp_b", VekVector3{1.0f, 0.0f, 0.0f}}}) {
    VuvModel::Info::Bone bone;
    bone.key = VekTEMPHash(name);
    bone.matrix.Reset();
    bone.matrix.SetTranslation(at);
    info.bones.push_back(bone);
  }
  VuvModel rig(info);
  VuvModel::_HashTable.Add(VekHash("net_attach_rig").Get(), &rig);
  LevelWriter writer;
  writer.GameModel("net_attach_model", {{"net_attach_rig"}, {}, {}, {}});
  const ExactBuffer bytes(writer.Finish());
  VekMemChunk file(bytes.data(), bytes.size());
  ASSERT_TRUE(file.IsValid());
  while (file.HasNextChild()) {
    VekMemChunk child = file.ReadNextChild();
    GameModel::Read(child);
  }
  AttachedRecorder lamp("net_attach_lamp", false);
  AttachedRecorder gate("net_attach_gate", true);
  RecordingEffectClass sparks;
  SKEffect::s_EffectClasses.Add(VekHash("net_attach_sparks").Get(), &sparks);
  EntityPropClass::ResetReadingState();
  EntityPropClass lit(VekHash("net_attach_lit").Get());
  using C = EntityPropClass;
  lit.SetProperty(C::kGeometry, "net_attach_model");
  lit.SetProperty(C::kAttachedObject, "net_attach_lamp");
  lit.SetProperty(C::kAttachPoint, "hp_b 5");
  lit.SetProperty(C::kAttachPoint, "hp_a");
  lit.SetProperty(C::kAttachedObject, "net_attach_gate");
  lit.SetProperty(C::kAttachPoint, "hp_a");
  lit.SetProperty(C::kEffectAtBone, "net_attach_sparks hp_a");
  SKEffect::s_EffectClasses.Clear();
  EntityPropClass::ResetReadingState();
  ASSERT_EQ(lit.GetAttachedObjectCount(), 3);

  NetGame::InstallGameHooks();
  netEnabled = true;
  EntityDesc desc;
  desc.matrix = VekMatrix(VekVector3{0, 0, -1}, gVectorUnitY, VekVector3{1, 0, 0},
                          VekVector3{10, 0, 5});  // a quarter turn about Y
  std::unique_ptr<Entity> prop(lit.Build(desc));
  ASSERT_NE(prop, nullptr);
  EXPECT_TRUE(lamp.built.empty());
  ASSERT_EQ(gate.built.size(), 1u);  // the animated kind stays with the host world
  EXPECT_FALSE(gate.built[0]->onClient);
  EXPECT_EQ(sparks.GetBuiltCount(), 0);

  StartMission();
  ASSERT_EQ(lamp.built.size(), 2u);
  EXPECT_EQ(gate.built.size(), 1u);
  for (const auto& built : lamp.built) EXPECT_TRUE(built->onClient);
  // Bone x placement: hp_b (1, 0, 0) turned to -Z, hp_a (0, 2, 0) straight up.
  EXPECT_EQ(lamp.built[0]->matrix.GetTranslation(), VekVector3(10.0f, 0.0f, 4.0f));
  EXPECT_EQ(lamp.built[1]->matrix.GetTranslation(), VekVector3(10.0f, 2.0f, 5.0f));
  ASSERT_EQ(lamp.built[0]->properties.size(), 1u);
  EXPECT_EQ(lamp.built[0]->properties[0].first, EntityPropClass::kAttachedParameterKey);
  EXPECT_EQ(lamp.built[0]->properties[0].second, "5.000000");
  EXPECT_TRUE(lamp.built[1]->properties.empty());  // no value given
  ASSERT_EQ(sparks.GetBuiltCount(), 1);
  EXPECT_EQ(sparks.GetBuilt(0)->GetAttachCount(), 1);
  EXPECT_EQ(sparks.GetBuilt(0)->GetMatrix().GetTranslation(), VekVector3(10.0f, 2.0f, 5.0f));

  NetGame::DestroyClient();
  static_cast<EntityProp*>(prop.get())->RemoveFromCollisionManager();
  GameHooks::Reset();
  GameModel::ClearAll();
  VuvModel::_HashTable.Clear();
}

// A prop that answers as an animated prop or as a door, whose class builds its client copy.
class PosingProp : public EntityProp {
 public:
  PosingProp(EntityPropClass* definition, const EntityDesc& desc, uint32_t rtti)
      : EntityProp(definition, desc), mRtti(rtti), mDefinition(definition) {}
  bool IsRtti(uint32_t hash) const override { return hash == mRtti || EntityProp::IsRtti(hash); }
  EntityClass* GetEntityClass() override { return mDefinition; }
  const EntityClass* GetEntityClass() const override { return mDefinition; }

 private:
  uint32_t mRtti;
  EntityPropClass* mDefinition;
};

// A prop class whose instances count themselves alive.
class CountedPropClass : public EntityPropClass {
 public:
  using EntityPropClass::EntityPropClass;
  Entity* Build(const EntityDesc& desc) override;
  static inline int sLive = 0;
};

class CountedProp : public EntityProp {
 public:
  CountedProp(EntityPropClass* definition, const EntityDesc& desc) : EntityProp(definition, desc) {
    ++CountedPropClass::sLive;
  }
  ~CountedProp() override { --CountedPropClass::sLive; }
};

Entity* CountedPropClass::Build(const EntityDesc& desc) {
  auto* prop = new CountedProp(this, desc);
  prop->AddStaticToCollisionManager();
  return prop->GetEntity();
}

// Animated props and doors move on their own: each gets a second instance of its class in the
// client world at its matrix, no shadow, and the host object leaves the client's scene. The
// client world's tear-down deletes the instances (nothing else names them).
TEST_F(NetGameWorlds, AnimatedPropsAndDoorsGetCopiesOfTheirClass) {
  GameModel model;
  GameModel::_HashTable.Add(VekHash("net_posing_model").Get(), &model);
  CountedPropClass definition(VekHash("net_posing_prop").Get());
  CountedPropClass::sLive = 0;
  definition.SetProperty(EntityPropClass::kGeometry, "net_posing_model");
  std::vector<std::unique_ptr<PosingProp>> hosts;
  for (uint32_t rtti : {EntityPropAnimated::rttiHashEntityPropAnimated,
                        EntityDoor::rttiHashEntityDoor}) {
    EntityDesc desc;
    desc.matrix.GetTranslation() = {float(hosts.size()) * 10.0f, 0.0f, -6.0f};
    hosts.push_back(std::make_unique<PosingProp>(&definition, desc, rtti));
    hosts.back()->AddStaticToCollisionManager();
    ASSERT_TRUE(hosts.back()->IsSceneActive());
  }
  netEnabled = true;
  StartMission();

  NetGame::EnterClient();
  std::vector<EntityProp*> copies;
  for (CollisionObject* listed : NetClientCollisionLevel::Listed()) {
    Entity* entity = listed->GetEntity();
    if (entity != nullptr && entity->IsRtti(EntityProp::rttiHashEntityProp)) {
      copies.push_back(static_cast<EntityProp*>(entity));
    }
  }
  NetGame::LeaveClient();
  ASSERT_EQ(copies.size(), hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(copies[i], hosts[i].get());
    EXPECT_EQ(copies[i]->GetPropClass(), &definition);
    EXPECT_EQ(copies[i]->GetMatrix().GetTranslation(), hosts[i]->GetMatrix().GetTranslation());
    EXPECT_FALSE(hosts[i]->IsSceneActive());
    EXPECT_TRUE(NetClientCollisionLevel::ShadowsOf(hosts[i].get()).empty());
  }

  EXPECT_EQ(NetClientCollision::GetCopyCount(), int(hosts.size()));
  EXPECT_EQ(CountedPropClass::sLive, int(hosts.size()));

  NetGame::DestroyClient();
  EXPECT_EQ(CountedPropClass::sLive, 0);
  EXPECT_EQ(NetClientCollision::GetCopyCount(), 0);
  NetGame::DestroyClient();  // the program's exit path may tear down again: nothing twice
  for (auto& host : hosts) host->RemoveFromCollisionManager();
  GameModel::_HashTable.Clear();
}

}  // namespace
