// What recording costs: the demo mission headless at a fixed rate of 20 frames per second
// (one turn a frame), the same turns measured without a journal (argument 0) and with "/record"
// (argument 1: the frame and moves journals and the three value-check streams written). The
// figure is turns per second of wall time; compare the two rows of one run. Run from a
// Release build.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/app/HeadlessProgram.h"
#include "app/CommandLineSettings.h"
#include "app/GameState.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "core/Thread.h"
#include "core/VekClock.h"
#include "core/VekRandom.h"
#include "core/VekStateFolder.h"
#include "net/game/NetGame.h"

namespace {

void BM_DemoTurnsJournal(benchmark::State& state) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(KORVALEN_DEMO_DATA);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "korvalen_journal_bench";
  std::filesystem::create_directories(folder);
  ResetHeadlessProgram(20.0f);
  gCommandLine.journalMode = int32_t(state.range(0));
  journalMode = int(state.range(0));
  const std::string path = folder.string() + "/";
  VekStateFolder::Set(path.c_str());
  ShellLoop::InstallScriptHooks();
  Skarnel::SetNextMission("demo");
  GameState::SetState(GameState::kMissionHash);
  GameState::Update();
  if (GameState::GetState() != GameState::kMissionHash) state.SkipWithError("no mission state");
  VekRandom::_Global.SetState(0x5EED1234u);
  for (int frame = 0; frame < 200; ++frame) GameState::Update();  // the bots spawn

  const uint32_t startTurn = NetGame::GetTurnNumber();
  for (auto _ : state) GameState::Update();
  if (GameState::GetState() != GameState::kMissionHash || Skarnel::IsGameOver()) {
    state.SkipWithError("the mission ended while measured");
  }
  const double turns = double(NetGame::GetTurnNumber() - startTurn);
  state.counters["turns_per_s"] = benchmark::Counter(turns, benchmark::Counter::kIsRate);

  GameState::SetState(0);
  GameState::Update();
  GameState::Reset();
  journalMode = 0;
  VekStateFolder::Set(nullptr);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DemoTurnsJournal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
