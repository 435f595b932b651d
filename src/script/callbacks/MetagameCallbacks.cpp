/*
 * Keeps a campaign's state as one flat byte record and moves it between Lua tables, a raw data
 * pointer and network packets. Rows of key, offset, width and kind drive nearly all of these
 * copies, so the Lua side and the packet side share one layout. Scripts save their tables into the
 * record and load them back, the host's choices travel through separate calls, and a packet
 * replaces the record only once it has been read whole. Votes are kept per network slot, counted
 * into the planets' records, and then written to Lua by a further call. Controller teams live
 * beside the record and are merged when its bytes are handed out.
 */
#include "script/callbacks/MetagameCallbacks.h"

#include <lua.hpp>

#include <array>
#include <strings.h>

#include <cmath>
#include <cstring>

#include "core/VekUnicode.h"
#include "net/game/NetGame.h"
#include "net/transport/NetPktGroup.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/PlayerPrefs.h"
#include "script/LuaHelper.h"

namespace {

using Field = MetagameCallbacks::Field;
using Kind = MetagameCallbacks::Kind;
using Table = MetagameCallbacks::Table;

// Offsets count from the start of a team's block, so the same rows serve both teams. None of them
// is sent.
constexpr Field kTeamFields[] = {
    {"teamname", 0, 64, Kind::kString, Table::kTeam, false},
    {"teamname2", 64, 64, Kind::kString, Table::kTeam, false},
    {"shortname", 128, 8, Kind::kString, Table::kTeam, false},
    {"icon", 136, 32, Kind::kString, Table::kTeam, false},
    {"char", 168, 2, Kind::kString, Table::kTeam, false},
    {"ColorR", 172, 4, Kind::kInt, Table::kTeam, false},
    {"ColorG", 176, 4, Kind::kInt, Table::kTeam, false},
    {"ColorB", 180, 4, Kind::kInt, Table::kTeam, false},
    {"lastattack", 312, 16, Kind::kString, Table::kTeam, false},
    {"aicontrol", 328, 1, Kind::kBool, Table::kTeam, false},
    {"bSetsBlockade", 329, 1, Kind::kBool, Table::kTeam, false},
};

// In the order the state packet sends them.
constexpr Field kPlanetFields[] = {
    {"owner1", 0, 4, Kind::kInt, Table::kPlanet, true},
    {"owner2", 4, 4, Kind::kInt, Table::kPlanet, true},
    {"pickorder", 12, 4, Kind::kInt, Table::kPlanet, true},
    {"AttackVotes", 20, 4, Kind::kInt, Table::kPlanet, true},
    {"SecretBaseVotes", 24, 4, Kind::kInt, Table::kPlanet, true},
    {"charge", 8, 4, Kind::kInt, Table::kPlanet, true},
    {"destroyed", 16, 1, Kind::kBool, Table::kPlanet, true},
    {"activatedthisturn", 17, 1, Kind::kBool, Table::kPlanet, true},
    {"bBlockaded", 18, 1, Kind::kBool, Table::kPlanet, true},
    {"Bonus1Votes", 28, 4, Kind::kInt, Table::kPlanet, true},
    {"Bonus2Votes", 32, 4, Kind::kInt, Table::kPlanet, true},
};
// These repeat offsets from the planet rows and must change with them. The attack votes also mark
// a border: the vote counts sit at 20 and above, the planet's other fields below, and WritePlanets
// tells them apart by that.
constexpr unsigned kAttackVotes = 20;
constexpr unsigned kSecretBaseVotes = 24;
constexpr unsigned kBonus1Votes = 28;
constexpr unsigned kBonus2Votes = 32;
constexpr unsigned kPickorder = 12;

// The state packet's scalars in its order (the host's four last), then the unsent fields.
constexpr Field kRecordFields[] = {
    {"ShowedTurn0Intro", 1024, 1, Kind::kBool, Table::kState, true},
    {"ShowedTurn1Intro", 1025, 1, Kind::kBool, Table::kState, true},
    {"CurTime", 1028, 4, Kind::kFloat, Table::kState, true},
    {"MaxTurn", 1032, 4, Kind::kInt, Table::kState, true},
    {"MaxTime", 1036, 4, Kind::kInt, Table::kState, true},
    {"era", 1040, 16, Kind::kString, Table::kState, true},
    {"pickteam", 1056, 4, Kind::kInt, Table::kState, true},
    {"pickplanet", 1060, 16, Kind::kString, Table::kState, true},
    {"bSneakAttack", 1076, 1, Kind::kBool, Table::kState, true},
    {"TimePerTurn", 1080, 4, Kind::kFloat, Table::kState, true},
    {"charge_meter_team1", 1084, 4, Kind::kInt, Table::kState, true},
    {"charge_meter_team2", 1088, 4, Kind::kInt, Table::kState, true},
    {"applyingbonus", 1092, 1, Kind::kBool, Table::kState, true},
    {"team1_charged", 1093, 1, Kind::kBool, Table::kState, true},
    {"team2_charged", 1094, 1, Kind::kBool, Table::kState, true},
    {"gAttackPlanet", 1095, 16, Kind::kString, Table::kHost, true},
    {"gBonusPlanet", 1111, 16, Kind::kString, Table::kHost, true},
    {"gBonus1", 1128, 4, Kind::kInt, Table::kHost, true},
    {"gBonus2", 1132, 4, Kind::kInt, Table::kHost, true},
    {"teamsAreBackwards", 1148, 1, Kind::kBool, Table::kState, false},
    {"mWonMaps0", 1149, 1, Kind::kBool, Table::kState, false},
    {"mWonMaps1", 1150, 1, Kind::kBool, Table::kState, false},
    {"mWonMaps2", 1151, 1, Kind::kBool, Table::kState, false},
    {"mWonMaps3", 1152, 1, Kind::kBool, Table::kState, false},
};
// Copies of offsets in the scalar rows, used to pick out single fields; a row that moves must move
// its constant too.
constexpr unsigned kPickteam = 1056;
constexpr unsigned kEra = 1040;
constexpr unsigned kTeamsAreBackwards = 1148;

// The position in this list selects the planet's record, and the text serves both as the Lua key
// under "planets" and as the name a vote is compared with.
constexpr const char* kPlanetNames[MetagameCallbacks::kPlanetCount] = {
    "planet1", "planet2", "planet3", "planet4", "planet5",
    "planet6", "planet7", "planet8", "planet9", "planet10"};

struct Bonus {
  const char* name;
  uint32_t bit;
};
// Each named bonus is a single bit, and "None" is 0, the same value SetBonus uses for a name it
// doesn't find.
constexpr Bonus kBonuses[] = {
    {"None", 0},           {"Sabotage", 32},      {"Hero", 8},
    {"SneakAttack", 64},   {"SensorJam", 4},      {"Reinforcements", 16},
    {"Regeneration", 1},   {"AdvancedTraining", 128}};

// The order is fixed: the tallies address these votes as 0 to 3, and packets carry them in this
// order without keys.
constexpr const char* kVoteKeys[MetagameCallbacks::kVoteNames] = {
    "gAttackPlanetVote", "gBonusPlanetVote", "gBonus1Vote", "gBonus2Vote"};

using VoteRecord = std::array<std::array<char, MetagameCallbacks::kPacketString>,
                              MetagameCallbacks::kVoteNames>;

using Record = std::array<uint8_t, MetagameCallbacks::kRecordSize>;
// Numbers are stored high byte first and floats as their bit pattern, whatever the machine's own
// order. Go through Get32 and Put32 rather than casting into it.
Record gCurSaveInfo{};
// Tells whether a full save or a finished load has filled the record. Host saves, era saves and
// received packets change the record without setting it.
bool gSaveInfoValid = false;
// What belongs to this machine's controllers. The teams are copied into the record when it is
// handed out; the split-screen flag is not.
struct LocalSaveInfo {
  bool splitscreen = false;
  int32_t teams[3] = {};  // "mJoystickTeams" [1], [2], [3]
};
LocalSaveInfo gCurLocalSaveInfo;
// Indexed by network slot, then by the order of the vote keys. The local slot is filled from Lua,
// the others from packets.
std::array<VoteRecord, MetagameCallbacks::kVoteSlots> gCurVoteInfo{};
uint16_t gLastName[256] = {};
bool gLastNameValid = false;

static_assert(sizeof(kBonuses) / sizeof(kBonuses[0]) == 8);

// Builds the value byte by byte, so the offset needs no alignment: bytes 00 00 01 02 give 258. The
// casts come before the shifts so that a first byte of 128 or more doesn't overflow a signed int.
uint32_t Get32(const Record& from, unsigned offset) {
  const uint8_t* p = &from[offset];
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t Get32(unsigned offset) { return Get32(gCurSaveInfo, offset); }

void Put32(Record& into, unsigned offset, uint32_t value) {
  uint8_t* p = &into[offset];
  p[0] = uint8_t(value >> 24);
  p[1] = uint8_t(value >> 16);
  p[2] = uint8_t(value >> 8);
  p[3] = uint8_t(value);
}

// Restores the sign of a stored number: four FF bytes read back as -1.
int32_t GetInt(unsigned offset) { return int32_t(Get32(offset)); }

// Pushes the table under key of the table on the top of the stack; a missing table is the
// script's fault and raises its error (the call ends there).
void PushSubTable(lua_State* L, const char* key) {
  // The raw read bypasses metatables. On success the subtable stays on the stack, and the caller
  // pops it.
  lua_pushstring(L, key);
  lua_rawget(L, -2);
  if (!lua_istable(L, -1)) luaL_error(L, "metagame table \"%s\" is missing", key);
}

void PushGlobalTable(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  if (!lua_istable(L, -1)) luaL_error(L, "metagame table \"%s\" is missing", name);
}

// The field of the table on the top of the stack into a record at base + offset. The savers
// read into a copy of the record and keep it only when every table was there: a missing table
// raises the script's error half way, and the record must not keep the half it read.
void ReadField(lua_State* L, const Field& f, unsigned base, Record& into) {
  const unsigned at = base + f.offset;
  switch (f.kind) {
    case Kind::kString:
      LuaHelper::TableReadVal(L, f.key, reinterpret_cast<char*>(&into[at]), f.width, false);
      break;
    case Kind::kInt: {
      // Starting from zero means a read that leaves the variable alone stores 0, not a leftover
      // value.
      int v = 0;
      LuaHelper::TableReadVal(L, f.key, v, false);
      Put32(into, at, uint32_t(v));
      break;
    }
    case Kind::kFloat: {
      float v = 0.0f;
      LuaHelper::TableReadVal(L, f.key, v, false);
      uint32_t bits = 0;
      // Copies the bits instead of converting the number, so 1.0 is stored as 3F 80 00 00 and
      // comes back exactly.
      std::memcpy(&bits, &v, 4);
      Put32(into, at, bits);
      break;
    }
    case Kind::kBool: {
      bool v = false;
      LuaHelper::TableReadVal(L, f.key, v);
      into[at] = v ? 1 : 0;
      break;
    }
  }
}

// Writes into the table on the top of the stack and always takes the value from the current
// record, never from a staged copy.
void WriteField(lua_State* L, const Field& f, unsigned base) {
  const unsigned at = base + f.offset;
  switch (f.kind) {
    case Kind::kString: {
      // Up to the first zero or the width; pushed straight from the record.
      const char* text = reinterpret_cast<const char*>(&gCurSaveInfo[at]);
      lua_pushstring(L, f.key);
      // The explicit length lets a text fill its whole field with no closing zero and still not
      // run into the next field.
      lua_pushlstring(L, text, strnlen(text, f.width));
      lua_rawset(L, -3);
      break;
    }
    case Kind::kInt: LuaHelper::TableWriteVal(L, f.key, int(GetInt(at))); break;
    case Kind::kFloat: {
      const uint32_t bits = Get32(at);
      float v = 0.0f;
      std::memcpy(&v, &bits, 4);
      LuaHelper::TableWriteVal(L, f.key, v);
      break;
    }
    case Kind::kBool: LuaHelper::TableWriteVal(L, f.key, gCurSaveInfo[at] != 0); break;
  }
}

unsigned PlanetBase(int planet) {
  return MetagameCallbacks::kPlanetsOffset + unsigned(planet) * MetagameCallbacks::kPlanetRecordSize;
}

// The record's fields of one Lua table; scalarsOnly leaves out the unsent ones.
template <typename Fn>
void ForRecordFields(Table table, bool sentOnly, Fn fn) {
  for (const Field& f : kRecordFields) {
    // With sentOnly set, the state table loses its last five rows, "teamsAreBackwards" and the
    // four "mWonMaps" flags.
    if (f.table == table && (f.sent || !sentOnly)) fn(f);
  }
}

// Needs "metagame_state" on the top of the stack and leaves it there. The first team's block
// starts at 0, the second's one block size later.
void ReadTeams(lua_State* L, Record& into) {
  for (int team = 0; team < 2; ++team) {
    const unsigned base = unsigned(team) * MetagameCallbacks::kTeamBlockSize;
    PushSubTable(L, team == 0 ? "team1" : "team2");
    for (const Field& f : kTeamFields) ReadField(L, f, base, into);
    // No row covers these bytes, so they are cleared here rather than carried over from the
    // earlier record.
    std::memset(&into[base + MetagameCallbacks::kReservedOffset], 0,
                MetagameCallbacks::kReservedSize);
    lua_pop(L, 1);
  }
}

void WriteTeams(lua_State* L) {
  for (int team = 0; team < 2; ++team) {
    PushSubTable(L, team == 0 ? "team1" : "team2");
    for (const Field& f : kTeamFields) WriteField(L, f, unsigned(team) * MetagameCallbacks::kTeamBlockSize);
    lua_pop(L, 1);
  }
}

// The planets of "metagame_state" (on the top of the stack) into the record.
void ReadPlanets(lua_State* L, Record& into) {
  PushSubTable(L, "planets");
  for (int p = 0; p < MetagameCallbacks::kPlanetCount; ++p) {
    PushSubTable(L, kPlanetNames[p]);
    for (const Field& f : kPlanetFields) ReadField(L, f, PlanetBase(p), into);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// The planets back to Lua; onlyPicked skips a planet whose "pickorder" is 0, onlyVotes writes
// the four vote counts alone.
void WritePlanets(lua_State* L, bool onlyPicked, bool onlyVotes) {
  PushSubTable(L, "planets");
  for (int p = 0; p < MetagameCallbacks::kPlanetCount; ++p) {
    const unsigned base = PlanetBase(p);
    // The skip comes before the planet's table is pushed, so the stack stays balanced.
    if (onlyPicked && GetInt(base + kPickorder) == 0) continue;
    PushSubTable(L, kPlanetNames[p]);
    for (const Field& f : kPlanetFields) {
      // Goes by offset, not by place in the list: "charge" stands among the vote rows but has
      // offset 8, so it is not a vote.
      const bool vote = f.offset >= kAttackVotes;
      if (!onlyVotes || vote) WriteField(L, f, base);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// Checks before converting, because turning NaN or an out-of-range number into an int is
// undefined. Fractions are cut off: 2.9 gives 2, while 3000000000 and NaN give 0.
int ToTeam(lua_Number n) { return n == n && n > -2147483648.0 && n < 2147483648.0 ? int(n) : 0; }

// The text of a vote or packet string: 16 raw bytes whose last is forced to zero.
void ReadPacketString(NetPktGroup& group, char* out) {
  for (int i = 0; i < MetagameCallbacks::kPacketString; ++i) out[i] = char(group.ReadBits(8));
  out[MetagameCallbacks::kPacketString - 1] = 0;
}

// Sends the full fixed length, including whatever follows the closing zero, so the text must lie
// in a buffer of at least that size; a short literal won't do.
void WritePacketString(NetPktGroup& group, const char* text) {
  for (int i = 0; i < MetagameCallbacks::kPacketString; ++i) group.WriteBits(uint8_t(text[i]), 8);
}

// Writes no key or offset, so ReceiveField must be called for the same rows in the same order. A
// flag takes one bit, and a float goes out as the 32 bits already in the record.
void SendField(NetPktGroup& group, const Field& f, unsigned base) {
  const unsigned at = base + f.offset;
  switch (f.kind) {
    case Kind::kString:
      WritePacketString(group, reinterpret_cast<const char*>(&gCurSaveInfo[at]));
      break;
    case Kind::kInt:
    case Kind::kFloat: group.WriteBits(Get32(at), 32); break;
    case Kind::kBool: group.WriteBits(gCurSaveInfo[at] != 0 ? 1 : 0, 1); break;
  }
}

// Mirrors SendField but fills the caller's copy, so a packet that breaks off half way leaves the
// current record alone.
void ReceiveField(NetPktGroup& group, const Field& f, unsigned base,
                  std::array<uint8_t, MetagameCallbacks::kRecordSize>& into) {
  const unsigned at = base + f.offset;
  switch (f.kind) {
    case Kind::kString: {
      char text[MetagameCallbacks::kPacketString];
      ReadPacketString(group, text);
      std::memcpy(&into[at], text, MetagameCallbacks::kPacketString);
      break;
    }
    case Kind::kInt:
    case Kind::kFloat: {
      const uint32_t v = group.ReadBits(32);
      // The same byte order as Put32, so that Get32 can read the value back.
      into[at] = uint8_t(v >> 24);
      into[at + 1] = uint8_t(v >> 16);
      into[at + 2] = uint8_t(v >> 8);
      into[at + 3] = uint8_t(v);
      break;
    }
    case Kind::kBool: into[at] = uint8_t(group.ReadBits(1)); break;
  }
}

// "metagame_state_local" into a copy of the controllers' record; controllers 1 and 2 must
// name a team.
void ReadLocalState(lua_State* L, LocalSaveInfo& into) {
  PushGlobalTable(L, "metagame_state_local");
  LuaHelper::TableReadVal(L, "mIsSplitscreen", into.splitscreen);
  PushSubTable(L, "mJoystickTeams");
  for (int i = 0; i < 3; ++i) {
    lua_rawgeti(L, -1, i + 1);
    // Lua counts from 1, the array from 0. A third entry that is no number is accepted and becomes
    // 0.
    if (i < 2 && !lua_isnumber(L, -1)) luaL_error(L, "metagame controller %d has no team", i + 1);
    into.teams[i] = lua_isnumber(L, -1) ? ToTeam(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 1);
  }
  // Removes both "mJoystickTeams" and "metagame_state_local".
  lua_pop(L, 2);
}

bool SameName(const char* a, const char* b) {
  // An empty vote matches no planet. Case is ignored, and the closing zero takes part in the
  // comparison, so "planet1" does not match "planet10".
  return a[0] != 0 && strncasecmp(a, b, MetagameCallbacks::kPacketString) == 0;
}

}  // namespace

// These four return views of constant tables, so the spans stay valid for the whole run.
std::span<const Field> MetagameCallbacks::TeamFields() { return kTeamFields; }
std::span<const Field> MetagameCallbacks::PlanetFields() { return kPlanetFields; }
std::span<const Field> MetagameCallbacks::RecordFields() { return kRecordFields; }
std::span<const char* const> MetagameCallbacks::PlanetNames() { return kPlanetNames; }

// Refreshes the controllers' teams in the record before giving out its address. The pointer is to
// the live record, but later changes to the teams reach it only through another call.
void* MetagameCallbacks::GetCurrentMetagameData() {
  for (int i = 0; i < 3; ++i) {
    Put32(gCurSaveInfo, kLocalTeamsOffset + unsigned(i) * 4, uint32_t(gCurLocalSaveInfo.teams[i]));
  }
  return gCurSaveInfo.data();
}

// Call this after the loaded bytes have been put into the record: it marks them valid and takes
// the controllers' teams out of them, the reverse of GetCurrentMetagameData.
void MetagameCallbacks::LoadMetagameComplete() {
  gSaveInfoValid = true;
  for (int i = 0; i < 3; ++i) gCurLocalSaveInfo.teams[i] = GetInt(kLocalTeamsOffset + unsigned(i) * 4);
}

bool MetagameCallbacks::IsSaveInfoValid() { return gSaveInfoValid; }

// Copies at most 15 characters and closes them itself, as the stored field may have no zero. The
// buffer is shared, so the next call overwrites an earlier result.
const char* MetagameCallbacks::GetEra() {
  static char era[16];
  std::memcpy(era, &gCurSaveInfo[kEra], 15);
  era[15] = 0;
  return era;
}

// Null and empty differ: after null the getter returns null, after an empty name it returns an
// empty text.
void MetagameCallbacks::SetLastMetagameFilename(const uint16_t* name) {
  gLastName[0] = 0;
  gLastNameValid = name != nullptr;
  if (name) VekUnicode::ustrncpy(gLastName, name, 255);
}

const uint16_t* MetagameCallbacks::GetLastMetagameFilename() {
  return gLastNameValid ? gLastName : nullptr;
}

// Clears the votes, the controllers' teams and the last file name along with the record, so
// nothing of the previous campaign remains in this state.
void MetagameCallbacks::Reset() {
  gCurSaveInfo.fill(0);
  gSaveInfoValid = false;
  gCurLocalSaveInfo = {};
  for (VoteRecord& v : gCurVoteInfo) v = {};
  gLastName[0] = 0;
  gLastNameValid = false;
}

// Takes everything from Lua into local copies first. The host's four choices are not read here, so
// the copy carries over their present values.
int MetagameCallbacks::SaveMetagameState(lua_State* L) {
  Record staged = gCurSaveInfo;
  PushGlobalTable(L, "metagame_state");
  ReadTeams(L, staged);
  ReadPlanets(L, staged);
  // Passes false so that the unsent fields are saved too.
  ForRecordFields(Table::kState, false, [&](const Field& f) { ReadField(L, f, 0, staged); });
  lua_pop(L, 1);
  LocalSaveInfo local = gCurLocalSaveInfo;
  ReadLocalState(L, local);
  // Every table was there: the record, its controllers and its validity change together.
  gCurSaveInfo = staged;
  gCurLocalSaveInfo = local;
  gSaveInfoValid = true;
  return 0;
}

// Without a valid record the script's tables stay untouched. Otherwise teams, planets, scalars and
// controllers are all written back, but not the host's four choices.
int MetagameCallbacks::LoadMetagameState(lua_State* L) {
  if (!gSaveInfoValid) return 0;
  PushGlobalTable(L, "metagame_state");
  WriteTeams(L);
  WritePlanets(L, false, false);
  ForRecordFields(Table::kState, false, [&](const Field& f) { WriteField(L, f, 0); });
  lua_pop(L, 1);
  return LoadMetagameLocalState(L);
}

// Updates the controllers alone, again through a copy, because a missing table or team ends the
// call before the assignment.
int MetagameCallbacks::SaveMetagameLocalState(lua_State* L) {
  LocalSaveInfo local = gCurLocalSaveInfo;
  ReadLocalState(L, local);
  gCurLocalSaveInfo = local;
  return 0;
}

int MetagameCallbacks::LoadMetagameLocalState(lua_State* L) {
  PushGlobalTable(L, "metagame_state_local");
  LuaHelper::TableWriteVal(L, "mIsSplitscreen", gCurLocalSaveInfo.splitscreen);
  PushSubTable(L, "mJoystickTeams");
  for (int i = 0; i < 3; ++i) {
    lua_pushnumber(L, gCurLocalSaveInfo.teams[i]);
    lua_rawseti(L, -2, i + 1);
  }
  lua_pop(L, 2);
  return 0;
}

// Reads just what the state packet carries: planets, sent scalars and the host's choices. Team
// blocks, unsent fields and the validity flag keep their values.
int MetagameCallbacks::SaveMetagameHostState(lua_State* L) {
  Record staged = gCurSaveInfo;
  PushGlobalTable(L, "metagame_state");
  ReadPlanets(L, staged);
  ForRecordFields(Table::kState, true, [&](const Field& f) { ReadField(L, f, 0, staged); });
  lua_pop(L, 1);
  PushGlobalTable(L, "metagame_host_state");
  ForRecordFields(Table::kHost, true, [&](const Field& f) { ReadField(L, f, 0, staged); });
  lua_pop(L, 1);
  gCurSaveInfo = staged;
  return 0;
}

// Puts a host's state into the script's tables without asking whether the record is valid, since
// receiving a packet doesn't set that flag.
int MetagameCallbacks::LoadMetagameHostState(lua_State* L) {
  PushGlobalTable(L, "metagame_state");
  WritePlanets(L, true, false);
  ForRecordFields(Table::kState, true, [&](const Field& f) {
    // A "pickteam" of 0 is held back, so the script keeps the value it has.
    if (f.offset != kPickteam || GetInt(kPickteam) != 0) WriteField(L, f, 0);
  });
  lua_pop(L, 1);
  PushGlobalTable(L, "metagame_host_state");
  ForRecordFields(Table::kHost, true, [&](const Field& f) {
    // The host's rows are only strings and ints, so testing the first byte or the whole number
    // covers them.
    const bool empty = f.kind == Kind::kString ? gCurSaveInfo[f.offset] == 0 : GetInt(f.offset) == 0;
    if (empty) {
      // In Lua both 0 and an empty string count as true, so writing those would make a missing
      // choice look like a made one.
      LuaHelper::TableWriteNil(L, f.key);
    } else {
      WriteField(L, f, 0);
    }
  });
  lua_pop(L, 1);
  return 0;
}

// The result tells the caller whether this machine's votes changed. Without a usable local slot it
// returns before touching Lua.
bool MetagameCallbacks::SaveMetagameVoteState(lua_State* L) {
  const int local = NetGame::GetLocalIndex(0);
  if (local < 0 || local >= kVoteSlots) return false;
  PushGlobalTable(L, "metagame_vote_state");
  bool changed = false;
  for (int i = 0; i < kVoteNames; ++i) {
    char name[kPacketString];
    LuaHelper::TableReadVal(L, kVoteKeys[i], name, kPacketString, false);
    if (std::memcmp(name, gCurVoteInfo[size_t(local)][size_t(i)].data(), kPacketString) != 0) {
      std::memcpy(gCurVoteInfo[size_t(local)][size_t(i)].data(), name, kPacketString);
      changed = true;
    }
  }
  lua_pop(L, 1);
  return changed;
}

// Counts every planet afresh from all slots, so calling it again adds nothing twice. It changes
// the record alone; WriteMetagameVoteTallies brings the counts to Lua.
bool MetagameCallbacks::LoadMetagameVoteTallies() {
  const bool pickOne = GetInt(kPickteam) == 1;
  const bool pickTwo = GetInt(kPickteam) == 2;
  bool changed = false;
  for (int p = 0; p < kPlanetCount; ++p) {
    const unsigned base = PlanetBase(p);
    int32_t counts[4] = {};
    for (int slot = 0; slot < kVoteSlots; ++slot) {
      const VoteRecord& v = gCurVoteInfo[size_t(slot)];
      const char* planet = kPlanetNames[p];
      // Attack and secret base votes count only from start team 1. Bonus votes depend on
      // "pickteam": at 1, start team 1 feeds the first bonus and the other slots the second; at 2
      // it is the reverse. A slot on team 1 voting "planet4" as "gBonus2Vote" therefore adds to
      // planet4's second count only when "pickteam" is 2. Any other "pickteam" counts no bonus
      // votes.
      if (NetGame::GetStartTeam(slot) == 1) {
        if (SameName(v[0].data(), planet)) ++counts[0];
        if (SameName(v[1].data(), planet)) ++counts[1];
        if (SameName(v[2].data(), planet) && pickOne) {
          ++counts[2];
        } else if (SameName(v[3].data(), planet) && pickTwo) {
          ++counts[3];
        }
      } else if (SameName(v[3].data(), planet) && pickOne) {
        ++counts[3];
      } else if (SameName(v[2].data(), planet) && pickTwo) {
        ++counts[2];
      }
    }
    const unsigned at[4] = {kAttackVotes, kSecretBaseVotes, kBonus1Votes, kBonus2Votes};
    for (int i = 0; i < 4; ++i) {
      // Compared before it is overwritten, so the result reports a difference in any count of any
      // planet.
      if (GetInt(base + at[i]) != counts[i]) changed = true;
      Put32(gCurSaveInfo, base + at[i], uint32_t(counts[i]));
    }
  }
  return changed;
}

int MetagameCallbacks::WriteMetagameVoteTallies(lua_State* L) {
  PushGlobalTable(L, "metagame_state");
  // Planets whose "pickorder" is 0 keep the counts the script already has.
  WritePlanets(L, true, true);
  lua_pop(L, 1);
  return 0;
}

int MetagameCallbacks::SetMetagameTeams(lua_State* L) {
  PushGlobalTable(L, "metagame_state");
  for (const Field& f : kRecordFields) {
    // Reading straight into the record is enough here: both fields are plain values of the table
    // just checked, so no later missing table can stop it between them.
    if (f.offset == kPickteam || f.offset == kTeamsAreBackwards) ReadField(L, f, 0, gCurSaveInfo);
  }
  lua_pop(L, 1);
  const bool backwards = gCurSaveInfo[kTeamsAreBackwards] != 0;
  const int pickteam = GetInt(kPickteam);
  for (int c = 0; c < 2; ++c) {
    // Only sides 1 and 2 turn into a side; any other stored number (a damaged save's) is left.
    const int stored = gCurLocalSaveInfo.teams[c];
    if (stored != 1 && stored != 2) continue;
    // 3 minus a side swaps 1 and 2. With "pickteam" 2, a stored 2 becomes 1, so the picking side
    // plays as team 1; the backwards flag then turns it to 2. Any "pickteam" other than 1, 0
    // included, also swaps.
    int team = pickteam == 1 ? stored : 3 - stored;
    if (backwards) team = 3 - team;
    const int index = NetGame::GetLocalIndex(c);
    // A controller without a network slot skips this step but still gets its team in the
    // preferences.
    if (index >= 0) NetGame::SetStartTeam(index, team);
    PlayerPrefs::mAllUserPrefs[c].team = team;
  }
  return 0;
}

int MetagameCallbacks::SetBonus(lua_State* L) {
  // Checks the exact types, so a numeric string as team or a number as name is refused before any
  // bonus is cleared.
  if (lua_gettop(L) != 2 || lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TSTRING) {
    return 0;
  }
  const int team = ToTeam(lua_tonumber(L, 1));
  const char* name = lua_tostring(L, 2);
  // The old bonus goes first, so even an unknown name removes it. For example, (1, "hero") clears
  // team 1 and then activates 8.
  PlanetaryBonusManager::ClearBonus(team);
  bool found = false;
  for (const Bonus& b : kBonuses) {
    if (strcasecmp(b.name, name) == 0) {
      PlanetaryBonusManager::ActivateBonus(team, b.bit);
      found = true;
    }
  }
  if (!found) PlanetaryBonusManager::ActivateBonus(team, 0);
  return 0;
}

int MetagameCallbacks::IsMetagameStateSaved(lua_State* L) {
  LuaHelper::PushBool(L, gSaveInfoValid);
  return 1;
}

// Drops only the validity flag. The record's bytes remain, so GetEra still returns the old era.
int MetagameCallbacks::DeleteSavedMetagameState(lua_State*) {
  gSaveInfoValid = false;
  return 0;
}

// Refreshes the era alone and leaves the validity flag as it was.
int MetagameCallbacks::SaveMetagameEra(lua_State* L) {
  PushGlobalTable(L, "metagame_state");
  ForRecordFields(Table::kState, true, [&](const Field& f) {
    if (f.offset == kEra) ReadField(L, f, 0, gCurSaveInfo);
  });
  lua_pop(L, 1);
  return 0;
}

void MetagameCallbacks::SetMetagameOptsEra(lua_State* L, const char* era) {
  lua_getglobal(L, "ifs_meta_opts");
  if (lua_istable(L, -1)) {
    lua_pushstring(L, "mEra");
    // "ry" in any case selects "new"; null and every other era give "classic".
    lua_pushstring(L, era && strcasecmp(era, "ry") == 0 ? "new" : "classic");
    lua_rawset(L, -3);
  }
  // Pops whatever the global lookup pushed, table or not, so the stack ends as it began.
  lua_pop(L, 1);
}

// Planets come first, each as eight 32-bit numbers and three single bits, 259 bits in all, then
// the sent scalars. Changing the order or number of rows changes the packet for both ends.
void MetagameCallbacks::SendMetaGameState(NetPktGroup& group) {
  for (int p = 0; p < kPlanetCount; ++p) {
    for (const Field& f : kPlanetFields) SendField(group, f, PlanetBase(p));
  }
  for (const Field& f : kRecordFields) {
    if (f.sent) SendField(group, f, 0);
  }
}

bool MetagameCallbacks::ReadMetaGameState(NetPktGroup& group) {
  // Starts from the current record so that team blocks and unsent fields survive the replacement.
  std::array<uint8_t, kRecordSize> copy = gCurSaveInfo;
  for (int p = 0; p < kPlanetCount; ++p) {
    for (const Field& f : kPlanetFields) ReceiveField(group, f, PlanetBase(p), copy);
  }
  for (const Field& f : kRecordFields) {
    if (f.sent) ReceiveField(group, f, 0, copy);
  }
  // Checked once after all the reads; until then the values have gone only into the copy.
  if (group.Failed()) return false;
  // The campaign's times are times: a bit pattern that is no finite number never reaches the
  // scripts (a turn clock that is no number would never run out).
  for (const Field& f : kRecordFields) {
    if (!f.sent || f.kind != Kind::kFloat) continue;
    const uint32_t bits = Get32(copy, f.offset);
    float v = 0.0f;
    std::memcpy(&v, &bits, 4);
    if (!std::isfinite(v)) return false;
  }
  gCurSaveInfo = copy;
  return true;
}

void MetagameCallbacks::SendMetaGameVoteInfo(NetPktGroup& group) {
  const int local = NetGame::GetLocalIndex(0);
  // Sent even when there is no slot: -1 goes out as 32 set bits with no names after it, and the
  // reader stops at the same point.
  group.WriteBits(uint32_t(local), 32);
  if (local < 0 || local >= kVoteSlots) return;
  for (const auto& name : gCurVoteInfo[size_t(local)]) WritePacketString(group, name.data());
}

// False covers both a refused record and one that changes nothing, so it can't be taken as an
// error by itself.
bool MetagameCallbacks::ReadMetaGameVoteInfo(NetPktGroup& group, int senderSlot) {
  const int index = int32_t(group.ReadBits(32));
  if (index < 0 || index >= kVoteSlots) return false;
  VoteRecord names{};
  // The names are read before the sender is checked, so a record with a valid index is consumed in
  // full even if it is then ignored.
  for (auto& name : names) ReadPacketString(group, name.data());
  if (group.Failed()) return false;
  // A record only ever speaks for its sender, and this machine's own votes are its own.
  if (index != senderSlot || index == NetGame::GetLocalIndex(0)) return false;
  bool changed = false;
  for (int i = 0; i < kVoteNames; ++i) {
    auto& mine = gCurVoteInfo[size_t(index)][size_t(i)];
    if (std::memcmp(mine.data(), names[size_t(i)].data(), kPacketString) != 0) {
      mine = names[size_t(i)];
      changed = true;
    }
  }
  return changed;
}

// Out-of-range arguments give an empty text. Otherwise the pointer leads into the stored votes,
// whose content changes as new votes come in.
const char* MetagameCallbacks::GetVote(int slot, int which) {
  if (slot < 0 || slot >= kVoteSlots || which < 0 || which >= kVoteNames) return "";
  return gCurVoteInfo[size_t(slot)][size_t(which)].data();
}
