/*
 * Composes the named statistic values of a departing player and carries a one-shot challenge and
 * response through the bits of a packet group. Reading a challenge raises a pending flag, and the
 * next response written lowers it again. Writer and reader of each message must agree bit for bit,
 * since a mismatch would shift whatever follows in the group. The leaderboard calls only move the
 * state and hand back blank records. The state is static, so there is one pending challenge per
 * process, not one per player.
 */
#include "rules/StatsManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "entity/EntityClass.h"
#include "entity/GameHooks.h"
#include "net/transport/NetPktGroup.h"
#include "rules/PlayerStats.h"
#include "rules/TeamManager.h"
#include "weapon/WeaponClass.h"

namespace {

// Entry 0 fills the gap so that side codes 1 to 4 index the table directly; the neutral side and
// locals get bare keys such as "kills".
const char* SidePrefix(int side) {
  static const char* const kPrefixes[] = {"", "tam_", "dru_", "vor_", "kel_"};
  return side >= 1 && side <= 4 ? kPrefixes[side] : "";
}

bool IsLAN() { return StatsManager::sIsLAN == nullptr || StatsManager::sIsLAN(); }

// A display name in 8-bit text, or "None".
std::string DisplayName(const uint16_t* text) {
  if (text == nullptr) return "None";
  std::string out;
  // Each 16-bit unit from 0x80 up becomes one '?', so a surrogate pair gives two.
  for (const uint16_t* c = text; *c != 0; ++c) out.push_back(*c < 0x80 ? char(*c) : '?');
  return out;
}

}  // namespace

void StatsManager::Init() {
  sState = kIdle;
  sChallenge[0] = '\0';
  sChallengePending = false;
}

void StatsManager::Cleanup() {}

void StatsManager::ReadStats(int, const uint32_t*) { sState = kBusy; }

bool StatsManager::ReadStatsGetResults(int count, LeaderBoardPlayerStatsT* records) {
  for (int i = 0; records != nullptr && i < count; ++i) records[i] = LeaderBoardPlayerStatsT();
  return false;
}

std::vector<std::pair<std::string, std::string>> StatsManager::CompileBucketStats(int player) {
  std::vector<std::pair<std::string, std::string>> out;
  const PlayerStats* stats = PlayerStats::Get(player);
  if (stats == nullptr) return out;
  for (int slot = 0; slot < PlayerStats::kSlots; ++slot) {
    const Team* team = TeamManager::GetTeam(slot + 1);
    // Both teams may have the same side; its keys then appear twice, team 1's first, as the vector
    // merges nothing.
    const char* prefix = SidePrefix(team != nullptr ? team->GetSideCode() : 0);
    auto add = [&](const char* name, const std::string& value) {
      out.emplace_back(std::string(prefix) + name, value);
    };
    auto number = [](double v) {
      char text[32];
      // Six significant digits: 1234567 becomes "1.23457e+06".
      std::snprintf(text, sizeof text, "%g", v);
      return std::string(text);
    };
    const float played = stats->GetTimePlayed(slot);
    add("timePlayed", number(played));
    // A side barely played yields its timePlayed key alone.
    if (played <= 1.0f) continue;
    const int shots = stats->GetShots(slot);
    // The cast keeps the fraction: 3 hits from 4 shots give "0.75".
    add("accuracy", number(shots > 0 ? double(stats->GetHits(slot)) / shots : 0.0));
    add("shotsFired", number(shots));
    add("shotsHit", number(stats->GetHits(slot)));
    add("headShots", number(stats->GetHeadShots(slot)));
    const EntityClass* soldier = stats->GetFavoriteSoldierClass(slot);
    add("favClassName", DisplayName(soldier ? soldier->GetDisplayName() : nullptr));
    add("favClassTime", number(stats->GetFavoriteSoldierTime(slot)));
    const WeaponClass* weapon = stats->GetFavoriteWeaponClass(slot);
    add("favWeapName", DisplayName(weapon ? weapon->displayName : nullptr));
    add("favWeapTime", number(stats->GetFavoriteWeaponTime(slot)));
    const EntityClass* vehicle = stats->GetFavoriteVehicleClass(slot);
    add("favVehName", DisplayName(vehicle ? vehicle->GetDisplayName() : nullptr));
    add("favVehTime", number(stats->GetFavoriteVehicleTime(slot)));
    add("livingStreak", number(stats->GetLongestLivingStreak(slot)));
    add("narrowEscapes", number(stats->GetNarrowEscapes(slot)));
    add("kills", number(stats->GetKills(slot)));
    add("deaths", number(stats->GetDeaths(slot)));
    add("captures", number(stats->GetCommandPostPoints(slot)));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> StatsManager::DelPlayer(int player, bool playingBack) {
  if (IsLAN() || playingBack) return {};
  return CompileBucketStats(player);
}

void StatsManager::WriteStatsChallenge(int player, NetPktGroup& group) {
  PlayerStats* stats = PlayerStats::Get(player);
  if (IsLAN() || stats == nullptr || !stats->ShouldSendAuthentication()) {
    // The 0 bit is needed even with nothing to send, because ReadStatsChallenge always takes one
    // bit first.
    group.WriteBits(0, 1);
    return;
  }
  // The challenge text comes from a played-back journal only; otherwise it is empty. Its bytes
  // close the bit word in progress, as the reader's do, even when there are none.
  const char text[1] = {};
  group.WriteBits(1, 1);
  // Length 0 still raises the client's pending flag, so a response follows.
  group.WriteBits(0, 8);
  group.WriteBytes(text, 0);
}

bool StatsManager::ReadStatsChallenge(NetPktGroup& group) {
  if (group.ReadBits(1) == 0) return !group.Failed();
  const uint32_t n = group.ReadBits(8);
  char text[kChallengeLimit + 1] = {};
  // An 8-bit length is at most 255, so the bytes fit the buffer. All n are consumed even when
  // fewer are kept, which leaves the group at the right place.
  group.ReadBytes(text, n);
  // Checked before the fields change, so a short read leaves an earlier challenge as it was.
  if (group.Failed()) return false;
  // The peer may send up to 255 bytes; the field keeps 18 and the terminator.
  const size_t kept = std::min<size_t>(n, kChallengeField - 1);
  std::memcpy(sChallenge, text, kept);
  sChallenge[kept] = '\0';
  sChallengePending = true;
  return true;
}

void StatsManager::WriteStatsResponse(NetPktGroup& group) {
  if (!sChallengePending) {
    group.WriteBits(0, 1);
    return;
  }
  group.WriteBits(1, 1);
  group.WriteBits(0, 1);
  sChallengePending = false;
}

bool StatsManager::ReadStatsResponse(int player, NetPktGroup& group) {
  if (group.ReadBits(1) == 0) return !group.Failed();
  // A second bit of 1 announces 32 bits and 33 bytes more; they are read only to move past them.
  if (group.ReadBits(1) == 1) {
    group.ReadBits(32);
    uint8_t dropped[33];
    group.ReadBytes(dropped, sizeof dropped);
  }
  if (group.Failed()) return false;
  // A player without a record is no failure: the response was read whole.
  if (PlayerStats* stats = PlayerStats::Get(player)) stats->SetAuthenticationComplete();
  return true;
}
