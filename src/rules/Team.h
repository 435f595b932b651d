#pragma once
// Team: one side of a match (team numbers 0 to 7: 0 neutral, 1 and 2 the main sides, 3 to 7
// further sides, the locals). A side holds its side code and name, the unit classes its soldiers
// spawn as with how many of each, its reinforcement count and the live-unit count that holds
// part of it, its bleed table, its no-post countdown and its attitude to every other team.
//
// Reinforcements are the units a side may still lose. The rules drain them by deaths and by
// bleeding, a rate chosen from the bleed table by the side's post score; a side that holds no
// post while no post is neutral loses everything when its 20 s countdown runs out. A count that
// was never set (below 0) means unlimited, which is what a side has until a script sets one.
//
// Teams are plain values owned by the team registry; rule decisions are made in the host world
// only (an update in the client world changes nothing).

#include <cstdint>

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
  static constexpr int kMaxNetworkCount = 1023;  // a main side's count on the wire     // bleed weight of a post the level leaves unset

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

  // The count, the count the side started with, and the no-post countdown in seconds.
  void GetReinforcements(int* count, int* startCount, float* defeatTimer) const;
  // The five values the network record carries.
  void GetReinforcements(int& count, int& liveUnits, float& countdown, int& bleedIndex,
                         bool& cull) const;
  // Writes them; the countdown runs when below 20 s; the bleed rate follows the index (none for -1
  // or an index outside the table).
  void SetReinforcements(int count, int liveUnits, float countdown, int bleedIndex, bool cull);
  // Sets the count and the initial count (the script's "SetReinforcementCount"); warns when a
  // main side's count is above what the network record carries.
  void SetReinforcementCount(int count);
  // Adds to (or, negative, takes from) a limited count, never below 0; unlimited stays so.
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
  // with a warning.
  bool AddClass(const char* className, int count);
  int GetClassCount() const { return mClassCount; }
  EntityClass* GetClass(int i) const { return i >= 0 && i < mClassCount ? mClasses[i] : nullptr; }
  int GetSlotCount(int i) const { return i >= 0 && i < mClassCount ? mSlotCounts[i] : 0; }
  // Most characters the team takes ("SetUnitCount"), cut to the team's capacity.
  int GetUnitCount() const { return mUnitCount; }
  void SetUnitCount(int count);

  // Sorts the bleed table by ascending threshold and seeds the bot-name generator.
  void Init();
  // Hands out the character count beyond the sum of the slot counts: each spare slot goes to
  // ordinary class max(r mod 4n - 3n, 0), r a draw of the simulation generator.
  void DistributeSpareSlots(int characterCount);

  // The main side this team's results count for: its own index for teams 0 to 2; for a further
  // side, 0 when it is a friend of both main sides, 1 or 2 when of one only, else unchanged.
  int GetScoreSide() const { return mScoreSide; }
  void UpdateScoreSide();

  // One turn of the side's rules: locals lose everything once their main ally has no free
  // reinforcement; main sides bleed by the post tally, enter the end phase without a free
  // reinforcement, and run the no-post countdown. Returns true when the end phase asks for
  // its worst bot to die this turn (the cull clock passed 0).
  bool Update(float dt, const PostTally& posts);

  // A bot name built from the team's own generator: two capital letters, a blank, three digits
  // (the localized name lists come with the interface's text database). Never more than
  // length - 1 characters and a terminator.
  void GenerateRandomName(char* buffer, int length);

  int8_t GetAffiliation(int team) const {
    return team >= 0 && team < kAffiliationCount ? mAffiliation[team] : 0;
  }
  void SetAffiliation(int team, int8_t affiliation) {
    if (team >= 0 && team < kAffiliationCount) mAffiliation[team] = affiliation;
  }

  // Back to a fresh team of the same index.
  void Reset() { *this = Team(mIndex); }

 private:
  // The main side (1 or 2) this team is a friend of; 0 for both or neither.
  int MainAlly() const;
  uint32_t NextName();

  uint32_t mNameSeed = 0;
  int mIndex = 0;
  char mName[kNameSize] = {};
  int mCount = -1;  // below 0: unlimited
  int mStartCount = -1;
  int mBleedIndex = -1;
  float mBleedRate = 0.0f;
  float mAccumulator = 0.0f;  // bleed, and the cull clock in the end phase
  int mUnitCount = 0;
  int mLiveUnits = 0;
  int mClassCount = 0;
  EntityClass* mClasses[kClassCapacity] = {};
  int mSlotCounts[kClassCapacity] = {};
  int mBleedCount = 0;
  BleedEntry mBleed[kBleedCapacity] = {};
  bool mCull = false;
  float mCountdown = kNoPostSeconds;
  bool mCountdownRunning = false;
  int mSideCode = kNeutral;
  int mScoreSide = 0;
  int8_t mAffiliation[kAffiliationCount] = {};
};
