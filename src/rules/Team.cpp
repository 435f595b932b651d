/*
 * Keeps one side's tables of classes, bleed entries and characters, and drains its reinforcements
 * turn by turn in Update. Setup order matters: SetName yields the side code by which Init picks
 * the name lists, bleed entries must be in before Init sorts them, and classes and characters must
 * be in before InitialUpdate shares out the spare slots. Special classes sit at the end of the
 * class table, and the slot arithmetic relies on that. Draws that decide play use the simulation
 * generator, while bot names come from a seed held in the team.
 */
#include "rules/Team.h"

#include <algorithm>
#include <cstdio>

#include "core/Thread.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "core/VekUnicode.h"
#include "entity/GameHooks.h"
#include "entity/Controllable.h"
#include "entity/EntityClass.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"
#include "rules/VoiceOverManager.h"

namespace {

struct SideName {
  const char* name;
  uint32_t hash;
  int side;
};

// Evaluated while the constant table is built, so a lookup compares numbers and not text.
constexpr SideName Side(const char* name, int side) { return {name, VekHash(name).Get(), side}; }

// Short names, "neutral", and one long form for each of sides 1 to 3.
constexpr SideName kSideNames[] = {
    Side("tam", Team::kTam),     Side("tamrel", Team::kTam),  Side("dru", Team::kDru),
    Side("druvash", Team::kDru), Side("vor", Team::kVor),     Side("vorenni", Team::kVor),
    Side("kel", Team::kKel),     Side("neu", Team::kNeutral), Side("neutral", Team::kNeutral),
};

// Indexed by side code; entry 0 is a filler, and callers check for 1 to 4 first.
constexpr const char* kSideKeys[] = {"", "common.sides.tam", "common.sides.dru",
                                     "common.sides.vor", "common.sides.kel"};

// The localized texts of "<side>.<list>.01", ".02", ... up to the first missing one.
template <int N>
int LoadNames(const char* side, const char* list, const uint16_t* (&names)[N]) {
  int count = 0;
  while (count < N) {
    char key[64];
    // Numbering starts at 01 and a gap ends the list: with 01, 02 and 04 present, two names load.
    std::snprintf(key, sizeof key, "%s.%s.%02d", side, list, count + 1);
    const uint16_t* text = GameHooks::Localize(VekHash(key).Get());
    if (text == nullptr) break;
    names[count++] = text;
  }
  return count;
}

}  // namespace

void Team::SetIndex(int index) {
  mIndex = index >= 0 && index < kTeamCount ? index : 0;
  mScoreSide = mIndex;
  for (int j = 0; j < kAffiliationCount; ++j) {
    // For team 3 the row becomes 0, -1, -1, 1, -1, -1, -1, -1.
    mAffiliation[j] = mIndex == 0 || j == 0 ? 0 : (j == mIndex ? 1 : -1);
  }
  // Has to follow the loop, as the flag is derived from the index and the attitudes to teams 1 and
  // 2.
  NoteTurnWork();
}

void Team::SetName(const char* name) {
  std::snprintf(mName, sizeof mName, "%s", name ? name : "");
  // Translates the stored copy, so a name cut at 31 characters is looked up in its cut form.
  mSideCode = TranslateTeamName(mName);
}

int Team::TranslateTeamName(const char* name) {
  const uint32_t hash = VekHash(name ? name : "").Get();
  for (const SideName& entry : kSideNames) {
    if (entry.hash == hash) return entry.side;
  }
  return kLocals;
}

int Team::MainSideCode(uint32_t tempHash) {
  for (const SideName& entry : kSideNames) {
    // The table stores the other hash, so this one is computed from each name; the range test
    // keeps the neutral names from matching.
    if (entry.side >= kTam && entry.side <= kKel && VekTEMPHash(entry.name) == tempHash) {
      return entry.side;
    }
  }
  return kNeutral;
}

void Team::GetReinforcements(int* count, int* startCount, float* defeatTimer) const {
  if (count) *count = mCount;
  if (startCount) *startCount = mStartCount;
  if (defeatTimer) *defeatTimer = mCountdown;
}

void Team::GetReinforcements(int& count, int& liveUnits, float& countdown, int& bleedIndex,
                             bool& cull) const {
  count = mCount;
  liveUnits = mLiveUnits;
  countdown = mCountdown;
  bleedIndex = mBleedIndex;
  cull = mCull;
}

