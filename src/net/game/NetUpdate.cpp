#include "net/game/NetUpdate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "core/MemoryPool.h"
#include "core/VekError.h"
#include "core/VekMatrix.h"
#include "core/VekToldCount.h"
#include "core/VekValues.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "net/game/AtleastOnce.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetEntityTable.h"
#include "net/game/NetEvents.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetPredict.h"
#include "net/game/NetSendList.h"
#include "net/game/NetStaticObjects.h"
#include "net/game/detail/NetGameState.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/SpawnManager.h"
#include "rules/StatsManager.h"
#include "vehicle/EntityGorvakClass.h"
#include "view/Trackable.h"
#include "view/Tracker.h"

namespace {

constexpr uint32_t kUpdateNoTurn = UINT32_MAX;
constexpr uint32_t kEndSlot = 63;      // the end of a slot list, and "no slot"
constexpr int kMaxSlots = 63;          // dynamic objects per destination
constexpr int kMaxStatics = 128;       // static replicated objects
constexpr int kMaxReferences = 128;
constexpr int kMaxPlayerMoves = 5;
constexpr uint32_t kNoIndex = 255;
// The game's ends an update tells of, as the set-up's game error shows them.
constexpr const char* kHostQuitKey = "ifs.mp.joinerrors.hostquit";
constexpr const char* kBootedKey = "ifs.mp.joinerrors.booted";
constexpr int kGameErrorLevel = 6;
constexpr uint32_t kSoldierClassRtti = EntitySoldierClass::rttiHashEntitySoldierClass;
constexpr uint32_t kGorvakClassRtti = EntityGorvakClass::rttiHashEntityGorvakClass;
constexpr uint32_t kCommandWalkerClassRtti = VekHash("CommandWalkerClass").Get();
constexpr uint32_t kCommandHoverClassRtti = VekHash("CommandHoverClass").Get();

// The message's cursor (one message at a time, main thread).
int gCurDst = -1;
uint32_t gAlignCount = 0;
bool gSaveObjState = false;
bool gHostCommProblems = false;
bool gFullState = false;  // the message is the relay feed (the primary host's full state)

MemoryPool gStatePool("NetObjState");

// The host's slot of every object the destination holds after the update being written.
struct LiveSlot {
  uint32_t handle;
  uint32_t slot;
};
LiveSlot gLiveSlots[64];
int gLiveSlotCount = 0;
VekVector3 gSendCenter{0.0f, 0.0f, 0.0f};
// The point 20 units ahead of the destination's view, and the soldiers given full precision
// for being near it in the update being written.
VekVector3 gCameraFrontPos{0.0f, 0.0f, 0.0f};
NetSoldierLod gSoldierLod{gCameraFrontPos};

// Client side.
NetObjStateMap* gClientLast = nullptr;
NetObjStateMap* gClientNext = nullptr;
int gClientSwitchObjects = 0;
uint32_t gClientSwitchTurn = kUpdateNoTurn;
// Where each local player's camera was at the end of the last update read.
VekVector3 gLocalPos[2] = {};

// An update this client cannot follow is refused and the next one repairs the client (its
// baseline and create lists); a host that goes on sending such updates (class data that differ
// from this machine's) must not fill the log, one line per update: the first refusals of a
// session are told, then one line says that the rest are not.
VekToldCount gRefusalsTold(8);

bool IsStaticType(int type) { return NetStaticObjects::IsStaticType(type); }
bool IsCommandCarrierType(int type) { return type == 12 || type == 13; }

uint8_t IndexOrNone(int value) { return value >= 0 && value < 255 ? uint8_t(value) : uint8_t(kNoIndex); }
int NoneOrIndex(uint8_t value) { return value == kNoIndex ? -1 : int(value); }

int TeamIndex(int team) { return team >= 0 && team < int(NetCodecs::kNoTeam) ? team : int(NetCodecs::kNoTeam); }

int CharacterIndex(const Character* character) {
  const SpawnManager* spawns = SpawnManager::Instance();
  return character && spawns ? spawns->GetCharacterIndex(character) : -1;
}

// The host's slot references of one update: which slot each listed object has.
struct SlotRef {
  uint32_t handle;
  uint32_t slot;
  bool created;
};
struct SlotRefs {
  SlotRef refs[kMaxReferences];
  int count = 0;
  const SlotRef* Find(uint32_t handle) const {
    for (int i = 0; i < count; ++i) {
      if (refs[i].handle == handle) return &refs[i];
    }
    return nullptr;
  }
  void Add(uint32_t handle, uint32_t slot, bool created) {
    if (count < kMaxReferences) refs[count++] = {handle, slot, created};
  }
};

// ---- writer ----

void WriteCreateRecord(NetPktGroup& group, GameObject* object) {
  const EntityClass* definition = object->GetEntityClass();
  group.WriteBits(definition ? uint32_t(definition->GetIndex()) & 0xFFu : 0u, 8);
  const Controllable* control = object->GetControllable();
  const bool hasPlayer = control != nullptr && control->GetLastPlayerIndex() >= 0;
  group.WriteBits(hasPlayer ? 1 : 0, 1);
  if (hasPlayer) {
    group.WriteBits(uint32_t(control->GetLastPlayerIndex()) & 63u, 6);
    group.WriteBits(control->GetLastPlayerIndex() == control->GetPlayerIndex() ? 1 : 0, 1);
  }
  const VekMatrix& m = object->GetMatrix();
  NetCodecs::WriteQuaternion(group, VekQuaternion(m));
  NetCodecs::WritePositionVector(group, m.GetTranslation());
  const int type = object->GetEntityType();
  // Decided by the class, as the reader decides it from the class it builds.
  if (definition != nullptr && (definition->IsRtti(kSoldierClassRtti) || definition->IsRtti(kGorvakClassRtti))) {
    NetCodecs::WriteCharacter(group, control ? control->GetCharacter() : nullptr);
  }
  if (IsCommandCarrierType(type)) {
    const CommandPost* post = CommandPost::FindPostByObject(object);
    group.WriteBits(post ? uint32_t(post->GetIndex()) & 15u : 0u, 4);
  }
  group.WriteBits(uint32_t(TeamIndex(object->GetTeam())), 3);
  object->WriteCreate(group);
}

void FillFromObject(NetObjState& state, GameObject* object) {
  state.mHandleId = object->GetHandleId();
  const EntityClass* definition = object->GetEntityClass();
  state.mClassIndex = definition ? uint8_t(definition->GetIndex()) : 0;
  state.mTeam = uint8_t(TeamIndex(object->GetTeam()));
  state.mPerceivedTeam = uint8_t(TeamIndex(object->GetPerceivedTeam()));
  state.mPosition = object->GetMatrix().GetTranslation();
  if (const Controllable* control = object->GetControllable()) {
    state.mPlayer = IndexOrNone(control->GetPlayerIndex());
    state.mLastPlayer = IndexOrNone(control->GetLastPlayerIndex());
    state.mCharacterIndex = IndexOrNone(CharacterIndex(control->GetCharacter()));
  }
}

bool IsSoldierClassIndex(uint32_t index) {
  const EntityClass* definition = EntityClass::FindByIndex(int(index));
  return definition != nullptr && definition->IsRtti(kSoldierClassRtti);
}

// Whether a client can build the object from a create record: a dynamic object travels under
// its class's registry index, which the record carries in 8 bits. One of a class registered past
// them would be built as another class (and its state misread); it is not sent. Static objects
// travel by their own registry index.
bool CanCreateOnClient(const GameObject* object) {
  if (IsStaticType(object->GetEntityType())) return true;
  const EntityClass* definition = object->GetEntityClass();
  return definition != nullptr && definition->GetIndex() >= 0 &&
         definition->GetIndex() < EntityClass::kNetworkIndexLimit;
}

void WriteObjects(NetPktGroup& group, int d, GameObject* const* sendList, int sendCount, int budget) {
  NetPlayer& player = *NetGame::GetPlayer(d);
  gSoldierLod = NetSoldierLod(gCameraFrontPos);
  NetObjStateMap* acked = NetUpdate::GetAckedMap(d);
  NetObjStateMap* pending = NetUpdate::GetPendingMap(d);
  const uint32_t turn = NetTurns().hostTurnNumber;
  GameObject* list[kMaxSlots];
  int count = 0;
  for (int i = 0; i < sendCount && count < kMaxSlots; ++i) {
    if (sendList[i] != nullptr && CanCreateOnClient(sendList[i])) list[count++] = sendList[i];
  }
  // Two runs of one recorded session are compared by what each update holds.
  VekValues::Check(kValuesFull, gSendCenter.x);
  SlotRefs refs;
  for (int s = 0; s < kMaxSlots; ++s) {
    if (const NetObjState* a = acked->mStates[s]) refs.Add(a->mHandleId, uint32_t(s), false);
  }
  bool kept[NetObjStateMap::kSlots] = {};
  for (int i = 0; i < count; ++i) {
    VekValues::Check(kValuesFull, list[i]->GetHandleId());
    if (const SlotRef* ref = refs.Find(list[i]->GetHandleId())) {
      acked->mStates[ref->slot]->mTurn = turn;
      kept[ref->slot] = true;
    }
  }
  // Removals: soldiers' slots first, then the rest, each in slot order.
  bool anyRemoval = false;
  for (int pass = 0; pass < 2; ++pass) {
    for (int s = 0; s < kMaxSlots; ++s) {
      const NetObjState* a = acked->mStates[s];
      if (a == nullptr || kept[s] || IsSoldierClassIndex(a->mClassIndex) != (pass == 0)) continue;
      if (!anyRemoval) group.WriteBits(1, 1);
      anyRemoval = true;
      group.WriteBits(uint32_t(s), 6);
      VekValues::Check(kValuesFull, uint32_t(s));
    }
  }
  if (anyRemoval) {
    group.WriteBits(kEndSlot, 6);
  } else {
    group.WriteBits(0, 1);
  }
  // Creates, in send order; new slots from a counter that passes over kept slots.
  bool anyCreate = false;
  int next = 0;
  for (int i = 0; i < count; ++i) {
    GameObject* object = list[i];
    if (IsStaticType(object->GetEntityType())) continue;
    const SlotRef* ref = refs.Find(object->GetHandleId());
    if (ref == nullptr) {
      while (next < kMaxSlots && kept[next]) ++next;
      if (next >= kMaxSlots) break;
      if (!anyCreate) group.WriteBits(1, 1);
      anyCreate = true;
      group.WriteBits(uint32_t(next), 6);
      VekValues::Check(kValuesFull, uint32_t(next));
      refs.Add(object->GetHandleId(), uint32_t(next), true);
      ++next;
      WriteCreateRecord(group, object);
      ref = refs.Find(object->GetHandleId());
    }
    if (gSaveObjState) {
      NetObjState& p = pending->At(int(ref->slot));
      const NetObjState* a = ref->created ? nullptr : acked->mStates[ref->slot];
      FillFromObject(p, object);
      if (a) p.mTeam = a->mTeam;
      VekValues::Check(kValuesFull, ref->slot);
      VekValues::Check(kValuesFull, p.mHandleId);
    }
  }
  if (anyCreate) {
    group.WriteBits(kEndSlot, 6);
  } else {
    group.WriteBits(0, 1);
  }
  gLiveSlotCount = 0;
  for (int i = 0; i < refs.count && gLiveSlotCount < 64; ++i) {
    const SlotRef& ref = refs.refs[i];
    if (!ref.created && !kept[ref.slot]) continue;
    gLiveSlots[gLiveSlotCount++] = {ref.handle, ref.slot};
    // A slot's age belongs to the object holding it: one that takes over a freed slot starts
    // at 0 instead of climbing on its predecessor's starvation. A create repeated until the
    // destination confirms it keeps the same holder, so its age goes on counting.
    if (player.mObjectAgeHandle[ref.slot] != ref.handle) {
      player.mObjectAgeHandle[ref.slot] = ref.handle;
      player.mObjectAge[ref.slot] = 0;
    }
  }
  // Objects starved by the budget climb to positions 6 and then 8, with what they depend on.
  NetSendList order;
  order.Assign(list, count);
  order.Promote([&](const GameObject* object) {
    const SlotRef* ref = refs.Find(object->GetHandleId());
    return ref ? int(player.mObjectAge[ref->slot]) : -1;
  });
  // Object records while the message holds at most the budget; the rest age (wrapping).
  for (int i = 0; i < order.Count(); ++i) {
    GameObject* object = order.At(i);
    if (IsStaticType(object->GetEntityType())) {
      // A static object is named by its registry index; one without a record is not sent.
      // A promotion's nominations stay to the objects the list carries.
      const int index = NetStaticObjects::IndexOf(object->GetHandleId());
      const bool listed = std::find(list, list + count, object) != list + count;
      if (index < 0 || !listed || group.GetBytes() > budget) continue;
      group.WriteBits(1, 1);  // static
      group.WriteBits(uint32_t(index), 7);
      object->WriteObject(group, nullptr);
      NetUpdate::MarkWriteAlign(group);
      if (NetUpdate::sRecordHook) {
        NetUpdate::sRecordHook(d, turn, NetUpdate::kStaticRecordSlot + uint32_t(index), *object);
      }
      continue;
    }
    const SlotRef* ref = refs.Find(object->GetHandleId());
    if (ref == nullptr) continue;
    if (group.GetBytes() > budget) {
      ++player.mObjectAge[ref->slot];
      continue;
    }
    player.mObjectAge[ref->slot] = 0;
    group.WriteBits(0, 1);  // dynamic
    group.WriteBits(ref->slot, 6);
    NetObjState* baseline = ref->created ? nullptr : acked->mStates[ref->slot];
    object->WriteObject(group, baseline);
    if (gSaveObjState) {
      NetObjState& p = pending->At(int(ref->slot));
      p.mOrientation = VekQuaternion(object->GetMatrix());
      p.mPosition = object->GetMatrix().GetTranslation();
      p.mTeam = uint8_t(TeamIndex(object->GetTeam()));
      p.mPerceivedTeam = uint8_t(TeamIndex(object->GetPerceivedTeam()));
    }
    NetUpdate::MarkWriteAlign(group);
    if (NetUpdate::sRecordHook) NetUpdate::sRecordHook(d, turn, ref->slot, *object);
  }
  group.WriteBits(0, 1);
  group.WriteBits(kEndSlot, 6);
}

// The object player d's camera follows in the current world, null without one.
const GameObject* FollowedObject(int d) {
  const Tracker* tracker = Tracker::GetTracker(d);
  Trackable* followed = tracker ? tracker->GetFollowed() : nullptr;
  return followed ? followed->GetGameObject() : nullptr;
}

// The point a destination looks from: the object its camera follows, with that object's
// forward axis; the origin without one.
void PointOfInterest(int d, VekVector3& center, VekVector3& axis) {
  center = VekVector3{0.0f, 0.0f, 0.0f};
  axis = VekVector3{0.0f, 0.0f, 1.0f};
  if (const GameObject* object = FollowedObject(d)) {
    center = object->GetMatrix().GetTranslation();
    axis = object->GetMatrix().GetZAxis();
  }
}

// The player-moves block: the axes of the last host turn's moves of the (at most five) other
// playing players whose cameras follow an object nearest to d's, nearest first (equal
// distances by slot), so that d predicts them moving; it ends with d's own slot.
void WritePlayerMoves(NetPktGroup& group, int d) {
  VekVector3 center{0.0f, 0.0f, 0.0f};
  if (const GameObject* own = FollowedObject(d)) center = own->GetMatrix().GetTranslation();
  struct Near {
    float distance;
    int slot;
  };
  Near nearest[kMaxPlayerMoves];
  int count = 0;
  for (int slot = 0; slot < netCurMaxPlayers && slot < NetGame::kMaxPlayers; ++slot) {
    if (slot == d || !((hostPlayingMask >> slot) & 1u)) continue;
    const GameObject* object = FollowedObject(slot);
    if (object == nullptr) continue;
    const VekVector3 offset = object->GetMatrix().GetTranslation() - center;
    const float distance = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    int at = count;
    while (at > 0 && nearest[at - 1].distance > distance) --at;
    if (at >= kMaxPlayerMoves) continue;
    for (int i = std::min(count, kMaxPlayerMoves - 1); i > at; --i) nearest[i] = nearest[i - 1];
    nearest[at] = {distance, slot};
    count = std::min(count + 1, kMaxPlayerMoves);
  }
  const NetTurn& turn = NetHostTurn(NetTurns().hostTurnNumber - 1);
  for (int i = 0; i < count; ++i) {
    const ProcessedInputs& move = turn.moves[nearest[i].slot];
    group.WriteBits(uint32_t(nearest[i].slot), 6);
    WriteFixed(StickAxisConvert{}, group, move.axes[0]);
    WriteFixed(StickAxisConvert{}, group, move.axes[1]);
    WriteFixed(MouseAxisConvert{}, group, move.axes[2]);
    WriteFixed(MouseAxisConvert{}, group, move.axes[3]);
  }
  group.WriteBits(uint32_t(d) & 63u, 6);
}

// The spawn timer: present while d's character is a player's and has no unit (it waits to
// spawn), with the countdown d's spawn screen is to show (the turn it was taken, its seconds
// as float bits) and whether the character's respawn delay still runs (0 or more).
void WriteSpawnTimer(NetPktGroup& group, int d) {
  const SpawnManager* spawns = SpawnManager::Instance();
  Character* character = spawns ? spawns->FindPlayer(d) : nullptr;
  if (character == nullptr || character->GetPlayerIndex() < 0 || character->GetUnit() != nullptr) {
    group.WriteBits(0, 1);
    return;
  }
  uint32_t turn = 0;
  float seconds = 0.0f;
  if (NetGame::sFrameHooks.spawnCountdown != nullptr) {
    NetGame::sFrameHooks.spawnCountdown(character, turn, seconds);
  }
  uint32_t bits = 0;
  std::memcpy(&bits, &seconds, sizeof bits);
  group.WriteBits(1, 1);
  group.WriteBits(turn, 32);
  group.WriteBits(bits, 32);
  group.WriteBits(character->GetRespawnTimer() >= 0.0f ? 1 : 0, 1);
}

// What an update and a relay-feed player section tell destination d after the at-least-once
// block: the player moves, pings, capture display, statistics challenge, spawn timer, events
// and chat, with their markers.
void WriteDestinationFields(NetPktGroup& group, int d) {
  WritePlayerMoves(group, d);
  NetGame::WritePingData(group, d);
  WriteCaptureDisplay(group, CaptureDisplayFor(d));
  NetUpdate::MarkWriteAlign(group);
  StatsManager::WriteStatsChallenge(d, group);
  WriteSpawnTimer(group, d);
  NetUpdate::MarkWriteAlign(group);
  // A feed section passes events and chat on only for a relay's client: the primary host's own
  // clients have theirs from its own updates, which must not find them spent by the feed.
  const bool events = !gFullState || netgame::IsRelayClient(d);
  if (events) {
    NetEvents::SendReliable(group, d);
  } else {
    group.WriteBits(0, 1);
  }
  NetUpdate::MarkWriteAlign(group);
  netgame::WriteChatBlock(group, events ? d : -1);
  if (!events) {
    group.WriteBits(0, 1);
    return;
  }
  // The feed has no objects block to set d's point of interest: the shots are chosen around
  // the point its objects block would have used.
  if (gFullState) {
    VekVector3 axis;
    PointOfInterest(d, gSendCenter, axis);
  }
  NetEvents::SendUnreliable(group, d, gSendCenter, gFullState);
}

// ---- reader ----

using ReadResult = NetUpdate::ReadResult;

// The player's character takes the new object as its own: his unit, his vehicle (the one he sat
// in lets him go) or his remote unit (likewise), with his unit as the pilot of the last two.
void GiveToPlayer(GameObject* object, int player) {
  Controllable* control = object->GetControllable();
  const SpawnManager* spawns = SpawnManager::Instance();
  Character* c = spawns && control && player >= 0 ? spawns->FindPlayer(player) : nullptr;
  if (c == nullptr) return;
  switch (control->GetPilotType()) {
    case ControllableClass::kPilotSelf:
      c->SetUnit(control);
      break;
    case ControllableClass::kPilotVehicle:
      if (Controllable* old = c->GetVehicle(); old != nullptr && old != control) old->SetPilot(nullptr);
      c->SetVehicle(control);
      control->SetPilot(c->GetUnit());
      break;
    case ControllableClass::kPilotRemote:
      if (GameObject* old = c->GetRemote(); old != nullptr && old != object) {
        if (Controllable* unit = old->GetControllable()) unit->SetPilot(nullptr);
      }
      c->SetRemote(object);
      control->SetPilot(c->GetUnit());
      break;
    default:
      return;
  }
  control->AssignCharacter(c);
}

// A unit built with its character: the seats the character held let him go, and the unit is
// his, piloting itself.
void GiveToCharacter(GameObject* object, Character* character) {
  if (Controllable* vehicle = character->GetVehicle(); vehicle != nullptr && vehicle->GetPilot() != nullptr) {
    vehicle->SetPilot(nullptr);
    character->SetVehicle(nullptr);
  }
  if (GameObject* remote = character->GetRemote()) {
    Controllable* unit = remote->GetControllable();
    if (unit != nullptr && unit->GetPilot() != nullptr) {
      unit->SetPilot(nullptr);
      character->SetRemote(nullptr);
    }
  }
  Controllable* control = object->GetControllable();
  if (control == nullptr || control->GetPilotType() != ControllableClass::kPilotSelf) return;
  character->SetUnit(control);
  control->SetPilot(control);
  control->AssignCharacter(character);
}

// Builds a replicated object in the client world; null when its class cannot.
GameObject* CreateObject(uint32_t slot, EntityClass* definition, int lastPlayer, int player,
                         const VekQuaternion& q, const VekVector3& p, Character* character, int team) {
  EntityDesc desc;
  desc.matrix = VekMatrix(q, p);
  desc.playerIndex = player;
  // A character that comes with its unit takes its turns again.
  if (character != nullptr && !character->IsThreadActive()) character->ActivateThread(0, kThreadTurn);
  // The relay feed rebuilds a host-world object under the primary host's handle id; it has
  // no client slot and no smoothing record.
  const uint32_t counter = gFullState ? VekHandled::SetNextHandleId(slot) : 0;
  Entity* entity = definition->Build(desc);
  if (gFullState) VekHandled::SetNextHandleId(counter);
  if (entity == nullptr) return nullptr;
  GameObject* object = entity->GetGameObject();
  if (object == nullptr) {
    delete entity;
    return nullptr;
  }
  object->SetTeam(team);
  object->SetPerceivedTeam(team);
  if (Controllable* control = object->GetControllable(); control != nullptr && lastPlayer != player) {
    control->SetLastPlayerIndex(lastPlayer);
  }
  GiveToPlayer(object, player);
  if (gFullState) {
    if (character != nullptr) GiveToCharacter(object, character);
    object->Init();
    return object;
  }
  object->SetNetSlot(int(slot));
  if (NetClientObjects::Bind(int(slot), object, NetTurns().clientHostTurnNumber) == nullptr) {
    NetClientObjects::Unlink(object);
    delete object;
    return nullptr;
  }
  VekValues::Check(kValuesFull, slot);
  VekValues::Check(kValuesFull, object->GetHandleId());
  if (character != nullptr) GiveToCharacter(object, character);
  object->Init();
  // What is drawn starts where the object was made.
  SmoothInfo& smooth = NetPredict::GetSmoothInfo(int(slot));
  const int type = object->GetEntityType();
  smooth.kind = type == 1 ? SmoothInfo::kSoldier : type == 3 || type == 4 || type == 13 ? SmoothInfo::kWalker
                                                                                         : SmoothInfo::kVehicle;
  smooth.owner = lastPlayer;
  smooth.ResetMat(desc.matrix);
  if (gSaveObjState && gClientNext != nullptr) {
    NetObjState& s = gClientNext->At(int(slot));
    s = NetObjState{};
    s.mHandleId = object->GetHandleId();
    s.mClassIndex = uint8_t(definition->GetIndex());
    s.mPlayer = IndexOrNone(player);
    s.mLastPlayer = IndexOrNone(lastPlayer);
    s.mCharacterIndex = IndexOrNone(CharacterIndex(character));
    s.mTeam = s.mPerceivedTeam = uint8_t(team);
    s.mOrientation = q;
    s.mPosition = p;
  }
  return object;
}

bool HasPlayer(GameObject* object, int player) {
  for (Controllable* seat : object->GetControllables()) {
    if (seat->GetPlayerIndex() == player) return true;
  }
  return false;
}

// The client world's pools are fixed: an object that left its slot in this update (waiting in
// the create pool) and is of the kind about to be built is destroyed first, preferably the one
// that belonged to the same player, so that its pool has room for the new one. Without this a
// full pool (a create record repeated until the host's baseline holds the object, a vehicle
// that replaced a destroyed one) refuses the new object.
void TakeRoomFromPool(NetObj** pool, int count, const EntityClass* definition, int player) {
  int chosen = -1;
  for (int i = 0; i < count; ++i) {
    if (pool[i] == nullptr || pool[i]->mObject == nullptr) continue;
    const EntityClass* own = pool[i]->mObject->GetEntityClass();
    if (own == nullptr || own->GetDerivedRtti() != definition->GetDerivedRtti()) continue;
    chosen = i;
    if (player >= 0 && HasPlayer(pool[i]->mObject, player)) break;
  }
  if (chosen < 0) return;
  NetClientObjects::Remove(pool[chosen]);
  pool[chosen] = nullptr;
}

// A local player's new object is seen as his profile prefers: in first person or not.
void TakeProfileView(int player) {
  if (player < 0 || NetComm::GetJoystickIndex(player) < 0) return;
  const int wanted = NetGame::sFrameHooks.profileFirstPerson ? NetGame::sFrameHooks.profileFirstPerson() : -1;
  const Tracker* tracker = Tracker::GetTracker(player);
  if (wanted < 0 || tracker == nullptr) return;
  if (tracker->IsFirstPerson() != (wanted == 1)) Tracker::SetFirstPersonView(player, wanted == 1);
}

// A create record; kStopped when the class is unknown or cannot build.
ReadResult ReadCreate(NetPktGroup& group, uint32_t slot, NetObj** pool, int poolCount,
                      GameObject** built) {
  const uint32_t classIndex = group.ReadBits(8);
  int lastPlayer = -1;
  int player = -1;
  if (group.ReadBits(1) == 1) {
    lastPlayer = int(group.ReadBits(6));
    if (group.ReadBits(1) == 1) player = lastPlayer;
  }
  VekQuaternion q;
  NetCodecs::ReadQuaternion(group, q);
  VekVector3 p{0.0f, 0.0f, 0.0f};
  NetCodecs::ReadPositionVector(group, p);
  if (group.Failed()) return ReadResult::kMalformed;
  if (lastPlayer >= NetGame::kMaxPlayers) {
    if (NetUpdate::TellRefusal()) {
      VEK_WARN("network: an update creates an object for player %d, beyond the %d a session has", lastPlayer,
               int(NetGame::kMaxPlayers));
    }
    return ReadResult::kStopped;
  }
  EntityClass* definition = EntityClass::FindByIndex(int(classIndex));
  if (definition == nullptr) {
    if (NetUpdate::TellRefusal()) VEK_WARN("network: an update names class %u, which this client does not have", classIndex);
    return ReadResult::kStopped;
  }
  Character* character = nullptr;
  if (definition->IsRtti(kSoldierClassRtti) || definition->IsRtti(kGorvakClassRtti)) {
    character = NetCodecs::ReadCharacter(group);
  }
  if (definition->IsRtti(kCommandWalkerClassRtti) || definition->IsRtti(kCommandHoverClassRtti)) {
    CommandPost::ForceIndex(int(group.ReadBits(4)));
  }
  uint32_t team = group.ReadBits(3);
  if (team == NetCodecs::kNoTeam) team = 0;
  if (group.Failed()) return ReadResult::kMalformed;
  // A player's unit comes on the side the host put him on: his start side follows it.
  if (character != nullptr && lastPlayer >= 0 && (team == 1 || team == 2) &&
      int(team) != NetGame::GetStartTeam(lastPlayer)) {
    NetGame::SetStartTeam(lastPlayer, int(team));
    character->SelectTeam(int(team));
  }
  // A bot's unit of a class with a name of its own (a hero) names the bot, as the host's took it.
  if (character != nullptr && lastPlayer < 0) character->TakeUnitName(definition);
  TakeRoomFromPool(pool, poolCount, definition, player);
  GameObject* object =
      CreateObject(slot, definition, lastPlayer, player, q, p, character, int(team));
  if (object == nullptr) {
    if (NetUpdate::TellRefusal()) {
      VEK_WARN("network: the client could not build an object of class %u (%s %08X)", classIndex,
               definition->GetDerivedRttiName(), definition->GetTypeId());
    }
    return ReadResult::kStopped;
  }
  object->ReadCreate(group);
  TakeProfileView(lastPlayer);
  if (built != nullptr) *built = object;
  return group.Failed() ? ReadResult::kMalformed : ReadResult::kRead;
}

// ---- the relay feed's objects block ----

// The relay feed names a mobile object by its whole handle id (0 ends the list), which the
// relay host's copy keeps.
constexpr int kRelayHandleBits = 32;

bool IsRelayedType(int type) { return type >= 1 && type <= 14 && type != 4 && type != 11; }

void WriteRelayObjects(NetPktGroup& group) {
  const NetEntityTable& table = NetGame::GetNetEntities();
  // Soldiers first, then the rest, each in table order.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i <= table.GetHighWater(); ++i) {
      const NetEntityTable::Record& record = table.GetRecord(i);
      GameObject* object = record.next == NetEntityTable::kInUse ? record.object : nullptr;
      if (object == nullptr) continue;
      const int type = object->GetEntityType();
      if (!IsRelayedType(type) || (type == 1) != (pass == 0) || !CanCreateOnClient(object)) continue;
      const CollisionObject* collision = object->GetCollisionObject();
      if (collision == nullptr || !collision->IsInCollisionList()) continue;
      if (IsStaticType(type)) {
        const int index = NetStaticObjects::IndexOf(object->GetHandleId());
        if (index < 0) continue;
        group.WriteBits(1, 1);
        group.WriteBits(uint32_t(index), 7);
      } else {
        if (object->GetHandleId() == 0) continue;
        group.WriteBits(0, 1);
        group.WriteBits(object->GetHandleId(), kRelayHandleBits);
        WriteCreateRecord(group, object);
      }
      object->WriteObject(group, nullptr);
      NetUpdate::MarkWriteAlign(group);
    }
  }
  group.WriteBits(0, 1);
  group.WriteBits(0, kRelayHandleBits);
}

