#include "app/detail/TestNetRecords.h"

#include <cstdio>
#include <cstdlib>

#include "core/VekError.h"
#include "entity/EntitySoldier.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "rules/Character.h"

namespace app_detail {

namespace {

std::FILE* gFile = nullptr;

void WriteRecord(int dest, uint32_t turn, uint32_t slot, const GameObject& object) {
  const bool read = dest < 0;
  const VekVector3 at = object.GetMatrix().GetTranslation();
  // A soldier in a seat stands where his vehicle puts him: marked, as the comparison of seated
  // soldiers follows the vehicle's record, not his own.
  const auto* soldier = dynamic_cast<const EntitySoldier*>(&object);
  const Character* character = soldier != nullptr ? soldier->GetCharacter() : nullptr;
  const bool seated = character != nullptr && character->GetVehicle() != nullptr;
  std::fprintf(gFile, "%c %d %u %u %s%s %.6f %.6f %.6f\n", read ? 'R' : 'W',
               read ? NetGame::GetLocalIndex(0) : dest, turn, slot, object.GetDerivedRttiName(),
               seated ? ":seated" : "", double(at.x), double(at.y), double(at.z));
  std::fflush(gFile);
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
}

}  // namespace app_detail
