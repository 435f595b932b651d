// The two worlds of a networked mission: the authoritative host world and the client world that
// the machine shows. Every manager that keeps world state keeps one copy per world and has its
// own switch operations; the switch below runs them in a fixed order (two step tables, since
// leaving is not the mirror of entering), swaps the simulation generator's state word, and moves
// the working records of nineteen per-class pools between the live pool and a host and a client
// copy, so that a class keeps allocating from its own pool object in either world.

#include <cstring>
#include <iterator>
#include <span>

#include "ai/ControllerManager.h"
#include "ai/VehicleManager.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionPrimitive.h"
#include "collision/TreeGridStack.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekError.h"
#include "core/VekHandled.h"
#include "core/VekRandom.h"
#include "core/VuvMemory.h"
#include "effects/LightningBoltEffect.h"
#include "entity/ChunkClusterManager.h"
#include "entity/EntitySoldier.h"
#include "entity/MountedTurret.h"
#include "net/game/NetClientCollision.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetStaticObjects.h"
#include "net/game/NetUpdate.h"
#include "net/transport/NetSetup.h"
#include "net/game/detail/NetGameState.h"
#include "net/game/detail/NetWorlds.h"
#include "props/EntityBuildingArmed.h"
#include "render/VuvSceneManager.h"
#include "render/VuvShadowProxy.h"
#include "rules/CommandPost.h"
#include "rules/CommandVehicle.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"
#include "vehicle/EntityCarrier.h"
#include "vehicle/EntityDroid.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityGorvak.h"
#include "vehicle/EntityHover.h"
#include "world/BirdParticleManager.h"
#include "world/FishParticleManager.h"
#include "world/LeafParticleManager.h"
#include "world/entities/DustEffectClass.h"
#include "world/entities/GrassPatchClass.h"
#include "world/entities/LeafPatchClass.h"
#include "vehicle/EntityWalker.h"
#include "vehicle/WalkerAnimation.h"
#include "vehicle/WalkerLegPair.h"
#include "view/CameraManager.h"
#include "view/Tracker.h"
#include "weapon/Aimer.h"
#include "weapon/OrdnanceTowCable.h"
#include "weapon/PowerupItem.h"
#include "weapon/Weapon.h"

uint32_t NetRandom::hostRandom = 0;
uint32_t NetRandom::clientRandom = 0;

