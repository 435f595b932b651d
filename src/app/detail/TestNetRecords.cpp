#include "app/detail/TestNetRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/VekError.h"
#include "entity/EntitySoldier.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"

namespace app_detail {

namespace {

std::FILE* gFile = nullptr;
// The host's statistics of each player slot as last written: shots, hits, kills, deaths.
int gStats[NetGame::kMaxPlayers][4] = {};
uint32_t gStatsTurn = 0;

// On the host, once per update turn: a line for each player whose statistics changed.
void WriteStats(uint32_t turn) {
  const SpawnManager* spawns = SpawnManager::Instance();
  if (turn == gStatsTurn || spawns == nullptr) return;
  gStatsTurn = turn;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    const Character* character = spawns->FindPlayer(slot);
    const PlayerStats* record = character != nullptr ? character->GetPlayerStats() : nullptr;
    if (record == nullptr) continue;
    const int now[4] = {record->GetShots(-1), record->GetHits(-1), record->GetKills(-1),
                        record->GetDeaths(-1)};
    if (std::equal(now, now + 4, gStats[slot])) continue;
    std::copy(now, now + 4, gStats[slot]);
    std::fprintf(gFile, "S %u %d %d %d %d %d\n", turn, slot, now[0], now[1], now[2], now[3]);
  }
}

void WriteRecord(int dest, uint32_t turn, uint32_t slot, const GameObject& object) {
  const bool read = dest < 0;
  if (!read) WriteStats(turn);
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
