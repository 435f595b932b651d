/*
 * Counts what each character does in a battle, in one record per character index with separate
 * figures for two team slots. The counting calls change a record only while gActive is set and the
 * game is not over; kills, favourites, awards and experience are worked out from the counters when
 * asked for. CreateAll has to come first, since it makes the records and sizes their kill tables.
 * WriteAll sends every record and stops the counting, and ReadAll fills a client's records from
 * such a packet. The kill list behind the multi-kill figure is shared by all records.
 */
#include "rules/PlayerStats.h"

#include <algorithm>
#include <array>
#include <climits>

#include "core/StateReset.h"
#include "core/Thread.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekToldCount.h"
#include "entity/Controllable.h"
#include "entity/EntityClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/CharacterRoster.h"
#include "weapon/WeaponClass.h"

namespace {

// Experience each award gives its holder.
constexpr int kAwardExperience[PlayerStats::kAwardCount] = {5, 5, 0, 5, -5, 10, -5, 5, 10};
constexpr int kPostPointExperience = 15;

struct KillEntry {
  int killer = 0;
  float time = 0.0f;
  int slot = 0;
};
// Ring buffer in time order. Equal head and tail mean empty, so one entry stays unused and at most
// kKillListSize - 1 kills fit; filling the last one would make a full list look empty.
struct KillList {
  KillEntry entries[PlayerStats::kKillListSize];
  int head = 0;  // next entry written
  int tail = 0;  // oldest entry
  int Count() const { return (head - tail + PlayerStats::kKillListSize) % PlayerStats::kKillListSize; }
};

KillList gKillList;
std::vector<PlayerStats> gRecords;
bool gActive = false;
bool gReceived = false;

// Records that end early come from a peer, which may send them on every packet: the first
// 4 of a state are told of, then one line says the rest are dropped without a word.
VekToldCount gToldShort(4);
StateReset gToldShortReset("short statistics records told", [] { gToldShort.Reset(); });
bool TellShort() { return gToldShort.Tell("further statistics records that end early are dropped without a warning"); }

void Saturate8(uint8_t& v, int add = 1) { v = uint8_t(std::min(255, int(v) + add)); }
// Clamped at both ends because AddCommandPostPoints passes its amount straight in, and a negative
// one must not wrap below 0.
void Saturate16(uint16_t& v, int add = 1) {
  v = uint16_t(std::clamp(int(v) + add, 0, 65535));
}
// Seconds as an unsigned wire integer of that many bits.
uint32_t WholeSeconds(float seconds, int bits) {
  // A shift by 32 is undefined for a 32-bit value, so that width has its limit written out. Double
  // holds it exactly, where float would round it up out of range. For 16 bits the limit is 65535,
  // so 70000 seconds go out as 65535.
  const double limit = bits >= 32 ? 4294967295.0 : double((1u << bits) - 1);
  // Written as a negated comparison so that NaN gives 0, as zero and negative times do.
  if (!(seconds > 0.0f)) return 0;
  return seconds >= limit ? uint32_t(limit) : uint32_t(seconds);
}

// The experience table from its row widths.
constexpr std::array<PlayerStats::ExperienceRow, PlayerStats::kLevelCount> BuildExperience() {
  constexpr const char* kTitles[10] = {
      "ifs.stats.playertitle.private",  "ifs.stats.playertitle.privatefc",
      "ifs.stats.playertitle.corporal", "ifs.stats.playertitle.sergeant",
      "ifs.stats.playertitle.captain",  "ifs.stats.playertitle.major",
      "ifs.stats.playertitle.colonel",  "ifs.stats.playertitle.general",
      "ifs.stats.playertitle.sarnknight", "ifs.stats.playertitle.sarnmaster"};
  std::array<PlayerStats::ExperienceRow, PlayerStats::kLevelCount> rows{};
  // Each row starts one past the previous maximum, which leaves no gaps: row 0 is 0 to 40, row 1
  // is 41 to 80, and row 10 begins at 41 + 9 * 40 = 401. A changed width moves every later row.
  int32_t start = 0;
  for (int i = 0; i < PlayerStats::kLevelCount; ++i) {
    int32_t width = 0;
    if (i == 0) width = 41;
    else if (i <= 9) width = 40;
    else if (i <= 14) width = 80;
    else if (i == 15) width = 160;
    else if (i <= 19) width = 80;
    else if (i <= 22) width = 160;
    else if (i == 23) width = 120;
    else if (i <= 29) width = 160;
    else if (i <= 39) width = 320;
    else if (i <= 49) width = 640;
    else if (i <= 59) width = 1280;
    else if (i <= 69) width = 2560;
    else if (i <= 79) width = 5120;
    else if (i <= 89) width = 10240;
    else width = 20480;
    // The last row is open-ended, so every int of points falls in some row.
    const int32_t maximum = i == PlayerStats::kLevelCount - 1 ? INT32_MAX : start + width - 1;
    rows[size_t(i)] = {start, maximum, i + 1, VekHash(kTitles[i / 10]).Get()};
    start = maximum == INT32_MAX ? maximum : maximum + 1;
  }
  return rows;
}
constexpr auto kExperience = BuildExperience();
static_assert(kExperience[10].minimum == 401 && kExperience[10].maximum == 480);
static_assert(kExperience[30].minimum == 2841 && kExperience[30].maximum == 3160);
static_assert(kExperience[50].minimum == 12441 && kExperience[50].maximum == 13720);
static_assert(kExperience[98].minimum == 368281 && kExperience[98].maximum == 388760);
static_assert(kExperience[99].minimum == 388761);

int CharacterTeam(int index) { return CharacterRoster::Team(index); }
bool CharacterHuman(int index) { return CharacterRoster::Human(index); }
// Net games use 2 whatever the hook would say, and so does a local game with no hook set.
int Difficulty() {
  if (GameHooks::InNetGame()) return 2;
  return PlayerStats::sDifficulty ? PlayerStats::sDifficulty() : 2;
}

}  // namespace

