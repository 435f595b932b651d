#include "net/game/NetClientObjects.h"

#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "rules/Character.h"

namespace {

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

}  // namespace

NetObj* NetClientObjects::Bind(int slot, GameObject* object, uint32_t turn) {
  if (slot < 0 || slot >= int(kNoSlot) || gSlots[slot] != nullptr || object == nullptr) {
    return nullptr;
  }
  NetObj* record = new NetObj{object, slot, turn};
  gSlots[slot] = record;
  return record;
}

NetObj* NetClientObjects::Get(uint32_t slot) { return slot < kNoSlot ? gSlots[slot] : nullptr; }

GameObject* NetClientObjects::FindClientObject(uint32_t slot) {
  const NetObj* record = Get(slot);
  return record ? record->mObject : nullptr;
}

void NetClientObjects::Unlink(GameObject* object) {
  if (object == nullptr) return;
  ClearPilotOfSelf(object);
  for (Controllable* seat : object->GetControllables()) {
    if (Character* c = seat->GetCharacter()) {
      if (c->GetRemote() == object) c->SetRemote(nullptr);
      if (c->GetVehicle() && c->GetVehicle()->GetGameObject() == object) c->SetVehicle(nullptr);
      if (c->GetUnit() && c->GetUnit()->GetGameObject() == object) c->SetUnit(nullptr);
    }
    seat->SetPilot(nullptr);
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
  delete record->mObject;
  delete record;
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
    delete record;  // the record only: its object belongs to the client world
    record = nullptr;
  }
}

int NetClientObjects::GetCount() {
  int count = 0;
  for (const NetObj* record : gSlots) count += record != nullptr;
  return count;
}
