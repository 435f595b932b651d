#include "rules/Team.h"

#include <cstdio>

void Team::SetName(const char* name) {
  std::snprintf(mName, sizeof mName, "%s", name ? name : "");
}

void Team::GetReinforcements(int* count, int* startCount, float* defeatTimer) const {
  if (count) *count = mCount;
  if (startCount) *startCount = mStartCount;
  if (defeatTimer) *defeatTimer = mDefeatTimer;
}

void Team::SetReinforcementCount(int count) {
  mCount = count;
  if (!mCountSet) mStartCount = count;
  mCountSet = true;
}

void Team::SetDefeatTimer(float seconds) { mDefeatTimer = seconds; }

void Team::Reset() { *this = Team{}; }
