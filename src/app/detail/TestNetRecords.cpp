#include "app/detail/TestNetRecords.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/VekError.h"
#include "entity/EntitySoldier.h"
#include "entity/GameObject.h"
#include "entity/Controllable.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetGame.h"
#include "net/game/NetStaticObjects.h"
#include "net/game/NetUpdate.h"
#include "rules/Character.h"

namespace app_detail {

namespace {

std::FILE* gFile = nullptr;

// The vehicle position a soldier sits in, null when he is on foot.
const Controllable* SeatOf(const GameObject& object) {
  const auto* soldier = dynamic_cast<const EntitySoldier*>(&object);
  const Character* character = soldier != nullptr ? soldier->GetCharacter() : nullptr;
  return character != nullptr ? character->GetVehicle() : nullptr;
}

void Print(bool read, int dest, uint32_t turn, uint32_t slot, const GameObject& object,
           const VekVector3& at, const std::string& mark) {
  // A written record ends with the object's handle id: a relay host rebuilds the primary's
  // objects under the primary's ids, so a relay's records name the primary's objects.
  std::fprintf(gFile, "%c %d %u %u %s%s %.6f %.6f %.6f", read ? 'R' : 'W',
               read ? NetGame::GetLocalIndex(0) : dest, turn, slot, object.GetDerivedRttiName(),
               mark.c_str(), double(at.x), double(at.y), double(at.z));
  if (read) {
    std::fputc('\n', gFile);
  } else {
    std::fprintf(gFile, " %u\n", object.GetHandleId());
  }
  std::fflush(gFile);
}

// The records of the update being read: the client's soldiers by net slot, every object with
// the slot its record came under. A seated soldier's record carries no matrix, and at the
// moment it is read he still stands where the client's last predicted turn seated him; his seat
// may come only with his vehicle's record, later in the update. So soldiers are written once the
// whole update is read: a seated one where his seat puts him on his vehicle as read.
uint32_t gReadTurn = 0;
std::vector<uint32_t> gSoldierSlots;
std::vector<std::pair<const GameObject*, uint32_t>> gReadSlots;

// The slot the vehicle's record came under in this update; -1 when the update left it out.
int64_t ReadSlotOf(const GameObject* vehicle) {
  for (const auto& [object, slot] : gReadSlots) {
    if (object == vehicle) return slot;
  }
  return -1;
}

// The slot the client's copy of a vehicle has, whether or not this update carried it.
int64_t SlotOf(const GameObject& vehicle) {
  if (vehicle.GetNetSlot() >= 0) return vehicle.GetNetSlot();
  for (int i = 0; i < NetStaticObjects::kMax; ++i) {
    if (NetStaticObjects::Copy(uint32_t(i)) == &vehicle) return NetUpdate::kStaticRecordSlot + i;
  }
  return -1;
}

void WriteRecord(int dest, uint32_t turn, uint32_t slot, const GameObject& object) {
  const bool read = dest < 0;
  if (read) {
    if (turn != gReadTurn) {  // an update left unfinished
      gSoldierSlots.clear();
      gReadSlots.clear();
    }
    gReadTurn = turn;
    gReadSlots.emplace_back(&object, slot);
    if (dynamic_cast<const EntitySoldier*>(&object) != nullptr) {
      gSoldierSlots.push_back(slot);
      return;
    }
  }
  // The host names a seated soldier's vehicle by its handle id, which ends the vehicle's own
  // line when the update carries its record.
  const Controllable* seat = SeatOf(object);
  const GameObject* vehicle = seat != nullptr ? seat->GetGameObject() : nullptr;
  const std::string mark = vehicle != nullptr ? ":seated@" + std::to_string(vehicle->GetHandleId()) : "";
  Print(read, dest, turn, slot, object, object.GetMatrix().GetTranslation(), mark);
}

// The client names a seated soldier's vehicle by its slot: ":seated@S" where its record came in
// this update and he is placed by his seat on it as read; ":seated-unread@S" where the update
// left it out (the vehicle stands where the client predicted it).
void WriteSoldierRecords(uint32_t turn) {
  if (turn == gReadTurn) {
    for (uint32_t slot : gSoldierSlots) {
      const NetObj* record = NetClientObjects::Get(slot);
      if (record == nullptr || record->mObject == nullptr) continue;
      const GameObject& object = *record->mObject;
      const Controllable* seat = SeatOf(object);
      const GameObject* vehicle = seat != nullptr ? seat->GetGameObject() : nullptr;
      VekMatrix place = object.GetMatrix();
      std::string mark;
      if (vehicle != nullptr) {
        const int64_t read = ReadSlotOf(vehicle);
        if (read >= 0 && seat->GetPilotPlace(place)) {
          mark = ":seated@" + std::to_string(read);
        } else {
          mark = ":seated-unread@" + std::to_string(SlotOf(*vehicle));
        }
      }
      Print(true, -1, turn, slot, object, place.GetTranslation(), mark);
    }
  }
  gSoldierSlots.clear();
  gReadSlots.clear();
}

}  // namespace

void InstallTestNetRecordHook() {
  const char* path = std::getenv("KORVALEN_NET_POSITIONS");
  if (path == nullptr || *path == '\0' || gFile != nullptr) return;
  gFile = std::fopen(path, "w");
  if (gFile == nullptr) {
    VEK_WARN("KORVALEN_NET_POSITIONS: %s cannot be written; no records are written", path);
    return;
  }
  NetUpdate::sRecordHook = WriteRecord;
  NetUpdate::sRecordsReadHook = WriteSoldierRecords;
}

}  // namespace app_detail
