#include "net/game/NetEvents.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/VekError.h"
#include "entity/ChunkCluster.h"
#include "entity/ChunkClusterManager.h"
#include "entity/Controllable.h"
#include "entity/EntityClass.h"
#include "entity/EntityGeometryClass.h"
#include "entity/GameObject.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetEntityTable.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/game/detail/NetGameState.h"
#include "net/game/detail/NetLobbyShared.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "weapon/Ordnance.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"
#include "weapon/OrdnanceTowCable.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponTowCable.h"

namespace NetEvents {
Hooks sHooks;
}  // namespace NetEvents

using namespace NetEvents;

namespace {

constexpr uint32_t kNoSlot = 63;
constexpr uint32_t kEventNoTurn = UINT32_MAX;
constexpr uint32_t kNoClassIndex = 255;
constexpr uint32_t kEventCommandBuildingType = 11;

ReliableEvent gReliable[kReliableRing];
int gHead = 0;
int gTail = 0;
uint32_t gClientBatch = 0;

ShotEvent gShots[kUnreliableRing];
int gShotHead = 0;

int Next(int i) { return (i + 1) % kReliableRing; }
int Distance(int from, int to) { return (to - from + kReliableRing) % kReliableRing; }

// The tail moves past every spent entry, up to the head.
void AdvanceTail() {
  while (gTail != gHead && gReliable[gTail].destMask == 0) gTail = Next(gTail);
}

void ReleaseBits(uint64_t bits) {
  for (int i = gTail; i != gHead; i = Next(i)) gReliable[i].destMask &= ~bits;
  AdvanceTail();
}

// A full ring: the players who hold its oldest entry have stopped confirming. They leave play
// as silent players do, and their entries are released.
void DropStalledPlayers() {
  const uint64_t stalled = gReliable[gTail].destMask;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    if (!((stalled >> slot) & 1u)) continue;
    VEK_WARN("network: player %d has not confirmed 63 reliable events; the player is dropped, and his "
             "address is not admitted again for a while", slot);
    netlobby::BarAddress(slot);
    hostNextPlayingMask &= ~(uint64_t{1} << slot);
    NetComm::Disconnect(slot);
  }
  ReleaseBits(stalled);
}

// The newest turn up to which destination d has proved reading what it was sent: the turn of
// the object-state map it confirmed. A relay host's client is sent its batches in the relay
// feed, whose every full state carries the batch in flight until it is confirmed: the turn of
// the newest full state its relay reported having read stands for it.
uint32_t ConfirmedTurn(int d, const NetPlayer& player) {
  if (netgame::IsRelayClient(d)) {
    const uint32_t reported = netgame::gHosts[player.mClientOf].reportedTurn;
    return reported != 0 ? reported : kEventNoTurn;
  }
  return player.mAckedStates != nullptr ? player.mAckedStates->mTurn : kEventNoTurn;
}

uint64_t CurrentPlayingMask() {
  const bool client = netEnabled && netOnClient;
  const uint64_t playing = client ? clientPlayingMask : hostPlayingMask;
  const int top = std::clamp(netCurMaxPlayers, 0, NetGame::kMaxPlayers);
  const uint64_t below = top >= 64 ? UINT64_MAX : (uint64_t{1} << top) - 1u;
  return playing & below;
}

// ---- references ----

// An object: its net slot in an update; in the relay feed, which has no slots, its whole handle
// id (0 none), as the feed's objects block names objects.
void WriteObjectRef(NetPktGroup& group, GameObject* object) {
  if (NetUpdate::IsFullState()) {
    group.WriteBits(object ? object->GetHandleId() : 0u, 32);
    return;
  }
  group.WriteBits(object ? NetUpdate::GetUniqObjectId(object) : kNoSlot, 6);
}

// Reading an update: the client object of the slot. Reading the feed (id given): the handle id
// into id, resolved only when the relay writes its own updates.
GameObject* ReadObjectRef(NetPktGroup& group, uint32_t* id = nullptr) {
  if (id != nullptr) {
    *id = group.ReadBits(32);
    return nullptr;
  }
  const uint32_t slot = group.ReadBits(6);
  if (group.Failed() || slot == kNoSlot) return nullptr;
  return NetClientObjects::FindClientObject(slot);
}

// A relay's object of the primary host's handle id (rebuilt from the feed, or a level object).
GameObject* RegisteredObject(uint32_t id) {
  if (id == 0) return nullptr;
  const NetEntityTable& table = NetGame::GetNetEntities();
  for (int i = 0; i <= table.GetHighWater(); ++i) {
    const NetEntityTable::Record& record = table.GetRecord(i);
    if (record.next == NetEntityTable::kInUse && record.object && record.object->GetHandleId() == id) {
      return record.object;
    }
  }
  return nullptr;
}

template <class Event>
GameObject* OwnerOf(Event& e) {
  return e.relayed ? RegisteredObject(e.ownerId) : e.owner.Get();
}
template <class Event>
GameObject* TargetOf(Event& e) {
  return e.relayed ? RegisteredObject(e.targetId) : e.target.Get();
}

void WritePostRef(NetPktGroup& group, const CommandPost* post) {
  group.WriteBits(post ? 1 : 0, 1);
  if (post) group.WriteBits(uint32_t(post->GetIndex()) & 15u, 4);
}