namespace {

bool gInClient = false;
// The client world's objects take their handle ids from a range of their own: the host world's
// ids then follow from its own creations alone, the same on every machine that simulates it
// (a replica host's objects bear the primary's ids, and its turns the primary's order). A relay
// host keeps one counter: its host world takes the primary's ids for what a full state builds,
// and its own objects there stay clear of them as the client world's creations move the
// counter on.
constexpr uint32_t kClientFirstHandleId = 0x40000000u;
uint32_t gClientNextHandleId = kClientFirstHandleId;
uint32_t gHostNextHandleId = 0;
bool gOwnClientIds = false;  // the client world now current took its own counter
bool gClientBuilt = false;  // CreateClient built a client world for this session
// The heap block a single-player mission gives up at the client world's set-up.
constexpr uint32_t kSinglePlayerClientBytes = 307200;

void SceneEnterClient() {
  if (VuvSceneManager::sInstance) VuvSceneManager::sInstance->_EnterClient();
}
void SceneLeaveClient() {
  if (VuvSceneManager::sInstance) VuvSceneManager::sInstance->_CreateClient();
}

// What EnterClient switches, in order.
const netgame::WorldStep kEnterSteps[] = {
    {"Thread", Thread::EnterClient},
    {"VuvSceneManager", SceneEnterClient},
    {"CollisionManager", CollisionManager::EnterClient},
    {"ChunkClusterManager", ChunkClusterManager::EnterClient},
    {"PlanetaryBonusManager", PlanetaryBonusManager::EnterClient},
    {"ControllerManager", ControllerManager::EnterClient},
    {"Tracker", Tracker::EnterClient},
    {"SpawnManager", SpawnManager::EnterClient},
    {"CollisionModel", CollisionModel::EnterClient},
    {"CollisionPrimitive", CollisionPrimitive::EnterClient},
    {"VehicleManager", VehicleManager::EnterClient},
    {"TeamManager", TeamManager::EnterClient},
};

// What LeaveClient switches back, in order.
const netgame::WorldStep kLeaveSteps[] = {
    {"VehicleManager", VehicleManager::LeaveClient},
    {"TeamManager", TeamManager::LeaveClient},
    {"CollisionModel", CollisionModel::LeaveClient},
    {"CollisionPrimitive", CollisionPrimitive::LeaveClient},
    {"ChunkClusterManager", ChunkClusterManager::LeaveClient},
    {"PlanetaryBonusManager", PlanetaryBonusManager::LeaveClient},
    {"SpawnManager", SpawnManager::LeaveClient},
    {"Tracker", Tracker::LeaveClient},
    {"ControllerManager", ControllerManager::LeaveClient},
    {"CollisionManager", CollisionManager::LeaveClient},
    {"VuvSceneManager", SceneLeaveClient},
    {"Thread", Thread::LeaveClient},
};

template <class T>
uint32_t SizeOf() {
  return uint32_t(sizeof(T));
}

// The nineteen per-world pools: the class's live pool (by its registered name), the host and
// client copies' names, how many blocks more than the host world's the client copy holds, whether
// CreateClient (rather than CreateLast) sizes it, and the object size of one block (null: the
// live pool's block size).
struct PoolRow {
  const char* live;
  const char* host;
  const char* client;
  uint32_t extra;
  bool sizedByCreateClient;
  uint32_t (*objectSize)();
};

const PoolRow kPoolRows[] = {
    {"EntitySoldier", "HostSoldier", "ClientSoldier", 0, false, SizeOf<EntitySoldier>},
    {"EntityDroid", "HostDroid", "ClientDroid", 0, false, SizeOf<EntityDroid>},
    {"EntityWalker", "HostWalker", "ClientWalker", 0, false, SizeOf<EntityWalker>},
    {"CommandWalker", "HostCommandWalker", "ClientCommandWalker", 0, false,
     SizeOf<CommandVehicle<CommandWalkerKind>>},
    {"EntityGorvak", "HostGorvak", "ClientGorvak", 0, false, SizeOf<EntityGorvak>},
    {"EntityFlyer", "HostFlyer", "ClientFlyer", 0, false, SizeOf<EntityFlyer>},
    {"EntityCarrier", "HostCarrier", "ClientCarrier", 0, false, SizeOf<EntityCarrier>},
    {"EntityHover", "HostHover", "ClientHover", 0, false, SizeOf<EntityHover>},
    {"CommandHover", "HostCommandHover", "ClientCommandHover", 0, false,
     SizeOf<CommandVehicle<CommandHoverKind>>},
    {"MountedTurret", "HostMountedTurret", "ClientMountedTurret", 0, true, SizeOf<MountedTurret>},
    {"PowerupItem", "HostPowerup", "ClientPowerup", 0, false, SizeOf<PowerupItem>},
    {"EntityBuildingArmedDynamic", "HostArmedDynamic", "ClientArmedDynamic", 0, false,
     SizeOf<EntityBuildingArmedDynamic>},
    {"WalkerLegPair", "HostWalkerLegPair", "ClientWalkerLegPair", 0, false, SizeOf<WalkerLegPair>},
    {"WalkerBlend", "HostWalkerBlend", "ClientWalkerBlend", 1, false, SizeOf<WalkerBlend>},
    {"WalkerBlendUnit", "HostWalkerBlendUnit", "ClientWalkerBlendUnit", 3, false,
     SizeOf<WalkerBlendUnit>},
    {"Aimer", "HostAimer", "ClientAimer", 0, true, SizeOf<Aimer>},
    {"Weapon", "HostWeapon", "ClientWeapon", 0, true, nullptr},
    {"TreeGridStack", "HostTreeGrid", "ClientTreeGrid", 0, true, nullptr},
    {"OrdnanceTowCable", "HostOrdnanceTowCable", "ClientOrdnanceTowCable", 0, false,
     SizeOf<OrdnanceTowCable>},
};
constexpr int kPoolCount = int(std::size(kPoolRows));
static_assert(kPoolCount == 19, "the worlds switch nineteen pools");

// The copies, registered at start-up like every pool (a script finds them by name).
struct WorldCopies {
  MemoryPool host;
  MemoryPool client;
};
WorldCopies gCopies[kPoolCount] = {
#define KORVALEN_WORLD_COPY(row) {MemoryPool(kPoolRows[row].host), MemoryPool(kPoolRows[row].client)}
    KORVALEN_WORLD_COPY(0),  KORVALEN_WORLD_COPY(1),  KORVALEN_WORLD_COPY(2),
    KORVALEN_WORLD_COPY(3),  KORVALEN_WORLD_COPY(4),  KORVALEN_WORLD_COPY(5),
    KORVALEN_WORLD_COPY(6),  KORVALEN_WORLD_COPY(7),  KORVALEN_WORLD_COPY(8),
    KORVALEN_WORLD_COPY(9),  KORVALEN_WORLD_COPY(10), KORVALEN_WORLD_COPY(11),
    KORVALEN_WORLD_COPY(12), KORVALEN_WORLD_COPY(13), KORVALEN_WORLD_COPY(14),
    KORVALEN_WORLD_COPY(15), KORVALEN_WORLD_COPY(16), KORVALEN_WORLD_COPY(17),
    KORVALEN_WORLD_COPY(18),
#undef KORVALEN_WORLD_COPY
};

// The live pool of a row, looked up by name once. Every row's class registers its pool at
// start-up; a missing one is a fault of the table.
MemoryPool& Live(int row) {
  static MemoryPool* pools[kPoolCount] = {};
  if (!pools[row]) {
    pools[row] = MemoryPool::Find(kPoolRows[row].live);
    VEK_ASSERT(pools[row] != nullptr);
  }
  return *pools[row];
}

// Sizes a client copy that has no block array yet from the host world's count.
void SizeClientCopy(int row, uint32_t hostCount) {
  MemoryPool& client = gCopies[row].client;
  if (client.IsBuilt()) return;
  const PoolRow& r = kPoolRows[row];
  client.SetCount(hostCount + r.extra);
  client.SetBlockSize(r.objectSize ? r.objectSize() : Live(row).GetBlockSize());
}

void RunSteps(std::span<const netgame::WorldStep> steps) {
  for (const netgame::WorldStep& step : steps) step.run();
}

// The object-state maps a mission starts with: a hundred wait empty on the free list, so that
// the updates of the first turns find them there, and on a machine that runs a host world every
// playing slot holds its baseline and pending map from the start, both fresh (turn -1).
void PrepareStateMaps() {
  constexpr int kReadyMaps = 100;
  NetObjStateMap* ready[kReadyMaps];
  for (NetObjStateMap*& map : ready) map = NetObjStateMap::Take();
  // Each goes back emptied: a record a map still held returns to the state pool.
  for (NetObjStateMap* map : ready) NetObjStateMap::Release(map);
  if (!netEnabled || !netgame::IsHostLike()) return;
  for (int slot = 0; slot < netCurMaxPlayers && slot < NetGame::kMaxPlayers; ++slot) {
    if (!((hostPlayingMask >> slot) & 1u)) continue;
    // Maps the slot already holds go back first, so that none is lost or held twice.
    NetUpdate::ReleasePlayerMaps(slot);
    NetPlayer* player = NetGame::GetPlayer(slot);
    player->mAckedStates = NetObjStateMap::Take();
    player->mPendingStates = NetObjStateMap::Take();
  }
}

}  // namespace

