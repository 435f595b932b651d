#pragma once
// LuaEvent: a timer that, when it runs out, raises a flag variable in the script-event Lua
// state (LuaEventManager::_pLuaState) and calls a global Lua function. Events live in
// LuaEventManager's fixed set and move between its inactive and active lists; an active event
// is a frame update object of the scheduler, counting its delay down once per frame.
//
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "core/Thread.h"

class LuaEventManager;

class LuaEvent : public Thread {
 public:
  static constexpr size_t kNameSize = 64;  // 63 characters and the NUL

  LuaEvent() = default;
  ~LuaEvent() override = default;

  // The per-frame step, dt in seconds: while not paused, counts down; when the time is below
  // 0 and a script state exists, sets the flag global to "true" when it holds a string or a
  // number, returns the event to the inactive list and calls the function (protected: a
  // missing function or an error is logged). Always true.
  bool Update(float dt) override;

  bool IsPaused() const { return mPaused != 0; }
  void SetPaused(bool paused) { mPaused = paused ? 1 : 0; }
  float GetTimeLeft() const { return mTimeLeft; }
  const char* GetFunctionName() const { return mFunctionName; }
  const char* GetFlagName() const { return mFlagName; }

 private:
  friend class LuaEventManager;

  // Membership in the manager's active or inactive list.
  struct Node {
    int owner = 0;  // 0 none, else the list (LuaEventManager::kActive / kInactive)
    LuaEvent* next = nullptr;
    LuaEvent* prev = nullptr;
  };

  Node mNode;
  int32_t mPaused = 1;          // a new event is paused
  char mFunctionName[kNameSize] = {};
  char mFlagName[kNameSize] = {};
  float mTimeLeft = 0.0f;       // seconds
};
