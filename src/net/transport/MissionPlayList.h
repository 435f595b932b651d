#pragma once
// MissionPlayList: the missions a session plays in turn. The shell's mission selection fills
// it, and taking an entry names the next mission. Placeholder until the network transport is
// built: it keeps the rotation and names the next mission through a hook that the program
// installs; team names and eras are not shown or kept beyond the entry.
//
// All state is static. Main thread only.

#include <cstdint>

class MissionPlayList {
 public:
  MissionPlayList() = delete;

  static constexpr int kMaxSize = 64;
  static constexpr int kNameSize = 63;  // 62 characters and the terminator

  struct Entry {
    char name[kNameSize];
    uint8_t team;          // the side the local player takes, 1 or 2
    uint32_t team1Hash;    // VekHash of the side names' keys; 0 for none
    uint32_t team2Hash;
    int32_t autoNetIndex;  // -1 when the entry does not come from the automatic session
  };

  static int GetMaxSize() { return kMaxSize; }
  static int GetCount();
  // Empties the rotation (the loop flag stays).
  static void ClearEntries();
  // Appends an entry (name cut to 62 characters; null keys give hash 0); false when full.
  static bool AddEntry(const char* name, uint8_t team, const char* team1Key, const char* team2Key,
                       int32_t index);
  static void SetLoopForever(bool loop);
  static void RandomizeOrder();
  // Takes the next entry and names it as the next mission; false at the end of a list that
  // does not loop.
  static bool SelectNextEntry();
  static void SetCurrentTeamNames(uint32_t team1Hash, uint32_t team2Hash);
  static void GetCurrentTeamNames(uint32_t* team1Hash, uint32_t* team2Hash);
  static void PushToLua();

  // The automatic-session mission index of the entry taken last; -1 before the first.
  static int32_t GetIdxAutoNetMission();

  // The entry at index; null outside the rotation.
  static const Entry* GetEntry(int index);

  // Names the next mission (the mission loop's); null: nothing is named.
  static void SetNextMissionHook(void (*hook)(const char* name));
};
