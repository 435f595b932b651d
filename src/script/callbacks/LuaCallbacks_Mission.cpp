// Lua_Callbacks: the mission table: level data, pools, the scene, teams, spawning and the
// AI's tuning. The rows check what they are given; the services carry it out.

#include <lua.hpp>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/MemoryPool.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/detail/LuaCallbacksMissionTable.h"


namespace {

// Level files of the shipped missions whose index other subsystems ask for: a file name
// (three-letter folder, slash, name, ".lvl") and an optional variant that counts as the same
// level. The index is the row.
struct LevelName {
  const char* name;
  const char* variant;  // null when none
};
constexpr LevelName kLevelTable[] = {
    {"dmo/dmo1.lvl", "dmo/dmo1_h.lvl"},
};

int FindLevel(const char* file) {
  for (int i = 0; i < int(sizeof kLevelTable / sizeof kLevelTable[0]); ++i) {
    if (strcasecmp(file, kLevelTable[i].name) == 0) return i;
    if (kLevelTable[i].variant && strcasecmp(file, kLevelTable[i].variant) == 0) return i;
  }
  return -1;
}

}  // namespace

// ---- shared checks ----

bool Lua_Callbacks::CheckTeam(const char* row, int team) {
  if (team >= 0 && team < kTeamCount) return true;
  VEK_WARN("%s: team %d refused (teams are 0 to %d)", row, team, kTeamCount - 1);
  return false;
}

bool Lua_Callbacks::CheckFinite(const char* row, double value) {
  if (std::isfinite(float(value))) return true;
  VEK_WARN("%s: %g refused (not a finite number)", row, value);
  return false;
}

std::span<const Lua_Callbacks::Row> Lua_Callbacks::MissionTable() {
  return vek::script::kMissionTable;
}

void Lua_Callbacks::InitMission(lua_State* L) { RegisterTable(L, MissionTable()); }

// ---- teams and spawning ----

// (team, count): both reinforcement counts of the team. A dedicated host of an automatic
// session plays each mission with the counts its command line gave (0: the script's).
int Lua_Callbacks::SetReinforcementCount(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  int count = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  if (!CheckTeam("SetReinforcementCount", team)) return 0;
  int override[2] = {0, 0};
  if ((team == 1 || team == 2) && GetServices().autoNetReinforcements &&
      GetServices().autoNetReinforcements(override) && override[team - 1] != 0) {
    count = override[team - 1];
  }
  if (GetServices().setReinforcementCount) GetServices().setReinforcementCount(team, count);
  return 0;
}

// (team, side name): the team's side code from the name.
int Lua_Callbacks::SetTeamName(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const char* name = LuaScript::ReadLuaString(L, 2);
  if (!CheckTeam("SetTeamName", team)) return 0;
  if (GetServices().setTeamName) GetServices().setTeamName(team, name);
  return 0;
}

// (team, texture name): the team's icon.
int Lua_Callbacks::SetTeamIcon(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const char* name = LuaScript::ReadLuaString(L, 2);
  if (!CheckTeam("SetTeamIcon", team)) return 0;
  if (GetServices().setTeamIcon) GetServices().setTeamIcon(team, VekHash(name));
  return 0;
}

int Lua_Callbacks::SetRelation(lua_State* L, const char* row, int relation) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const int other = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  if (!CheckTeam(row, team) || !CheckTeam(row, other)) return 0;
  if (GetServices().setTeamRelation) GetServices().setTeamRelation(team, other, relation);
  return 0;
}

// (team, other team): the team's attitude to the other; the other's stays as it is.
int Lua_Callbacks::SetTeamAsFriend(lua_State* L) { return SetRelation(L, "SetTeamAsFriend", 1); }
int Lua_Callbacks::SetTeamAsNeutral(lua_State* L) { return SetRelation(L, "SetTeamAsNeutral", 0); }
int Lua_Callbacks::SetTeamAsEnemy(lua_State* L) { return SetRelation(L, "SetTeamAsEnemy", -1); }

// (team, number): the team's aggressiveness.
int Lua_Callbacks::SetTeamAggressiveness(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const double value = LuaScript::ReadLuaNumber(L, 2);
  if (!CheckTeam("SetTeamAggressiveness", team) || !CheckFinite("SetTeamAggressiveness", value)) {
    return 0;
  }
  if (GetServices().setTeamAggressiveness) GetServices().setTeamAggressiveness(team, float(value));
  return 0;
}

