/*
 * Keeps a fixed array of missions with a count and a position that names the next entry to take.
 * Taking and peeking both go through Rewind, which decides between the next entry, a restart and
 * the end. Taking an entry reports its name and side through the hooks, makes its side hashes
 * current and then advances the position. Hooks that are not installed are skipped.
 */
#include "net/transport/MissionPlayList.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/VekHash.h"
#include "net/transport/NetSetup.h"

namespace {

MissionPlayList::Entry sPlaylist[MissionPlayList::kMaxSize];
int32_t sPlaylistCount = 0;
int32_t sPlaylistPosn = 0;
bool sbLoopForever = false;
bool sbRandomize = false;
int32_t sEras = -1;
uint32_t sTeam1Hash = 0;
uint32_t sTeam2Hash = 0;
void (*sNextMissionHook)(const char*) = nullptr;
void (*sPushHook)(uint32_t, uint32_t) = nullptr;

// Rewinds a finished looping list (reshuffling it when it was shuffled); false at the end of
// a list that does not loop.
bool Rewind() {
  if (sPlaylistPosn < sPlaylistCount) return true;
  if (!sbLoopForever || sPlaylistCount == 0) return false;
  sPlaylistPosn = 0;
  // The position is already 0 here, so the restarted list is played whole in its new order.
  if (sbRandomize) MissionPlayList::RandomizeOrder();
  return true;
}

}  // namespace

int MissionPlayList::GetCount() { return sPlaylistCount; }

void MissionPlayList::ClearEntries() {
  std::memset(sPlaylist, 0, sizeof sPlaylist);
  sPlaylistCount = 0;
  sPlaylistPosn = 0;
  sbRandomize = false;
  sEras = -1;
}

bool MissionPlayList::AddEntry(const char* name, uint8_t team, const char* team1Key,
                               const char* team2Key, int32_t index) {
  if (sPlaylistCount >= kMaxSize) return false;
  Entry& entry = sPlaylist[sPlaylistCount];
  std::snprintf(entry.name, sizeof entry.name, "%s", name ? name : "");
  entry.team = team;
  entry.team1Hash = team1Key ? uint32_t(VekHash(team1Key)) : 0u;
  entry.team2Hash = team2Key ? uint32_t(VekHash(team2Key)) : 0u;
  entry.autoNetIndex = index;
  ++sPlaylistCount;
  // The fifth character of the name gives the era; a shorter name counts as -1. A list at 0 that
  // gains an entry of era 1 becomes 2, while a list still at -1 takes the new entry's era.
  const int era = std::strlen(entry.name) >= 5 ? NetSetup::GetEraOfLetter(entry.name[4]) : -1;
  sEras = sEras != -1 && sEras != era ? 2 : era;
  return true;
}

void MissionPlayList::SetLoopForever(bool loop) { sbLoopForever = loop; }

void MissionPlayList::RandomizeOrder() {
  // Set before the size check, so a list shuffled while it held one entry is still reshuffled at a
  // restart once it has grown.
  sbRandomize = true;
  if (sPlaylistCount < 2) return;
  // Seven swaps per entry with two draws each: 10 entries take 70 swaps and 140 draws. The number
  // and order of the draws decide what a seeded run repeats.
  for (int i = 0; i < sPlaylistCount * 7; ++i) {
    const int a = int((NetSetup::DrawRandom() >> 3) % uint32_t(sPlaylistCount));
    const int b = int(NetSetup::DrawRandom() % uint32_t(sPlaylistCount));
    const Entry swap = sPlaylist[a];
    sPlaylist[a] = sPlaylist[b];
    sPlaylist[b] = swap;
  }
}

bool MissionPlayList::SelectNextEntry() {
  if (!Rewind()) return false;
  const Entry& entry = sPlaylist[sPlaylistPosn];
  if (sNextMissionHook) sNextMissionHook(entry.name);
  if (sTeamHook) sTeamHook(entry.team);
  sTeam1Hash = entry.team1Hash;
  sTeam2Hash = entry.team2Hash;
  PushToLua();
  // Advanced last, so the entry just taken sits at the position minus 1, where
  // GetIdxAutoNetMission looks.
  ++sPlaylistPosn;
  return true;
}

// A rewind leaves the position below the count, so a SelectNextEntry right after this takes the
// same entry without a second shuffle.
bool MissionPlayList::PeekNextEntry(const char** name, uint32_t* team1Hash, uint32_t* team2Hash) {
  if (!Rewind()) return false;
  const Entry& entry = sPlaylist[sPlaylistPosn];
  if (name) *name = entry.name;
  if (team1Hash) *team1Hash = entry.team1Hash;
  if (team2Hash) *team2Hash = entry.team2Hash;
  return true;
}

void MissionPlayList::SetCurrentTeamNames(uint32_t team1Hash, uint32_t team2Hash) {
  // Setting the same pair again does not call the push hook.
  if (team1Hash == sTeam1Hash && team2Hash == sTeam2Hash) return;
  sTeam1Hash = team1Hash;
  sTeam2Hash = team2Hash;
  PushToLua();
}

void MissionPlayList::GetCurrentTeamNames(uint32_t* team1Hash, uint32_t* team2Hash) {
  if (team1Hash) *team1Hash = sTeam1Hash;
  if (team2Hash) *team2Hash = sTeam2Hash;
}

void MissionPlayList::PushToLua() {
  if (sPushHook) sPushHook(sTeam1Hash, sTeam2Hash);
}

int MissionPlayList::GetEras() { return sEras; }

void MissionPlayList::SetClientEntry(const char* name, uint32_t team1Hash, uint32_t team2Hash) {
  ClearEntries();
  Entry& entry = sPlaylist[0];
  std::snprintf(entry.name, sizeof entry.name, "%s", name ? name : "");
  entry.team = 1;
  entry.team1Hash = team1Hash;
  entry.team2Hash = team2Hash;
  entry.autoNetIndex = 0;
  sPlaylistCount = 1;
}

uint32_t MissionPlayList::GetNameHash(int index) {
  if (index < 0 || index >= sPlaylistCount) return 0;
  return uint32_t(VekHash(sPlaylist[index].name));
}

int32_t MissionPlayList::GetIdxAutoNetMission() {
  return sPlaylistPosn > 0 ? sPlaylist[sPlaylistPosn - 1].autoNetIndex : -1;
}

// The pointer leads into the live array: a shuffle or a clear changes what it shows.
const MissionPlayList::Entry* MissionPlayList::GetEntry(int index) {
  if (index < 0 || index >= sPlaylistCount) return nullptr;
  return &sPlaylist[index];
}

void MissionPlayList::SetNextMissionHook(void (*hook)(const char*)) { sNextMissionHook = hook; }
void MissionPlayList::SetTeamHook(void (*hook)(int)) { sTeamHook = hook; }
void MissionPlayList::SetPushHook(void (*hook)(uint32_t, uint32_t)) { sPushHook = hook; }
bool MissionPlayList::HasNextMissionHook() { return sNextMissionHook != nullptr; }
bool MissionPlayList::HasTeamHook() { return sTeamHook != nullptr; }
bool MissionPlayList::HasPushHook() { return sPushHook != nullptr; }