void Team::SetReinforcements(int count, int liveUnits, float countdown, int bleedIndex,
                             bool cull) {
  mCount = count;
  mLiveUnits = liveUnits;
  mCountdown = countdown;
  // The running flag is derived, not passed in: 19.5 counts as running, exactly 20 as stopped.
  mCountdownRunning = countdown < kNoPostSeconds;
  // The index is checked before the table is read; -1 and anything past the last entry mean no
  // bleed.
  const bool known = bleedIndex >= 0 && bleedIndex < mBleedCount;
  mBleedIndex = known ? bleedIndex : -1;
  mBleedRate = known ? mBleed[bleedIndex].rate : 0.0f;
  mCull = cull;
}

void Team::AddReinforcements(int delta) {
  // Widened before the addition, so that the largest int plus 1 is clamped instead of overflowing.
  // The start count stays as it was.
  const long long count = static_cast<long long>(mCount) + delta;
  mCount = count < 0 ? 0 : count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count);
}

void Team::SetReinforcementCount(int count) {
  // The network record carries a main side's count in 10 bits.
  if ((mIndex == 1 || mIndex == 2) && count > kMaxNetworkCount) {
    // Only a warning: the count is still stored in full.
    VEK_WARN("team %d: %d reinforcements cannot reach the clients (at most %d)", mIndex, count,
             kMaxNetworkCount);
  }
  if (count < 0) {
    VEK_WARN("team %d: %d reinforcements read as none", mIndex, count);
    count = 0;
  }
  mCount = count;
  mStartCount = count;
}

// Entries are appended in call order and sorted once by Init. One added later would stand out of
// order, and Update takes the first entry that fits.
bool Team::AddBleedThreshold(int threshold, float rate) {
  const int capacity = mIndex == 1 || mIndex == 2 ? kBleedCapacity : 0;
  if (mBleedCount >= capacity) return false;
  mBleed[mBleedCount++] = {threshold, rate};
  return true;
}

// Ordinary classes must be added before special ones. The special classes are known only as the
// last mSpecialCount entries, so an ordinary one appended after them would be taken for special.
bool Team::AddClass(EntityClass* unitClass, int count) {
  const int capacity = mIndex == 0 ? 0 : kClassCapacity;
  if (unitClass == nullptr || mClassCount >= capacity) return false;
  mClasses[mClassCount] = unitClass;
  mSlotCounts[mClassCount] = count < 0 ? 0 : count;
  ++mClassCount;
  return true;
}

void Team::SetCarrier(const char* className) {
  // Stored before the test, so an unknown name also drops a carrier set earlier.
  mCarrier = EntityClass::Find(VekHash(className ? className : "").Get());
  if (mCarrier == nullptr) {
    VEK_WARN("team %d: carrier class \"%s\" is not known", mIndex, className ? className : "");
  }
}

bool Team::AddClass(const char* className, int count) {
  EntityClass* unitClass = EntityClass::Find(VekHash(className ? className : "").Get());
  if (unitClass == nullptr) {
    VEK_WARN("team %d: unit class \"%s\" is not known; not added", mIndex,
             className ? className : "");
    // Later unknown names only warn; the first is kept, cut to the field's 31 characters.
    if (!mClassUnknown) std::snprintf(mUnknownClass, sizeof mUnknownClass, "%s", className ? className : "");
    mClassUnknown = true;
    return false;
  }
  return AddClass(unitClass, count);
}

bool Team::AddSpecialClass(EntityClass* unitClass) {
  // The type test is what makes the static_cast below valid.
  if (unitClass == nullptr || !unitClass->IsRtti(GameObjectClass::rttiHashGameObjectClass)) {
    return false;
  }
  const int capacity = mIndex == 0 ? 0 : kClassCapacity;
  if (mClassCount >= capacity) return false;
  static_cast<GameObjectClass*>(unitClass)->SetSpecialUnit(true);
  mClasses[mClassCount] = unitClass;
  mSlotCounts[mClassCount] = 1;
  ++mClassCount;
  ++mSpecialCount;
  // Keeps the sum of the slots steady: counts 4 and 3 plus a hero become 3, 3 and 1. If the first
  // class has no slot left, the sum grows by one.
  if (mClassCount > 1 && mSlotCounts[0] > 0) --mSlotCounts[0];
  return true;
}

