#pragma once
// Team: one side of a match (team numbers 0 to 7: 0 neutral, 1 and 2 the main sides, 3 to 7
// further sides, the locals). A side holds its side code and name, the unit classes its soldiers
// spawn as with how many of each, its reinforcement count and the live-unit count that holds
// part of it, its bleed table, its no-post countdown and its attitude to every other team.
//
// Reinforcements are the units a side may still lose. The rules drain them by deaths and by
// bleeding, a rate chosen from the bleed table by the side's post score; a side that holds no
// post while no post is neutral loses everything when its 20 s countdown runs out. A side starts
// with none: a mission gives its sides their counts ("SetReinforcementCount"), and the spawn
// manager gives the further sides 3 to 7 the largest count.
//
// Teams are plain values owned by the team registry; rule decisions are made in the host world
// only (an update in the client world changes nothing).

#include <cstdint>

#include "core/VuvColor.h"

class Character;
class Controllable;
class EntityClass;

class Team {
 public:
  static constexpr int kTeamCount = 8;
  static constexpr int kNameSize = 32;  // 31 characters and the terminator
  static constexpr int kAffiliationCount = kTeamCount;
  static constexpr int kBleedCapacity = 4;    // teams 1 and 2; the others have no bleed table
  static constexpr int kClassCapacity = 12;   // teams 1 to 7; team 0 has none
  static constexpr float kNoPostSeconds = 20.0f;
  static constexpr float kBleedStep = 4.0f;   // accumulated bleed per reinforcement lost
  static constexpr float kCullDelay = 900.0f; // seconds without a free reinforcement
  static constexpr float kCullInterval = 15.0f;
  static constexpr int kPostWeight = 100;
  static constexpr int kMaxNetworkCount = 1023;  // a main side's count on the wire
  static constexpr int kCharacterCapacity = 200;  // teams 1 to 7; team 0 takes none

  // Side codes.
  enum Side : int32_t { kNeutral = 0, kTam = 1, kDru = 2, kVor = 3, kKel = 4, kLocals = 5 };

  struct BleedEntry {
    int32_t threshold = 0;  // post score at or below which the entry applies
    float rate = 0.0f;      // bleed per second; kBleedStep of it costs one reinforcement
  };

  // What the side holds on the field, tallied over the posts with a carrier: score is the sum
  // of the bleed weights of the posts it owns plus 1 for every neutral post; held counts its posts.
  struct PostTally {
    int score = 0;
    int held = 0;
    // The world has command posts at all: without any, no side can hold one, and the no-post
    // countdown would end every such battle after 20 s.
    bool anyPost = true;
  };

  // Team 0 when no index is given; affiliation bytes as every team starts (see SetIndex).
  Team() = default;
  explicit Team(int index) { SetIndex(index); }

  int GetIndex() const { return mIndex; }
  // Sets the index and the starting attitudes: all 0 for team 0; otherwise 1 for itself and -1
  // for every other team 1 to 7 (team 0 stays 0). An index outside 0..7 is taken as 0.
  void SetIndex(int index);

  const char* GetName() const { return mName; }
  // Copies at most 31 characters; also sets the side code from the name.
  void SetName(const char* name);
  int GetSideCode() const { return mSideCode; }
  // Side code of a side name by its hash (letter case does not matter): "tam" 1, "dru" 2,
  // "vor" 3, "kel" 4, "neu" and "neutral" 0, the long forms of sides 1 to 3; any other 5.
  static int TranslateTeamName(const char* name);
  // Side code 1 to 4 of a main side's name (one of the names above) given by its VekTEMPHash,
  // so letter case does not matter; 0 for anything else.
  static int MainSideCode(uint32_t tempHash);

  // The count, the count the side started with, and the no-post countdown in seconds.
  void GetReinforcements(int* count, int* startCount, float* defeatTimer) const;
  // The five values the network record carries.
  void GetReinforcements(int& count, int& liveUnits, float& countdown, int& bleedIndex,
                         bool& cull) const;
  // Writes them; the countdown runs when below 20 s; the bleed rate follows the index (none for -1
  // or an index outside the table).
  void SetReinforcements(int count, int liveUnits, float countdown, int bleedIndex, bool cull);
  // Sets the count and the initial count (the script's "SetReinforcementCount"); warns when a
  // main side's count is above what the network record carries; a count below 0 is read as 0.
  void SetReinforcementCount(int count);
  // Adds to (or, negative, takes from) the count, never below 0 nor above the largest int.
  void AddReinforcements(int delta);
  void SetDefeatTimer(float seconds) { mCountdown = seconds; }
  int GetLiveUnits() const { return mLiveUnits; }
  void SetLiveUnits(int count) { mLiveUnits = count < 0 ? 0 : count; }
  int GetBleedIndex() const { return mBleedIndex; }
  float GetBleedRate() const { return mBleedRate; }
  bool IsCulling() const { return mCull; }
  bool IsCountdownRunning() const { return mCountdownRunning; }

