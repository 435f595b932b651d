#pragma once
// PlayerStats: the statistics of one character slot for the current battle: kills, team kills,
// deaths, shots and hits, streaks, camping and survival times, time per soldier class, weapon
// and vehicle, post points, narrow escapes, and the per-victim kill table from which bait and
// nemesis come. From these the statistics screens derive awards, experience and favourites.
//
// Every counter is kept per team slot: slot 0 for team 1 (and every team other than 2), slot 1
// for team 2; getters take a slot, and a negative slot sums both. Counters keep their wire
// widths (8 or 16 bits) and stop at their largest value instead of wrapping.
//
// The battle's records live here, one per character slot, made by CreateAll at the battle's
// start and gone with DestroyAll; what the records need of the slots themselves (a slot's team,
// whether a human holds it, a character's slot) comes through the CharacterRoster. Counting happens in the host world while statistics are active and the
// battle is not over; at the end the host sends every record (WriteAll) and clients read them
// (ReadAll). Main thread only.

#include <cstdint>
#include <vector>

#include "core/VekVector3.h"

class Character;
class Controllable;
class EntityClass;
class NetPktGroup;
class WeaponClass;

class PlayerStats {
 public:
  static constexpr int kSlots = 2;
  static constexpr int kWeaponEntries = 10;
  static constexpr int kVehicleEntries = 5;
  static constexpr int kSoldierEntries = 5;
  static constexpr int kKillListSize = 100;     // a ring: full at 99 entries
  static constexpr float kMultiKillWindow = 5.0f;
  static constexpr float kCampingRadiusSq = 100.0f;
  static constexpr float kLowHealth = 0.1f;
  static constexpr int kLowHealthByte = 64;
  static constexpr float kAuthenticationInterval = 10.0f;
  static constexpr int kLevelCount = 100;

  enum Award : int {
    kAwardVehicles = 0, kAwardMultiKill, kAwardCamping, kAwardLowHealthKills, kAwardTeamKills,
    kAwardStreak, kAwardDeaths, kAwardHeadShots, kAwardPostPoints, kAwardCount
  };
  // What the network layer is told of a human's running score on the host.
  enum Score : int { kScoreKills = 0, kScoreDeaths, kScorePostPoints };

  // The difficulty (1..3) of local player 0's preferences on a single machine; 2 without it.
  static inline int (*sDifficulty)() = nullptr;
  // Told a human's kills, deaths or post points in a network game on the host.
  static inline void (*sScoreHook)(int player, Score what, int value) = nullptr;

  // One row of the experience table: points minimum..maximum (inclusive) give the level and
  // the rank title's key hash.
  struct ExperienceRow {
    int32_t minimum;
    int32_t maximum;
    int32_t level;
    uint32_t title;
  };
  static const ExperienceRow PLAYER_EXPERIENCE_TABLE[kLevelCount];
  // The row holding the points; row 0 for points below 0.
  static const ExperienceRow& FindExperienceRow(int points);

  PlayerStats() = default;

  // --- The battle's records ------------------------------------------------------------------
  // Makes and Inits count records (the spawn manager's slots).
  static void CreateAll(int count);
  static void DestroyAll();
  static int GetCount();
  static PlayerStats* Get(int index);  // null outside 0..count-1
  // The record of a character, through the roster; null when it has none.
  static PlayerStats* Find(const Character* character);
  // Empties the kill list (state entry).
  static void StaticReset();
  static bool IsActive();
  static bool IsReceived();

  // Index and kill tables of that many characters; tables and pause cleared, statistics active.
  void Init(int index, int characterCount);
  // Clears every counter, time and table (a slot whose player changed).
  void Reset();
  int GetIndex() const { return mIndex; }

  // --- Counting (host world, while active and the battle runs) ------------------------------
  void AddKill(int victim);
  void AddAllyKill(int victim);
  void AddDeath(int killer);
  void AddShot();
  void AddHit();
  void AddHeadShot();
  void AddVehicleKill();
  void AddCommandPostPoints(int points);
  // The unit's health fraction; a recovery from below 0.1 to full counts a narrow escape.
  void UpdateStatHealth(float health);
  void AddCampingTime(const VekVector3& position, float dt);
  void AddTimePlayedAsClass(const EntityClass* soldierClass, float dt);
  // The class charged is that of the object the position belongs to (a turret's carrier).
  void AddTimePlayedInsideVehicle(const Controllable* vehicle, float dt);
  void AddTimePlayedWithWeapon(const WeaponClass* weaponClass, float dt);
  // Above 0 while the spawn screen shows: the time counters stand still.
  void SetPause(int pause) { mPause = int8_t(pause); }
  int GetPause() const { return mPause; }
  // The character counters the game objects reach through a character.
  static void AddHit(Character* character);
  static void AddHeadShot(Character* character);

