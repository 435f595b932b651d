#pragma once
// The state a fresh headless run of the program starts from, for the benchmarks that enter a
// mission in process: the state machine, the task lists and the network game reset, the real
// clock, every state reset run, the game hooks the program installs at its start (the
// terrain's collision among them), and a command line of "/norender /nosound /fixedrate rate".

#include "app/CommandLineSettings.h"
#include "app/GameState.h"
#include "app/detail/GameHooksSetup.h"
#include "core/StateReset.h"
#include "core/Thread.h"
#include "core/VekClock.h"
#include "net/game/NetGame.h"

inline void ResetHeadlessProgram(float fixedRate, GameState::Services* services = nullptr) {
  StateReset::RunAll();
  GameState::Reset();
  GameState::SetServices(services);
  Thread::Reset();
  Thread::SetHooks(Thread::Hooks{});
  NetGame::Reset();
  InstallGameHooks();
  VekClock::Install(nullptr);
  gCommandLine = CommandLineSettings{};
  gCommandLine.g_bNoRender = true;
  gCommandLine.g_bNoSound = true;
  gCommandLine.g_fFixedRate = fixedRate;
}
