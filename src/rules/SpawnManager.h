#pragma once
// SpawnManager: the singleton of one battle. It owns the eight teams (0 neutral, 1 and 2 the
// main sides, 3 to 7 further sides), the array of every character slot (players and bots), the
// per-team unit counts the mission script sets, and the spawn-wave clock that paces all
// spawning: waves of a period, each cut into sub-intervals in which the queued characters of a
// post come out one at a time. It answers the characters' spawn-post requests, turns slots into
// human players and back into bots, and tells the mission loop which main side has no
// reinforcements left.
//
// There is a host copy and, in a network game, a client copy; Instance answers the one of the
// current world. The character array is sized once by InitialUpdate and never grows; network
// player slot i is character slot i. Both live in the state's heap (Create makes them in the
// current heap; Destroy, before the heap ends, runs their destructors). Main thread only.

#include <memory>

#include "core/Thread.h"
#include "core/VuvHeapObject.h"
#include "rules/Team.h"

class Character;
class CommandPost;

class SpawnManager : public Thread, public VuvHeapObject {
 public:
  static constexpr int kTeam1AtZero = 2;
  static constexpr int kTeam2AtZero = 4;
  static constexpr float kDefaultWavePeriod = 15.0f;
  static constexpr float kDefaultWaveStep = 0.5f;
  static constexpr int kNetworkSlots = 50;  // player slots of a network game
  // Character indexes travel in 8 bits (statistics, the wire).
  static constexpr int kMaxCharacters = 255;
  static constexpr int kDefaultBotLimit = 16;
  static constexpr int kUnlimited = 2147483647;

  // What the session above the game tells the battle; tests set it. Networked games follow
  // GameHooks::NetworkPlay.
  struct Session {
    bool (*isPlaying)(int player) = nullptr;      // a network player holds the slot
    int (*startTeam)(int player) = nullptr;       // 1 or 2; null: 1 for even slots, 2 for odd
    const char* (*playerName)(int player) = nullptr;  // the network name
    int localPlayers = 0;     // single machine: local players (split-screen views)
    int botLimit = kDefaultBotLimit;  // "/bots" or the lobby's bot count
    bool noAI = false;        // "/noai": bots never spawn
    bool attractMode = false;
    float gameSlice = 1.0f;   // "/gameslice"
  };
  static Session sSession;

  // Create forgets copies a state left without Destroy (their heap is gone).
  static void Create();
  static void CreateClient();
  static void Destroy();
  // The network game's world switch: the client world's manager is current between the two
  // (it is also whenever the scheduler's client lists are, which the switch enters first).
  static void EnterClient();
  static void LeaveClient();
  // The current world's copy; null outside a battle.
  static SpawnManager* Instance();
  static SpawnManager* Get() { return Instance(); }
  // Builds every slot after the level is loaded (the current world's copy; the client copy
  // first takes the host's set-up).
  static void InitialUpdate();

  // Bit mask of the main sides whose reinforcement count is below 1 (a count never set is 0):
  // 2 for team 1, 4 for team 2; 0 without a spawn manager.
  static int GetTeamsAtZero();

  // The spawn-wave clock's set-up ("SetSpawnDelay"): wave period and sub-interval in seconds,
  // and the sub-intervals per wave, their quotient truncated toward zero (0 for a sub-interval
  // that is not above 0). Kept across Create; 15 s and 0.5 s until a script sets them.
  static void SetSpawnDelay(float period, float step);
  // A historical battle ("SetHistorical"): the main sides take the historical vehicle labels.
  // It lasts until the battle's spawn manager is destroyed.
  static void SetHistorical();
  static bool IsHistorical();
  static float GetWavePeriod();
  static float GetWaveStep();
  static int GetStepsPerWave();

  SpawnManager();
  ~SpawnManager() override;

  Team* GetTeamPtr(int index) { return index >= 0 && index < Team::kTeamCount ? &mTeams[index] : nullptr; }
  // "SetUnitCount": the characters the team shall have.
  void SetUnitCount(int team, int count);
  int GetUnitCount(int team) const;

  // The next free slot; null (with a warning) when the array is full. Only Team::CreateCharacter.
  Character* CreateCharacter();
  int GetCharacterCount() const { return mCharacterCount; }
  int GetCharacterCapacity() const { return mCapacity; }
  Character* GetCharacter(int index) const;
  int GetCharacterIndex(const Character* character) const;
  // The character of a player slot; null unless it holds that player.
  Character* FindPlayer(int player) const;

  // A random post the team may spawn at (simulation generator), or null.
  CommandPost* GetRandomSpawnPoint(int team) const;
  // The post a human of the team spawns at: the given one while its carrier lives and the team
  // may spawn there, without one the post nearest an enemy, else the allowed post nearest to it.
  CommandPost* Request(CommandPost* post, int team) const;
  // The post a character spawns at: Request for a human; for a bot the given post when usable,
  // else the strategy's choice.
  CommandPost* RequestSpawnPoint(CommandPost* post, const Character* character) const;

  // A player's character while the slots are built; a network player joining or leaving.
  void AddPlayerCharacter(int team, int player);
  void AddPlayer(int player);
  void RemovePlayer(int player);

  // The wave clock: waves begun since the battle started, sub-intervals begun in this wave.
  int GetWaveNumber() const { return mWaveNumber; }
  int GetStepNumber() const { return mStepNumber; }
  float GetWaveTimer() const { return mWaveTimer; }
  // Seconds until the next sub-interval of the wave.
  float GetStepTimer() const { return mStepTimer; }
  // How many further-side bots may be alive: the posts' "PostNumber" of the owners friendly to
  // team 3, at most team 3's unit count.
  int GetLocalsAllowance() const { return mLocalsAllowance; }
  // The match timer: the team it runs for (0: off) and the seconds it has left. Nothing runs
  // it yet; the mission's timer rules set it.
  int GetMatchTimerTeam() const { return mMatchTimerTeam; }
  float GetMatchTimerSeconds() const { return mMatchTimerSeconds; }
  void SetMatchTimer(int team, float seconds) {
    mMatchTimerTeam = team;
    mMatchTimerSeconds = seconds;
  }

  // One turn: the locals allowance, the wave clock, then the rules of teams 1 to 7.
  bool Update(float dt) override;

 private:
  void BuildSlots();
  // The host's team set-up, copied into this (client) copy.
  void CopySetup(SpawnManager& host);

  Team mTeams[Team::kTeamCount];
  std::unique_ptr<Character[]> mCharacters;
  int mCapacity = 0;
  int mCharacterCount = 0;
  int mCreatedCount[Team::kTeamCount] = {};
  int mLocalsAllowance = 0;
  int mMatchTimerTeam = 0;
  float mMatchTimerSeconds = 0.0f;
  float mWaveTimer = 0.0f;
  int mWaveNumber = 0;
  float mStepTimer = 0.0f;
  int mStepNumber = 0;
};