void Team::SetUnitCount(int count) {
  const int capacity = mIndex == 0 ? 0 : 200;
  mUnitCount = std::clamp(count, 0, capacity);
}

void Team::Init() {
  // Update takes the first threshold at or above the score, which is the nearest one only in
  // ascending order. The sort is stable, so of two equal thresholds the one added first applies.
  std::stable_sort(mBleed, mBleed + mBleedCount, [](const BleedEntry& a, const BleedEntry& b) {
    return a.threshold < b.threshold;
  });
  // Two teams of the same side therefore begin with the same sequence of names.
  mNameSeed = static_cast<uint32_t>(mSideCode);
  const char* side =
      mSideCode >= kTam && mSideCode <= kKel ? kSideKeys[mSideCode] : "common.sides.neu";
  mFirstNameCount = LoadNames(side, "firstnames", mFirstNames);
  mLastNameCount = LoadNames(side, "lastnames", mLastNames);
}

void Team::DistributeSpareSlots(int characterCount) {
  const int n = mClassCount - mSpecialCount;  // the ordinary classes
  // Also keeps the modulo below from dividing by zero.
  if (n < 1) return;
  int total = 0;
  for (int i = 0; i < mClassCount; ++i) total += mSlotCounts[i];
  for (int spare = characterCount - total; spare > 0; --spare) {
    const uint32_t r = VekRandom::_Sim.GetUInt32();
    // Strongly favours the first class. With n = 4, r mod 16 runs from 0 to 15: values 0 to 12 go
    // to class 0, and 13, 14 and 15 to classes 1, 2 and 3. The signed 64-bit type lets the
    // difference go below zero before it is cut to 0.
    const int64_t pick = static_cast<int64_t>(r % (4u * static_cast<uint32_t>(n))) - 3 * n;
    ++mSlotCounts[pick > 0 ? pick : 0];
  }
}

void Team::InitialUpdate() {
  // Uses the number of characters filed so far, so they must all exist by now.
  DistributeSpareSlots(mCharacterCount);
  UpdateScoreSide();
  for (int j = 0; j < kTeamCount; ++j) {
    const Team* other = TeamManager::GetTeam(j);
    if (other && other->mSideCode == kLocals) {
      mColors[j] = VuvColor::YELLOW;
    } else {
      const int attitude = mAffiliation[j];
      mColors[j] = attitude > 0 ? VuvColor::GREEN
                                : (attitude < 0 ? VuvColor::VUV : VuvColor::LTGREY);
    }
  }
  mDisplayName = nullptr;
  char key[96];
  if (mSideCode >= kTam && mSideCode <= kKel) {
    std::snprintf(key, sizeof key, "%s.name", kSideKeys[mSideCode]);
    mDisplayName = GameHooks::LocalizeOrMarker(VekHash(key).Get());
  } else if (mSideCode == kLocals) {
    std::snprintf(key, sizeof key, "level.%s.locals", GameHooks::WorldFileName());
    mDisplayName = GameHooks::LocalizeOrMarker(VekHash(key).Get());
  }
  for (int i = 0; i < mCharacterCount; ++i) mCharacters[i]->InitialUpdate();
}

Character* Team::GetRandomLiveCharacter() const {
  Character* live[kCharacterCapacity];
  int count = 0;
  for (int i = 0; i < mCharacterCount; ++i) {
    if (mCharacters[i]->GetUnit()) live[count++] = mCharacters[i];
  }
  // With nobody alive there is no draw, which also avoids a modulo by zero.
  return count ? live[VekRandom::_Global.GetUInt32() % static_cast<uint32_t>(count)] : nullptr;
}

Character* Team::CreateCharacter(const char* name, int playerIndex) {
  SpawnManager* manager = SpawnManager::Instance();
  // Room is checked before the manager is asked, so no character is created that the team could
  // not file.
  if (manager == nullptr || !HasCharacterRoom()) return nullptr;
  Character* character = manager->CreateCharacter();
  if (character == nullptr) return nullptr;
  character->Init(mIndex, name, playerIndex);
  mCharacters[mCharacterCount++] = character;
  return character;
}