CommandPost* ReadPostRef(NetPktGroup& group) {
  if (group.ReadBits(1) == 0) return nullptr;
  const uint32_t index = group.ReadBits(4);
  return group.Failed() ? nullptr : CommandPost::GetSlot(int(index));
}

// The weapon by its seat among the owner's controllables (3 bits) and its index among that
// seat's weapons (2 bits); present only when both are known and fit their fields (a ninth seat
// or a fifth weapon would name another seat's or another weapon on the client).
void WriteWeaponRef(NetPktGroup& group, GameObject* owner, const Weapon* weapon) {
  uint32_t seat = 0;
  uint32_t index = 0;
  if (owner != nullptr && weapon != nullptr) {
    for (Controllable* control : owner->GetControllables()) {
      if (control == weapon->GetOwner()) {
        const int count = control->GetWeaponCount();
        while (int(index) < count && control->GetWeaponPtr(int(index)) != weapon) ++index;
        break;
      }
      ++seat;
    }
  }
  const bool present = owner != nullptr && weapon != nullptr && seat <= 7u && index <= 3u;
  group.WriteBits(present ? 1 : 0, 1);
  if (!present) return;
  group.WriteBits(seat, 3);
  group.WriteBits(index, 2);
}

// The weapon of an entry: a relayed entry's seat and index as the feed carried them, present
// while its owner is there.
template <class Event>
void WriteEntryWeapon(NetPktGroup& group, Event& e, GameObject* owner) {
  if (!e.relayed) {
    WriteWeaponRef(group, owner, e.weapon);
    return;
  }
  const bool present = owner != nullptr && e.weaponCode >= 0;
  group.WriteBits(present ? 1 : 0, 1);
  if (present) {
    group.WriteBits(uint32_t(e.weaponCode >> 2) & 7u, 3);
    group.WriteBits(uint32_t(e.weaponCode) & 3u, 2);
  }
}

// Reading the feed (code given): the seat and index into code, -1 when absent.
Weapon* ReadWeaponRef(NetPktGroup& group, GameObject* owner, int32_t* code = nullptr) {
  if (code != nullptr) *code = -1;
  if (group.ReadBits(1) == 0) return nullptr;
  const uint32_t seat = group.ReadBits(3);
  const uint32_t index = group.ReadBits(2);
  if (code != nullptr) {
    *code = int32_t(seat << 2 | index);
    return nullptr;
  }
  if (owner == nullptr || group.Failed()) return nullptr;
  uint32_t at = 0;
  for (Controllable* control : owner->GetControllables()) {
    if (at++ != seat) continue;
    return int(index) < control->GetWeaponCount() ? control->GetWeaponPtr(int(index)) : nullptr;
  }
  return nullptr;
}

// A class's registry index in 8 bits; 255 (none) for none and for an index the field cannot
// carry, which would name another class on the client.
uint32_t IndexField(int32_t index) {
  return index >= 0 && index < int32_t(kNoClassIndex) ? uint32_t(index) : kNoClassIndex;
}
uint32_t ClassIndex(const EntityClass* definition) {
  return IndexField(definition != nullptr ? definition->GetIndex() : -1);
}

EntityGeometryClass* GeometryByIndex(uint32_t index) {
  if (index == kNoClassIndex) return nullptr;
  EntityClass* definition = EntityClass::FindByIndex(int(index));
  if (definition == nullptr || !definition->IsRtti(EntityGeometryClass::rttiHashEntityGeometryClass)) {
    return nullptr;
  }
  return static_cast<EntityGeometryClass*>(definition);
}

// The definition slot of a cluster's piece: pieces fill the cluster in the order of the
// definitions that have a model.
int DefinitionSlot(const EntityGeometryClass& definition, int piece) {
  int n = 0;
  for (int slot = 0; slot < EntityGeometryClass::kChunkSlots; ++slot) {
    if (definition.GetChunk(slot).model == nullptr) continue;
    if (n++ == piece) return slot;
  }
  return -1;
}

ChunkClusterManager* HostDebris() { return ChunkClusterManager::GetHostInstance(); }

// ---- debris start states kept by the client ----

struct ChunkStart {
  VekMatrix matrix;
  VekVector3 velocity{0.0f, 0.0f, 0.0f};
  VekVector3 omega{0.0f, 0.0f, 0.0f};
};
ChunkStart gChunkStarts[kClusterIds][kClusterChunks];

ChunkDescriptor PieceFrom(EntityGeometryClass& definition, int slot) {
  ChunkDescriptor piece = definition.GetChunk(slot);
  CollisionModel& model = definition.GetChunkCollisionModel(slot);
  piece.chunkCollisionModel = model.GetNumBodies() > 0 ? &model : nullptr;
  return piece;
}

// ---- kind payloads ----

