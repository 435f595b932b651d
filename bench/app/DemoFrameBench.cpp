// The demo's frame with drawing: the demo data loaded in-process by the real state machine,
// the mission entered and drawn into an 800 x 600 window on the benchmark's own X server
// (Mesa's software GL), 100 frames per iteration with the clock moved by 1/30 s each. The
// counters give the frames per second, the GL calls and draws of a frame ("gl_calls",
// "draws") and, per kind of state, the share of the state cache's requests that never
// reached the device ("hit_*"). Run from a Release build.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/GameState.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "core/VekClock.h"
#include "core/VekStateFolder.h"
#include "port/BXWindow.h"
#include "port/d3d/BXGLCallCount.h"
#include "render/SKRenderer.h"
#include "render/SkarnelSceneManager.h"
#include "render/VuvRenderer.h"
#include "script/LuaCallbacks.h"
#include "tests/app/HeadlessGame.h"
#include "support/XvfbServer.h"

namespace {

constexpr int kFrames = 100;
constexpr uint64_t kFrameMicroseconds = 33333;

void BM_DemoFrame(benchmark::State& state) {
  XvfbServer server;
  if (!server.Running()) {
    state.SkipWithError(server.Error().c_str());
    return;
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(KORVALEN_DEMO_DATA);
  VekManualClock clock{1000000};
  ResetHeadlessGame(clock);
  gCommandLine.g_bNoRender = false;  // drawn, on the server's window
  gCommandLine.g_fFixedRate = 30.0f;
  VekStateFolder::Set("/tmp");
  auto window = std::make_unique<BXWindow>(800, 600, true);
  window->Show(true);
  VuvRenderer::pcSetMainWindow(window.get(), true);
  SKRenderer::SetNoRender(false);
  SkarnelSceneManager::Create();  // as the program does at start
  ShellLoop::InstallScriptHooks();
  Skarnel::SetNextMission("demo");
  GameState::SetState(GameState::kMissionHash);
  clock.Advance(kFrameMicroseconds);
  GameState::Update();
  if (GameState::GetState() != GameState::kMissionHash || !VuvRenderer::pcGetDevice()) {
    state.SkipWithError("the demo mission was not entered with a device");
  }

  VuvRenderer::pcResetStateCounts();
  int64_t frames = 0;
  int64_t glCalls = 0, draws = 0;
  for (auto _ : state) {
    BXGLCallCount calls;
    for (int i = 0; i < kFrames; ++i) {
      clock.Advance(kFrameMicroseconds);
      GameState::Update();
    }
    frames += kFrames;
    glCalls += calls.Total();
    draws += calls.Of<&BXGLFunctions::DrawArrays>() + calls.Of<&BXGLFunctions::DrawRangeElements>();
  }
  // With real time measured, the rate is frames per second of the wall clock.
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["gl_calls"] = frames ? double(glCalls) / double(frames) : 0.0;
  state.counters["draws"] = frames ? double(draws) / double(frames) : 0.0;
  const char* names[kVuvStateKindCount] = {"hit_render",    "hit_stage",     "hit_sampler",
                                           "hit_texture",   "hit_transform", "hit_constants",
                                           "hit_format",    "hit_stream"};
  for (uint32_t k = 0; k < kVuvStateKindCount; ++k) {
    const VuvStateCounts c = VuvRenderer::pcGetStateCounts(VuvStateKind(k));
    state.counters[names[k]] = c.requests ? 1.0 - double(c.passed) / double(c.requests) : 0.0;
  }

  GameState::SetState(0);
  GameState::Update();
  GameState::Reset();
  Skarnel::SetNextMission(nullptr);
  Lua_Callbacks::SetHooks(Lua_Callbacks::Hooks{});
  VuvRenderer::pcSetMainWindow(nullptr, true);
  window.reset();
  VekStateFolder::Set(nullptr);
  VekClock::Install(nullptr);
  std::filesystem::current_path(previous);
}
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
