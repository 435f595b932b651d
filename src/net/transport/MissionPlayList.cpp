#include "net/transport/MissionPlayList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/VekHash.h"
#include "core/VekNotBuilt.h"

namespace {

MissionPlayList::Entry sPlaylist[MissionPlayList::kMaxSize];
int32_t sPlaylistCount = 0;
int32_t sPlaylistPosn = 0;
bool sbLoopForever = false;
bool sbRandomize = false;
uint32_t sTeam1Hash = 0;
uint32_t sTeam2Hash = 0;
void (*sNextMissionHook)(const char*) = nullptr;

}  // namespace

int MissionPlayList::GetCount() { return sPlaylistCount; }

void MissionPlayList::ClearEntries() {
  std::memset(sPlaylist, 0, sizeof sPlaylist);
  sPlaylistCount = 0;
  sPlaylistPosn = 0;
  sbRandomize = false;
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
  return true;
}

void MissionPlayList::SetLoopForever(bool loop) { sbLoopForever = loop; }

void MissionPlayList::RandomizeOrder() {
  sbRandomize = true;
  if (sPlaylistCount < 2) return;
  for (int i = 0; i < sPlaylistCount * 7; ++i) {
    const int a = (std::rand() >> 3) % sPlaylistCount;
    const int b = std::rand() % sPlaylistCount;
    const Entry swap = sPlaylist[a];
    sPlaylist[a] = sPlaylist[b];
    sPlaylist[b] = swap;
  }
}

bool MissionPlayList::SelectNextEntry() {
  if (sPlaylistPosn >= sPlaylistCount) {
    if (!sbLoopForever || sPlaylistCount == 0) return false;
    sPlaylistPosn = 0;
    if (sbRandomize) RandomizeOrder();
  }
  const Entry& entry = sPlaylist[sPlaylistPosn];
  if (sNextMissionHook) sNextMissionHook(entry.name);
  sTeam1Hash = entry.team1Hash;
  sTeam2Hash = entry.team2Hash;
  PushToLua();
  ++sPlaylistPosn;
  return true;
}

void MissionPlayList::SetCurrentTeamNames(uint32_t team1Hash, uint32_t team2Hash) {
  if (team1Hash == sTeam1Hash && team2Hash == sTeam2Hash) return;
  sTeam1Hash = team1Hash;
  sTeam2Hash = team2Hash;
  PushToLua();
}

void MissionPlayList::GetCurrentTeamNames(uint32_t* team1Hash, uint32_t* team2Hash) {
  if (team1Hash) *team1Hash = sTeam1Hash;
  if (team2Hash) *team2Hash = sTeam2Hash;
}

void MissionPlayList::PushToLua() { VEK_NOT_BUILT("MissionPlayList::PushToLua"); }

int32_t MissionPlayList::GetIdxAutoNetMission() {
  return sPlaylistPosn > 0 ? sPlaylist[sPlaylistPosn - 1].autoNetIndex : -1;
}

const MissionPlayList::Entry* MissionPlayList::GetEntry(int index) {
  if (index < 0 || index >= sPlaylistCount) return nullptr;
  return &sPlaylist[index];
}

void MissionPlayList::SetNextMissionHook(void (*hook)(const char*)) { sNextMissionHook = hook; }
