// Lua_Callbacks: the general table's rows of the shell's save screens and start screens:
// conquest save files, login names, the first memory card check and the split-screen choice.
// Save operations end later: their completion calls a named global function of the current
// script with the success.

#include <lua.hpp>

#include <cctype>
#include <cstring>

#include "net/transport/MissionPlayList.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/MetagameCallbacks.h"

namespace {

// Starts conquest save operations through optional service hooks and answers small questions of
// the shell screens. The save, load and delete rows meet in StartMetagameOp, which hands the
// service a completion function; that function later calls a global Lua function with the outcome.
// A load first settles its result in MetagameCallbacks, which also keeps the last file name that
// tells whether a conquest is current. The two variables here last between scripts until
// ResetProfileRows puts them back to 1.
int sDoInitialMemcardCheck = 1;
int sQuitPlayer = 1;  // the local player who chose to quit

// The Lua state is fetched at completion time, not kept from the call that started the operation,
// since the script may have changed by then. Without a state the result is dropped.
void CallDone(const char* name, bool success) {
  if (lua_State* L = LuaHelper::GetLuaState()) LuaHelper::CallGlobalProc(L, name, success);
}

void SaveMetagameDone(bool success) { CallDone("ifs_saveop_SaveMetagameDone", success); }

// The loaded state is completed or discarded before the script is told, so its handler already
// sees the final state.
void LoadMetagameDone(bool success) {
  if (success) {
    MetagameCallbacks::LoadMetagameComplete();
  } else {
    MetagameCallbacks::DeleteSavedMetagameState(nullptr);
  }
  CallDone("ifs_saveop_LoadMetagameDone", success);
}

void DeleteMetagameDone(bool success) { CallDone("ifs_saveop_DeleteMetagameDone", success); }

// The one text argument of a file-name row; false for another count or kind.
bool OneFileName(lua_State* L, uint16_t* name, size_t capacity) {
  // The type must be exactly a string: a number is refused here, although lua_isstring would
  // accept it.
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) return false;
  Lua_Callbacks::ReadUnicode(L, 1, name, capacity);
  return true;
}

constexpr size_t kFileNameUnits = 256;

// Returns no value to the script whether or not the operation started; only the completion
// function reports an outcome.
int StartMetagameOp(lua_State* L, Lua_Callbacks::MetagameOp op, int type) {
  const auto& services = Lua_Callbacks::GetServices();
  uint16_t name[kFileNameUnits] = {};
  const bool saving = op == Lua_Callbacks::MetagameOp::kSave;
  if (saving) {
    // Saving names the file it replaces; another kind of argument names none.
    if (lua_gettop(L) != 1) return 0;
    // For another kind of argument the name stays empty, and the save below then passes null for
    // the file to replace.
    if (lua_type(L, 1) == LUA_TSTRING) Lua_Callbacks::ReadUnicode(L, 1, name, kFileNameUnits);
  } else if (!OneFileName(L, name, kFileNameUnits)) {
    return 0;
  }
  // Without the hook nothing starts and no completion function is called.
  if (!services.startMetagameOp) return 0;
  switch (op) {
    case Lua_Callbacks::MetagameOp::kSave:
      services.startMetagameOp(op, name[0] ? name : nullptr, type, SaveMetagameDone);
      break;
    case Lua_Callbacks::MetagameOp::kLoad:
      services.startMetagameOp(op, name, type, LoadMetagameDone);
      // The name is recorded when the load is started, without waiting for its success.
      MetagameCallbacks::SetLastMetagameFilename(name);
      break;
    case Lua_Callbacks::MetagameOp::kDelete:
      services.startMetagameOp(op, name, type, DeleteMetagameDone);
      break;
  }
  return 0;
}

int MetagameExists(lua_State* L, int type) {
  uint16_t name[kFileNameUnits] = {};
  if (!OneFileName(L, name, kFileNameUnits)) return 0;
  const auto& services = Lua_Callbacks::GetServices();
  // A name exists when it is not unique for this save type. Without the hook the answer is false,
  // while a wrong argument gives no answer at all.
  LuaHelper::PushBool(L, services.isUniqueSaveName && !services.isUniqueSaveName(name, type));
  return 1;
}

}  // namespace

void Lua_Callbacks::ResetProfileRows() {
  sDoInitialMemcardCheck = 1;
  sQuitPlayer = 1;
}

int Lua_Callbacks::ScriptCB_DoInitialMemcardCheck(lua_State* L) {
  // Answers true once, then false until ResetProfileRows. The flag must be pushed before it is
  // cleared.
  LuaHelper::PushBool(L, sDoInitialMemcardCheck != 0);
  sDoInitialMemcardCheck = 0;
  return 1;
}