void WriteReliablePayload(NetPktGroup& group, ReliableEvent& e) {
  switch (e.kind) {
    case kMessage:
      group.WriteBits(e.messageType & 15u, 4);
      NetCodecs::WriteCharacter(group, e.first);
      NetCodecs::WriteCharacter(group, e.second);
      WritePostRef(group, e.post);
      NetCodecs::WriteTeam(group, e.team);
      break;
    case kChangeTeam:
      WritePostRef(group, e.post);
      NetCodecs::WriteTeam(group, e.team);
      group.WriteBits(e.alive ? 1 : 0, 1);
      break;
    case kChangeCommandPostTeams:
      group.WriteBits(e.teamBits, 32);
      group.WriteBits(e.aliveBits & 0xFFFFu, 16);
      break;
    case kCreateChunkCluster:
    case kCorrectChunkCluster: {
      // The pieces travel as they are now, not as they were when the event was queued.
      ChunkClusterManager* debris = HostDebris();
      ChunkCluster* cluster = debris ? debris->GetClusterByID(uint8_t(e.clusterId), false) : nullptr;
      group.WriteBits(cluster ? 1 : 0, 1);
      if (cluster == nullptr) break;
      group.WriteBits(e.clusterId & 15u, 4);
      if (e.kind == kCorrectChunkCluster) group.WriteBits(e.chunkIndex & 15u, 4);
      const uint32_t classIndex = ClassIndex(e.geometry);
      group.WriteBits(classIndex, 8);
      if (e.kind == kCorrectChunkCluster) {
        NetCodecs::WriteMatrix(group, cluster->GetChunk(int(e.chunkIndex) % kClusterChunks).GetMatrix());
        break;
      }
      // The client reads the pieces of a class it finds by the index; of none, none.
      if (classIndex == kNoClassIndex) break;
      int piece = 0;
      for (int slot = 0; slot < EntityGeometryClass::kChunkSlots; ++slot) {
        if (e.geometry->GetChunk(slot).model == nullptr) continue;
        const Chunk& chunk = cluster->GetChunk(piece++ % kClusterChunks);
        NetCodecs::WriteMatrix(group, chunk.GetMatrix());
        NetCodecs::WritePositionVector(group, chunk.GetVelocity());
        NetCodecs::WritePositionVector(group, chunk.GetOmega());
      }
      break;
    }
    case kConnectTowCable: {
      GameObject* owner = OwnerOf(e);
      NetCodecs::WriteUnitVector(group, e.direction);
      WriteObjectRef(group, owner);
      WriteObjectRef(group, TargetOf(e));
      WriteEntryWeapon(group, e, owner);
      group.WriteBits(uint32_t(e.body) & 127u, 7);
      NetCodecs::WritePositionVector(group, e.attach);
      break;
    }
    case kDestroyTowCable: {
      GameObject* owner = OwnerOf(e);
      WriteObjectRef(group, owner);
      WriteEntryWeapon(group, e, owner);
      break;
    }
    default:
      break;
  }
}

// Reads a payload into the scratch record; false for an unknown kind (the stream cannot be
// followed past it). In the relay feed objects and weapons are kept as the feed names them.
bool ReadReliablePayload(NetPktGroup& group, ReliableEvent& e, VekMatrix& matrix) {
  e.relayed = NetUpdate::IsFullState();
  uint32_t* ownerId = e.relayed ? &e.ownerId : nullptr;
  uint32_t* targetId = e.relayed ? &e.targetId : nullptr;
  int32_t* weaponCode = e.relayed ? &e.weaponCode : nullptr;
  switch (e.kind) {
    case kMessage:
      e.messageType = group.ReadBits(4);
      e.first = NetCodecs::ReadCharacter(group);
      e.second = NetCodecs::ReadCharacter(group);
      e.post = ReadPostRef(group);
      e.team = NetCodecs::ReadTeam(group);
      return true;
    case kChangeTeam:
      e.post = ReadPostRef(group);
      e.team = NetCodecs::ReadTeam(group);
      e.alive = uint8_t(group.ReadBits(1));
      return true;
    case kChangeCommandPostTeams:
      e.teamBits = group.ReadBits(32);
      e.aliveBits = group.ReadBits(16);
      return true;
    case kCreateChunkCluster:
    case kCorrectChunkCluster: {
      e.clusterPresent = group.ReadBits(1) == 1;
      if (!e.clusterPresent) return true;
      e.clusterId = group.ReadBits(4);
      if (e.kind == kCorrectChunkCluster) e.chunkIndex = group.ReadBits(4);
      e.geometry = GeometryByIndex(group.ReadBits(8));
      if (e.kind == kCorrectChunkCluster) {
        NetCodecs::ReadMatrix(group, matrix);
        return true;
      }
      if (e.geometry == nullptr) return true;
      // Ids beyond the start table are read in full and kept nowhere.
      const bool keep = e.clusterId < uint32_t(kClusterIds);
      for (int slot = 0; slot < EntityGeometryClass::kChunkSlots; ++slot) {
        if (e.geometry->GetChunk(slot).model == nullptr) continue;
        ChunkStart start;
        NetCodecs::ReadMatrix(group, start.matrix);
        NetCodecs::ReadPositionVector(group, start.velocity);
        NetCodecs::ReadPositionVector(group, start.omega);
        if (keep && slot < kClusterChunks) gChunkStarts[e.clusterId][slot] = start;
      }
      return true;
    }
    case kConnectTowCable: {
      NetCodecs::ReadUnitVector(group, e.direction);
      e.owner = ReadObjectRef(group, ownerId);
      e.target = ReadObjectRef(group, targetId);
      e.weapon = ReadWeaponRef(group, e.owner.Get(), weaponCode);
      e.body = int32_t(group.ReadBits(7));
      NetCodecs::ReadPositionVector(group, e.attach);
      return true;
    }
    case kDestroyTowCable:
      e.owner = ReadObjectRef(group, ownerId);
      e.weapon = ReadWeaponRef(group, e.owner.Get(), weaponCode);
      return true;
    default:
      return false;
  }
}