  // Appends an entry while the table has room (teams 1 and 2 hold 4); false when refused.
  bool AddBleedThreshold(int threshold, float rate);
  int GetBleedCount() const { return mBleedCount; }
  const BleedEntry& GetBleedEntry(int i) const { return mBleed[i]; }

  // Unit classes: appends the class with its slot count; a null class or a full table fails.
  bool AddClass(EntityClass* unitClass, int count);
  // The same by the class name's hash in the entity class registry; an unknown name fails
  // with a warning, and the first one is kept (GetUnknownClass).
  bool AddClass(const char* className, int count);
  // The first unit class name AddClass did not know (null when it knew every one): a team with
  // none of its named classes known has no soldier to spawn.
  const char* GetUnknownClass() const { return mClassUnknown ? mUnknownClass : nullptr; }
  // The team's ordinary (not special) classes.
  int GetOrdinaryClassCount() const { return mClassCount - mSpecialCount; }
  int GetClassCount() const { return mClassCount; }
  // The carrier that flies the team's pad vehicles in ("SetCarrierClass"): the class by the
  // name's hash in the entity class registry; null (and a warning) when the name is unknown.
  void SetCarrier(const char* className);
  EntityClass* GetCarrier() const { return mCarrier; }
  EntityClass* GetClass(int i) const { return i >= 0 && i < mClassCount ? mClasses[i] : nullptr; }
  int GetSlotCount(int i) const { return i >= 0 && i < mClassCount ? mSlotCounts[i] : 0; }
  // Most characters the team takes ("SetUnitCount"), cut to the team's capacity.
  int GetUnitCount() const { return mUnitCount; }
  void SetUnitCount(int count);

  // Marks the class special (a hero: one slot, it takes one from the first class) and appends
  // it; false for a null class or a full table.
  bool AddSpecialClass(EntityClass* unitClass);
  int GetSpecialCount() const { return mSpecialCount; }
  bool IsSpecialClass(int i) const { return i >= mClassCount - mSpecialCount && i < mClassCount; }

  // Sorts the bleed table by ascending threshold, seeds the bot-name generator with the side
  // code and loads the side's localized first and last names ("<side>.firstnames.01", ...
  // up to the first missing key, at most 64 each).
  void Init();
  // Hands out the character count beyond the sum of the slot counts: each spare slot goes to
  // ordinary class max(r mod 4n - 3n, 0), r a draw of the simulation generator.
  void DistributeSpareSlots(int characterCount);
  // After every slot exists: spare class slots, the score side, the colours, then every
  // character starts.
  void InitialUpdate();
  // The colour this team shows team j in: yellow for a locals side, else green for a friend,
  // red for an enemy, light grey for a neutral; set by InitialUpdate.
  VuvColor GetColor(int team) const {
    return team >= 0 && team < kTeamCount ? mColors[team] : VuvColor::LTGREY;
  }
  // A random character with a unit (display only: the global generator), or null.
  Character* GetRandomLiveCharacter() const;
  // The side's localized name ("common.sides.tam.name", ..., "level.<world>.locals" for a
  // locals side), set by InitialUpdate; the missing-text marker when the key has no text; null
  // for the neutral side.
  const uint16_t* GetDisplayName() const { return mDisplayName; }

  // Characters: CreateCharacter takes the next slot of the spawn manager and files it here;
  // null when the team (or the spawn manager's array) is full.
  Character* CreateCharacter(const char* name, int playerIndex);
  int GetCharacterCount() const { return mCharacterCount; }
  Character* GetCharacter(int i) const {
    return i >= 0 && i < mCharacterCount ? mCharacters[i] : nullptr;
  }
  bool HasCharacterRoom() const { return mCharacterCount < GetCharacterCapacity(); }
  int GetCharacterCapacity() const { return mIndex == 0 ? 0 : kCharacterCapacity; }
  // Files a character at the end of the list (false when full) / takes it out, closing the gap.
  bool AppendCharacter(Character* character);
  void RemoveCharacter(Character* character);
  void ClearCharacters() { mCharacterCount = 0; }
  // The character whose unit the controllable is; null when none.
  Character* FindByUnit(const Controllable* unit) const;
  // A class slot for a bot: a special character keeps its own; otherwise a draw of the
  // simulation generator weighted by the free room of each ordinary class (slot count minus
  // the characters using it); with no room anywhere the character keeps its slot.
  int PickRandomSlot(const Character* character) const;