const PlayerStats::ExperienceRow PlayerStats::PLAYER_EXPERIENCE_TABLE[kLevelCount] = {
#define ROW(i) kExperience[i]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),
    ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19),
    ROW(20), ROW(21), ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29),
    ROW(30), ROW(31), ROW(32), ROW(33), ROW(34), ROW(35), ROW(36), ROW(37), ROW(38), ROW(39),
    ROW(40), ROW(41), ROW(42), ROW(43), ROW(44), ROW(45), ROW(46), ROW(47), ROW(48), ROW(49),
    ROW(50), ROW(51), ROW(52), ROW(53), ROW(54), ROW(55), ROW(56), ROW(57), ROW(58), ROW(59),
    ROW(60), ROW(61), ROW(62), ROW(63), ROW(64), ROW(65), ROW(66), ROW(67), ROW(68), ROW(69),
    ROW(70), ROW(71), ROW(72), ROW(73), ROW(74), ROW(75), ROW(76), ROW(77), ROW(78), ROW(79),
    ROW(80), ROW(81), ROW(82), ROW(83), ROW(84), ROW(85), ROW(86), ROW(87), ROW(88), ROW(89),
    ROW(90), ROW(91), ROW(92), ROW(93), ROW(94), ROW(95), ROW(96), ROW(97), ROW(98), ROW(99),
#undef ROW
};

const PlayerStats::ExperienceRow& PlayerStats::FindExperienceRow(int points) {
  // Rows ascend, so the first maximum not below the points is the match: 40 gives row 0, 41 gives
  // row 1. Negative points also land in row 0.
  for (const ExperienceRow& row : PLAYER_EXPERIENCE_TABLE) {
    if (points <= row.maximum) return row;
  }
  return PLAYER_EXPERIENCE_TABLE[kLevelCount - 1];
}

// --- Class time tables -------------------------------------------------------------------------

template <class Class, int N>
void PlayerStats::TimeTable<Class, N>::Charge(const Class* c, float dt) {
  if (c == nullptr) return;
  // A new class takes the first free entry, or else throws out the one with the least time, whose
  // seconds are lost. In a full table with 30, 5 and 12 seconds, the 5 goes and the newcomer
  // starts at dt.
  int empty = -1;
  int least = 0;
  for (int i = 0; i < N; ++i) {
    if (classes[i] == c) {
      seconds[i] += dt;
      return;
    }
    if (classes[i] == nullptr && empty < 0) empty = i;
    if (seconds[i] < seconds[least]) least = i;
  }
  const int at = empty >= 0 ? empty : least;
  classes[at] = c;
  seconds[at] = dt;
}

template <class Class, int N>
int PlayerStats::TimeTable<Class, N>::Favourite() const {
  // Stays -1 when the table holds no class; on equal times the earlier entry wins.
  int best = -1;
  for (int i = 0; i < N; ++i) {
    if (classes[i] != nullptr && (best < 0 || seconds[i] > seconds[best])) best = i;
  }
  return best;
}

// --- The battle's records ------------------------------------------------------------------------

void PlayerStats::CreateAll(int count) {
  gRecords.assign(size_t(std::max(count, 0)), PlayerStats());
  for (int i = 0; i < int(gRecords.size()); ++i) gRecords[size_t(i)].Init(i, count);
}

void PlayerStats::DestroyAll() {
  gRecords.clear();
  gActive = false;
}

int PlayerStats::GetCount() { return int(gRecords.size()); }

