#pragma once
// LuaScript: an interface script state, a Lua state with the script libraries that the shell
// loop and the mission loop own. It runs held scripts (LuaScriptFactory) into its state, and
// offers the argument readers that script functions use. Reading the first-person camera
// paths from the "globals" script lives here too.
//
// The layers above the script host (loading screen, game state, camera) are reached through
// hooks the application installs; a missing hook does nothing.
//
// Main thread only.

#include <cstdint>

#include "script/CamPathInfo.h"

struct lua_State;

class LuaScript {
 public:
  // The eight first-person camera paths, in the order ReadGlobals reads them.
  enum CamPath : int {
    kRollLeft,
    kRollRight,
    kCrouch,
    kCrouchToProne,
    kStandToProne,
    kProneToStand,
    kCrouchToStand,
    kLand,
    kCamPathCount,
  };
  static const char* const kCamPathNames[kCamPathCount];

  struct Hooks {
    void (*loadingFrame)() = nullptr;  // one frame of the loading screen, when it exists
    bool (*inShell)() = nullptr;       // the current game state is "shell"
    void (*setCamPath)(CamPath path, const CamPathInfo& info) = nullptr;  // first-person camera
  };
  static void SetHooks(const Hooks& hooks);
  static const Hooks& GetHooks();

  // Result of LoadScript for a name that no held script carries (or whose body is gone).
  static constexpr int kNotFound = -1;

  // Opens the state and makes it the state script events use.
  LuaScript();
  ~LuaScript();
  LuaScript(const LuaScript&) = delete;
  LuaScript& operator=(const LuaScript&) = delete;

  lua_State* GetState() const { return mLuaState; }

  // Runs the held script name into this state, once. 0 on success, the machine's status
  // after a compile or run error (logged), kNotFound when no such script is held.
  int LoadScript(const char* name);
  // The same into L, for the script function that runs a script by name. Collects garbage
  // afterwards except in the shell; the script "globals" (any case) also reads the camera
  // paths.
  static int LoadScript(const char* name, lua_State* L);
  // Unlinks the first held script of that name, so that the next one of that name is found.
  static void RemoveScript(const char* name);

  // Reads the eight camera paths and hands each to the camera hook.
  static void ReadGlobals(lua_State* L);
  // Reads the global table name as a path into info, then replaces the global by an empty
  // table. A "Size" above 6 reads 6 keys (warning); a member or key that is not a table
  // reads as 0 (warning). A coordinate or time that is not a number raises the script error
  // "bad argument sent to Lua API function" (call it only from inside a protected call).
  // False when the global is not a table (info holds 0 keys).
  static bool ReadCamPath(lua_State* L, const char* name, CamPathInfo* info);

  // The argument at index for a script function; raises the script error "bad argument sent
  // to Lua API function" when it is not a string (or number). Call only from a function that
  // Lua called, and hold no object with a destructor across the call: the error unwinds the
  // C stack without running destructors.
  static const char* ReadLuaString(lua_State* L, int index);
  static double ReadLuaNumber(lua_State* L, int index);

  // The alert hook of the script machine; does nothing.
  static void LuaScript_CallWARNINGF(const char* text);

 private:
  lua_State* mLuaState = nullptr;
};