// ---- handlers (client world) ----

void PlayPostVoiceOver(CommandPost* post, const Team* team, int stream, bool music) {
  if (post == nullptr || team == nullptr) return;
  if (sHooks.postVoiceOver) {
    sHooks.postVoiceOver(post, team->GetSideCode(), stream, music);
  } else {
    post->PlayVoiceOver(team->GetSideCode(), stream, music);
  }
}

void HandleMessageEvent(const ReliableEvent& e) {
  const auto type = NetGame::MessageType(e.messageType);
  switch (type) {
    case NetGame::kMessageCaptured: PlayPostVoiceOver(e.post, e.team, 0, e.first != nullptr); break;
    case NetGame::kMessageLost: PlayPostVoiceOver(e.post, e.team, 1, e.first != nullptr); break;
    case NetGame::kMessagePostVoice2: PlayPostVoiceOver(e.post, e.team, 2, false); break;
    case NetGame::kMessagePostVoice3: PlayPostVoiceOver(e.post, e.team, 3, false); break;
    default: break;
  }
  if (e.messageType > NetGame::kMessageLeft) return;
  NetGame::HandleMessage(type, e.first, e.second, e.team, e.post);
}

// A post's carrier takes the team and comes back or dies as the host's did.
void ApplyCarrierState(GameObject* carrier, int team, bool alive) {
  carrier->SetTeam(team);
  carrier->SetPerceivedTeam(team);
  if (alive && !carrier->IsAlive()) {
    carrier->Respawn();
  } else if (!alive && carrier->IsAlive()) {
    carrier->Kill();
  }
}

void HandleChangeTeam(const ReliableEvent& e) {
  if (e.post == nullptr || e.team == nullptr) return;
  if (GameObject* carrier = e.post->GetCarrier()) ApplyCarrierState(carrier, e.team->GetIndex(), e.alive != 0);
}

void HandleChangeCommandPostTeams(const ReliableEvent& e) {
  for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
    CommandPost* post = CommandPost::GetSlot(i);
    GameObject* carrier = post ? post->GetCarrier() : nullptr;
    if (carrier == nullptr || uint32_t(carrier->GetEntityType()) != kEventCommandBuildingType) continue;
    const int team = int((e.teamBits >> (2 * i)) & 3u);
    ApplyCarrierState(carrier, team, ((e.aliveBits >> i) & 1u) != 0);
  }
}

void HandleCreateChunkCluster(const ReliableEvent& e) {
  if (!e.clusterPresent || e.geometry == nullptr || e.clusterId >= uint32_t(kClusterIds)) return;
  ChunkClusterManager* debris = ChunkClusterManager::GetInstance();
  ChunkCluster* cluster = debris ? debris->GetClusterByID(uint8_t(e.clusterId), true) : nullptr;
  if (cluster == nullptr) return;
  cluster->ClearChunks();
  cluster->SetGeometryClass(e.geometry);
  for (int slot = 0; slot < EntityGeometryClass::kChunkSlots && slot < kClusterChunks; ++slot) {
    if (e.geometry->GetChunk(slot).model == nullptr || e.geometry->GetChunk(slot).primitive == nullptr) continue;
    ChunkDescriptor piece = PieceFrom(*e.geometry, slot);
    const ChunkStart& start = gChunkStarts[e.clusterId][slot];
    piece.matrix = start.matrix;
    piece.velocity = start.velocity;
    piece.spin = start.omega;
    cluster->AddChunk(piece);
  }
  if (!cluster->IsSceneActive()) cluster->Activate();
  cluster->RecalculateCenterAndRadius();
}

void HandleCorrectChunkCluster(const ReliableEvent& e, const VekMatrix& matrix) {
  if (!e.clusterPresent || e.geometry == nullptr || e.chunkIndex >= uint32_t(kClusterChunks)) return;
  ChunkClusterManager* debris = ChunkClusterManager::GetInstance();
  ChunkCluster* cluster =
      debris && e.clusterId < uint32_t(kClusterIds) ? debris->GetClusterByID(uint8_t(e.clusterId), false) : nullptr;
  if (cluster == nullptr) return;
  const int slot = DefinitionSlot(*e.geometry, int(e.chunkIndex));
  if (slot < 0 || e.geometry->GetChunk(slot).primitive == nullptr) return;
  ChunkDescriptor piece = PieceFrom(*e.geometry, slot);
  piece.matrix = matrix;
  // At rest where the host's piece came to rest.
  piece.velocity = VekVector3{0.0f, 0.0f, 0.0f};
  piece.spin = VekVector3{0.0f, 0.0f, 0.0f};
  if (!cluster->IsSceneActive()) cluster->Activate();
  Chunk& chunk = cluster->GetChunk(int(e.chunkIndex));
  chunk.ClearAll();
  chunk.SetData(piece);
  chunk.ClearMoving();  // of its own kind, with that kind's rest lifetime
  cluster->RecalculateCenterAndRadius();
}

