#pragma once
// MissionPlayList: the missions a session plays in turn. The shell's mission selection and the
// automatic session fill it, the game takes the next entry at the end of each mission (naming
// it through a hook the program installs), the host lists its downloadable missions from it,
// and the current sides' names go to the scripts through a second hook. The shuffle draws from
// the lobby's generator (NetSetup::DrawRandom), which the state entry reseeds, so a seeded run
// repeats its order.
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
  // Empties the rotation (the loop flag stays); the era becomes -1.
  static void ClearEntries();
  // Appends an entry (name cut to 62 characters; null keys give hash 0); false when full.
  static bool AddEntry(const char* name, uint8_t team, const char* team1Key, const char* team2Key,
                       int32_t index);
  static void SetLoopForever(bool loop);
  // Shuffles the entries (and again at every restart of a looping list).
  static void RandomizeOrder();
  // Takes the next entry and names it as the next mission; false at the end of a list that
  // does not loop.
  static bool SelectNextEntry();
  // The entry SelectNextEntry would take (it may rewind and reshuffle); false at the end.
  static bool PeekNextEntry(const char** name, uint32_t* team1Hash, uint32_t* team2Hash);
  static void SetCurrentTeamNames(uint32_t team1Hash, uint32_t team2Hash);
  static void GetCurrentTeamNames(uint32_t* team1Hash, uint32_t* team2Hash);
  static void PushToLua();
  // The era of the list: -1 none, 0 and 1 the two eras, 2 mixed.
  static int GetEras();
  // The list holds only this one entry (a client's view of the host's next mission).
  static void SetClientEntry(const char* name, uint32_t team1Hash, uint32_t team2Hash);
  // VekHash of an entry's name; 0 outside the rotation.
  static uint32_t GetNameHash(int index);

  // The automatic-session mission index of the entry taken last; -1 before the first.
  static int32_t GetIdxAutoNetMission();

  // The entry at index; null outside the rotation.
  static const Entry* GetEntry(int index);

  // Names the next mission (the mission loop's); null: nothing is named.
  static void SetNextMissionHook(void (*hook)(const char* name));
  // The local players' side preference of a taken entry (null: not kept); the program installs
  // it with the shell's script hooks.
  static void SetTeamHook(void (*hook)(int team));
  // Shows the current sides' name hashes to the scripts (null: nothing shown).
  static void SetPushHook(void (*hook)(uint32_t team1Hash, uint32_t team2Hash));
  // Whether each hook above is installed.
  static bool HasNextMissionHook();
  static bool HasTeamHook();
  static bool HasPushHook();

 private:
  static inline void (*sTeamHook)(int team) = nullptr;
};
