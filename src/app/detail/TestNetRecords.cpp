#include "app/detail/TestNetRecords.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/VekError.h"
#include "entity/EntitySoldier.h"
#include "entity/GameObject.h"
#include "entity/Controllable.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetGame.h"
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
           const VekVector3& at, const char* mark) {
  // A written record ends with the object's handle id: a relay host rebuilds the primary's
  // objects under the primary's ids, so a relay's records name the primary's objects.
  std::fprintf(gFile, "%c %d %u %u %s%s %.6f %.6f %.6f", read ? 'R' : 'W',
               read ? NetGame::GetLocalIndex(0) : dest, turn, slot, object.GetDerivedRttiName(),
               mark, double(at.x), double(at.y), double(at.z));
  if (read) {
    std::fputc('\n', gFile);
  } else {
    std::fprintf(gFile, " %u\n", object.GetHandleId());
  }
  std::fflush(gFile);
}

// The client's soldiers of the update being read, by net slot. A seated soldier's record
// carries no matrix, and at the moment it is read he still stands where the client's last
// predicted turn seated him; his seat may come only with his vehicle's record, later in the
// update. So soldiers are written once the whole update is read: a seated one where his seat
// puts him on his vehicle as read.
uint32_t gSoldiersTurn = 0;
std::vector<uint32_t> gSoldierSlots;

void WriteRecord(int dest, uint32_t turn, uint32_t slot, const GameObject& object) {
  const bool read = dest < 0;
  if (read && dynamic_cast<const EntitySoldier*>(&object) != nullptr) {
    if (turn != gSoldiersTurn) gSoldierSlots.clear();  // an update left unfinished
    gSoldiersTurn = turn;
    gSoldierSlots.push_back(slot);
    return;
  }
  Print(read, dest, turn, slot, object, object.GetMatrix().GetTranslation(),
        SeatOf(object) != nullptr ? ":seated" : "");
}

// Whether the update of this turn carried the record of the object.
bool ReadThisTurn(const GameObject* object, uint32_t turn) {
  for (uint32_t s = 0; s < NetClientObjects::kNoSlot; ++s) {
    const NetObj* record = NetClientObjects::Get(s);
    if (record != nullptr && record->mObject == object) return record->mReadTurn == turn;
  }
  return false;
}

void WriteSoldierRecords(uint32_t turn) {
  if (turn == gSoldiersTurn) {
    for (uint32_t slot : gSoldierSlots) {
      const NetObj* record = NetClientObjects::Get(slot);
      if (record == nullptr || record->mObject == nullptr) continue;
      const GameObject& object = *record->mObject;
      const Controllable* seat = SeatOf(object);
      VekMatrix place = object.GetMatrix();
      const char* mark = "";
      if (seat != nullptr) {
        // A vehicle whose record this update left out stands where the client predicted it.
        const bool read = ReadThisTurn(seat->GetGameObject(), turn) && seat->GetPilotPlace(place);
        mark = read ? ":seated" : ":seated-unread";
      }
      Print(true, -1, turn, slot, object, place.GetTranslation(), mark);
    }
  }
  gSoldierSlots.clear();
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
