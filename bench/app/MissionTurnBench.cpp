// One turn of an empty headless mission: the real state machine in the mission state, with no
// level data (every read of the set-up succeeds, holding only the empty scripts a state cannot
// start without), no window and no sound, at a fixed rate
// of 30 frames per second so that every frame runs exactly one turn. The clock is the real one:
// what the frame's timers and time stamps cost is part of the figure. Run from a Release build.

#include <benchmark/benchmark.h>

#include "bench/app/HeadlessProgram.h"
#include "app/CommandLineSettings.h"
#include "app/GameState.h"
#include "app/GameStateSetup.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "core/Thread.h"
#include "core/VekClock.h"
#include "core/VekStateFolder.h"
#include "net/game/NetGame.h"
#include "tests/app/HeadlessGame.h"

namespace {

void BM_EmptyMissionTurn(benchmark::State& state) {
  ResetHeadlessProgram(30.0f);
  VekStateFolder::Set("/tmp");
  // The script services the program installs at its start: among them the ones that give the
  // sides their reinforcements, without which the match is over within seconds.
  ShellLoop::InstallScriptHooks();
  GameStateSetup::SetLevelReader(ReadOnlyTheScripts);
  Skarnel::SetNextMission("kor1a_con");
  GameState::SetState(GameState::kMissionHash);
  GameState::Update();
  if (GameState::GetState() != GameState::kMissionHash) state.SkipWithError("no mission state");

  for (auto _ : state) {
    GameState::Update();
    // A turn of a mission that has ended is not a turn: no figure.
    if (GameState::GetState() != GameState::kMissionHash || Skarnel::IsGameOver()) {
      state.SkipWithError("the mission ended while measured");
      break;
    }
  }
  state.counters["turns"] = double(NetGame::GetTurnNumber());

  GameState::SetState(0);
  GameState::Update();
  GameState::Reset();
  GameStateSetup::SetLevelReader(nullptr);
  VekStateFolder::Set(nullptr);
}
BENCHMARK(BM_EmptyMissionTurn);

}  // namespace
