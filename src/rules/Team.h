#pragma once
// Team: one side of a match. Placeholder until the match rules are built: a side has a
// name, a reinforcement count that the mission script (or a test) sets, and a defeat timer
// that runs only once the rules count down a side that has lost its command posts; here it
// stays at its start value. A count below 0 means unlimited reinforcements, which is what a
// side has until a count is set.

#include <cstdint>

class Team {
 public:
  static constexpr int kNameSize = 32;  // 31 characters and the terminator
  static constexpr int kAffiliationCount = 8;  // one per team number

  const char* GetName() const { return mName; }
  // Copies at most 31 characters.
  void SetName(const char* name);

  // The count, the count the side started with, and the defeat timer in seconds.
  void GetReinforcements(int* count, int* startCount, float* defeatTimer) const;
  void SetReinforcementCount(int count);
  void SetDefeatTimer(float seconds);

  // How this side regards team n (0..7): positive friend, negative enemy, 0 neutral. Until the
  // rules set them, every affiliation is 0; team numbers outside 0..7 read 0 and set nothing.
  int8_t GetAffiliation(int team) const {
    return team >= 0 && team < kAffiliationCount ? mAffiliation[team] : 0;
  }
  void SetAffiliation(int team, int8_t affiliation) {
    if (team >= 0 && team < kAffiliationCount) mAffiliation[team] = affiliation;
  }

  // Back to a nameless side with no reinforcements set.
  void Reset();

 private:
  char mName[kNameSize] = {};
  int mCount = -1;  // below 0: unlimited
  int mStartCount = -1;
  float mDefeatTimer = 1.0f;  // seconds; 0 or below: the side was defeated by the timer
  bool mCountSet = false;
  int8_t mAffiliation[kAffiliationCount] = {};
};