PlayerStats* PlayerStats::Get(int index) {
  return index >= 0 && index < GetCount() ? &gRecords[size_t(index)] : nullptr;
}

PlayerStats* PlayerStats::Find(const Character* character) {
  return Get(CharacterRoster::IndexOf(character));
}

// Empties the shared kill list, which neither CreateAll nor Init touches. If mission time starts
// over without this call, old entries with later times stay in the list and can count towards a
// new multi-kill.
void PlayerStats::StaticReset() { gKillList = KillList(); }
bool PlayerStats::IsActive() { return gActive; }
bool PlayerStats::IsReceived() { return gReceived; }

// Everything goes back to its defaults first, so the index, the count and the kill tables have to
// be set up again afterwards. It also switches the shared flags to counting and not received, for
// all records at once.
void PlayerStats::Init(int index, int characterCount) {
  *this = PlayerStats();
  mIndex = index;
  mCharacterCount = std::max(characterCount, 0);
  for (std::vector<uint8_t>& table : mKillTable) table.assign(size_t(mCharacterCount), 0);
  gReceived = false;
  gActive = true;
  mNextAuthentication = 0.0f;
}

// Init changes the shared flags, so they are saved around it: ReadAll resets records after marking
// them received and inactive, and would lose both marks.
void PlayerStats::Reset() {
  const int index = mIndex;
  const int count = mCharacterCount;
  const bool active = gActive;
  const bool received = gReceived;
  Init(index, count);
  gActive = active;
  gReceived = received;
}

// Team 2 counts in slot 1 and every other team in slot 0. The team is looked up on each call, so a
// character that changes sides goes on in the other slot and keeps the first slot's figures.
int PlayerStats::Slot() const { return CharacterTeam(mIndex) == 2 ? 1 : 0; }

bool PlayerStats::Counting() const { return gActive && !GameHooks::GameOver(); }

// Scores are passed on only outside client worlds in a net game, and only for human characters.
// The value is a running total, not the increase.
void PlayerStats::Report(Score what, int value) const {
  if (sScoreHook == nullptr || !GameHooks::InNetGame() || Thread::IsInClientWorld()) return;
  if (CharacterHuman(mIndex)) sScoreHook(mIndex, what, value);
}

// --- Counting ----------------------------------------------------------------------------------

void PlayerStats::AddKill(int victim) {
  if (!Counting()) return;
  const int slot = Slot();
  Saturate8(mEnemyKills[slot]);
  if (victim >= 0 && victim < mCharacterCount) Saturate8(mKillTable[slot][size_t(victim)]);
  // Uses the health last given to UpdateStatHealth, so this count depends on that call being made
  // regularly.
  if (mHealth < kLowHealthByte) Saturate8(mLowHealthKills[slot]);
  Saturate8(mStreak[slot].current);
  mStreak[slot].best = std::max(mStreak[slot].best, mStreak[slot].current);

  const float now = GameHooks::MissionTime();
  KillList& list = gKillList;
  // Kills are appended in time order, so dropping from the tail until one is recent enough removes
  // just the outdated ones. A kill exactly kMultiKillWindow old goes too.
  while (list.Count() > 0 && list.entries[list.tail].time <= now - kMultiKillWindow) {
    list.tail = (list.tail + 1) % kKillListSize;
  }
  // With the ring full, this kill is left out of the list and the multi-kill figure stays as it
  // was; the counters above have already taken it.
  if (list.Count() < kKillListSize - 1) {
    list.entries[list.head] = {mIndex, now, slot};
    list.head = (list.head + 1) % kKillListSize;
    int count = 0;
    for (int i = list.tail; i != list.head; i = (i + 1) % kKillListSize) {
      if (list.entries[i].killer == mIndex && list.entries[i].slot == slot) ++count;
    }
    // Keeps the best figure so far: if this kill is the character's third inside the window, a
    // recorded 2 rises to 3, while a recorded 4 stays.
    mMultiKill[slot] = uint8_t(std::max<int>(mMultiKill[slot], std::min(count, 255)));
  }
  Report(kScoreKills, GetKills(-1));
}

// An ally kill raises the enemy count as well, and GetKills takes two off for each team kill, so
// it costs one net: 5 enemy kills and 1 ally give 6 - 2 * 1 = 4. Streak and multi-kill stay as
// they are.
void PlayerStats::AddAllyKill(int victim) {
  if (!Counting()) return;
  const int slot = Slot();
  Saturate8(mEnemyKills[slot]);
  Saturate8(mTeamKills[slot]);
  if (victim >= 0 && victim < mCharacterCount) Saturate8(mKillTable[slot][size_t(victim)]);
  Report(kScoreKills, GetKills(-1));
}