  // --- Getters (slot < 0: both slots) -------------------------------------------------------
  int GetKills(int slot) const;  // enemy kills - 2 x team kills
  int GetEnemyKills(int slot) const;
  int GetTeamKills(int slot) const;
  int GetDeaths(int slot) const;
  int GetShots(int slot) const;
  int GetHits(int slot) const;
  int GetHeadShots(int slot) const;
  int GetCommandPostPoints(int slot) const;
  int GetVehiclesDestroyed(int slot) const;
  int GetNarrowEscapes(int slot) const;
  int GetBestMultiKill(int slot) const;   // maximum over the slots
  int GetLowHealthKills(int slot) const;
  int GetBestStreak(int slot) const;      // maximum over the slots
  float GetTimePlayed(int slot) const;
  float GetLongestLivingStreak(int slot) const;  // maximum over the slots
  float GetLongestCamping(int slot) const;       // maximum over the slots
  float GetCurrentCamping(int slot) const { return mCamping[SlotOr0(slot)].current; }
  // How often this character killed the victim in the slot.
  int GetKillTableEntry(int slot, int victim) const;

  // The client world's running values from the host, into slot 0.
  void SetClientMiniStats(int kills, int teamKills, int deaths, int postPoints);

  // --- Awards, experience, bait, nemesis and favourites ------------------------------------
  // The character holding the award (the first with the highest value) and its value; -1 and 0
  // when nobody has a value above 0 (shown with no holder; experience counts it as character
  // 0's).
  static int GetAwardChr(Award award);
  static int GetAwardVal(Award award);
  int GetExperiencePoints(int slot) const;
  int GetBait(int slot) const;
  int GetBaitVal(int slot) const;
  int GetNemesis(int slot) const;
  int GetNemesisVal(int slot) const;
  const EntityClass* GetFavoriteSoldierClass(int slot) const;
  const WeaponClass* GetFavoriteWeaponClass(int slot) const;
  const EntityClass* GetFavoriteVehicleClass(int slot) const;
  float GetFavoriteSoldierTime(int slot) const;
  float GetFavoriteWeaponTime(int slot) const;
  float GetFavoriteVehicleTime(int slot) const;

  // --- The network record and the stats challenge ------------------------------------------
  void Write(NetPktGroup& group) const;
  // False (and nothing kept) when the record is short; a bait or nemesis index at or beyond
  // the character count is ignored. intoOthers: the nemesis's own record takes its value.
  bool Read(NetPktGroup& group, bool intoOthers = true);
  // Every record, each behind one presence bit; statistics then stop.
  static void WriteAll(NetPktGroup& group);
  // On the host the records are read and dropped; elsewhere they replace the local ones. A
  // short read stops there with a warning.
  static bool ReadAll(NetPktGroup& group, bool host);
  // Not over, not yet authenticated and the next challenge time reached (it then moves 10 s on).
  bool ShouldSendAuthentication();
  void SetAuthenticationComplete() { mNextAuthentication = -1.0f; }

 private:
  template <class Class, int N>
  struct TimeTable {
    const Class* classes[N] = {};
    float seconds[N] = {};
    void Charge(const Class* c, float dt);
    int Favourite() const;  // -1 when no entry holds a class
  };
  struct Run {
    float current = 0.0f;
    float longest = 0.0f;
  };
  struct Streak {
    uint8_t current = 0;
    uint8_t best = 0;
  };

  static int SlotOr0(int slot) { return slot == 1 ? 1 : 0; }
  // The team slot of this record's character now.
  int Slot() const;
  bool Counting() const;
  void Report(PlayerStats::Score what, int value) const;
  int Sum8(const uint8_t (&v)[kSlots], int slot) const;
  int Sum16(const uint16_t (&v)[kSlots], int slot) const;
  int AwardValue(Award award, int slot) const;
  // The largest kill-table entry this character holds (bait) or others hold for it (nemesis)
  // over the requested slots, and whose it is (character 0 when every entry is 0).
  void MostKilled(int slot, int& who, int& value) const;
  void MostKilledBy(int slot, int& who, int& value) const;

  uint8_t mEnemyKills[kSlots] = {};
  uint8_t mTeamKills[kSlots] = {};
  uint8_t mVehiclesDestroyed[kSlots] = {};
  std::vector<uint8_t> mKillTable[kSlots];
  int mCharacterCount = 0;
  uint8_t mMultiKill[kSlots] = {};
  uint8_t mLowHealthKills[kSlots] = {};
  Streak mStreak[kSlots];
  uint16_t mShots[kSlots] = {};
  uint16_t mHits[kSlots] = {};
  uint16_t mHeadShots[kSlots] = {};
  uint8_t mDeaths[kSlots] = {};
  int8_t mPause = 0;
  TimeTable<WeaponClass, kWeaponEntries> mWeapons[kSlots];
  TimeTable<EntityClass, kVehicleEntries> mVehicles[kSlots];
  TimeTable<EntityClass, kSoldierEntries> mSoldiers[kSlots];
  float mTimePlayed[kSlots] = {};
  Run mLife[kSlots];
  VekVector3 mCampingPosition{0.0f, 0.0f, 0.0f};
  Run mCamping[kSlots];
  uint8_t mHealth = 255;
  bool mLowHealth = false;
  uint8_t mNarrowEscapes[kSlots] = {};
  uint16_t mSpare[kSlots] = {};
  uint16_t mPostPoints[kSlots] = {};  // the wire's 16-bit field
  int mIndex = 0;
  float mNextAuthentication = 0.0f;
  int32_t mClientExperience[kSlots] = {};
};