// (w, x, y, z, px, py, pz): a stored camera shot, its rotation then its position.
int Lua_Callbacks::AddCameraShot(lua_State* L) {
  float v[7];
  for (int i = 0; i < 7; ++i) {
    const double value = LuaScript::ReadLuaNumber(L, i + 1);
    if (!CheckFinite("AddCameraShot", value)) return 0;
    v[i] = float(value);
  }
  if (GetServices().addCameraShot) GetServices().addCameraShot(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  return 0;
}

// (team, count): the spawn manager's unit count of the team.
int Lua_Callbacks::SetUnitCount(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const int count = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  if (!CheckTeam("SetUnitCount", team)) return 0;
  if (GetServices().setUnitCount) GetServices().setUnitCount(team, count);
  return 0;
}

// (team, class name[, count]): count 0 when the third argument is not a number.
int Lua_Callbacks::AddUnitClass(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const char* name = LuaScript::ReadLuaString(L, 2);
  const int count = lua_isnumber(L, 3) ? ToInteger(lua_tonumber(L, 3)) : 0;
  if (!CheckTeam("AddUnitClass", team)) return 0;
  if (GetServices().addUnitClass) GetServices().addUnitClass(team, name, count);
  return 0;
}

// (team, class name): the hero class of the team's conquest bonus.
int Lua_Callbacks::SetHeroClass(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const char* name = LuaScript::ReadLuaString(L, 2);
  if (!CheckTeam("SetHeroClass", team)) return 0;
  if (GetServices().setHeroClass) GetServices().setHeroClass(team, name);
  return 0;
}

namespace {

// The conquest bonuses by the hash of their names. Five names are known ("Hero", "Sabotage",
// "reserves", "sneak_attack", "training"); the keys are what the data holds, whatever text
// they came from.
struct Bonus {
  uint32_t hash;
  uint32_t bit;
};
constexpr Bonus kBonuses[] = {
    {0x707C9372u, 1},   {0xA32B2CE9u, 2},  {0x7B0F9B57u, 4},  {0x1B3B5C59u, 8},  // "Hero"
    {0xDDB5D928u, 16},  // "reserves"
    {0x55709135u, 32},  // "Sabotage"
    {0x5BC5C854u, 64},  // "sneak_attack"
    {0x7B9B7437u, 128}, // "training"
};

}  // namespace

uint32_t Lua_Callbacks::BonusBit(uint32_t nameHash) {
  for (const Bonus& bonus : kBonuses) {
    if (bonus.hash == nameHash) return bonus.bit;
  }
  return 0;
}

// (team, bonus name): the bonus's bit in the team's mask; another name does nothing.
int Lua_Callbacks::ActivateBonus(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const char* name = LuaScript::ReadLuaString(L, 2);
  if (!CheckTeam("ActivateBonus", team)) return 0;
  const uint32_t bit = BonusBit(VekHash(name));
  if (bit != 0 && GetServices().activateBonus) GetServices().activateBonus(team, bit);
  return 0;
}

// (team, threshold, rate): one bleed entry while the team's table has room.
int Lua_Callbacks::AddBleedThreshold(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const int threshold = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  const double rate = LuaScript::ReadLuaNumber(L, 3);
  if (!CheckTeam("AddBleedThreshold", team) || !CheckFinite("AddBleedThreshold", rate)) return 0;
  if (GetServices().addBleedThreshold) GetServices().addBleedThreshold(team, threshold, float(rate));
  return 0;
}

// (period, step): the spawn wave's period and sub-interval in seconds. The steps per wave are
// the quotient, so a step of 0 or less is refused and the timing stays.
int Lua_Callbacks::SetSpawnDelay(lua_State* L) {
  const double period = LuaScript::ReadLuaNumber(L, 1);
  const double step = LuaScript::ReadLuaNumber(L, 2);
  if (!CheckFinite("SetSpawnDelay", period) || !CheckFinite("SetSpawnDelay", step)) return 0;
  if (!(float(step) > 0.0f)) {
    VEK_WARN("SetSpawnDelay: step %g refused (must be above 0)", step);
    return 0;
  }
  if (GetServices().setSpawnDelay) GetServices().setSpawnDelay(float(period), float(step));
  return 0;
}

// (team, class name): the team's carrier class.
int Lua_Callbacks::SetCarrierClass(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const char* name = LuaScript::ReadLuaString(L, 2);
  if (!CheckTeam("SetCarrierClass", team)) return 0;
  if (GetServices().setCarrierClass) GetServices().setCarrierClass(team, name);
  return 0;
}

// (): the battle is historical.
int Lua_Callbacks::SetHistorical(lua_State*) {
  if (GetServices().setHistorical) GetServices().setHistorical();
  return 0;
}

// ---- AI tuning ----

int Lua_Callbacks::SetSkill(lua_State* L, bool player, bool relative, int preference) {
  const int64_t value = ToInteger(luaL_checknumber(L, 1));
  const Services& services = GetServices();
  if (preference != 0 &&
      (!services.difficultyPreference || services.difficultyPreference() != preference)) {
    return 0;
  }
  int64_t level = value;
  if (relative) level += services.skillLevel ? services.skillLevel(player) : 0;
  level = std::clamp<int64_t>(level, kMinDifficulty, kMaxDifficulty);
  if (services.setSkillLevel) services.setSkillLevel(player, int(level));
  return 0;
}

// (level): the skill level of every side but the local player's, 1 to 20.
int Lua_Callbacks::SetEnemyTeamDifficulty(lua_State* L) { return SetSkill(L, false, false, 0); }
// (change): added to that level when the player plays easy, medium or hard.
int Lua_Callbacks::SetEnemyTeamDifficultyEasy(lua_State* L) { return SetSkill(L, false, true, 1); }
int Lua_Callbacks::SetEnemyTeamDifficultyMedium(lua_State* L) { return SetSkill(L, false, true, 2); }
int Lua_Callbacks::SetEnemyTeamDifficultyHard(lua_State* L) { return SetSkill(L, false, true, 3); }
// The same for the bots on the local player's side.
int Lua_Callbacks::SetPlayerTeamDifficulty(lua_State* L) { return SetSkill(L, true, false, 0); }
int Lua_Callbacks::SetPlayerTeamDifficultyEasy(lua_State* L) { return SetSkill(L, true, true, 1); }
int Lua_Callbacks::SetPlayerTeamDifficultyMedium(lua_State* L) { return SetSkill(L, true, true, 2); }
int Lua_Callbacks::SetPlayerTeamDifficultyHard(lua_State* L) { return SetSkill(L, true, true, 3); }

int Lua_Callbacks::SetAIValueRow(lua_State* L, const char* row, AIValue which, bool finiteOnly) {
  const double value = LuaScript::ReadLuaNumber(L, 1);
  if (finiteOnly && !CheckFinite(row, value)) return 0;
  if (GetServices().setAIValue) GetServices().setAIValue(which, value);
  return 0;
}

// (flag as a number): bots stay in turrets; then they wait there for good.
int Lua_Callbacks::SetStayInTurrets(lua_State* L) {
  const bool stay = LuaScript::ReadLuaNumber(L, 1) != 0.0;
  if (!GetServices().setAIValue) return 0;
  GetServices().setAIValue(AIValue::kStayInTurrets, stay ? 1.0 : 0.0);
  if (stay) GetServices().setAIValue(AIValue::kStationaryWaitTime, kStayInTurretsWait);
  return 0;
}

// (flag as a number): bots may jet-jump where they cannot see the landing.
int Lua_Callbacks::SetAllowBlindJetJumps(lua_State* L) {
  const bool allow = LuaScript::ReadLuaNumber(L, 1) != 0.0;
  if (GetServices().setAIValue) GetServices().setAIValue(AIValue::kAllowBlindJetJumps, allow ? 1 : 0);
  return 0;
}

// (seconds), (height) and (radius): one float setting each.
int Lua_Callbacks::SetStationaryWaitTime(lua_State* L) {
  return SetAIValueRow(L, "SetStationaryWaitTime", AIValue::kStationaryWaitTime, true);
}
int Lua_Callbacks::SetMinFlyHeight(lua_State* L) {
  return SetAIValueRow(L, "SetMinFlyHeight", AIValue::kMinFlyHeight, true);
}
int Lua_Callbacks::SetMaxFlyHeight(lua_State* L) {
  return SetAIValueRow(L, "SetMaxFlyHeight", AIValue::kMaxFlyHeight, true);
}
int Lua_Callbacks::SetMinPlayerFlyHeight(lua_State* L) {
  return SetAIValueRow(L, "SetMinPlayerFlyHeight", AIValue::kMinPlayerFlyHeight, true);
}
int Lua_Callbacks::SetMaxPlayerFlyHeight(lua_State* L) {
  return SetAIValueRow(L, "SetMaxPlayerFlyHeight", AIValue::kMaxPlayerFlyHeight, true);
}
int Lua_Callbacks::SetAIVehicleNotifyRadius(lua_State* L) {
  return SetAIValueRow(L, "SetAIVehicleNotifyRadius", AIValue::kVehicleNotifyRadius, true);
}

// (range) read by luaL_checknumber: whole metres.
int Lua_Callbacks::SetAttackerSnipeRange(lua_State* L) {
  const int range = ToInteger(luaL_checknumber(L, 1));
  if (GetServices().setAIValue) GetServices().setAIValue(AIValue::kAttackerSnipeRange, range);
  return 0;
}
int Lua_Callbacks::SetDefenderSnipeRange(lua_State* L) {
  const int range = ToInteger(luaL_checknumber(L, 1));
  if (GetServices().setAIValue) GetServices().setAIValue(AIValue::kDefenderSnipeRange, range);
  return 0;
}

// (flag): a text (or number) is true only as "true" in any letter case; anything else is a
// flag true unless nil, so a missing argument is true.
int Lua_Callbacks::SetDenseEnvironment(lua_State* L) {
  const bool dense = lua_isstring(L, 1) ? strcasecmp(lua_tostring(L, 1), "true") == 0
                                        : LuaHelper::GetBool(L, 1);
  if (GetServices().setAIValue) GetServices().setAIValue(AIValue::kDenseEnvironment, dense ? 1 : 0);
  return 0;
}

// (moving, stopped): the squads' formation radii.
int Lua_Callbacks::SetAIFormationRadius(lua_State* L) {
  const double moving = LuaScript::ReadLuaNumber(L, 1);
  const double stopped = LuaScript::ReadLuaNumber(L, 2);
  if (!CheckFinite("SetAIFormationRadius", moving) ||
      !CheckFinite("SetAIFormationRadius", stopped)) {
    return 0;
  }
  if (GetServices().setFormationRadius) GetServices().setFormationRadius(float(moving), float(stopped));
  return 0;
}

// ---- level data and the scene ----

// (x, y, z): the first view's chase camera moves there, keeping its rotation.
int Lua_Callbacks::SetCameraPosition(lua_State* L) {
  const double x = LuaScript::ReadLuaNumber(L, 1), y = LuaScript::ReadLuaNumber(L, 2),
               z = LuaScript::ReadLuaNumber(L, 3);
  for (const double value : {x, y, z}) {
    if (!CheckFinite("SetCameraPosition", value)) return 0;
  }
  if (GetServices().setCameraPosition) GetServices().setCameraPosition(float(x), float(y), float(z));
  return 0;
}

// (w, x, y, z): the first view's chase camera turns to the quaternion, keeping its position.
int Lua_Callbacks::SetCameraRotation(lua_State* L) {
  const double w = LuaScript::ReadLuaNumber(L, 1), x = LuaScript::ReadLuaNumber(L, 2),
               y = LuaScript::ReadLuaNumber(L, 3), z = LuaScript::ReadLuaNumber(L, 4);
  for (const double value : {w, x, y, z}) {
    if (!CheckFinite("SetCameraRotation", value)) return 0;
  }
  if (GetServices().setCameraRotation) {
    GetServices().setCameraRotation(float(w), float(x), float(y), float(z));
  }
  return 0;
}

// (file): a level file read while the mission runs; nothing without an argument.
int Lua_Callbacks::ReadDataFileInGame(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  const char* name = LuaScript::ReadLuaString(L, 1);
  if (GetServices().readDataFileInGame) GetServices().readDataFileInGame(name);
  return 0;
}

// ([number]): model memory is not budgeted here; the number is read when it is one.
int Lua_Callbacks::SetModelMemory(lua_State* L) {
  if (lua_isnumber(L, 1)) (void)lua_tonumber(L, 1);
  return 0;
}

// (number): read, with the argument error when missing; no effect.
int Lua_Callbacks::SetLevelModelMem(lua_State* L) {
  (void)LuaScript::ReadLuaNumber(L, 1);
  return 0;
}

// (state name): the game state to change to at its next update.
int Lua_Callbacks::SetState(lua_State* L) {
  const char* name = LuaScript::ReadLuaString(L, 1);
  if (GetServices().requestState) GetServices().requestState(VekHash(name));
  return 0;
}

// (region name): units entering the region die.
int Lua_Callbacks::AddDeathRegion(lua_State* L) {
  const char* name = LuaScript::ReadLuaString(L, 1);
  if (GetServices().addDeathRegion) GetServices().addDeathRegion(name);
  return 0;
}

// (team, colour name, text key): an objective line of the team; an unknown colour adds none.
int Lua_Callbacks::AddMissionObjective(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const char* colour = LuaScript::ReadLuaString(L, 2);
  const char* key = LuaScript::ReadLuaString(L, 3);
  if (!CheckTeam("AddMissionObjective", team)) return 0;
  if (GetServices().addMissionObjective) GetServices().addMissionObjective(team, colour, key);
  return 0;
}

// (player 0 or 1): in a mission, that player's unit dies by its own hand. Anything but a
// number, another index or a call outside the mission does nothing.
int Lua_Callbacks::ScriptCB_PlayerSuicide(lua_State* L) {
  if (!GetServices().currentState || GetServices().currentState() != kMissionHash) return 0;
  if (!lua_isnumber(L, 1)) return 0;
  const int player = ToInteger(luaL_checknumber(L, 1));
  if (player != 0 && player != 1) return 0;
  if (GetServices().playerSuicide) GetServices().playerSuicide(player);
  return 0;
}

int Lua_Callbacks::ReadDataFile(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1 || !lua_isstring(L, 1)) return 0;

  size_t length = 0;
  const char* text = lua_tolstring(L, 1, &length);
  if (length >= kPathSize || std::memchr(text, '\0', length)) {
    VEK_WARN("ReadDataFile: file name of %zu bytes refused", length);
    return 0;
  }
  char file[kPathSize];
  for (size_t i = 0; i <= length; ++i) file[i] = text[i] == '\\' ? '/' : text[i];

  uint32_t subLevels[kMaxSubLevels];
  uint32_t subLevelCount = 0;
  for (int arg = 2; arg <= count; ++arg) {
    if (!lua_isstring(L, arg)) continue;  // nil, tables and the like are skipped
    if (subLevelCount == uint32_t(kMaxSubLevels)) {
      VEK_WARN("ReadDataFile: more than %d sub-levels for \"%s\"; the rest are ignored",
               kMaxSubLevels, file);
      break;
    }
    subLevels[subLevelCount++] = VekHash(lua_tostring(L, arg));
  }

  const int level = FindLevel(file);
  if (level >= 0) gKRVCurrentLevel = level;

  if (GetServices().readDataFile) {
    GetServices().readDataFile(file, subLevelCount ? subLevels : nullptr, subLevelCount);
  }
  return 0;
}

