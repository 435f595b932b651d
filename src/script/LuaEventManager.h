#pragma once
// LuaEventManager: the fixed set of 100 script events and their two lists. At start-up every
// event is inactive, in array order; Arm takes the first inactive event and makes it count
// down; a fired event goes back to the tail of the inactive list. The state tear-down calls
// Reset, which returns every event to the inactive list (and out of the scheduler), so that
// each game state starts with all 100 free.
//
// _pLuaState is the Lua state events raise flags and call functions in: every LuaScript sets
// it when made, and so does LuaHelper::OpenScript.
//
// All state is static. Main thread only.

#include <cstdint>

#include "script/LuaEvent.h"

struct lua_State;

class LuaEventManager {
 public:
  LuaEventManager() = delete;

  static constexpr int kEventCount = 100;
  enum ListId : int { kNone = 0, kActive = 1, kInactive = 2 };

  static lua_State* _pLuaState;

  // Puts every event back into the inactive list in array order: paused, no names, no time.
  static void Reset();
  // The scheduler priority of an armed event (in the frame list).
  static constexpr int kPriority = 0;

  // Takes the first inactive event, sets its names and its delay (seconds), clears paused,
  // moves it to the active list and activates it in the scheduler's frame list. Null (with a
  // warning) when no event is free or a name is null, empty or longer than 63 characters.
  static LuaEvent* Arm(const char* function, const char* flag, float delay);

  static int GetActiveCount();
  static int GetInactiveCount();
  static LuaEvent* GetEvent(int index);
  // The first event of a list, then each event's successor; null at the end.
  static LuaEvent* First(ListId list);
  static LuaEvent* Next(const LuaEvent* event) { return event->mNode.next; }

 private:
  friend class LuaEvent;
  static void Unlink(LuaEvent* event);
  static void Append(LuaEvent* event, ListId list);
  static void EnsureStarted();
};