int Lua_Callbacks::ScriptCB_TrimLoginName(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isstring(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  size_t length = 0;
  const char* text = lua_tolstring(L, 1, &length);
  // Names longer than a login name can be are cut before trimming.
  char buffer[kLoginNameChars + 1] = {};
  // The cut comes before the trim, so leading spaces use up part of the limit and can cost a long
  // name its last characters.
  length = length < kLoginNameChars ? length : kLoginNameChars;
  std::memcpy(buffer, text, length);
  // first and end enclose what is kept: "  Bob " has length 6, first becomes 2 and end 5, so three
  // characters are pushed. The casts to unsigned char are needed because isspace is undefined for
  // negative values.
  size_t first = 0;
  while (first < length && std::isspace(static_cast<unsigned char>(buffer[first]))) ++first;
  size_t end = length;
  while (end > first && std::isspace(static_cast<unsigned char>(buffer[end - 1]))) --end;
  // A name made only of white space gives nil, the same answer as a wrong argument.
  if (end == first) {
    lua_pushnil(L);
  } else {
    lua_pushlstring(L, buffer + first, end - first);
  }
  return 1;
}

int Lua_Callbacks::ScriptCB_StartNewMetagame(lua_State* L) {
  if (lua_gettop(L) != 0) return 0;
  // Forgetting the file name makes ScriptCB_IsCurrentMetagame answer false until a name is set
  // again, for example by a load.
  MetagameCallbacks::SetLastMetagameFilename(nullptr);
  lua_pushnumber(L, 1);
  return 1;
}

int Lua_Callbacks::ScriptCB_IsCurrentMetagame(lua_State* L) {
  LuaHelper::PushBool(L, MetagameCallbacks::GetLastMetagameFilename() != nullptr);
  return 1;
}

// The split-screen rows differ from the plain ones only in the save type they pass.
int Lua_Callbacks::ScriptCB_StartSaveMetagame(lua_State* L) {
  return StartMetagameOp(L, MetagameOp::kSave, kMetagameSaveType);
}
int Lua_Callbacks::ScriptCB_StartSaveMetagameSplitScreen(lua_State* L) {
  return StartMetagameOp(L, MetagameOp::kSave, kMetagameSplitSaveType);
}
int Lua_Callbacks::ScriptCB_StartLoadMetagame(lua_State* L) {
  return StartMetagameOp(L, MetagameOp::kLoad, kMetagameSaveType);
}
int Lua_Callbacks::ScriptCB_StartLoadMetagameSplitScreen(lua_State* L) {
  return StartMetagameOp(L, MetagameOp::kLoad, kMetagameSplitSaveType);
}
int Lua_Callbacks::ScriptCB_StartDeleteMetagame(lua_State* L) {
  return StartMetagameOp(L, MetagameOp::kDelete, kMetagameSaveType);
}
int Lua_Callbacks::ScriptCB_StartDeleteMetagameSplitScreen(lua_State* L) {
  return StartMetagameOp(L, MetagameOp::kDelete, kMetagameSplitSaveType);
}
int Lua_Callbacks::ScriptCB_DoesMetagameExistOnCard(lua_State* L) {
  return MetagameExists(L, kMetagameSaveType);
}
int Lua_Callbacks::ScriptCB_DoesMetagameExistOnCardSplitScreen(lua_State* L) {
  return MetagameExists(L, kMetagameSplitSaveType);
}

int Lua_Callbacks::ScriptCB_SetSplitscreen(lua_State* L) {
  const auto& services = GetServices();
  if (services.setCameraCount) services.setCameraCount(LuaHelper::GetBool(L, 1) ? 2 : 1);
  return 0;
}

int Lua_Callbacks::ScriptCB_IsSplitscreen(lua_State* L) {
  const auto& services = GetServices();
  // Any camera count above 1 is split screen; without the hook the answer is false.
  LuaHelper::PushBool(L, services.cameraCount && services.cameraCount() > 1);
  return 1;
}

int Lua_Callbacks::ScriptCB_LoadSavePopupResult(lua_State* L) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TNUMBER) return 0;
  const int32_t choice = ToInteger(lua_tonumber(L, 1));
  const auto& services = GetServices();
  // Only the choices 1 to 3 are passed on; other numbers are dropped without an answer to the
  // prompt.
  if (choice >= 1 && choice <= 3 && services.answerSavePrompt) services.answerSavePrompt(choice);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetMaxMissionQueue(lua_State* L) {
  lua_pushnumber(L, MissionPlayList::GetMaxSize());
  return 1;
}

// This platform's automatic sessions always host without a client world of their own.
int Lua_Callbacks::ScriptCB_GetAutoNetIsDedicated(lua_State* L) {
  LuaHelper::PushBool(L, true);
  return 1;
}

int Lua_Callbacks::ScriptCB_ShouldShowDemoPostscreen(lua_State* L) {
  LuaHelper::PushBool(L, false);
  return 1;
}

int Lua_Callbacks::ScriptCB_GetQuitPlayer(lua_State* L) {
  lua_pushnumber(L, sQuitPlayer);
  return 1;
}

int Lua_Callbacks::ScriptCB_SetQuitPlayer(lua_State* L) {
  // Any other argument, even a string such as "2", leaves the earlier player in place.
  if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TNUMBER) sQuitPlayer = ToInteger(lua_tonumber(L, 1));
  return 0;
}

// Nothing to restart on this platform.
int Lua_Callbacks::ScriptCB_Reboot(lua_State*) { return 0; }