// ---- vehicle pool sizing ----

namespace {

// The count a script gives a pool that is not built yet: refused with a warning when below 0
// or past what a pool can hold.
bool SetPoolCountChecked(const char* name, int64_t count) {
  if (count < 0 || count > int64_t(UINT32_MAX)) {
    VEK_WARN("pool \"%s\": count %lld refused", name, static_cast<long long>(count));
    return false;
  }
  MemoryPool* pool = MemoryPool::Find(name);
  if (!pool || pool->IsBuilt()) return false;
  return pool->SetCount(uint32_t(count));
}

// The walker pools that AddWalkerType feeds and ClearWalkers empties.
constexpr const char* kWalkerPools[] = {"EntityWalker", "WalkerLegPair", "WalkerBlend",
                                         "WalkerBlendUnit", "EntityGorvak"};

int64_t PoolCount(const char* name) {
  const MemoryPool* pool = MemoryPool::Find(name);
  return pool ? int64_t(pool->GetCount()) : 0;
}

}  // namespace

// (name, count[, count]): with a third argument it is the count; "EntityLight" alone gets one
// more than asked.
int Lua_Callbacks::SetMemoryPoolSize(lua_State* L) {
  const char* name = LuaScript::ReadLuaString(L, 1);
  int64_t count = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  if (lua_gettop(L) >= 3) {
    count = ToInteger(LuaScript::ReadLuaNumber(L, 3));
  } else if (strcasecmp(name, "EntityLight") == 0 && count >= 0) {
    ++count;
  }
  if (!MemoryPool::Find(name)) return 0;
  SetPoolCountChecked(name, count);
  return 0;
}