void PlayerStats::AddDeath(int) {
  if (!Counting()) return;
  const int slot = Slot();
  Saturate8(mDeaths[slot]);
  // Without this, coming back at full health after a death would count as a narrow escape.
  mLowHealth = false;
  mStreak[slot].current = 0;
  mLife[slot].current = 0.0f;
  Report(kScoreDeaths, GetDeaths(-1));
}

void PlayerStats::AddShot() {
  if (Counting()) Saturate16(mShots[Slot()]);
}
void PlayerStats::AddHit() {
  if (Counting()) Saturate16(mHits[Slot()]);
}
void PlayerStats::AddHeadShot() {
  if (Counting()) Saturate16(mHeadShots[Slot()]);
}
void PlayerStats::AddVehicleKill() {
  if (Counting()) Saturate8(mVehiclesDestroyed[Slot()]);
}

void PlayerStats::AddCommandPostPoints(int points) {
  if (!Counting()) return;
  const int slot = Slot();
  Saturate16(mPostPoints[slot], points);
  Report(kScorePostPoints, mPostPoints[slot]);
}

void PlayerStats::AddHit(Character* character) {
  if (PlayerStats* record = Find(character)) record->AddHit();
}

void PlayerStats::AddHeadShot(Character* character) {
  if (PlayerStats* record = Find(character)) record->AddHeadShot();
}

// Health is a fraction, kept as a byte: 0.5 becomes 127. An escape needs a drop below kLowHealth
// and then a full recovery; healing only to 0.9 leaves the mark set, and it stays until 1.0 or
// death.
void PlayerStats::UpdateStatHealth(float health) {
  if (!Counting()) return;
  mHealth = uint8_t(std::clamp(health, 0.0f, 1.0f) * 255.0f);
  if (!mLowHealth) {
    if (health < kLowHealth) mLowHealth = true;
  } else if (health >= 1.0f) {
    mLowHealth = false;
    Saturate8(mNarrowEscapes[Slot()]);
  }
}

void PlayerStats::AddCampingTime(const VekVector3& position, float dt) {
  if (!Counting() || mPause > 0) return;
  Run& camping = mCamping[Slot()];
  const float dx = position.x - mCampingPosition.x;
  const float dy = position.y - mCampingPosition.y;
  const float dz = position.z - mCampingPosition.z;
  // The anchor moves only when the character gets further from it than the radius, so small steps
  // around one spot add up as camping. Both sides are squared, which spares the root.
  if (dx * dx + dy * dy + dz * dz > kCampingRadiusSq) {
    mCampingPosition = position;
    camping.current = 0.0f;
  } else {
    camping.current += dt;
    camping.longest = std::max(camping.longest, camping.current);
  }
}

void PlayerStats::AddTimePlayedAsClass(const EntityClass* soldierClass, float dt) {
  if (!Counting() || mPause > 0) return;
  const int slot = Slot();
  mTimePlayed[slot] += dt;
  // The current life runs on across class changes until AddDeath clears it.
  mLife[slot].current += dt;
  mLife[slot].longest = std::max(mLife[slot].longest, mLife[slot].current);
  mSoldiers[slot].Charge(soldierClass, dt);
}

void PlayerStats::AddTimePlayedInsideVehicle(const Controllable* vehicle, float dt) {
  if (!Counting() || mPause > 0 || vehicle == nullptr) return;
  const GameObject* object = vehicle->GetGameObject();
  if (object == nullptr) return;
  mVehicles[Slot()].Charge(object->GetGameObjectClass(), dt);
}

void PlayerStats::AddTimePlayedWithWeapon(const WeaponClass* weaponClass, float dt) {
  if (!Counting() || mPause > 0) return;
  mWeapons[Slot()].Charge(weaponClass, dt);
}

// The totals go into slot 0 and slot 1 is left alone, so a getter asked for both slots adds
// whatever slot 1 holds. This does not depend on Counting, and out-of-range values are clamped to
// the field.
void PlayerStats::SetClientMiniStats(int kills, int teamKills, int deaths, int postPoints) {
  mEnemyKills[0] = uint8_t(std::clamp(kills, 0, 255));
  mTeamKills[0] = uint8_t(std::clamp(teamKills, 0, 255));
  mDeaths[0] = uint8_t(std::clamp(deaths, 0, 255));
  mPostPoints[0] = uint16_t(std::clamp(postPoints, 0, 65535));
}

// --- Getters -------------------------------------------------------------------------------------

int PlayerStats::Sum8(const uint8_t (&v)[kSlots], int slot) const {
  return slot < 0 ? v[0] + v[1] : v[SlotOr0(slot)];
}
int PlayerStats::Sum16(const uint16_t (&v)[kSlots], int slot) const {
  return slot < 0 ? v[0] + v[1] : v[SlotOr0(slot)];
}