ReadResult ReadRelayObjects(NetPktGroup& group) {
  for (int n = 0;; ++n) {
    if (n > NetEntityTable::kCapacity + kMaxStatics) return ReadResult::kMalformed;
    const bool isStatic = group.ReadBits(1) == 1;
    GameObject* object = nullptr;
    if (isStatic) {
      const uint32_t index = group.ReadBits(7);
      if (group.Failed()) return ReadResult::kMalformed;
      // The relay host's own level object stands for the primary's.
      object = NetStaticObjects::Host(index);
      if (object == nullptr) {
        if (NetUpdate::TellRefusal()) {
          VEK_WARN("network: the full state names static object %u, which this relay does not have", index);
        }
        return ReadResult::kStopped;
      }
    } else {
      const uint32_t handle = group.ReadBits(kRelayHandleBits);
      if (group.Failed()) return ReadResult::kMalformed;
      if (handle == 0) return ReadResult::kRead;
      const ReadResult r = ReadCreate(group, handle, nullptr, 0, &object);
      if (r != ReadResult::kRead) return r;
    }
    object->ReadObject(group, nullptr);
    if (!NetUpdate::CheckReadAlign(group)) return ReadResult::kMalformed;
  }
}

ReadResult ReadObjects(NetPktGroup& group) {
  NetObjStateMap* baseline = gClientLast;
  NetObj* createPool[NetClientObjects::kSlots] = {};
  int poolCount = 0;
  bool removed[NetClientObjects::kSlots] = {};
  // Removal list.
  if (group.ReadBits(1) == 1) {
    for (int n = 0;; ++n) {
      const uint32_t slot = group.ReadBits(6);
      if (group.Failed()) return ReadResult::kMalformed;
      if (slot == kEndSlot) break;
      if (n >= kMaxSlots) return ReadResult::kMalformed;
      VekValues::Check(kValuesFull, slot);
      NetClientObjects::Remove(NetClientObjects::Get(slot));
      removed[slot] = true;
    }
  }
  // Records whose slot the baseline no longer holds leave it. A record whose object died some
  // other way names nothing: it goes, and the baseline builds the slot's object again.
  for (uint32_t s = 0; s < uint32_t(kMaxSlots); ++s) {
    NetObj* record = NetClientObjects::Get(s);
    if (record == nullptr) continue;
    if (record->mObject == nullptr) {
      NetClientObjects::Remove(record);
      continue;
    }
    const NetObjState* b = baseline->mStates[s];
    if (b != nullptr && b->mHandleId == record->mObject->GetHandleId()) continue;
    NetClientObjects::Detach(record);
    if (IsCommandCarrierType(record->mObject->GetEntityType())) {
      NetClientObjects::Remove(record);
    } else {
      createPool[poolCount++] = record;
    }
  }
  const auto disposePool = [&] {
    for (int i = 0; i < poolCount; ++i) NetClientObjects::Remove(createPool[i]);
    poolCount = 0;
  };
  // Create list.
  if (group.ReadBits(1) == 1) {
    for (int n = 0;; ++n) {
      const uint32_t slot = group.ReadBits(6);
      if (group.Failed()) {
        disposePool();
        return ReadResult::kMalformed;
      }
      if (slot == kEndSlot) break;
      if (n >= kMaxSlots) {
        disposePool();
        return ReadResult::kMalformed;
      }
      if (NetClientObjects::Get(slot) != nullptr) {
        if (NetUpdate::TellRefusal()) VEK_WARN("network: an update creates an object in the occupied slot %u", slot);
        disposePool();
        return ReadResult::kStopped;
      }
      const ReadResult r = ReadCreate(group, slot, createPool, poolCount, nullptr);
      if (r != ReadResult::kRead) {
        disposePool();
        return r;
      }
    }
  }
  disposePool();
  // Rebuild what the baseline holds and this client lost.
  for (int s = 0; s < kMaxSlots; ++s) {
    NetObjState* b = baseline->mStates[s];
    if (b == nullptr || removed[s] || NetClientObjects::Get(uint32_t(s)) != nullptr) continue;
    EntityClass* definition = EntityClass::FindByIndex(b->mClassIndex);
    if (definition == nullptr) return ReadResult::kStopped;
    Character* character = nullptr;
    const SpawnManager* spawns = SpawnManager::Instance();
    if (spawns && b->mCharacterIndex != kNoIndex &&
        (definition->IsRtti(kSoldierClassRtti) || definition->IsRtti(kGorvakClassRtti))) {
      character = spawns->GetCharacter(b->mCharacterIndex);
    }
    GameObject* object = CreateObject(uint32_t(s), definition, NoneOrIndex(b->mLastPlayer),
                                      NoneOrIndex(b->mPlayer), b->mOrientation, b->mPosition,
                                      character, b->mTeam);
    if (object == nullptr) return ReadResult::kStopped;
    b->mHandleId = object->GetHandleId();
  }
  // Object records until the end marker.
  const uint32_t turn = NetTurns().clientHostTurnNumber;
  int statics = 0;
  for (int n = 0;; ++n) {
    const bool isStatic = group.ReadBits(1) == 1;
    if (isStatic) {
      const uint32_t index = group.ReadBits(7);
      if (group.Failed() || ++statics > kMaxStatics) return ReadResult::kMalformed;
      const GameObject* host = NetStaticObjects::Host(index);
      if (host == nullptr) {
        if (NetUpdate::TellRefusal()) {
          VEK_WARN("network: an update names static object %u, which this client does not have", index);
        }
        return ReadResult::kStopped;
      }
      GameObject* copy = NetStaticObjects::Copy(index);
      if (copy == nullptr) {
        // Nothing can be read past a record that has no reader: this and every later update
        // stop here, and a host none of whose updates can be read is given up as silent.
        if (NetUpdate::TellRefusal()) {
          VEK_WARN("network: the client has no copy of the static %s (object %u); no update can be read past it",
                   host->GetDerivedRttiName(), index);
        }
        return ReadResult::kMalformed;
      }
      copy->ReadObject(group, nullptr);
      if (!NetUpdate::CheckReadAlign(group)) return ReadResult::kMalformed;
      if (NetUpdate::sRecordHook) NetUpdate::sRecordHook(-1, turn, NetUpdate::kStaticRecordSlot + index, *copy);
      continue;
    }
    const uint32_t slot = group.ReadBits(6);
    if (group.Failed()) return ReadResult::kMalformed;
    if (slot == kEndSlot) break;
    if (n - statics >= kMaxSlots) return ReadResult::kMalformed;
    NetObj* record = NetClientObjects::Get(slot);
    if (record == nullptr || record->mObject == nullptr) {
      if (NetUpdate::TellRefusal()) VEK_WARN("network: an update carries a state for the empty slot %u", slot);
      return ReadResult::kStopped;
    }
    record->mReadTurn = turn;
    record->mObject->ReadObject(group, baseline->mStates[slot]);
    if (gSaveObjState && gClientNext->mStates[slot] == nullptr) {
      NetObjState& s = gClientNext->At(int(slot));
      FillFromObject(s, record->mObject);
      s.mOrientation = VekQuaternion{};
    }
    if (!NetUpdate::CheckReadAlign(group)) return ReadResult::kMalformed;
    if (NetUpdate::sRecordHook) NetUpdate::sRecordHook(-1, turn, slot, *record->mObject);
  }
  if (NetUpdate::sRecordsReadHook) NetUpdate::sRecordsReadHook(turn);
  // Objects whose state did not come: their class handles the miss.
  for (uint32_t s = 0; s < uint32_t(kMaxSlots); ++s) {
    NetObj* record = NetClientObjects::Get(s);
    if (record == nullptr || record->mObject == nullptr || record->mReadTurn == turn) continue;
    NetObjState* b = baseline->mStates[s];
    record->mObject->SkipReadObject(b);
    if (gSaveObjState && b != nullptr) {
      NetObjState& copy = gClientNext->At(int(s));
      copy = *b;
      copy.mOrientation = VekQuaternion{};
    }
  }
  return ReadResult::kRead;
}

