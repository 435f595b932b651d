/*
 * Fills and looks up a static table with one preference record per local player. InitAll has to
 * run before a player id can be found, since a fresh record's id is -1. The lookups give an index
 * that GetRecord turns into a pointer, or into null for -1, so a failed search passes through
 * without a check of its own.
 */
#include "rules/PlayerPrefs.h"

#include <cstdio>

PlayerPrefs::OnePrefs PlayerPrefs::mAllUserPrefs[kRecordCount];
int PlayerPrefs::gDefaultTeamNum = 1;
int PlayerPrefs::gDefaultDifficulty = 2;

void PlayerPrefs::InitAll() {
  for (int i = 0; i < kRecordCount; ++i) {
    OnePrefs& record = mAllUserPrefs[i];
    // This wipes the profile and the challenge too, so SetProfile and SetChallenge have to come
    // after InitAll.
    record = OnePrefs{};
    record.playerId = i;
    record.viewport = i;
    record.reserved = i;
    record.team = gDefaultTeamNum;
    record.difficulty = gDefaultDifficulty;
  }
}

int PlayerPrefs::FindByPlayerId(int playerId) {
  for (int i = 0; i < kRecordCount; ++i) {
    if (mAllUserPrefs[i].playerId == playerId) return i;
  }
  return -1;
}

int PlayerPrefs::FindByViewport(int viewport) {
  for (int i = 0; i < kRecordCount; ++i) {
    if (mAllUserPrefs[i].viewport == viewport) return i;
  }
  return -1;
}

PlayerPrefs::OnePrefs* PlayerPrefs::GetRecord(int index) {
  return index >= 0 && index < kRecordCount ? &mAllUserPrefs[index] : nullptr;
}

int PlayerPrefs::MapModeFromPlayerId(int playerId, bool attractMode) {
  if (attractMode) return 2;
  const OnePrefs* record = GetRecord(FindByPlayerId(playerId));
  return record ? record->mapMode : 0;
}

void PlayerPrefs::SetProfile(int index, const char* name) {
  OnePrefs* record = GetRecord(index);
  if (record == nullptr) return;
  // A null name clears the flag and empties the text together.
  record->hasProfile = name != nullptr;
  std::snprintf(record->profileName, sizeof record->profileName, "%s", name ? name : "");
}

void PlayerPrefs::SetChallenge(int index, const char* text) {
  OnePrefs* record = GetRecord(index);
  if (record == nullptr) return;
  record->challengePending = text != nullptr;
  std::snprintf(record->challenge, sizeof record->challenge, "%s", text ? text : "");
}