int PlayerStats::GetKills(int slot) const {
  // Can be negative: a single ally kill gives 1 - 2 = -1.
  return GetEnemyKills(slot) - 2 * GetTeamKills(slot);
}
int PlayerStats::GetEnemyKills(int slot) const { return Sum8(mEnemyKills, slot); }
int PlayerStats::GetTeamKills(int slot) const { return Sum8(mTeamKills, slot); }
int PlayerStats::GetDeaths(int slot) const { return Sum8(mDeaths, slot); }
int PlayerStats::GetShots(int slot) const { return Sum16(mShots, slot); }
int PlayerStats::GetHits(int slot) const { return Sum16(mHits, slot); }
int PlayerStats::GetHeadShots(int slot) const { return Sum16(mHeadShots, slot); }
int PlayerStats::GetCommandPostPoints(int slot) const { return Sum16(mPostPoints, slot); }
int PlayerStats::GetVehiclesDestroyed(int slot) const { return Sum8(mVehiclesDestroyed, slot); }
int PlayerStats::GetNarrowEscapes(int slot) const { return Sum8(mNarrowEscapes, slot); }
int PlayerStats::GetLowHealthKills(int slot) const { return Sum8(mLowHealthKills, slot); }

int PlayerStats::GetBestMultiKill(int slot) const {
  // The better of the two slots rather than their sum, as a run belongs to a single slot.
  return slot < 0 ? std::max(mMultiKill[0], mMultiKill[1]) : mMultiKill[SlotOr0(slot)];
}
int PlayerStats::GetBestStreak(int slot) const {
  return slot < 0 ? std::max(mStreak[0].best, mStreak[1].best) : mStreak[SlotOr0(slot)].best;
}
float PlayerStats::GetTimePlayed(int slot) const {
  return slot < 0 ? mTimePlayed[0] + mTimePlayed[1] : mTimePlayed[SlotOr0(slot)];
}
float PlayerStats::GetLongestLivingStreak(int slot) const {
  return slot < 0 ? std::max(mLife[0].longest, mLife[1].longest) : mLife[SlotOr0(slot)].longest;
}
float PlayerStats::GetLongestCamping(int slot) const {
  return slot < 0 ? std::max(mCamping[0].longest, mCamping[1].longest)
                  : mCamping[SlotOr0(slot)].longest;
}

int PlayerStats::GetKillTableEntry(int slot, int victim) const {
  if (victim < 0 || victim >= mCharacterCount) return 0;
  if (slot < 0) return mKillTable[0][size_t(victim)] + mKillTable[1][size_t(victim)];
  return mKillTable[SlotOr0(slot)][size_t(victim)];
}

// --- Awards and experience ---------------------------------------------------------------------

int PlayerStats::AwardValue(Award award, int slot) const {
  // The slot indexes the arrays directly, so only 0 and 1 are valid here, not -1. Camping seconds
  // are limited to 31 bits so that they fit an int.
  switch (award) {
    case kAwardVehicles: return mVehiclesDestroyed[slot];
    case kAwardMultiKill: return mMultiKill[slot];
    case kAwardCamping: return int(WholeSeconds(mCamping[slot].longest, 31));
    case kAwardLowHealthKills: return mLowHealthKills[slot];
    case kAwardTeamKills: return mTeamKills[slot];
    case kAwardStreak: return mStreak[slot].best;
    case kAwardDeaths: return mDeaths[slot];
    case kAwardHeadShots: return mHeadShots[slot];
    case kAwardPostPoints: return mPostPoints[slot];
    case kAwardCount: break;
  }
  return 0;
}

namespace {
// The award's holder and value: the first character (slot 0 before slot 1) with the strictly
// highest value; nobody (-1) when no value is above 0.
template <class ValueOf>
void AwardMax(PlayerStats::Award award, int& holder, int& value, ValueOf valueOf) {
  holder = -1;
  value = 0;
  for (int slot = 0; slot < PlayerStats::kSlots; ++slot) {
    for (int i = 0; i < PlayerStats::GetCount(); ++i) {
      const int v = valueOf(*PlayerStats::Get(i), award, slot);
      if (v > value) {
        value = v;
        holder = i;
      }
    }
  }
}
}  // namespace

int PlayerStats::GetAwardChr(Award award) {
  int holder = 0, value = 0;
  AwardMax(award, holder, value, [](const PlayerStats& s, Award a, int slot) {
    return s.AwardValue(a, slot);
  });
  return holder;
}

int PlayerStats::GetAwardVal(Award award) {
  int holder = 0, value = 0;
  AwardMax(award, holder, value, [](const PlayerStats& s, Award a, int slot) {
    return s.AwardValue(a, slot);
  });
  return value;
}