// The client's map step: rotate on a new baseline, note whether this update starts a map.
void ReadSwitchObjRequest(uint32_t baselineTurn, uint32_t pendingTurn) {
  if (gClientLast == nullptr) gClientLast = NetObjStateMap::Take();
  if (gClientNext == nullptr) gClientNext = NetObjStateMap::Take();
  if (baselineTurn != gClientLast->mTurn) {
    NetObjStateMap::Release(gClientLast);
    gClientLast = gClientNext;
    gClientNext = NetObjStateMap::Take();
  }
  const uint32_t turn = NetTurns().clientHostTurnNumber;
  if (pendingTurn == turn) {
    gSaveObjState = true;
    gClientSwitchObjects = 1;
    gClientSwitchTurn = pendingTurn;
    gClientNext->Clear();
    gClientNext->mTurn = pendingTurn;
    return;
  }
  gSaveObjState = false;
  if (pendingTurn == kUpdateNoTurn) {
    gClientSwitchObjects = 0;
  } else if (!(gClientSwitchObjects == 1 && gClientSwitchTurn == pendingTurn)) {
    gClientSwitchObjects = 2;
    gClientSwitchTurn = pendingTurn;
  }
}

// A map this update started cannot be saved whole: answered as if the update had been missed.
void AbandonSavedMap() {
  if (!gSaveObjState) return;
  gClientNext->Clear();
  gClientSwitchObjects = 2;
  gSaveObjState = false;
}

