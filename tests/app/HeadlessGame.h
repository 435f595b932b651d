#pragma once
// The program's global state as a headless single-player start leaves it, for tests that run
// the real state machine on a clock they move: no render, no sound, no session (this machine
// host and client), the scheduler without hooks.

#include "app/CommandLineSettings.h"
#include "app/GameState.h"
#include "core/Thread.h"
#include "core/VekClock.h"
#include "net/game/NetGame.h"

inline void ResetHeadlessGame(VekClock& clock) {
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
  VekClock::Install(&clock);
  gCommandLine = CommandLineSettings{};
  gCommandLine.g_bNoRender = true;
  gCommandLine.g_bNoSound = true;
  netEnabled = netEnabledNext = netInShell = false;
  netIsHost = netIsClient = true;
  netHostIndex = 0;
}
