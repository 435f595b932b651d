#include "net/game/NetClientObjects.h"

#include "collision/CollisionObject.h"
#include "core/MemoryPool.h"
#include "core/VekValues.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "view/FirstPerson.h"
#include "view/Tracker.h"

namespace {

MemoryPool gRecordPool("NetObj");

// A record goes back to its pool; one outliving its pool's state died with that state's heap.
void FreeRecord(NetObj* record) {
  if (record == nullptr || gRecordPool.GetInUse() == 0) return;
  gRecordPool.Delete(record);
}

NetObj* gSlots[NetClientObjects::kSlots] = {};
bool gDestroyOk = false;

// Whether the seat is what its character currently controls (remote, else vehicle, else unit).
void ClearPilotOfSelf(GameObject* object) {
  Controllable* self = object->GetControllable();
  if (self == nullptr) return;
  Character* character = self->GetCharacter();
  if (character == nullptr) return;
  // A client's copy of a unit is seated by the records without piloting itself: whatever seat
  // holds it lets go before it dies.
  if (Controllable* vehicle = character->GetVehicle()) {
    if (self->GetPilot() == self || vehicle->GetPilot() == self) {
      vehicle->SetPilot(nullptr);
      character->SetVehicle(nullptr);
    }
  }
  if (GameObject* remote = character->GetRemote()) {
    Controllable* unit = remote->GetControllable();
    if (unit != nullptr && (self->GetPilot() == self || unit->GetPilot() == self)) {
      unit->SetPilot(nullptr);
      character->SetRemote(nullptr);
    }
  }
}

// The first-person view kind of an object going away: what the view showed of it.
int FirstPersonKind(const GameObject& object) {
  switch (object.GetEntityType()) {
    case 1: return FirstPerson::kSoldier;
    case 4: return FirstPerson::kGorvak;
    case 7: return FirstPerson::kHoverCockpit;
    default: return FirstPerson::kCockpit;
  }
}

// Whether the seat is what the player controls now: his character's remote unit, else its
// vehicle, else its unit (a player without a character counts his last seat as current).
bool IsCurrentSeat(const Controllable& seat, int player) {
  const SpawnManager* spawns = SpawnManager::Instance();
  const Character* character = spawns ? spawns->FindPlayer(player) : nullptr;
  if (character == nullptr) return true;
  const Controllable* current = nullptr;
  if (GameObject* remote = character->GetRemote()) {
    current = remote->GetControllable();
  } else if (character->GetVehicle() != nullptr) {
    current = character->GetVehicle();
  } else {
    current = character->GetUnit();
  }
  return current == nullptr || current == &seat;
}

// A player of this machine who saw the world from the seat in first person leaves it before
// the seat goes away; true when a view was switched off.
bool LeaveFirstPersonOf(const Controllable& seat, int kind) {
  const int player = seat.GetLastPlayerIndex();
  if (player < 0 || !IsCurrentSeat(seat, player)) return false;
  const int view = NetComm::GetJoystickIndex(player);
  const Tracker* tracker = Tracker::GetTracker(player);
  if (view < 0 || tracker == nullptr || !tracker->IsFirstPerson()) return false;
  FirstPerson::Activate(unsigned(view), false);
  FirstPerson::Update(unsigned(view), kind, FirstPerson::kNoModel, nullptr, nullptr);
  return true;
}

}  // namespace

NetObj* NetClientObjects::Bind(int slot, GameObject* object, uint32_t turn) {
  if (slot < 0 || slot >= int(kNoSlot) || gSlots[slot] != nullptr || object == nullptr) {
    return nullptr;
  }
  NetObj* record = gRecordPool.New<NetObj>(NetObj{object, slot, turn});
  if (record == nullptr) return nullptr;
  gSlots[slot] = record;
  return record;
}

NetObj* NetClientObjects::Get(uint32_t slot) { return slot < kNoSlot ? gSlots[slot] : nullptr; }

GameObject* NetClientObjects::FindClientObject(uint32_t slot) {
  const NetObj* record = Get(slot);
  return record ? record->mObject : nullptr;
}

namespace {

// Clears the character's links into the object: his remote, vehicle seat and unit.
void LetGoOf(Character* c, const GameObject* object) {
  if (c->GetRemote() == object) c->SetRemote(nullptr);
  if (c->GetVehicle() && c->GetVehicle()->GetGameObject() == object) c->SetVehicle(nullptr);
  if (c->GetUnit() && c->GetUnit()->GetGameObject() == object) c->SetUnit(nullptr);
}

}  // namespace

void NetClientObjects::Unlink(GameObject* object) {
  if (object == nullptr) return;
  ClearPilotOfSelf(object);
  // The first view switched off shows the object's own kind; later seats were cockpits.
  int kind = FirstPersonKind(*object);
  for (Controllable* seat : object->GetControllables()) {
    if (LeaveFirstPersonOf(*seat, kind)) kind = FirstPerson::kCockpit;
    if (Character* c = seat->GetCharacter()) LetGoOf(c, object);
    seat->SetPilot(nullptr);
  }
  LetGoOfCharacters(object);
}

void NetGame::Unlink(GameObject* object) { NetClientObjects::Unlink(object); }

// A character can point at the object without its seat naming him (a soldier's own record,
// read before his vehicle's, seats him by that record alone): no character of the battle may
// keep a link into an object that goes, or the next walk over the crews reads a dead seat.
void NetClientObjects::LetGoOfCharacters(GameObject* object) {
  if (object == nullptr) return;
  if (SpawnManager* manager = SpawnManager::Instance()) {
    for (int i = 0; i < manager->GetCharacterCount(); ++i) {
      if (Character* c = manager->GetCharacter(i)) LetGoOf(c, object);
    }
  }
}

void NetClientObjects::Detach(NetObj* record) {
  if (record == nullptr) return;
  if (record->mSlot >= 0 && record->mSlot < int(kNoSlot) && gSlots[record->mSlot] == record) {
    gSlots[record->mSlot] = nullptr;
  }
  record->mSlot = int(kNoSlot);
}

void NetClientObjects::Remove(NetObj* record) {
  if (record == nullptr) return;
  gDestroyOk = true;
  Unlink(record->mObject);
  if (record->mSlot >= 0 && record->mSlot < int(kNoSlot) && gSlots[record->mSlot] == record) {
    gSlots[record->mSlot] = nullptr;
  }
  if (const GameObject* object = record->mObject) {
    VekValues::Check(kValuesFull, object->GetHandleId());
    if (const CollisionObject* collision = object->GetCollisionObject()) {
      VekValues::Check(kValuesHigh, collision->GetPosition().x);
    }
  }
  delete record->mObject;
  FreeRecord(record);
  gDestroyOk = false;
}

bool NetClientObjects::IsDestroyOk() { return gDestroyOk; }

void NetClientObjects::Forget(GameObject* object) {
  if (object == nullptr) return;
  for (NetObj* record : gSlots) {
    if (record != nullptr && record->mObject == object) record->mObject = nullptr;
  }
}

void NetClientObjects::Reset() {
  for (NetObj*& record : gSlots) {
    FreeRecord(record);  // the record only: its object belongs to the client world
    record = nullptr;
  }
}

MemoryPool& NetClientObjects::Pool() { return gRecordPool; }

void NetClientObjects::SizePool() {
  if (gRecordPool.IsBuilt()) return;
  gRecordPool.SetBlockType<NetObj>();
  if (gRecordPool.GetCount() == 0) gRecordPool.SetCount(kPoolBlocks);
}

int NetClientObjects::GetCount() {
  int count = 0;
  for (const NetObj* record : gSlots) count += record != nullptr;
  return count;
}