int PlayerStats::GetExperiencePoints(int slot) const {
  if (!gActive) return 0;
  // In a client world the points are those Read took from the packet; the kill tables there hold
  // too few entries to work them out.
  if (Thread::IsInClientWorld()) {
    return slot < 0 ? mClientExperience[0] + mClientExperience[1]
                    : mClientExperience[SlotOr0(slot)];
  }
  int points = kPostPointExperience * (mPostPoints[0] + mPostPoints[1]);
  // An award nobody earned is character 0's in the reckoning (its value 0), though the
  // screens show it with no holder.
  for (int a = 0; a < kAwardCount; ++a) {
    if (std::max(GetAwardChr(Award(a)), 0) == mIndex) points += kAwardExperience[a];
  }
  const int d = Difficulty();
  // Bots add and cost nothing when the difficulty is outside 1 to 3.
  const bool known = d >= 1 && d <= 3;
  const int myTeam = CharacterTeam(mIndex);
  for (int s = 0; s < kSlots; ++s) {
    if (slot >= 0 && SlotOr0(slot) != s) continue;
    // Each character is weighed twice: for what this record did to it and for what it did to this
    // record. At difficulty 2, three kills of an enemy bot give 3 * 2 = 6 and two deaths by it
    // take 2 * (2 + 1) = 6, which cancel out. A human enemy brings 4 per kill and costs 2 per
    // death.
    for (int c = 0; c < mCharacterCount; ++c) {
      const int k = mKillTable[s][size_t(c)];
      const bool ally = CharacterTeam(c) == myTeam;
      if (CharacterHuman(c)) {
        points += ally ? -4 * k : 4 * k;
      } else if (known) {
        points += ally ? -d * k : d * k;
      }
      const PlayerStats* other = Get(c);
      const int by = other != nullptr ? other->GetKillTableEntry(s, mIndex) : 0;
      if (CharacterHuman(c)) {
        points -= 2 * by;
      } else if (known) {
        points -= (d + 1) * by;
      }
    }
  }
  return points;
}

// Each slot's entry is compared on its own, not summed: 3 kills of a victim in slot 0 and 4 in
// slot 1 give 4. The first highest wins. With no kills who is 0, so the index means something only
// when the value is above 0.
void PlayerStats::MostKilled(int slot, int& who, int& value) const {
  who = 0;
  value = 0;
  for (int s = 0; s < kSlots; ++s) {
    if (slot >= 0 && SlotOr0(slot) != s) continue;
    for (int c = 0; c < mCharacterCount; ++c) {
      if (mKillTable[s][size_t(c)] > value) {
        value = mKillTable[s][size_t(c)];
        who = c;
      }
    }
  }
}

void PlayerStats::MostKilledBy(int slot, int& who, int& value) const {
  who = 0;
  value = 0;
  for (int s = 0; s < kSlots; ++s) {
    if (slot >= 0 && SlotOr0(slot) != s) continue;
    for (int c = 0; c < GetCount(); ++c) {
      const PlayerStats& other = gRecords[size_t(c)];
      // Deaths are read from the killers' own tables; the bound keeps a table smaller than this
      // index from being read past its end.
      const int k = mIndex < other.mCharacterCount ? other.mKillTable[s][size_t(mIndex)] : 0;
      if (k > value) {
        value = k;
        who = c;
      }
    }
  }
}

int PlayerStats::GetBait(int slot) const {
  int who, value;
  MostKilled(slot, who, value);
  return who;
}
int PlayerStats::GetBaitVal(int slot) const {
  int who, value;
  MostKilled(slot, who, value);
  return value;
}
int PlayerStats::GetNemesis(int slot) const {
  int who, value;
  MostKilledBy(slot, who, value);
  return who;
}
int PlayerStats::GetNemesisVal(int slot) const {
  int who, value;
  MostKilledBy(slot, who, value);
  return value;
}

namespace {
// The favourite entry over the requested slots: the most time among entries with a class.
template <class Table>
void Favourite(const Table (&tables)[PlayerStats::kSlots], int slot, int& outSlot, int& outEntry) {
  outSlot = -1;
  outEntry = -1;
  for (int s = 0; s < PlayerStats::kSlots; ++s) {
    if (slot >= 0 && (slot == 1 ? 1 : 0) != s) continue;
    const int e = tables[s].Favourite();
    if (e < 0) continue;
    // outEntry is tested first because outSlot is -1 until something is found, and must not index
    // the tables.
    if (outEntry < 0 || tables[s].seconds[e] > tables[outSlot].seconds[outEntry]) {
      outSlot = s;
      outEntry = e;
    }
  }
}
}  // namespace