  // The main side this team's results count for: its own index for teams 0 to 2; for a further
  // side, 0 when it is a friend of both main sides, 1 or 2 when of one only, else unchanged.
  int GetScoreSide() const { return mScoreSide; }
  void UpdateScoreSide();

  // One turn of the side's rules: locals lose everything once their main ally has no free
  // reinforcement; main sides bleed by the post tally, enter the end phase without a free
  // reinforcement, and run the no-post countdown. Returns true when the end phase culled
  // this turn (the cull clock passed 0): its worst bot with a unit died.
  bool Update(float dt, const PostTally& posts);
  // Whether a turn has anything to do for the side: a main side always; any other only while
  // it is the ally of exactly one main side.
  bool HasTurnWork() const { return mTurnWork; }
  // The end phase's victim: among the bots with a unit, the lowest 5 x post points + kills -
  // 2 x deaths (team kills count -2 as kills), the first in list order on a tie; null: none.
  Character* FindWorstBot() const;

  // A bot name built from the team's own generator: a first name, a blank and a last name of
  // the side's lists; without first names two capital letters, without last names three
  // digits. Never more than length - 1 characters and a terminator.
  void GenerateRandomName(char* buffer, int length);
  int GetFirstNameCount() const { return mFirstNameCount; }
  int GetLastNameCount() const { return mLastNameCount; }

  int8_t GetAffiliation(int team) const {
    return team >= 0 && team < kAffiliationCount ? mAffiliation[team] : 0;
  }
  void SetAffiliation(int team, int8_t affiliation) {
    if (team >= 0 && team < kAffiliationCount) mAffiliation[team] = affiliation;
    NoteTurnWork();
  }

  // The icon texture's name hash ("SetTeamIcon"); 0 for none.
  uint32_t GetIcon() const { return mIcon; }
  void SetIcon(uint32_t iconHash) { mIcon = iconHash; }
  // How boldly the side's bots play ("SetTeamAggressiveness"); 1 until a script sets it.
  float GetAggressiveness() const { return mAggressiveness; }
  void SetAggressiveness(float aggressiveness) { mAggressiveness = aggressiveness; }

  // Back to a fresh team of the same index.
  void Reset() { *this = Team(mIndex); }

 private:
  // The main side (1 or 2) this team is a friend of; 0 for both or neither.
  int MainAlly() const;
  void NoteTurnWork() {
    mTurnWork = mIndex == 1 || mIndex == 2 || (mAffiliation[1] > 0) != (mAffiliation[2] > 0);
  }
  // The end phase's cull: the worst bot with a unit dies.
  void CullWorstBot();
  uint32_t NextName();

  uint32_t mNameSeed = 0;
  int mIndex = 0;
  char mName[kNameSize] = {};
  char mUnknownClass[kNameSize] = {};
  bool mClassUnknown = false;
  int mCount = 0;  // none until the mission script sets them
  int mStartCount = 0;
  int mBleedIndex = -1;
  float mBleedRate = 0.0f;
  float mAccumulator = 0.0f;  // bleed, and the cull clock in the end phase
  int mUnitCount = 0;
  int mLiveUnits = 0;
  int mClassCount = 0;
  int mSpecialCount = 0;  // the last classes of the table are the special ones
  EntityClass* mClasses[kClassCapacity] = {};
  EntityClass* mCarrier = nullptr;
  int mSlotCounts[kClassCapacity] = {};
  int mBleedCount = 0;
  BleedEntry mBleed[kBleedCapacity] = {};
  bool mCull = false;
  float mCountdown = kNoPostSeconds;
  bool mCountdownRunning = false;
  int mSideCode = kNeutral;
  uint32_t mIcon = 0;
  float mAggressiveness = 1.0f;
  int mScoreSide = 0;
  int8_t mAffiliation[kAffiliationCount] = {};
  bool mTurnWork = false;  // HasTurnWork, kept with the index and the affiliations
  int mCharacterCount = 0;
  Character* mCharacters[kCharacterCapacity] = {};
  VuvColor mColors[kTeamCount] = {};
  static constexpr int kNameListSize = 64;
  const uint16_t* mFirstNames[kNameListSize] = {};  // owned by the localized texts
  const uint16_t* mLastNames[kNameListSize] = {};
  int mFirstNameCount = 0;
  int mLastNameCount = 0;
  const uint16_t* mDisplayName = nullptr;
};