std::span<const netgame::WorldStep> netgame::EnterSteps() { return kEnterSteps; }
std::span<const netgame::WorldStep> netgame::LeaveSteps() { return kLeaveSteps; }

MemoryPool* netgame::HostCopy(const char* live) {
  for (int row = 0; row < kPoolCount; ++row) {
    if (std::strcmp(kPoolRows[row].live, live) == 0) return &gCopies[row].host;
  }
  return nullptr;
}
MemoryPool* netgame::ClientCopy(const char* live) {
  for (int row = 0; row < kPoolCount; ++row) {
    if (std::strcmp(kPoolRows[row].live, live) == 0) return &gCopies[row].client;
  }
  return nullptr;
}

void netgame::ResetHostCopies() {
  for (WorldCopies& copies : gCopies) copies.host.ForgetStorage();
}

void NetGame::EnterClient() {
  if (!netEnabled) return;
  VEK_ASSERT(!gInClient);  // pairs are never nested
  if (gInClient) return;
  gInClient = true;
  netOnClient = true;
  RunSteps(kEnterSteps);
  NetRandom::hostRandom = VekRandom::_Sim.GetState();
  VekRandom::_Sim.SetState(NetRandom::clientRandom);
  gOwnClientIds = !RunsRelay();
  if (gOwnClientIds) gHostNextHandleId = VekHandled::SetNextHandleId(gClientNextHandleId);
  CommandPost::EnterClient();
  for (int row = 0; row < kPoolCount; ++row) gCopies[row].host.CopyStorageFrom(Live(row));
  for (int row = 0; row < kPoolCount; ++row) Live(row).CopyStorageFrom(gCopies[row].client);
}

// Leaving restores the host world whenever the client world was entered (a session that ended
// in between included); without it there is nothing to restore.
void NetGame::LeaveClient() {
  if (!gInClient) return;
  RunSteps(kLeaveSteps);
  NetRandom::clientRandom = VekRandom::_Sim.GetState();
  VekRandom::_Sim.SetState(NetRandom::hostRandom);
  if (gOwnClientIds) gClientNextHandleId = VekHandled::SetNextHandleId(gHostNextHandleId);
  gOwnClientIds = false;
  CommandPost::LeaveClient();
  for (int row = 0; row < kPoolCount; ++row) gCopies[row].client.CopyStorageFrom(Live(row));
  for (int row = 0; row < kPoolCount; ++row) Live(row).CopyStorageFrom(gCopies[row].host);
  netOnClient = false;
  gInClient = false;
}

bool NetGame::IsInClient() { return gInClient; }
bool NetGame::HasClientWorld() { return gClientBuilt && netEnabled; }

