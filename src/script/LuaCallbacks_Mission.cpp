// Lua_Callbacks: the mission table and its level data functions.

#include <lua.hpp>
#include <strings.h>

#include <cstdint>
#include <cstring>

#include "core/MemoryPool.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "script/LuaCallbacks.h"
#include "script/LuaScript.h"
#include "script/detail/LuaCallbacksMissionTable.h"

int gKRVCurrentLevel = -1;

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

// (team, count) handed to a hook of that shape; nothing without the hook.
int Lua_Callbacks::CallTeamCountHook(lua_State* L, void (*hook)(int team, int count)) {
  const int team = ToInteger(lua_tonumber(L, 1));
  const int count = ToInteger(lua_tonumber(L, 2));
  if (hook) hook(team, count);
  return 0;
}

std::span<const Lua_Callbacks::Row> Lua_Callbacks::MissionTable() {
  return vek::script::kMissionTable;
}

void Lua_Callbacks::InitMission(lua_State* L) { RegisterTable(L, MissionTable()); }

// (team, count): both reinforcement counts of the team. The dedicated auto-net host's
// override of the counts comes with the network session set-up.
int Lua_Callbacks::SetReinforcementCount(lua_State* L) {
  return CallTeamCountHook(L, GetHooks().setReinforcementCount);
}

// (team, side name): the team's side code from the name.
int Lua_Callbacks::SetTeamName(lua_State* L) {
  const int team = ToInteger(lua_tonumber(L, 1));
  const char* name = lua_isstring(L, 2) ? lua_tostring(L, 2) : "";
  if (GetHooks().setTeamName) GetHooks().setTeamName(team, name);
  return 0;
}

// (x, y, z): the first view's chase camera moves there, keeping its rotation.
int Lua_Callbacks::SetCameraPosition(lua_State* L) {
  const float x = float(LuaScript::ReadLuaNumber(L, 1)), y = float(LuaScript::ReadLuaNumber(L, 2)),
              z = float(LuaScript::ReadLuaNumber(L, 3));
  if (GetHooks().setCameraPosition) GetHooks().setCameraPosition(x, y, z);
  return 0;
}

// (w, x, y, z): the first view's chase camera turns to the quaternion, keeping its position.
int Lua_Callbacks::SetCameraRotation(lua_State* L) {
  const float w = float(LuaScript::ReadLuaNumber(L, 1)), x = float(LuaScript::ReadLuaNumber(L, 2)),
              y = float(LuaScript::ReadLuaNumber(L, 3)), z = float(LuaScript::ReadLuaNumber(L, 4));
  if (GetHooks().setCameraRotation) GetHooks().setCameraRotation(w, x, y, z);
  return 0;
}

// (w, x, y, z, px, py, pz): a stored camera shot, its rotation then its position.
int Lua_Callbacks::AddCameraShot(lua_State* L) {
  float v[7];
  for (int i = 0; i < 7; ++i) v[i] = float(LuaScript::ReadLuaNumber(L, i + 1));
  if (GetHooks().addCameraShot) GetHooks().addCameraShot(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  return 0;
}

// (team, count): the spawn manager's unit count of the team.
int Lua_Callbacks::SetUnitCount(lua_State* L) {
  return CallTeamCountHook(L, GetHooks().setUnitCount);
}

// (team, class name[, count]): count 0 when the third argument is not a number.
int Lua_Callbacks::AddUnitClass(lua_State* L) {
  const int team = ToInteger(lua_tonumber(L, 1));
  if (!lua_isstring(L, 2)) return 0;
  const char* name = lua_tostring(L, 2);
  const int count = lua_isnumber(L, 3) ? ToInteger(lua_tonumber(L, 3)) : 0;
  if (GetHooks().addUnitClass) GetHooks().addUnitClass(team, name, count);
  return 0;
}

// (team, threshold, rate): one bleed entry while the team's table has room.
int Lua_Callbacks::AddBleedThreshold(lua_State* L) {
  const int team = ToInteger(lua_tonumber(L, 1));
  const int threshold = ToInteger(lua_tonumber(L, 2));
  const float rate = static_cast<float>(lua_tonumber(L, 3));
  if (GetHooks().addBleedThreshold) GetHooks().addBleedThreshold(team, threshold, rate);
  return 0;
}

// (period, step): the spawn wave's period and sub-interval in seconds.
int Lua_Callbacks::SetSpawnDelay(lua_State* L) {
  const float period = static_cast<float>(lua_tonumber(L, 1));
  const float step = static_cast<float>(lua_tonumber(L, 2));
  if (GetHooks().setSpawnDelay) GetHooks().setSpawnDelay(period, step);
  return 0;
}

// (team, class name): the team's carrier class.
int Lua_Callbacks::SetCarrierClass(lua_State* L) {
  const int team = ToInteger(lua_tonumber(L, 1));
  if (!lua_isstring(L, 2)) return 0;
  if (GetHooks().setCarrierClass) GetHooks().setCarrierClass(team, lua_tostring(L, 2));
  return 0;
}

// (): the battle is historical.
int Lua_Callbacks::SetHistorical(lua_State*) {
  if (GetHooks().setHistorical) GetHooks().setHistorical();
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

  if (GetHooks().readDataFile) {
    GetHooks().readDataFile(file, subLevelCount ? subLevels : nullptr, subLevelCount);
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