const EntityClass* PlayerStats::GetFavoriteSoldierClass(int slot) const {
  int s, e;
  Favourite(mSoldiers, slot, s, e);
  return e < 0 ? nullptr : mSoldiers[s].classes[e];
}
const WeaponClass* PlayerStats::GetFavoriteWeaponClass(int slot) const {
  int s, e;
  Favourite(mWeapons, slot, s, e);
  return e < 0 ? nullptr : mWeapons[s].classes[e];
}
const EntityClass* PlayerStats::GetFavoriteVehicleClass(int slot) const {
  int s, e;
  Favourite(mVehicles, slot, s, e);
  return e < 0 ? nullptr : mVehicles[s].classes[e];
}
float PlayerStats::GetFavoriteSoldierTime(int slot) const {
  int s, e;
  Favourite(mSoldiers, slot, s, e);
  return e < 0 ? 0.0f : mSoldiers[s].seconds[e];
}
float PlayerStats::GetFavoriteWeaponTime(int slot) const {
  int s, e;
  Favourite(mWeapons, slot, s, e);
  return e < 0 ? 0.0f : mWeapons[s].seconds[e];
}
float PlayerStats::GetFavoriteVehicleTime(int slot) const {
  int s, e;
  Favourite(mVehicles, slot, s, e);
  return e < 0 ? 0.0f : mVehicles[s].seconds[e];
}

// --- The network record ------------------------------------------------------------------------

void PlayerStats::Write(NetPktGroup& g) const {
  // Order and widths must match Read step for step, as nothing on the wire names the fields; a
  // record is 32 + 2 * 272 + 3 * 48 = 720 bits. Indexes go out in 8 bits, so only characters 0 to
  // 255 can be named.
  const int bait = GetBait(-1);
  const int nemesis = GetNemesis(-1);
  g.WriteBits(uint32_t(bait), 8);
  g.WriteBits(uint32_t(GetBaitVal(-1)), 8);
  g.WriteBits(uint32_t(nemesis), 8);
  g.WriteBits(uint32_t(std::min(GetNemesisVal(-1), 255)), 8);
  for (int s = 0; s < kSlots; ++s) {
    g.WriteBits(mEnemyKills[s], 8);
    g.WriteBits(mTeamKills[s], 8);
    g.WriteBits(mVehiclesDestroyed[s], 8);
    g.WriteBits(mMultiKill[s], 8);
    g.WriteBits(mLowHealthKills[s], 8);
    g.WriteBits(mStreak[s].best, 8);
    g.WriteBits(mShots[s], 16);
    g.WriteBits(mHits[s], 16);
    g.WriteBits(mHeadShots[s], 16);
    g.WriteBits(mDeaths[s], 8);
    g.WriteBits(WholeSeconds(mLife[s].longest, 32), 32);
    g.WriteBits(WholeSeconds(mCamping[s].longest, 32), 32);
    g.WriteBits(WholeSeconds(mTimePlayed[s], 32), 32);
    g.WriteBits(mPostPoints[s], 16);
    g.WriteBits(mNarrowEscapes[s], 8);
    g.WriteBits(mSpare[s], 16);
    // Negative points travel as their 32-bit pattern, and Read casts them back.
    g.WriteBits(uint32_t(GetExperiencePoints(s)), 32);
  }
  const WeaponClass* weapon = GetFavoriteWeaponClass(-1);
  g.WriteBits(weapon ? weapon->GetTypeId() : 0, 32);
  g.WriteBits(WholeSeconds(GetFavoriteWeaponTime(-1), 16), 16);
  const EntityClass* vehicle = GetFavoriteVehicleClass(-1);
  g.WriteBits(vehicle ? vehicle->GetTypeId() : 0, 32);
  g.WriteBits(WholeSeconds(GetFavoriteVehicleTime(-1), 16), 16);
  const EntityClass* soldier = GetFavoriteSoldierClass(-1);
  g.WriteBits(soldier ? soldier->GetTypeId() : 0, 32);
  g.WriteBits(WholeSeconds(GetFavoriteSoldierTime(-1), 16), 16);
}