WeaponTowCable* AsTowCable(Weapon* weapon) {
  if (weapon == nullptr || !weapon->IsRtti(WeaponTowCable::rttiHashWeaponTowCable)) return nullptr;
  return static_cast<WeaponTowCable*>(weapon);
}

void HandleConnectTowCable(ReliableEvent& e) {
  GameObject* owner = e.owner.Get();
  GameObject* target = e.target.Get();
  WeaponTowCable* weapon = AsTowCable(e.weapon);
  if (owner == nullptr || target == nullptr || weapon == nullptr) return;
  weapon->KillMyCable();
  const WeaponClass* weaponClass = weapon->GetClass();
  OrdnanceClass* cableClass = weaponClass ? weaponClass->ordnance : nullptr;
  // Only a cable's definition builds what the launcher holds: a launcher whose data fires
  // something else has no cable to connect.
  if (cableClass == nullptr || !cableClass->IsRtti(OrdnanceTowCableClass::rttiHashOrdnanceTowCableClass)) return;
  OrdnanceDesc desc;
  desc.position = e.attach;
  desc.direction = e.direction;
  desc.charge = weapon->GetChargeStrength();
  desc.ownerObject = owner;
  const Controllable* control = owner->GetControllable();
  desc.character = control ? control->GetCharacter() : nullptr;
  desc.team = desc.character ? desc.character->GetTeamIndex() : 0;
  desc.ownerClass = owner->GetEntityClass();
  desc.weaponClass = const_cast<WeaponClass*>(weaponClass);
  desc.target = target;
  desc.targetBody = -1;
  desc.weapon = weapon;
  Ordnance* cable = cableClass->Build(desc);
  if (cable == nullptr) return;
  weapon->SetOrdnance(cable);
  if (CollisionObject* hit = target->GetCollisionObject()) {
    cable->Collide(hit, e.attach, VekVector3{0.0f, 1.0f, 0.0f}, e.body);
  }
}

void HandleReliable(ReliableEvent& e, const VekMatrix& matrix) {
  switch (e.kind) {
    case kMessage: HandleMessageEvent(e); break;
    case kChangeTeam: HandleChangeTeam(e); break;
    case kChangeCommandPostTeams: HandleChangeCommandPostTeams(e); break;
    case kCreateChunkCluster: HandleCreateChunkCluster(e); break;
    case kCorrectChunkCluster: HandleCorrectChunkCluster(e, matrix); break;
    case kConnectTowCable: HandleConnectTowCable(e); break;
    case kDestroyTowCable:
      if (WeaponTowCable* weapon = AsTowCable(e.weapon)) weapon->KillMyCable();
      break;
    default: break;
  }
}

// ---- shots ----

OrdnanceClass* OrdnanceByIndex(int32_t index) {
  return index >= 0 && index < 255 ? OrdnanceClass::FindByIndex(index) : nullptr;
}

// The shot's distance from the point of interest, -1 when it is not sent to d. A relay host
// passes a shot to the clients the primary host chose for it, nearest first by its own view
// of their points of interest, without cutting again what the primary's view let through.
float ShotDistance(ShotEvent& shot, int d, const VekVector3& center) {
  if (shot.kind != 0) return -1.0f;
  if (shot.relayed && (d < 0 || d >= 64 || !((shot.destMask >> d) & 1u))) return -1.0f;
  shot.owner.Get();  // a stale owner counts as none from here on
  if (shot.character != nullptr && shot.character->GetPlayerIndex() == d) return -1.0f;
  const OrdnanceClass* definition = OrdnanceByIndex(shot.ordnanceClass);
  const float range = definition ? definition->GetRange() : 0.0f;
  const float t = std::clamp(DotProduct(center - shot.position, shot.direction), 0.0f, std::max(range, 0.0f));
  const VekVector3 nearest = shot.position + shot.direction * t;
  const float squared = SquaredLength(center - nearest);
  if (!shot.relayed && squared > kShotCorridor * kShotCorridor) return -1.0f;
  return std::sqrt(squared);
}

void WriteShot(NetPktGroup& group, ShotEvent& shot) {
  if (shot.kind != 0) return;
  group.WriteBits(1, 1);
  group.WriteBits(0, 3);
  NetCodecs::WritePositionVector(group, shot.position);
  NetCodecs::WriteUnitVector(group, shot.direction);
  group.WriteFixed(std::clamp(shot.strength, 0.0f, 1.0f), 0.0f, 1.0f, 10);
  GameObject* owner = OwnerOf(shot);
  WriteObjectRef(group, owner);
  NetCodecs::WriteCharacter(group, shot.character);
  group.WriteBits(IndexField(shot.ordnanceClass), 8);
  group.WriteBits(IndexField(shot.weaponClass), 8);
  group.WriteBits(IndexField(shot.entityClass), 8);
  WriteObjectRef(group, TargetOf(shot));
  WriteEntryWeapon(group, shot, owner);
}