ReadResult ReadPlayerMoves(NetPktGroup& group) {
  for (int n = 0;; ++n) {
    const uint32_t slot = group.ReadBits(6);
    if (group.Failed()) return ReadResult::kMalformed;
    if (int(slot) == gCurDst) return ReadResult::kRead;
    if (n >= kMaxPlayerMoves || slot >= uint32_t(NetGame::kMaxPlayers)) return ReadResult::kMalformed;
    // The axes feed the prediction of the other players, their actions released.
    ProcessedInputs& move = *NetGame::GetRemoteMove(int(slot));
    move.ClearMove();
    ReadFixed(StickAxisConvert{}, group, move.axes[0]);
    ReadFixed(StickAxisConvert{}, group, move.axes[1]);
    ReadFixed(MouseAxisConvert{}, group, move.axes[2]);
    ReadFixed(MouseAxisConvert{}, group, move.axes[3]);
  }
}

ReadResult ReadPings(NetPktGroup& group) {
  if (group.ReadBits(1) == 0) return ReadResult::kRead;
  // The writer lists its playing players: a relay host reads the feed's mask.
  const uint64_t playing = gFullState ? hostPlayingMask : clientPlayingMask;
  for (int slot = 0; slot < netCurMaxPlayers && slot < NetGame::kMaxPlayers; ++slot) {
    if (!((playing >> slot) & 1u)) continue;
    const uint32_t ping = group.ReadBits(10);
    const uint32_t kills = group.ReadBits(9);
    if (group.Failed()) return ReadResult::kMalformed;
    NetComm::SetPing(slot, int(ping));
    NetComm::SetPLKills(slot, int(kills) - 50);
  }
  return ReadResult::kRead;
}