bool Team::AppendCharacter(Character* character) {
  if (character == nullptr || !HasCharacterRoom()) return false;
  mCharacters[mCharacterCount++] = character;
  return true;
}

void Team::RemoveCharacter(Character* character) {
  Character** end = mCharacters + mCharacterCount;
  Character** at = std::find(mCharacters, end, character);
  if (at == end) return;
  // Closing the gap keeps the list order, on which FindWorstBot's tie rule depends. Every later
  // character's index drops by one, which matters to a caller that removes while walking the list.
  std::copy(at + 1, end, at);
  mCharacters[--mCharacterCount] = nullptr;
}

Character* Team::FindByUnit(const Controllable* unit) const {
  if (unit == nullptr) return nullptr;
  for (int i = 0; i < mCharacterCount; ++i) {
    if (mCharacters[i]->GetUnit() == unit) return mCharacters[i];
  }
  return nullptr;
}

int Team::PickRandomSlot(const Character* character) const {
  const int keep = character ? character->GetClassSlot() : 0;
  // Returns without a draw, so the simulation generator does not advance; the same holds when no
  // class has room.
  if (character && character->GetClass() && IsSpecialClass(character->GetClassSlot())) return keep;
  const int ordinary = mClassCount - mSpecialCount;
  int room[kClassCapacity] = {};
  int total = 0;
  for (int c = 0; c < ordinary; ++c) {
    int users = 0;
    for (int i = 0; i < mCharacterCount; ++i) {
      const Character* other = mCharacters[i];
      // The character itself is counted if it has a class, so its own slot does not look free.
      if (other->GetClass() != nullptr && other->GetClassSlot() == c) ++users;
    }
    // Cut at 0, so that an overfull class does not eat into the room of the others.
    room[c] = std::max(mSlotCounts[c] - users, 0);
    total += room[c];
  }
  if (total < 1) return keep;
  const uint32_t r = VekRandom::_Sim.GetUInt32() % static_cast<uint32_t>(total);
  uint32_t sum = 0;
  for (int c = 0; c < ordinary; ++c) {
    sum += static_cast<uint32_t>(room[c]);
    // With room 2, 0 and 3 the total is 5: r of 0 or 1 picks class 0, and 2 to 4 pick class 2. A
    // class without room leaves the sum unchanged and is never chosen.
    if (sum > r) return c;
  }
  return keep;
}

Character* Team::FindWorstBot() const {
  Character* worst = nullptr;
  for (int i = 0; i < mCharacterCount; ++i) {
    Character* c = mCharacters[i];
    // The unit test is what lets CullWorstBot use GetUnit() without checking it.
    if (!c->IsBot() || c->GetUnit() == nullptr) continue;
    if (worst == nullptr || c->GetCullScore() < worst->GetCullScore()) worst = c;
  }
  return worst;
}

int Team::MainAlly() const {
  const bool one = mAffiliation[1] > 0;
  const bool two = mAffiliation[2] > 0;
  // 0 covers both "friend of neither" and "friend of both"; UpdateScoreSide tells them apart by
  // looking at the attitude to team 1 again.
  if (one == two) return 0;
  return one ? 1 : 2;
}

void Team::UpdateScoreSide() {
  if (mIndex <= 2) return;
  const int ally = MainAlly();
  if (ally != 0) mScoreSide = ally;
  else if (mAffiliation[1] > 0) mScoreSide = 0;  // a friend of both
}

// Out of line: the turn of a side that culls nobody calls nothing.
[[gnu::noinline]] void Team::CullWorstBot() {
  if (Character* worst = FindWorstBot()) {
    if (GameObject* object = worst->GetUnit()->GetGameObject()) object->InstantDeath(DamageOwner{}, false);
  }
}