// A shot of the relay feed as the feed names its objects, for a relay host's own ring.
bool ReadRelayedShot(NetPktGroup& group, ShotEvent& shot) {
  const uint32_t kind = group.ReadBits(3);
  if (group.Failed() || kind != 0) return false;
  shot.relayed = true;
  NetCodecs::ReadPositionVector(group, shot.position);
  NetCodecs::ReadUnitVector(group, shot.direction);
  shot.strength = group.ReadFixed(0.0f, 1.0f, 10);
  ReadObjectRef(group, &shot.ownerId);
  shot.character = NetCodecs::ReadCharacter(group);
  const auto index = [](uint32_t i) { return i == kNoClassIndex ? -1 : int32_t(i); };
  shot.ordnanceClass = index(group.ReadBits(8));
  shot.weaponClass = index(group.ReadBits(8));
  shot.entityClass = index(group.ReadBits(8));
  ReadObjectRef(group, &shot.targetId);
  ReadWeaponRef(group, nullptr, &shot.weaponCode);
  return !group.Failed();
}

bool SameShot(const ShotEvent& a, const ShotEvent& b) {
  return a.position == b.position && a.direction == b.direction && a.strength == b.strength &&
         a.ownerId == b.ownerId && a.character == b.character && a.ordnanceClass == b.ordnanceClass &&
         a.weaponClass == b.weaponClass && a.entityClass == b.entityClass && a.targetId == b.targetId &&
         a.weaponCode == b.weaponCode;
}

bool SameEvent(const ReliableEvent& a, const ReliableEvent& b) {
  return a.kind == b.kind && a.messageType == b.messageType && a.first == b.first && a.second == b.second &&
         a.post == b.post && a.team == b.team && a.alive == b.alive && a.teamBits == b.teamBits &&
         a.aliveBits == b.aliveBits && a.geometry == b.geometry && a.clusterId == b.clusterId &&
         a.chunkIndex == b.chunkIndex && a.direction == b.direction && a.ownerId == b.ownerId &&
         a.targetId == b.targetId && a.weaponCode == b.weaponCode && a.attach == b.attach && a.body == b.body;
}

// What one feed's reading has taken so far: the reliable entries in ring order with, per
// client, the position of the last one it shares (its later events may share only later
// entries, so that each client's events keep their order), and the shots.
struct FeedTaken {
  int entries[kReliableRing];
  int entryCount = 0;
  int lastShared[64];
  int shots[kUnreliableRing];
  int shotCount = 0;
};
FeedTaken gFeed;

bool ReadShot(NetPktGroup& group) {
  const uint32_t kind = group.ReadBits(3);
  if (group.Failed() || kind != 0) return false;
  OrdnanceDesc desc;
  desc.direction = VekVector3{0.0f, 0.0f, 0.0f};
  NetCodecs::ReadPositionVector(group, desc.position);
  NetCodecs::ReadUnitVector(group, desc.direction);
  desc.charge = group.ReadFixed(0.0f, 1.0f, 10);
  desc.ownerObject = ReadObjectRef(group);
  desc.character = NetCodecs::ReadCharacter(group);
  desc.team = desc.character ? desc.character->GetTeamIndex() : 0;
  OrdnanceClass* ordnance = OrdnanceByIndex(int32_t(group.ReadBits(8)));
  const uint32_t weaponIndex = group.ReadBits(8);
  const uint32_t entityIndex = group.ReadBits(8);
  desc.weaponClass = weaponIndex == kNoClassIndex ? nullptr : WeaponClass::FindByIndex(int(weaponIndex));
  desc.ownerClass = entityIndex == kNoClassIndex ? nullptr : EntityClass::FindByIndex(int(entityIndex));
  // Slot 0 names an object like any other slot; only 63 means none.
  desc.target = ReadObjectRef(group);
  desc.weapon = ReadWeaponRef(group, desc.ownerObject);
  if (group.Failed()) return false;
  if (desc.weaponClass && desc.weaponClass->IsRtti(WeaponTowCableClass::rttiHashWeaponTowCableClass)) {
    WeaponTowCable* cable = AsTowCable(desc.weapon);
    if (cable == nullptr || cable->HasOrdnance()) return true;
  }
  if (ordnance == nullptr) return true;
  ordnance->Build(desc);
  if (desc.weaponClass && desc.ownerObject) {
    const VekVector3 at = desc.ownerObject->GetMatrix().GetTranslation();
    desc.weaponClass->fireSound.Play(&at, nullptr, false, true);
  }
  return true;
}

}  // namespace

// ---- the rings ----

void NetEvents::Reset() {
  for (ReliableEvent& e : gReliable) e = ReliableEvent{};
  for (ShotEvent& s : gShots) s = ShotEvent{};
  gHead = gTail = 0;
  gShotHead = 0;
  gClientBatch = 0;
  for (auto& cluster : gChunkStarts) {
    for (ChunkStart& start : cluster) start = ChunkStart{};
  }
}

ReliableEvent* NetEvents::QueueReliable(uint32_t kind, uint64_t mask) {
  uint64_t dest = CurrentPlayingMask() & mask;
  dest &= ~netgame::UnservedLocalSlots();
  if (dest == 0) return nullptr;
  AdvanceTail();
  if (Next(gHead) == gTail) DropStalledPlayers();
  if (Next(gHead) == gTail) return nullptr;  // every pending player was just dropped
  ReliableEvent& e = gReliable[gHead];
  gHead = Next(gHead);
  e = ReliableEvent{};
  e.kind = kind;
  e.destMask = dest;
  return &e;
}