ReadResult ReadDestinationFields(NetPktGroup& group);

// The host's spawn timer for this machine's first local player: the countdown goes to the spawn
// screen, and the player's character holds a respawn delay of a minute either way, still to run
// while the host's runs (the screen stays closed), long run out once it has (the screen may
// open); the next update sets it again. A countdown that is no number of seconds a wait can
// take is not shown.
void ShowSpawnTimer(uint32_t turn, uint32_t bits, bool delayRuns) {
  constexpr float kMaxCountdownSeconds = 86400.0f;
  float seconds = 0.0f;
  std::memcpy(&seconds, &bits, sizeof seconds);
  if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxCountdownSeconds) {
    if (NetUpdate::TellRefusal()) {
      VEK_WARN("network: an update gives a spawn countdown of %g seconds; it is not shown", double(seconds));
    }
  } else if (NetGame::sFrameHooks.showSpawnCountdown != nullptr) {
    NetGame::sFrameHooks.showSpawnCountdown(turn, seconds);
  }
  const SpawnManager* spawns = SpawnManager::Instance();
  if (Character* character = spawns ? spawns->FindPlayer(gCurDst) : nullptr) {
    character->SetRespawnTimer(delayRuns ? 60.0f : -60.0f);
  }
}

// Where each local player's camera is once the update is read: the client world's own posts
// count units only near these points.
void NoteLocalPositions() {
  for (int i = 0; i < 2; ++i) {
    const int player = NetComm::GetLocalIndex(i);
    if (player < 0) continue;
    if (const GameObject* object = FollowedObject(player)) gLocalPos[i] = object->GetMatrix().GetTranslation();
  }
}