bool PlayerStats::Read(NetPktGroup& g, bool intoOthers) {
  PlayerStats in = *this;  // read aside: a short record changes nothing
  // The tables are emptied so that the single favourite from the packet, put in slot 0, does not
  // compete with local times. The kill tables stay, since earlier records of the same packet may
  // have written entries there.
  for (int s = 0; s < kSlots; ++s) {
    in.mWeapons[s] = {};
    in.mVehicles[s] = {};
    in.mSoldiers[s] = {};
  }
  const int bait = int(g.ReadBits(8));
  const int baitValue = int(g.ReadBits(8));
  const int nemesis = int(g.ReadBits(8));
  const int nemesisValue = int(g.ReadBits(8));
  for (int s = 0; s < kSlots; ++s) {
    in.mEnemyKills[s] = uint8_t(g.ReadBits(8));
    in.mTeamKills[s] = uint8_t(g.ReadBits(8));
    in.mVehiclesDestroyed[s] = uint8_t(g.ReadBits(8));
    in.mMultiKill[s] = uint8_t(g.ReadBits(8));
    in.mLowHealthKills[s] = uint8_t(g.ReadBits(8));
    in.mStreak[s] = {0, uint8_t(g.ReadBits(8))};
    in.mShots[s] = uint16_t(g.ReadBits(16));
    in.mHits[s] = uint16_t(g.ReadBits(16));
    in.mHeadShots[s] = uint16_t(g.ReadBits(16));
    in.mDeaths[s] = uint8_t(g.ReadBits(8));
    in.mLife[s] = {0.0f, float(g.ReadBits(32))};
    in.mCamping[s] = {0.0f, float(g.ReadBits(32))};
    in.mTimePlayed[s] = float(g.ReadBits(32));
    in.mPostPoints[s] = uint16_t(g.ReadBits(16));
    in.mNarrowEscapes[s] = uint8_t(g.ReadBits(8));
    in.mSpare[s] = uint16_t(g.ReadBits(16));
    in.mClientExperience[s] = int32_t(g.ReadBits(32));
  }
  const uint32_t weapon = g.ReadBits(32);
  const uint32_t weaponTime = g.ReadBits(16);
  const uint32_t vehicle = g.ReadBits(32);
  const uint32_t vehicleTime = g.ReadBits(16);
  const uint32_t soldier = g.ReadBits(32);
  const uint32_t soldierTime = g.ReadBits(16);
  if (g.Failed()) {
    if (TellShort()) VEK_WARN("statistics record of character %d is short; dropped", mIndex);
    return false;
  }
  if (weapon != 0) {
    in.mWeapons[0].classes[0] = WeaponClass::Find(weapon);
    in.mWeapons[0].seconds[0] = float(weaponTime);
  }
  if (vehicle != 0) {
    in.mVehicles[0].classes[0] = EntityClass::Find(vehicle);
    in.mVehicles[0].seconds[0] = float(vehicleTime);
  }
  if (soldier != 0) {
    in.mSoldiers[0].classes[0] = EntityClass::Find(soldier);
    in.mSoldiers[0].seconds[0] = float(soldierTime);
  }
  // Indexes come from a peer: one at or beyond the character count names nobody.
  if (bait < mCharacterCount) in.mKillTable[0][size_t(bait)] = uint8_t(baitValue);
  *this = std::move(in);
  // The nemesis value counts kills by another character, so it belongs in that record's table,
  // where MostKilledBy looks for it. ReadAll passes false for the host, whose records must not
  // change.
  if (intoOthers && nemesis < mCharacterCount) {
    if (PlayerStats* other = Get(nemesis); other && mIndex < other->mCharacterCount) {
      other->mKillTable[0][size_t(mIndex)] = uint8_t(nemesisValue);
    }
  }
  return true;
}

void PlayerStats::WriteAll(NetPktGroup& g) {
  // No count goes ahead of the records, so the reader must hold as many as the writer. The 1 bit
  // marks a record as present.
  for (const PlayerStats& record : gRecords) {
    g.WriteBits(1, 1);
    record.Write(g);
  }
  // Cleared last, because GetExperiencePoints gives 0 once it is off and Write would send zeros.
  gActive = false;
}

bool PlayerStats::ReadAll(NetPktGroup& g, bool host) {
  gReceived = true;
  gActive = false;
  if (!host) {
    // All records are reset before any is read: doing it one by one inside the loop would wipe the
    // nemesis entries that earlier records have put into later ones.
    for (PlayerStats& record : gRecords) record.Reset();
  }
  for (PlayerStats& record : gRecords) {
    const uint32_t present = g.ReadBits(1);
    if (g.Failed()) break;
    if (present == 0) continue;
    if (host) {
      // The host reads into a copy, which takes the bits off the packet and checks their length
      // while its own record stays as counted.
      PlayerStats scratch = record;
      if (!scratch.Read(g, false)) return false;
    } else if (!record.Read(g)) {
      return false;
    }
  }
  if (g.Failed() && TellShort()) VEK_WARN("statistics records end early; the rest are left empty");
  return !g.Failed();
}

bool PlayerStats::ShouldSendAuthentication() {
  // A negative deadline switches this off; Init sets it to 0.
  if (GameHooks::GameOver() || mNextAuthentication < 0.0f) return false;
  const float now = GameHooks::MissionTime();
  if (now < mNextAuthentication) return false;
  // Each true answer moves the deadline, so ask once per send. The interval runs from now, not
  // from the old deadline, so a late call is not followed by a burst: due at 60 and asked at 75,
  // the next is due at 75 + kAuthenticationInterval.
  mNextAuthentication = now + kAuthenticationInterval;
  return true;
}