void NetEvents::AddPlayer(int slot) {
  NetPlayer* player = NetGame::GetPlayer(slot);
  if (player == nullptr) return;
  player->mReliableCursor = gTail;
  player->mReliableBatchEnd = gTail;
  player->mReliableBatchTurn = kEventNoTurn;
  player->mEventCursor = gShotHead;
}

void NetEvents::RemovePlayer(int slot) {
  if (slot >= 0 && slot < NetGame::kMaxPlayers) ReleaseBits(uint64_t{1} << slot);
}

void NetEvents::SendReliable(NetPktGroup& group, int d) {
  NetPlayer* player = NetGame::GetPlayer(d);
  if (player == nullptr) {
    group.WriteBits(0, 1);
    return;
  }
  const uint64_t bit = uint64_t{1} << d;
  const uint32_t confirmed = ConfirmedTurn(d, *player);
  if (confirmed != kEventNoTurn && player->mReliableBatchTurn != kEventNoTurn &&
      player->mReliableBatchTurn <= confirmed) {
    for (int i = player->mReliableCursor; i != player->mReliableBatchEnd; i = Next(i)) {
      gReliable[i].destMask &= ~bit;
    }
    player->mReliableCursor = player->mReliableBatchEnd;
    AdvanceTail();
    player->mReliableBatchTurn = kEventNoTurn;
    player->mReliableBatchNumber += 1;
  }
  if (player->mReliableBatchTurn == kEventNoTurn) {
    // A cursor the tail has passed (entries never meant for this player) restarts at the tail.
    if (Distance(gTail, player->mReliableCursor) > Distance(gTail, gHead)) player->mReliableCursor = gTail;
    if (player->mReliableCursor != gHead) {
      player->mReliableBatchTurn = NetTurns().hostTurnNumber;
      player->mReliableBatchEnd = gHead;
    }
  }
  if (player->mReliableBatchTurn == kEventNoTurn || player->mReliableCursor == player->mReliableBatchEnd) {
    group.WriteBits(0, 1);
    return;
  }
  group.WriteBits(1, 1);
  group.WriteBits(player->mReliableBatchNumber & 63u, 6);
  for (int i = player->mReliableCursor; i != player->mReliableBatchEnd; i = Next(i)) {
    ReliableEvent& e = gReliable[i];
    if (!(e.destMask & bit)) continue;
    group.WriteBits(1, 1);
    group.WriteBits(e.kind & 7u, 3);
    WriteReliablePayload(group, e);
  }
  group.WriteBits(0, 1);
}

uint32_t NetEvents::WidenBatchNumber(uint32_t bits, uint32_t last) {
  const uint32_t v = (last & ~63u) | (bits & 63u);
  if (last - (v - 64u) < 32u) return v - 64u;
  if ((v + 64u) - last < 32u) return v + 64u;
  return v;
}