ReadResult ReadBody(NetPktGroup& group) {
  const ReadResult objects = ReadObjects(group);
  if (objects != ReadResult::kRead) return objects;
  if (!NetUpdate::CheckReadAlign(group)) return ReadResult::kMalformed;
  if (!AtleastOnce::ReadAll(group)) return ReadResult::kMalformed;
  if (ReadDestinationFields(group) != ReadResult::kRead) return ReadResult::kMalformed;
  group.ReadBits(1);  // end
  if (group.Failed()) return ReadResult::kMalformed;
  NoteLocalPositions();
  if (!NetUpdate::CheckReadAlign(group)) return ReadResult::kMalformed;
  return group.Failed() ? ReadResult::kMalformed : ReadResult::kRead;
}

ReadResult ReadDestinationFields(NetPktGroup& group) {
  if (ReadPlayerMoves(group) != ReadResult::kRead) return ReadResult::kMalformed;
  if (ReadPings(group) != ReadResult::kRead) return ReadResult::kMalformed;
  const CaptureDisplayRecord capture = ReadCaptureDisplay(group);
  if (NetGame::sFrameHooks.showCapture != nullptr) {
    NetGame::sFrameHooks.showCapture(NetGame::GetJoystickIndex(gCurDst), capture);
  }
  if (!NetUpdate::CheckReadAlign(group)) return ReadResult::kMalformed;
  if (!StatsManager::ReadStatsChallenge(group)) return ReadResult::kMalformed;
  if (group.ReadBits(1) == 1) {
    const uint32_t turn = group.ReadBits(32);
    const uint32_t bits = group.ReadBits(32);
    const bool delayRuns = group.ReadBits(1) == 1;
    if (group.Failed()) return ReadResult::kMalformed;
    // A relay host's own clients hear their countdowns from its own updates.
    if (!gFullState) ShowSpawnTimer(turn, bits, delayRuns);
  }
  if (!NetUpdate::CheckReadAlign(group)) return ReadResult::kMalformed;
  if (gFullState) {
    // A relay host takes its own clients' events and chat to pass them on in its updates.
    const NetPlayer* player = NetGame::GetPlayer(gCurDst);
    const bool take = player != nullptr && player->mClientOf == netHostIndex;
    if (!NetEvents::ReceiveRelayedReliable(group, gCurDst, take)) return ReadResult::kMalformed;
    if (!NetUpdate::CheckReadAlign(group)) return ReadResult::kMalformed;
    if (!netgame::ReadRelayedChat(group, gCurDst, take)) return ReadResult::kMalformed;
    if (!NetEvents::ReceiveRelayedShots(group, gCurDst, take)) return ReadResult::kMalformed;
    return group.Failed() ? ReadResult::kMalformed : ReadResult::kRead;
  }
  if (!NetEvents::ReceiveReliable(group)) return ReadResult::kMalformed;
  if (!NetUpdate::CheckReadAlign(group)) return ReadResult::kMalformed;
  if (!netgame::ReadChatBlock(group)) return ReadResult::kMalformed;
  if (!NetEvents::ReceiveUnreliable(group)) return ReadResult::kMalformed;
  return group.Failed() ? ReadResult::kMalformed : ReadResult::kRead;
}

}  // namespace

// ---- maps ----

NetObjStateMap* NetObjStateMap::topFree = nullptr;

NetObjStateMap* NetObjStateMap::Take() {
  NetObjStateMap* map = topFree;
  if (map != nullptr) {
    topFree = map->mNextFree;
  } else {
    map = new NetObjStateMap;
  }
  map->mNextFree = nullptr;
  map->mTurn = kUpdateNoTurn;
  return map;
}

void NetObjStateMap::Release(NetObjStateMap* map) {
  if (map == nullptr) return;
  map->Clear();
  map->mTurn = kUpdateNoTurn;
  map->mNextFree = topFree;
  topFree = map;
}

NetObjState& NetObjStateMap::At(int slot) {
  NetObjState*& state = mStates[slot];
  if (state == nullptr) state = gStatePool.New<NetObjState>();
  if (state == nullptr) throw std::bad_alloc();  // neither the pool nor the heap has a block
  return *state;
}

void NetObjStateMap::Clear() {
  for (NetObjState*& state : mStates) {
    // A record outliving its pool's state died with that state's heap.
    if (state != nullptr && gStatePool.GetInUse() != 0) gStatePool.Delete(state);
    state = nullptr;
  }
}

MemoryPool& NetObjState::Pool() { return gStatePool; }

void NetObjState::CreatePool() {
  if (gStatePool.IsBuilt()) return;
  gStatePool.Create(gStatePool.GetCount() ? gStatePool.GetCount() : kPoolBlocks, uint32_t(sizeof(NetObjState)));
}

// ---- the message ----

void (*NetUpdate::sRecordHook)(int, uint32_t, uint32_t, const GameObject&) = nullptr;
void (*NetUpdate::sRecordsReadHook)(uint32_t) = nullptr;

void NetUpdate::MarkWriteAlign(NetPktGroup& group) {
  group.WriteBits(gAlignCount, int(gAlignCount & 31u) + 1);
  ++gAlignCount;
}

bool NetUpdate::CheckReadAlign(NetPktGroup& group) {
  const int bits = int(gAlignCount & 31u) + 1;
  const uint32_t mask = bits == 32 ? UINT32_MAX : (1u << bits) - 1u;
  const uint32_t value = group.ReadBits(bits);
  const bool same = !group.Failed() && value == (gAlignCount & mask);
  ++gAlignCount;
  return same;
}

int NetUpdate::GetCurDst() { return gCurDst; }

uint32_t NetUpdate::GetUniqObjectId(const GameObject* object) {
  if (object == nullptr) return kEndSlot;
  const uint32_t handle = object->GetHandleId();
  for (int i = 0; i < gLiveSlotCount; ++i) {
    if (gLiveSlots[i].handle == handle) return gLiveSlots[i].slot;
  }
  return kEndSlot;
}

const VekVector3& NetUpdate::GetSendCenter() { return gSendCenter; }
void NetUpdate::SetSendCenter(const VekVector3& center) { gSendCenter = center; }
void NetUpdate::SetCameraFront(const VekVector3& front) {
  gCameraFrontPos = front;
  gSoldierLod = NetSoldierLod(front);
}

int NetUpdate::SoldierLevel(int player, const VekVector3& position) {
  return gSoldierLod.Level(player >= 0 && player == gCurDst, position);
}
bool NetUpdate::IsSavingObjState() { return gSaveObjState; }
bool NetUpdate::IsHostCommProblems() { return gHostCommProblems; }

NetObjStateMap* NetUpdate::GetAckedMap(int d) {
  NetPlayer* p = NetGame::GetPlayer(d);
  if (p->mAckedStates == nullptr) p->mAckedStates = NetObjStateMap::Take();
  return p->mAckedStates;
}

NetObjStateMap* NetUpdate::GetPendingMap(int d) {
  NetPlayer* p = NetGame::GetPlayer(d);
  if (p->mPendingStates == nullptr) p->mPendingStates = NetObjStateMap::Take();
  return p->mPendingStates;
}

void NetUpdate::ReleasePlayerMaps(int d) {
  NetPlayer* p = NetGame::GetPlayer(d);
  if (p == nullptr) return;
  NetObjStateMap::Release(p->mAckedStates);
  NetObjStateMap::Release(p->mPendingStates);
  p->mAckedStates = nullptr;
  p->mPendingStates = nullptr;
}

NetObjStateMap* NetUpdate::GetClientLastMap() { return gClientLast; }
NetObjStateMap* NetUpdate::GetClientNextMap() { return gClientNext; }
int NetUpdate::GetClientSwitchObjects() { return gClientSwitchObjects; }
uint32_t NetUpdate::GetClientSwitchTurn() { return gClientSwitchTurn; }

void NetUpdate::ResetClient() {
  NetObjStateMap::Release(gClientLast);
  NetObjStateMap::Release(gClientNext);
  gClientLast = gClientNext = nullptr;
  gClientSwitchObjects = 0;
  gClientSwitchTurn = kUpdateNoTurn;
  gSaveObjState = false;
  gCurDst = -1;
  gLocalPos[0] = gLocalPos[1] = VekVector3{0.0f, 0.0f, 0.0f};
  gRefusalsTold.Reset();
}

bool NetUpdate::TellRefusal() {
  return gRefusalsTold.Tell("network: further updates this client cannot follow are refused without a warning");
}

const VekVector3& NetUpdate::GetLocalPos(int i) { return gLocalPos[i == 1 ? 1 : 0]; }