bool Team::Update(float dt, const PostTally& posts) {
  if (Thread::IsInClientWorld()) return false;

  if (mIndex != 1 && mIndex != 2) {
    const int ally = MainAlly();
    const Team* allyTeam = ally ? TeamManager::GetTeam(ally) : nullptr;  // the battle's teams
    if (allyTeam && allyTeam->mCount <= allyTeam->mLiveUnits) mCount = 0;
    return false;
  }

  bool cullNow = false;
  // Cleared each turn, so no bleed runs in the end phase. That matters because mAccumulator is
  // then the cull clock, and the bleed step below must not touch it.
  mBleedIndex = -1;
  mBleedRate = 0.0f;
  // Each live unit already holds one reinforcement: a count of 12 with 12 alive leaves none free,
  // and the end phase begins.
  if (mCount > mLiveUnits) {
    for (int i = 0; i < mBleedCount; ++i) {
      // With thresholds 100 and 300, a score of 50 takes the first entry, 200 the second, and 301
      // none.
      if (mBleed[i].threshold >= posts.score) {
        mBleedIndex = i;
        mBleedRate = mBleed[i].rate;
        break;
      }
    }
  } else {
    if (!mCull) {
      mCull = true;
      // The clock starts at -900 and counts up by dt, so the first cull comes some 900 seconds
      // later.
      mAccumulator = -kCullDelay;
    }
    if (mAccumulator < 0.0f) {
      mAccumulator += dt;
    } else {
      // Reported even when there is no bot with a unit to cull.
      cullNow = true;
      CullWorstBot();
      // Subtracting, where an assignment would lose it, carries the overshoot past 0 into the next
      // wait.
      mAccumulator -= kCullInterval;
    }
  }

  if (mBleedRate > 0.0f) {
    mAccumulator += mBleedRate * dt;
    // At a rate of 2 a reinforcement goes every 2 seconds. One turn takes at most one, and the
    // rest of the sum stays for later turns.
    if (mAccumulator >= kBleedStep) {
      mAccumulator -= kBleedStep;
      if (mCount >= 1) --mCount;
    }
  }

  if (posts.score == 0 && posts.anyPost) {
    // The first turn without a post: alone, the player hears that his side runs short.
    if (mCountdown == kNoPostSeconds && mIndex == 1 && !GameHooks::NetworkPlay()) {
      if (VoiceOverManager* voiceOvers = VoiceOverManager::Get()) voiceOvers->PlayVoiceOverLowReinforcements(0);
    }
    mCountdown -= dt;
    mCountdownRunning = true;
    if (mCountdown <= 0.0f) {
      mCountdown = 0.0f;
      mCount = 0;
      // The start count goes too, so nothing of the side's reinforcements is left to show or
      // compare.
      mStartCount = 0;
    }
  } else if (posts.held > 0) {
    // Needs a post actually held. With none held but a neutral one on the field, the score is
    // above 0 and neither branch runs, so the countdown keeps its value.
    mCountdown = kNoPostSeconds;
    mCountdownRunning = false;
  }
  return cullNow;
}

uint32_t Team::NextName() {
  // The generator is rebuilt from the saved state and the new state stored back, so naming a bot
  // leaves the shared generators alone.
  VekRandom generator(mNameSeed);
  const uint32_t value = generator.GetUInt32();
  mNameSeed = generator.GetState();
  return value;
}

void Team::GenerateRandomName(char* buffer, int length) {
  if (buffer == nullptr || length < 1) return;
  buffer[0] = '\0';
  if (mSideCode == kLocals) {
    // Locals all carry the level's own name for them.
    char key[96];
    std::snprintf(key, sizeof key, "level.%s.local", GameHooks::WorldFileName());
    if (const uint16_t* name = GameHooks::LocalizeOrMarker(VekHash(key).Get())) {
      VekUnicode::ustrncnv(buffer, name, static_cast<unsigned int>(length - 1));
    }
    return;
  }
  char first[64];
  char last[64];
  if (mFirstNameCount > 0) {
    VekUnicode::ustrncnv(first, mFirstNames[NextName() % uint32_t(mFirstNameCount)], 63);
  } else {
    // Separate statements fix the order of the draws. This fallback takes two numbers where a list
    // takes one, so a missing list also changes the names that follow.
    first[0] = static_cast<char>('A' + NextName() % 26);
    first[1] = static_cast<char>('A' + NextName() % 26);
    first[2] = '\0';
  }
  if (mLastNameCount > 0) {
    VekUnicode::ustrncnv(last, mLastNames[NextName() % uint32_t(mLastNameCount)], 63);
  } else {
    for (int i = 0; i < 3; ++i) last[i] = static_cast<char>('0' + NextName() % 10);
    last[3] = '\0';
  }
  // Cut to fit and always terminated: "AB 123" in a buffer of 5 becomes "AB 1".
  std::snprintf(buffer, static_cast<size_t>(length), "%s %s", first, last);
}
