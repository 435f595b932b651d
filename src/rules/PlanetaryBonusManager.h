#pragma once
// PlanetaryBonusManager: the metagame's bonuses for the two main sides of a battle. It keeps
// the bonus masks of teams 1 and 2 and applies their effects every turn: health regeneration,
// supply drops at the side's posts, extra reserves once, sabotage of the other side's
// reinforcements once, and stronger bots once; it plays the bonus and reserves voice-overs to
// the local players. The masks and hero classes are static (the metagame script sets them
// before the battle); the manager has a host and a client instance, decides only outside
// client worlds, and ends itself once no bonus bit is left. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "sound/GameSound.h"

class PlanetaryBonusManager : public Thread {
 public:
  enum BonusType : uint32_t {
    kRegeneration = 1, kSupplyDrops = 2, kMapTargets = 4, kHero = 8, kReserves = 16,
    kVehicleSpawns = 32, kSabotage = 64, kAISkill = 128,
  };
  static constexpr int kPriority = -10;
  static constexpr float kSupplyInterval = 10.0f;
  static constexpr float kVoiceOverDelay = 5.0f;
  static constexpr float kRegenerationRate = 0.01f;  // of the maximum health per second
  static constexpr float kSabotageShare = 0.19999998807907104f;
  // The three supply items, by class name hash.
  static constexpr uint32_t kSupplyItems[3] = {0xABBB0CDE, 0x128B5A1B, 0xAB1AAD2D};

  // Makes the host instance (and makes it current) when none is current.
  static void Create();
  static void CreateClient();
  static void DestroyClient();
  // Clears the masks and hero classes and deletes both instances.
  static void Destroy();
  static void EnterClient();
  static void LeaveClient();
  static PlanetaryBonusManager* Get();  // the current world's instance, null when none
  // In the client world: the supply timers of the host's instance.
  static void InitialUpdate();
  // Whether heroes are on for this battle: the network game's option, or on a single machine
  // the current profile's (outside historical and metagame rules). Null: no answer, the masks
  // decide alone.
  static inline bool (*sHeroesEnabled)() = nullptr;
  // Decides the hero bit of teams 1 and 2 and gives a side with the bit and a hero class that
  // class as its special class. A side without a hero class of its own keeps none: the default
  // heroes of the side codes belong to the game's content, which names none yet.
  static void AddHeroClass();

  // Masks of team 1 or 2; other teams are ignored (and have no bonus).
  static void ActivateBonus(int team, uint32_t bits);
  static void ClearBonus(int team);
  static bool IsBonusActive(int team, uint32_t bits);
  static void SetHeroClass(int team, const char* className);
  static uint32_t GetHeroClass(int team);

  // [listening team][bonus team][bit] and [listening team][bonus team], team indices 0 and 1;
  // an empty name marks the voice-over done.
  void SetVoiceOver(int listener, int bonusTeam, int bit, const char* name);
  void SetReservesVO(int listener, int bonusTeam, const char* name);

  // The turn's bonus step; false once no bit is left (the manager is gone then).
  bool Update(float dt) override;

 private:
  void PlayNextVoiceOver();
  void DropSupplies(int team);

  float mSupplyTimers[2] = {};
  GameSound mVoiceOvers[2][2][8];
  bool mVoiceOverDone[2][2][8] = {};
  GameSound mReservesVO[2][2];
  bool mReservesDone[2][2] = {};
  float mVoiceOverDelay = kVoiceOverDelay;
  const GameSound* mPlayingVoiceOver = nullptr;  // the bonus line last started, or null
};
