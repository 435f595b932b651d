#pragma once
// The program's global state as a headless single-player start leaves it, for tests that run
// the real state machine on a clock they move: no render, no sound, no session (this machine
// host and client), the scheduler without hooks, every state reset run.

#include <cstring>
#include <string>

#include "ai/ControllerManager.h"
#include "app/CommandLineSettings.h"
#include "app/GameState.h"
#include "app/GameStateSetup.h"
#include "app/Skarnel.h"
#include "core/StateReset.h"
#include "core/Thread.h"
#include "core/VekClock.h"
#include "core/VekHash.h"
#include "net/game/NetGame.h"
#include "net/transport/MissionPlayList.h"
#include "script/LuaScriptFactory.h"
#include "tests/script/ScriptChunkFixture.h"

inline void ResetHeadlessGame(VekClock& clock) {
  // The counters, parities and generators as a state's set-up leaves them.
  StateReset::RunAll();
  GameState::Reset();
  // The clocks as at program start: frame times in whole ticks depend on their phase.
  GameState::_TimeBase = VekTimeBase();
  GameState::_SystemTimeBase = VekTimeBase();
  GameState::SetServices(nullptr);
  Thread::Reset();
  // No network pump between the scheduler's lists: its own checkpoints stay out of the
  // mission's stream.
  Thread::SetHooks(Thread::Hooks{});
  NetGame::Reset();
  // No controller lists of an earlier mission: their controllers died with its objects.
  ControllerManager::Reset();
  VekClock::Install(&clock);
  gCommandLine = CommandLineSettings{};
  gCommandLine.g_bNoRender = true;
  gCommandLine.g_bNoSound = true;
  netEnabled = netEnabledNext = netInShell = false;
  netIsHost = netIsClient = true;
  netHostIndex = 0;
  // No missions queued: an earlier shell's list (the demo's two missions) would carry on after
  // the mission a test enters.
  MissionPlayList::ClearEntries();
  // Seed 0 at every state's start, whatever the wall clock: the simulation starts where a new
  // process's did before runs took their seed from the clock, so that a test sees the same
  // match at every run.
  GameStateSetup::SetWallClock([]() -> uint32_t { return 0u; });
}

// A level reader for tests without level files: every read succeeds, and the levels hold
// only the scripts a state cannot start without (the shell's "shell_interface" in the shell
// level, empty; the mission's own script in "MISSION.lvl", which, as every mission does, gives
// both sides their reinforcements: a side starts with none, and a match whose side has none
// is over).
inline constexpr int kHeadlessReinforcements = 100;
inline GameStateSetup::LevelRead ReadOnlyTheScripts(const char* name, const uint32_t*,
                                                    uint32_t) {
  std::string script, body;
  if (std::strstr(name, "shell.lvl")) script = "shell_interface";
  if (std::strcmp(name, "MISSION.lvl") == 0) {
    script = Skarnel::GetNextMission();
    const std::string count = std::to_string(kHeadlessReinforcements);
    body = "function ScriptInit() SetReinforcementCount(1, " + count + ") SetReinforcementCount(2, " +
           count + ") end";
  }
  if (!script.empty()) {
    const LuaScriptFactory::Record* held = LuaScriptFactory::Find(VekHash(script.c_str()));
    if (!held || !held->body) {
      LuaScriptFactory::Remove(script.c_str());
      script_test::ReadScript(script_test::ScriptChunk(script, body), true);
    }
  }
  return GameStateSetup::LevelRead::kRead;
}