void NetGame::CreateClient() {
  NetComm::CreateClient();
  // Nothing of an earlier mission's load and post-load session objects is kept.
  NetLobby::loadGame = nullptr;
  NetLobby::postLoadHostGame = nullptr;
  NetLobby::postLoadJoinGame = nullptr;
  if (netInShell) return;
  for (int row = 0; row < kPoolCount; ++row) gCopies[row].host.CopyStorageFrom(Live(row));
  // A single-player mission never allocates in a client world: its copies stay without arrays.
  for (int row = 0; row < kPoolCount && netEnabled; ++row) {
    if (kPoolRows[row].sizedByCreateClient) SizeClientCopy(row, Live(row).GetCount());
  }
  if (!netEnabled) {
    // One world: the client debris manager exists but never updates; the level's static
    // objects get shadows that nothing registers. The client world's buffer is still taken
    // from the mission's heap, as one block that nothing owns: it goes with the heap when the
    // next state rebuilds it.
    ChunkClusterManager::CreateClient(true);
    if (VuvAllocFromHeap(VuvGetCurrentHeap(), kSinglePlayerClientBytes) == nullptr) {
      VEK_WARN("the current heap cannot keep the %u bytes of a client world", kSinglePlayerClientBytes);
    }
    NetClientCollision::CreateClientCollision(true);
    return;
  }
  gClientNextHandleId = kClientFirstHandleId;
  if (isInSession) {
    if (netIsHost) {
      NetLobby::postLoadHostGame = NetLobby::PostLoadHostGame();
    } else {
      NetLobby::postLoadJoinGame = NetLobby::PostLoadJoinGame();
    }
  }
  Thread::EnterClient();  // only the thread lists: the client managers' tasks start there
  netOnClient = true;
  CollisionManager::CreateClient();
  netOnClient = false;
  ChunkClusterManager::CreateClient(false);
  PlanetaryBonusManager::CreateClient();
  SpawnManager::CreateClient();
  Tracker::CreateClient();
  SceneLeaveClient();
  CameraManager::CreateClient();
  CommandPost::CreateClient();
  Thread::LeaveClient();
  // Decoration moves into the client world, the world that is drawn (each enters it itself):
  // the ambient life and the lightning first, the leaf and grass patches last. The spawn
  // display, which the mission's set-up moves, has no place here (nothing of the network game
  // reaches the interface).
  DustEffectClass::CreateClient();
  LeafParticleManager::CreateClient();
  BirdParticleManager::CreateClient();
  FishParticleManager::CreateClient();
  LightningBoltEffect::CreateClient();
  LeafPatchClass::CreateClient();
  GrassPatchClass::CreateClient();
  // Then the stencil shadows move into the client scene.
  VuvShadowProxy::RemoveFromScene2();
  EnterClient();
  VuvShadowProxy::AddToScene2();
  LeaveClient();
  gClientBuilt = true;
  // The level's static content enters the client collision world; the static replicated
  // objects get their client copies, named by registry index.
  NetClientCollision::CreateClientCollision(false);
}

void NetGame::CreateLast() {
  if (netInShell) return;
  NetObjState::CreatePool();
  for (int row = 0; row < kPoolCount && netEnabled; ++row) {
    if (!kPoolRows[row].sizedByCreateClient)
      SizeClientCopy(row, gCopies[row].host.GetCount());
  }
  // The host copies hold stale duplicates of the live records: CreateAll must not see them.
  netgame::ResetHostCopies();
  PrepareStateMaps();
  // The primary host runs the load handshake; a relay or replica host is loaded by it like
  // any player (the load acknowledgements go to the primary).
  if (netEnabled && isInSession) NetLobby::loadGame = NetLobby::LoadGame(netIsHost);
}

void NetGame::DestroyClient() {
  // A mission left during its load handshake (its player quit while the others loaded, or a
  // network error) ends with its load object, which only the handshake's end frees else.
  delete NetLobby::loadGame;
  NetLobby::loadGame = nullptr;
  if (netInShell) return;
  // DestroyAll frees each array once: through the live pool, never through its stale copy.
  netgame::ResetHostCopies();
  gClientBuilt = false;
  if (!netEnabled) {
    NetClientCollision::Destroy();
    return;
  }
  EnterClient();
  NetClientCollision::Destroy();
  ChunkClusterManager::DestroyClient();
  CollisionManager::DestroyClient();
  CommandPost::DestroyClient();
  LeaveClient();
  Thread::EnterClient();
  PlanetaryBonusManager::DestroyClient();
  Thread::LeaveClient();
  delete NetLobby::postLoadHostGame;
  NetLobby::postLoadHostGame = nullptr;
  delete NetLobby::postLoadJoinGame;
  NetLobby::postLoadJoinGame = nullptr;
}
