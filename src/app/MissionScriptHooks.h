#pragma once
// MissionScriptHooks: the program's side of the mission script's set-up rows. The script
// library sits below the game and cannot reach the match rules, the AI's tuning or the
// loader itself; Install fills its hooks with the functions here, which write what the rows
// have already checked into the game's managers.
//
// Main thread only.

#include <cstdint>
#include <span>

#include "script/LuaCallbacks.h"

struct AutoNetMissionRequest;

class MissionScriptHooks {
 public:
  MissionScriptHooks() = delete;

  // Sets every mission set-up hook of hooks; other hooks stay as they are.
  static void Install(Lua_Callbacks::Hooks& hooks);

  // The session as the automatic-session override sees it.
  struct Session {
    bool networked = false;  // in the shell: the flag of the next game
    bool host = false;       // host flag set, or a host index of 0 or more
    bool dedicated = false;  // no client world of its own
    int missionIndex = -1;   // the automatic-session index of the rotation's current entry
  };
  // The counts of teams 1 and 2 a dedicated host of an automatic session plays the current
  // mission with: true and the entry's counts (0: keep the script's) when networked, host,
  // dedicated and the command line gave missions; false otherwise, and for an index outside
  // the command line's list (of which only the first 32 count).
  static bool AutoNetReinforcements(const Session& session,
                                    std::span<const AutoNetMissionRequest> missions,
                                    int counts[2]);

  static constexpr int kMaxAutoNetMissions = 32;
};
