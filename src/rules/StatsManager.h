#pragma once
// StatsManager: the hooks between a battle and an online statistics service. The service is
// absent on this platform: the hooks keep a small state (idle or busy), compose the per-side
// statistic keys of a leaving player, answer leaderboard requests with no data, and run the
// challenge-and-response exchange of the network update packets that marks a player's
// statistics as authenticated. That mark is never checked against anything: nothing may take
// it as proof of who a peer is.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class NetPktGroup;

class StatsManager {
 public:
  enum State : int { kIdle = 2, kBusy = 3 };
  static constexpr int kChallengeField = 19;  // the preference record's field: 18 and a NUL
  static constexpr int kChallengeLimit = 255;

  // One player's leaderboard entry as the interface shows it: four sides and the total.
  struct LeaderBoardPlayerStatsT {
    char name[32] = {};
    int level = 0;
    uint32_t title = 0;
    // The figures of one side (or of all): counts, times in seconds, a percentage.
    struct Block {
      int kills = 0, deaths = 0, wins = 0, losses = 0;
      int accuracy = 0;  // percent
      int headShots = 0, narrowEscapes = 0, captures = 0, vehiclesDestroyed = 0;
      int livingStreak = 0;     // seconds
      int totalTimePlayed = 0;  // seconds
      int64_t lastGamePlayed = 0;  // seconds since 1970 (UTC); 0: never stored
      int tankBuster = 0, killingSpree = 0, camper = 0, survivalist = 0, traitor = 0;
      int publicEnemy = 0, meat = 0, deadEye = 0, pointMan = 0;
      int64_t experience = 0;
      float skill = 0.0f;
      uint32_t favoriteClass = 0, favoriteVehicle = 0, favoriteWeapon = 0;  // localized-text keys
      char nemesis[32] = {};
      int nemesisDeaths = 0;
      char bait[32] = {};
      int baitKills = 0;
    } blocks[5];
  };

  // Whether the network game is on the local network (no online statistics there); the program
  // installs the connection layer's answer (null: a local-network game).
  static inline bool (*sIsLAN)() = nullptr;

  static void Init();
  static void Cleanup();
  static void Update() {}
  static void Stop() { sState = kIdle; }
  static State GetState() { return sState; }
  static void BeginMatch() {}
  static void EndMatchHost() {}
  static void EndMatchClient() {}
  static void SpawnPlayer(int) {}
  static int ResetPlayer(int) { return 0; }
  // A player joins: nothing is sent anywhere.
  static void AddPlayer(int) {}
  // A player leaves: outside a local-network game (and a played-back journal) its keys are
  // composed; nothing is uploaded. Returns the keys for the caller to show or drop.
  static std::vector<std::pair<std::string, std::string>> DelPlayer(int player, bool playingBack);
  // A leaderboard request: busy, and nothing is asked of any service.
  static void ReadStats(int count, const uint32_t* playerIds);
  // Clears the records; there is never data to give (false).
  static bool ReadStatsGetResults(int count, LeaderBoardPlayerStatsT* records);

  // The statistic keys ("tam_kills") and values of a player for teams 1 and 2, from the sides
  // of those teams and the player's record; empty without one.
  static std::vector<std::pair<std::string, std::string>> CompileBucketStats(int player);

  // Host to client: a challenge bit, then its length (8 bits) and text, when the player's
  // statistics ask for one outside a local-network game.
  static void WriteStatsChallenge(int player, NetPktGroup& group);
  // Keeps at most 18 bytes of the challenge; false (nothing kept) for a short read.
  static bool ReadStatsChallenge(NetPktGroup& group);
  // Client to host: bits 1, 0 once after a challenge, else one bit 0.
  static void WriteStatsResponse(NetPktGroup& group);
  // Marks the player's statistics authenticated on a response; false for a short read.
  static bool ReadStatsResponse(int player, NetPktGroup& group);
  static const char* GetChallenge() { return sChallenge; }
  static bool IsChallengePending() { return sChallengePending; }

 private:
  static inline State sState = kIdle;
  static inline char sChallenge[kChallengeField] = {};
  static inline bool sChallengePending = false;
};