namespace {

// Whether the host hears the destination's machine (heard within half a second). A relay's or
// replica's clients send everything to the primary host, never to that host, which cannot tell:
// it never flags them (a flag would zero their records' budget and shrink the client to mini
// moves, for good). Each client judges its link by its own host's updates.
bool HearsFrom(int d) {
  return netgame::RunsRelayOrReplica() || NetComm::GetLastRecv(d) >= NetComm::GetTime() - 0.5f;
}

// The update's quit bit: the host quits (own quit 0), or it let this machine's player go (1).
// A host that quits ends the game here as the player's own quit would, with its error box,
// unless the player was leaving anyway.
void ReadQuit(bool ownQuit) {
  NetTurnState& s = NetTurns();
  const bool quitting = NetGame::sFrameHooks.quitRequested && NetGame::sFrameHooks.quitRequested();
  if (!ownQuit) {
    if (quitting) return;
    netInGame = false;
    s.inGame = false;
    s.hostQuit = true;
    if (NetGame::sFrameHooks.requestQuit) NetGame::sFrameHooks.requestQuit();
    NetSetup::SetGameError(kHostQuitKey, kGameErrorLevel);
    VEK_WARN("network: the host has quit the game");
    return;
  }
  s.canQuit = true;
  if (s.hostQuit) NetSetup::SetGameError(kHostQuitKey, kGameErrorLevel);
}

// The update's playing mask dropped or added players: the client world follows, as the host's did
// at its turn (a leaver leaves the session, his character becomes a bot; a joiner's becomes a
// player), so that the objects they control are read with the fields the host wrote for them. A
// character already as the mask says (the first update's players, made at the load) is left
// alone.
void FollowPlayingMask(uint64_t before, uint64_t mask) {
  if (before == mask) return;
  const int top = std::min(netCurMaxPlayers, int(NetGame::kMaxPlayers));
  SpawnManager* spawns = SpawnManager::Instance();
  for (int slot = 0; slot < top; ++slot) {
    if ((mask >> slot) & 1u) continue;
    if ((before >> slot) & 1u) {
      NetGame::RemovePlayer(slot);
      continue;
    }
    const Character* character = spawns && slot < spawns->GetCharacterCount() ? spawns->GetCharacter(slot) : nullptr;
    if (character != nullptr && character->GetPlayerIndex() == slot) spawns->RemovePlayer(slot);
  }
  if (spawns == nullptr) return;
  for (int slot = 0; slot < top; ++slot) {
    const Character* character = slot < spawns->GetCharacterCount() ? spawns->GetCharacter(slot) : nullptr;
    if (character != nullptr && ((mask >> slot) & 1u) && character->GetPlayerIndex() != slot) {
      spawns->AddPlayer(slot);
    }
  }
}

// The update's booted bit: the players voted this machine's player out; the game ends here.
void ReadBooted() {
  NetTurnState& s = NetTurns();
  if (!s.inGame && s.canQuit) return;  // said once
  netInGame = false;
  s.inGame = false;
  s.canQuit = true;
  NetSetup::SetGameError(kBootedKey, kGameErrorLevel);
  VEK_WARN("network: the players have voted this machine's player out of the game");
}

}  // namespace

void NetUpdate::WriteUpdate(NetPktGroup& group, int d, GameObject* const* sendList, int sendCount,
                            int budget) {
  NetTurnState& s = NetTurns();
  NetPlayer* player = NetGame::GetPlayer(d);
  VEK_ASSERT(player != nullptr);
  if (player == nullptr) return;
  gCurDst = d;
  gAlignCount = 0;
  NetCodecs::BeginNetLOD();
  NetGame::WriteTurnLowBits(group, s.hostTurnNumber);
  NetGame::WriteDestMask(group, hostPlayingMask);
  NetLobby::WriteGameUpdate(group, d);
  gHostCommProblems = NetGame::GetJoystickIndex(d) < 0 && !HearsFrom(d);
  group.WriteBits(gHostCommProblems ? 1 : 0, 1);
  const bool quit = (NetGame::sFrameHooks.quitRequested && NetGame::sFrameHooks.quitRequested()) ||
                    player->mQuitRequested;
  group.WriteBits(quit ? 1 : 0, 1);
  if (quit) group.WriteBits(player->mQuitRequested ? 1 : 0, 1);
  group.WriteBits(player->mBootNotice ? 1 : 0, 1);
  group.WriteBits(uint32_t(std::clamp(NetGame::GetLag(d) + 128, 0, 255)), 8);
  group.WriteBits(uint32_t(std::clamp(int(s.hostTurnNumber - player->mLastMoveTurn) + 128, 0, 255)), 8);
  NetObjStateMap* acked = GetAckedMap(d);
  NetObjStateMap* pending = GetPendingMap(d);
  if (pending->mTurn == kUpdateNoTurn) pending->mTurn = s.hostTurnNumber;
  NetGame::WriteTurnLowBits(group, acked->mTurn);
  NetGame::WriteTurnLowBits(group, pending->mTurn);
  gSaveObjState = s.hostTurnNumber == pending->mTurn;
  WriteObjects(group, d, sendList, sendCount, gHostCommProblems ? 0 : budget);
  MarkWriteAlign(group);
  AtleastOnce::WriteAll(group, d);
  WriteDestinationFields(group, d);
  group.WriteBits(0, 1);  // end
  MarkWriteAlign(group);
  // The update's own flags end with it: a silent destination's zero budget must not cut the
  // shots of whatever is written next.
  gSaveObjState = false;
  gHostCommProblems = false;
  gCurDst = -1;
  gLiveSlotCount = 0;
}

int NetUpdate::CollectSendList(int d, GameObject** out) {
  NetEntityTable& table = NetGame::GetNetEntities();
  GameObject* candidates[NetEntityTable::kCapacity];
  NetSendList list;
  VekVector3 center;
  VekVector3 axis;
  const auto scoreView = [&] {
    const int found = table.GetObjectsInCircle(center, NetSendList::kRadius, candidates,
                                               NetEntityTable::kCapacity, NetTurns().hostTurnNumber,
                                               netTurnsPerSecond);
    for (int i = 0; i < found; ++i) list.AddSend(candidates[i]);
  };
  PointOfInterest(d, center, axis);
  gSendCenter = center;
  list.BeginView(center, axis);
  scoreView();
  // A guest playing at the destination's machine sees the world around his own view too.
  const int guest = NetGame::GetMyGuest(d);
  if (guest >= 0 && guest != d) {
    PointOfInterest(guest, center, axis);
    list.BeginSecondView(center, axis);
    scoreView();
  }
  gCameraFrontPos = center + axis * 20.0f;
  // Every command post's carrier travels wherever it stands: a command hover or walker, or a
  // carrier that can be destroyed.
  const GameObject* carriers[CommandPost::kMaxPosts];
  int carrierCount = 0;
  for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
    const CommandPost* post = CommandPost::GetActive(i);
    const GameObject* carrier = post ? post->GetCarrier() : nullptr;
    if (carrier == nullptr) continue;
    const GameObjectClass* definition = carrier->GetGameObjectClass();
    if (IsCommandCarrierType(carrier->GetEntityType()) ||
        (definition != nullptr && definition->GetMaxHealth() < FLT_MAX)) {
      carriers[carrierCount++] = carrier;
    }
  }
  list.Finish(carriers, carrierCount);
  const int count = std::min(list.Count(), int(NetSendList::kMaxSend));
  for (int i = 0; i < count; ++i) out[i] = list.At(i);
  return count;
}

void NetUpdate::SendUpdate(int d) {
  NetPlayer* player = NetGame::GetPlayer(d);
  if (player == nullptr) return;
  player->mUpdatesSent += 1;
  GameObject* send[NetSendList::kMaxSend];
  const int count = CollectSendList(d, send);
  NetPktGroup group;
  group.BeginWrite();
  WriteUpdate(group, d, send, count, NetSendList::ByteBudget(NetComm::IsLAN(), false));
  NetComm::Send(d, kPktUpdate, &group);
}