// ---- ambient life ----

void Lua_Callbacks::SetAmbientType(lua_State* L, const char* row,
                                   void (*set)(int, float, const char*)) {
  const int index = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const double size = LuaScript::ReadLuaNumber(L, 2);
  const char* texture = LuaScript::ReadLuaString(L, 3);
  if (index < 0 || index > 2) {
    VEK_WARN("%s: type %d refused (types are 0 to 2)", row, index);
    return;
  }
  if (!CheckFinite(row, size)) return;
  if (set) set(index, float(size), texture);
}

// (count): the bird types in use, 0 to 3.
int Lua_Callbacks::SetNumBirdTypes(lua_State* L) {
  const int count = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  if (GetServices().setNumBirdTypes) GetServices().setNumBirdTypes(count);
  return 0;
}

int Lua_Callbacks::SetBirdType(lua_State* L) {
  SetAmbientType(L, "SetBirdType", GetServices().setBirdType);
  return 0;
}

// (height): the flocks' absolute start height; below -1024 they start above the ground.
int Lua_Callbacks::SetBirdFlockMinHeight(lua_State* L) {
  const double height = LuaScript::ReadLuaNumber(L, 1);
  if (!CheckFinite("SetBirdFlockMinHeight", height)) return 0;
  if (GetServices().setBirdFlockMinHeight) GetServices().setBirdFlockMinHeight(float(height));
  return 0;
}

