#pragma once
// PlayerPrefs: one preference record for each of the two possible local players of a machine
// (split screen): its player slot and view, its side, its difficulty, its map mode, its
// profile and the pending online-statistics challenge. The spawn manager takes a local
// player's team and profile name from here.
//
// The profiles belong to the program above the game: it hands each record its profile's name
// (SetProfile). Main thread only.

class PlayerPrefs {
 public:
  static constexpr int kRecordCount = 2;
  static constexpr int kChallengeSize = 19;
  static constexpr int kProfileNameSize = 32;

  struct OnePrefs {
    int playerId = -1;
    int viewport = 0;
    int reserved = 0;
    int team = 1;
    int difficulty = 2;
    int mapMode = 0;
    bool hasProfile = false;
    char profileName[kProfileNameSize] = {};
    bool challengePending = false;
    char challenge[kChallengeSize] = {};  // cut, always terminated
  };
  static OnePrefs mAllUserPrefs[kRecordCount];
  // The defaults a record starts with ("/team", "/difficulty").
  static int gDefaultTeamNum;
  static int gDefaultDifficulty;

  // Record i: player id i and viewport i, the default team and difficulty, map mode 0, no
  // challenge, no profile until SetProfile.
  static void InitAll();
  // The record index with that player id (record 0 first), -1 for none.
  static int FindByPlayerId(int playerId);
  static int FindByViewport(int viewport);
  // The record of that index; null outside 0..1.
  static OnePrefs* GetRecord(int index);
  // The map mode of the player's record: 0 without one, always 2 in attract mode.
  static int MapModeFromPlayerId(int playerId, bool attractMode);
  // The profile of record i: its name (cut to 31 characters); null: no profile.
  static void SetProfile(int index, const char* name);
  // A stats challenge text, cut to 18 characters.
  static void SetChallenge(int index, const char* text);
};