NetUpdate::ReadResult NetUpdate::ReadUpdate(NetPktGroup& group) {
  NetTurnState& s = NetTurns();
  gAlignCount = 0;
  NetCodecs::BeginNetLOD();
  gCurDst = NetComm::GetLocalIndex(0);
  uint32_t turn = kUpdateNoTurn;
  NetGame::ReadTurnLowBits(group, turn);
  if (group.Failed() || turn == kUpdateNoTurn) return ReadResult::kMalformed;
  if (s.clientHostTurnNumber != 0 && turn <= s.clientHostTurnNumber) return ReadResult::kIgnored;
  s.clientHostTurnNumber = s.turnHighBits = s.updateTurnNumber = turn;
  s.clientAhead = int32_t(s.clientTurnNumber - turn);
  s.clientUpdateCount += 1;
  uint64_t mask = 0;
  NetGame::ReadDestMask(group, mask);
  if (group.Failed()) return ReadResult::kMalformed;
  const uint64_t before = clientPlayingMask;
  if (mask != clientPlayingMask) {
    UpdateCurMaxPlayers(mask, true);
    clientPlayingMask = mask;
  }
  if (!NetLobby::ReadGameUpdate(group)) return ReadResult::kMalformed;
  s.clientHostCommProblems = group.ReadBits(1) == 1;
  const bool quit = group.ReadBits(1) == 1;
  const bool ownQuit = quit && group.ReadBits(1) == 1;
  const bool booted = group.ReadBits(1) == 1;
  if (group.Failed()) return ReadResult::kMalformed;
  if (quit) ReadQuit(ownQuit);
  if (booted) ReadBooted();
  s.clientLag = int(group.ReadBits(8)) - 128;
  const int moveLag = int(group.ReadBits(8)) - 128;
  s.clientAckedTurnNumber = s.clientHostTurnNumber - uint32_t(moveLag);
  uint32_t baselineTurn = kUpdateNoTurn;
  uint32_t pendingTurn = kUpdateNoTurn;
  NetGame::ReadTurnLowBits(group, baselineTurn);
  NetGame::ReadTurnLowBits(group, pendingTurn);
  if (group.Failed()) return ReadResult::kMalformed;
  ReadSwitchObjRequest(baselineTurn, pendingTurn);
  if (group.IsEnd()) return ReadResult::kRead;
  // Objects are built in the client world; a machine without one (a test of the message alone)
  // builds them in the world it has.
  const bool enter = NetGame::HasClientWorld() && !NetGame::IsInClient();
  if (enter) NetGame::EnterClient();
  // Only a client world's characters follow: a machine reading into the world it has (a test of
  // the message alone) holds the host's own.
  if (NetGame::HasClientWorld()) FollowPlayingMask(before, mask);
  const ReadResult result = ReadBody(group);
  if (enter) NetGame::LeaveClient();
  if (result != ReadResult::kRead) AbandonSavedMap();
  gSaveObjState = false;
  return result;
}

NetUpdate::ReadResult NetUpdate::ReadUpdateBytes(std::span<const uint8_t> payload) {
  NetPktGroup group(payload);
  group.BeginRead();
  return ReadUpdate(group);
}

void NetUpdate::WriteSwitchAnswer(NetPktGroup& group) {
  group.WriteBits(gClientSwitchObjects == 1 ? 1 : 0, 1);
  NetGame::WriteTurnLowBits(group, gClientSwitchObjects == 0 ? kUpdateNoTurn : gClientSwitchTurn);
}

namespace {

// A relay's or replica's client: his maps are that host's, which learns his answer from this
// one's feed.
bool ServedElsewhere(const NetPlayer& player) {
  return player.mClientOf > 0 && player.mClientOf != netHostIndex;
}

// Keeps a client's answer for the feed of the host that serves him: 1 saved, 0 no map named,
// 2 a map named and not saved.
void KeepSwitchAnswer(NetPlayer& player, bool saved, uint32_t turn) {
  player.mSwitchState = saved ? 1 : turn == kUpdateNoTurn ? 0 : 2;
  player.mSwitchTurn = turn;
}

}  // namespace

int NetUpdate::ReadSwitchResponse(NetPktGroup& group, int d, bool act) {
  const bool saved = group.ReadBits(1) == 1;
  uint32_t turn = kUpdateNoTurn;
  NetGame::ReadTurnLowBits(group, turn);
  if (group.Failed() || !act) return 0;
  NetPlayer* player = NetGame::GetPlayer(d);
  if (player != nullptr && ServedElsewhere(*player)) {
    KeepSwitchAnswer(*player, saved, turn);
    return 0;
  }
  return ApplySwitchAnswer(d, saved, turn);
}

int NetUpdate::ApplySwitchAnswer(int d, bool saved, uint32_t turn) {
  NetPlayer* player = NetGame::GetPlayer(d);
  if (player == nullptr) return 0;
  const uint32_t pendingTurn = player->mPendingStates ? player->mPendingStates->mTurn : kUpdateNoTurn;
  int answer = 0;
  if (turn != kUpdateNoTurn && turn == pendingTurn) answer = saved ? 1 : 2;
  if (answer == 1) {
    NetObjStateMap::Release(player->mAckedStates);
    player->mAckedStates = player->mPendingStates;
    player->mPendingStates = NetObjStateMap::Take();
  } else if (answer == 2) {
    NetObjStateMap::Release(player->mPendingStates);
    player->mPendingStates = NetObjStateMap::Take();
  }
  return answer;
}

// ---- the relay feed ----

bool NetUpdate::IsFullState() { return gFullState; }

bool NetUpdate::IsRebuiltByFullState(int entityType) {
  return IsRelayedType(entityType) && !IsStaticType(entityType);
}

void NetUpdate::BeginRelayFeed() {
  gFullState = true;
  gAlignCount = 0;
  gSaveObjState = false;
  gCurDst = -1;
}

void NetUpdate::EndRelayFeed() {
  gFullState = false;
  gCurDst = -1;
}

void NetUpdate::WriteRelaySection(NetPktGroup& group, int p) {
  NetTurnState& s = NetTurns();
  gCurDst = p;
  NetCodecs::BeginNetLOD();
  if (p < 0) {
    group.WriteBits(s.hostTurnNumber, 32);
    NetGame::WriteDestMask(group, hostPlayingMask);
    gHostCommProblems = false;
    WriteRelayObjects(group);
    MarkWriteAlign(group);
    AtleastOnce::WriteAll(group, -1);
    MarkWriteAlign(group);
    return;
  }
  NetPlayer* player = NetGame::GetPlayer(p);
  if (player == nullptr) return;
  group.WriteBits(uint32_t(std::clamp(NetGame::GetLag(p) + 128, 0, 255)), 8);
  group.WriteBits(uint32_t(std::clamp(int(s.hostTurnNumber - player->mLastMoveTurn) + 128, 0, 255)), 8);
  NetGame::WriteTurnLowBits(group, player->mAckedUpdateTurn);
  group.WriteBits(player->mSwitchState == 1 ? 1 : 0, 1);
  NetGame::WriteTurnLowBits(group, player->mSwitchState == 0 ? kUpdateNoTurn : player->mSwitchTurn);
  AtleastOnce::WriteAll(group, p);
  WriteDestinationFields(group, p);
  MarkWriteAlign(group);
}

NetUpdate::ReadResult NetUpdate::ReadRelaySection(NetPktGroup& group, int p) {
  NetTurnState& s = NetTurns();
  gCurDst = p;
  NetCodecs::BeginNetLOD();
  if (p < 0) {
    const uint32_t turn = group.ReadBits(32);
    uint64_t mask = 0;
    NetGame::ReadDestMask(group, mask);
    if (group.Failed()) return ReadResult::kMalformed;
    s.hostTurnNumber = s.turnHighBits = turn;
    UpdateCurMaxPlayers(mask | hostPlayingMask, true);
    // The relay's own event ring: a joiner starts at its tail, a leaver's entries are released.
    const uint64_t joined = mask & ~hostPlayingMask;
    const uint64_t left = hostPlayingMask & ~mask;
    hostPlayingMask = mask;
    for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
      if ((left >> slot) & 1u) NetEvents::RemovePlayer(slot);
      if ((joined >> slot) & 1u) NetEvents::AddPlayer(slot);
    }
    const ReadResult objects = ReadRelayObjects(group);
    if (objects != ReadResult::kRead) return objects;
    if (!CheckReadAlign(group) || !AtleastOnce::ReadAll(group) || !CheckReadAlign(group)) {
      return ReadResult::kMalformed;
    }
    return ReadResult::kRead;
  }
  NetPlayer* player = NetGame::GetPlayer(p);
  if (player == nullptr) return ReadResult::kMalformed;
  const int lag = int(group.ReadBits(8)) - 128;
  const int moveLag = int(group.ReadBits(8)) - 128;
  uint32_t acked = kUpdateNoTurn;
  NetGame::ReadTurnLowBits(group, acked);
  const bool saved = group.ReadBits(1) == 1;
  uint32_t switchTurn = kUpdateNoTurn;
  NetGame::ReadTurnLowBits(group, switchTurn);
  if (group.Failed()) return ReadResult::kMalformed;
  player->mLeadHistory[0] = lag;
  player->mAckedUpdateTurn = acked;
  // The player's moves go to the primary host: its newest, as the primary has it, tells this
  // host's updates the move lag and whether the player is heard.
  player->mLastMoveTurn = s.hostTurnNumber - uint32_t(moveLag);
  if (player->mClientOf == netHostIndex) {
    // This host's own client: its acknowledgement, come by way of the primary, paces the
    // updates as one come in a move packet does.
    NetGame::ReceivedUpdateAck(p, acked);
    ApplySwitchAnswer(p, saved, switchTurn);
  } else {
    KeepSwitchAnswer(*player, saved, switchTurn);
  }
  if (!AtleastOnce::ReadAll(group)) return ReadResult::kMalformed;
  if (ReadDestinationFields(group) != ReadResult::kRead) return ReadResult::kMalformed;
  return CheckReadAlign(group) ? ReadResult::kRead : ReadResult::kMalformed;
}