bool NetEvents::ReceiveReliable(NetPktGroup& group) {
  if (group.ReadBits(1) == 0) return !group.Failed();
  const uint32_t number = WidenBatchNumber(group.ReadBits(6), gClientBatch);
  // The whole batch is read before any of it is acted on: a block broken part way is refused
  // whole, and the batch is still new when the host sends it again.
  static ReliableEvent events[kReliableRing];
  static VekMatrix matrices[kReliableRing];
  int count = 0;
  for (;;) {
    if (group.ReadBits(1) == 0) break;
    if (group.Failed() || count >= kReliableRing) return false;
    ReliableEvent& e = events[count];
    e = ReliableEvent{};
    e.kind = group.ReadBits(3);
    VekMatrix& matrix = matrices[count];
    matrix = VekMatrix(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  //
                       0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    if (!ReadReliablePayload(group, e, matrix) || group.Failed()) return false;
    ++count;
  }
  if (group.Failed()) return false;
  if (number <= gClientBatch) return true;
  gClientBatch = number;
  for (int i = 0; i < count; ++i) HandleReliable(events[i], matrices[i]);
  return true;
}

void NetEvents::QueueShot(const ShotEvent& shot) {
  gShots[gShotHead] = shot;
  gShots[gShotHead].kind = 0;
  gShotHead = (gShotHead + 1) % kUnreliableRing;
}

int NetEvents::UnreliableBudget(bool lan, bool commProblems) {
  if (commProblems) return 0;
  return (lan ? 2048 : 1024) - 8;
}

void NetEvents::SendUnreliable(NetPktGroup& group, int d, const VekVector3& center, bool fullState) {
  NetPlayer* player = NetGame::GetPlayer(d);
  if (player == nullptr) {
    group.WriteBits(0, 1);
    return;
  }
  struct Candidate {
    float distance;
    int index;
  };
  Candidate candidates[kMaxCandidates];
  int count = 0;
  for (int i = ((player->mEventCursor % kUnreliableRing) + kUnreliableRing) % kUnreliableRing;
       i != gShotHead && count < kMaxCandidates; i = (i + 1) % kUnreliableRing) {
    const float distance = ShotDistance(gShots[i], d, center);
    if (distance >= 0.0f) candidates[count++] = {distance, i};
  }
  // Nearest first; equal distances in the order they were queued.
  std::stable_sort(candidates, candidates + count,
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  const int budget = UnreliableBudget(NetComm::IsLAN(), NetUpdate::IsHostCommProblems());
  for (int i = 0; i < count; ++i) {
    if (!fullState && int(group.GetBytes()) >= budget) break;
    WriteShot(group, gShots[candidates[i].index]);
  }
  player->mEventCursor = gShotHead;
  group.WriteBits(0, 1);
}

bool NetEvents::ReceiveUnreliable(NetPktGroup& group) {
  for (int n = 0;; ++n) {
    if (group.ReadBits(1) == 0) break;
    if (group.Failed() || n >= kUnreliableRing) return false;
    if (!ReadShot(group)) return false;
  }
  return !group.Failed();
}

// ---- relay host ----

void NetEvents::BeginRelayedFeed() {
  gFeed.entryCount = 0;
  gFeed.shotCount = 0;
  for (int& last : gFeed.lastShared) last = -1;
}

namespace {

// An event of a batch new for client p goes into this host's ring for p: into an entry this
// feed already took for another client when that entry lies after p's last one, else into a
// new entry. Debris is built in this host's world, from which its updates take the pieces.
void TakeRelayed(const ReliableEvent& read, const VekMatrix& matrix, int p) {
  const uint64_t bit = uint64_t{1} << p;
  for (int at = gFeed.lastShared[p] + 1; at < gFeed.entryCount; ++at) {
    ReliableEvent& entry = gReliable[gFeed.entries[at]];
    if ((entry.destMask & bit) || entry.destMask == 0 || !SameEvent(entry, read)) continue;
    entry.destMask |= bit;
    gFeed.lastShared[p] = at;
    return;
  }
  if (read.kind == kCreateChunkCluster || read.kind == kCorrectChunkCluster) {
    // A cluster the primary no longer had carries nothing a client can use.
    if (!read.clusterPresent) return;
    ReliableEvent debris = read;
    HandleReliable(debris, matrix);
  }
  const int index = gHead;
  ReliableEvent* entry = QueueReliable(read.kind, bit);
  if (entry == nullptr) return;
  const uint64_t dest = entry->destMask;
  *entry = read;
  entry->destMask = dest;
  if (gFeed.entryCount < kReliableRing) {
    gFeed.entries[gFeed.entryCount] = index;
    gFeed.lastShared[p] = gFeed.entryCount++;
  }
}

}  // namespace

bool NetEvents::ReceiveRelayedReliable(NetPktGroup& group, int p, bool take) {
  if (group.ReadBits(1) == 0) return !group.Failed();
  const uint32_t bits = group.ReadBits(6);
  struct Read {
    ReliableEvent event;
    VekMatrix matrix;
  };
  std::vector<Read> batch;
  for (int n = 0;; ++n) {
    if (group.ReadBits(1) == 0) break;
    if (group.Failed() || n >= kReliableRing) return false;
    Read r{ReliableEvent{}, VekMatrix(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  //
                                      0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f)};
    r.event.kind = group.ReadBits(3);
    if (!ReadReliablePayload(group, r.event, r.matrix) || group.Failed()) return false;
    batch.push_back(r);
  }
  if (group.Failed()) return false;
  NetPlayer* player = NetGame::GetPlayer(p);
  if (!take || player == nullptr || p >= 64) return true;
  const uint32_t number = WidenBatchNumber(bits, player->mFeedBatchNumber);
  if (number <= player->mFeedBatchNumber) return true;  // taken from an earlier full state
  player->mFeedBatchNumber = number;
  for (const Read& r : batch) TakeRelayed(r.event, r.matrix, p);
  return true;
}

bool NetEvents::ReceiveRelayedShots(NetPktGroup& group, int p, bool take) {
  std::vector<ShotEvent> read;
  for (int n = 0;; ++n) {
    if (group.ReadBits(1) == 0) break;
    if (group.Failed() || n >= kUnreliableRing) return false;
    ShotEvent shot;
    if (!ReadRelayedShot(group, shot)) return false;
    read.push_back(shot);
  }
  if (group.Failed()) return false;
  if (!take || p < 0 || p >= 64) return true;
  const uint64_t bit = uint64_t{1} << p;
  for (const ShotEvent& shot : read) {
    bool shared = false;
    for (int at = 0; at < gFeed.shotCount && !shared; ++at) {
      ShotEvent& entry = gShots[gFeed.shots[at]];
      if ((entry.destMask & bit) || !SameShot(entry, shot)) continue;
      entry.destMask |= bit;
      shared = true;
    }
    if (shared) continue;
    const int index = gShotHead;
    QueueShot(shot);
    gShots[index].destMask = bit;
    if (gFeed.shotCount < kUnreliableRing) gFeed.shots[gFeed.shotCount++] = index;
  }
  return true;
}

int NetEvents::GetReliableHead() { return gHead; }
int NetEvents::GetReliableTail() { return gTail; }
const ReliableEvent& NetEvents::GetReliable(int index) { return gReliable[index & (kReliableRing - 1)]; }
int NetEvents::GetShotHead() { return gShotHead; }
const ShotEvent& NetEvents::GetShot(int index) { return gShots[index & (kUnreliableRing - 1)]; }
uint32_t NetEvents::GetClientBatchNumber() { return gClientBatch; }