// (count): the fish types in use, 0 to 3.
int Lua_Callbacks::SetNumFishTypes(lua_State* L) {
  const int count = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  if (GetServices().setNumFishTypes) GetServices().setNumFishTypes(count);
  return 0;
}

int Lua_Callbacks::SetFishType(lua_State* L) {
  SetAmbientType(L, "SetFishType", GetServices().setFishType);
  return 0;
}

int Lua_Callbacks::ClearWalkers(lua_State*) {
  for (const char* name : kWalkerPools) SetPoolCountChecked(name, 0);
  return 0;
}

// (leg pairs, count): a walker kind with that many leg pairs, or Gorvaks below one pair. The
// products are taken in 64 bits, so an overflowing count is refused rather than wrapped.
int Lua_Callbacks::AddWalkerType(lua_State* L) {
  const int64_t legPairs = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const int64_t count = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  if (count < 0) {
    VEK_WARN("AddWalkerType: count %lld refused", static_cast<long long>(count));
    return 0;
  }
  if (legPairs < 1) {
    SetPoolCountChecked("EntityGorvak", PoolCount("EntityGorvak") + count);
    return 0;
  }
  // count and legPairs + 1 are below 2^31 each, so the pair product fits; the triple is
  // checked against the pair first.
  const int64_t blends = count * (legPairs + 1);
  const int64_t added[] = {count, count * legPairs, blends,
                           blends > int64_t(UINT32_MAX) ? int64_t(UINT32_MAX) + 1 : blends * 3};
  for (int i = 0; i < 4; ++i) {
    if (PoolCount(kWalkerPools[i]) + added[i] > int64_t(UINT32_MAX)) {
      VEK_WARN("AddWalkerType: %lld leg pairs x %lld walkers refused",
               static_cast<long long>(legPairs), static_cast<long long>(count));
      return 0;
    }
  }
  for (int i = 0; i < 4; ++i) {
    SetPoolCountChecked(kWalkerPools[i], PoolCount(kWalkerPools[i]) + added[i]);
  }
  return 0;
}
