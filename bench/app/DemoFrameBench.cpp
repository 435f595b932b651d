// The demo's frame with drawing: the demo data loaded in-process by the real state machine,
// the mission entered and drawn into an 800 x 600 window on the benchmark's own X server
// (Mesa's software GL), 100 frames per iteration with the clock moved by 1/30 s each. The
// counters give the frames per second, the GL calls and draws of a frame ("gl_calls",
// "draws") and, per kind of state, the share of the state cache's requests that never
// reached the device ("hit_*"). Run from a Release build.
//
// BM_DemoFrameScreenEffects draws the same frames with the full-screen blur (the chip maker
// forced to NVIDIA's, the only one it draws on), the motion blur of view 0 (as a fast vehicle
// keeps it running: started every frame after the mission frame's stop) and the heat shimmer
// (switched on by an effect scope of its own); the closing ratio is its time over the plain
// frame's, both measured in the same run.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/GameState.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "BenchRatios.h"
#include "core/Thread.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "effects/HeatShimmerEffect.h"
#include "effects/MotionBlurEffect.h"
#include "effects/SKEffect.h"
#include "port/d3d/BXGLExtensions.h"
#include "tools/effects/EffectWriter.h"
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

// Keeps view 0's motion blur running, as a fast vehicle's update does after the mission
// frame's stop.
class MotionBlurDriver final : public Thread {
 public:
  bool Update(float) override {
    MotionBlurEffect::Start(0, 0.5f, 0);
    ++frames;
    return true;
  }
  int64_t frames = 0;
};

// Switches the heat shimmer on through the level's own kind of scope.
void EnableHeatShimmer() {
  ChunkWriter w;
  EffectWriter fx(w);
  fx.Begin("bench_shimmer");
  fx.BeginManager("HeatShimmer");
  fx.Item(0xaf8bb8ce, {1.0f});  // Enable
  fx.Item(HeatShimmerEffect::kShimmerHeight, {40.0f});
  fx.EndScope();
  fx.End();
  const std::string path = "/tmp/korvalen_bench_shimmer.lvl";
  if (!w.Save(path)) return;
  VekFile file;
  if (file.Open(path.c_str())) {
    VekFileChunk chunk(&file);
    SKEffect::Read(chunk);
  }
  std::filesystem::remove(path);
}

void DemoFrames(benchmark::State& state, bool screenEffects) {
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

  const uint32_t maker = BXGLExtensions::GetChipMaker();
  MotionBlurDriver driver;
  if (screenEffects) {
    BXGLExtensions::SetChipMaker(BXGLExtensions::kMakerNVIDIA);
    driver.ActivateThread(-100, kThreadFrame);
    EnableHeatShimmer();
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
  if (screenEffects) state.counters["blurred_frames"] = double(driver.frames);
  const char* names[kVuvStateKindCount] = {"hit_render",    "hit_stage",     "hit_sampler",
                                           "hit_texture",   "hit_transform", "hit_constants",
                                           "hit_format",    "hit_stream"};
  for (uint32_t k = 0; k < kVuvStateKindCount; ++k) {
    const VuvStateCounts c = VuvRenderer::pcGetStateCounts(VuvStateKind(k));
    state.counters[names[k]] = c.requests ? 1.0 - double(c.passed) / double(c.requests) : 0.0;
  }

  driver.DeactivateThread();
  BXGLExtensions::SetChipMaker(maker);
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
void BM_DemoFrame(benchmark::State& state) { DemoFrames(state, false); }
void BM_DemoFrameScreenEffects(benchmark::State& state) { DemoFrames(state, true); }
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DemoFrameScreenEffects)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
const bench::Ratio sScreenEffects("BM_DemoFrameScreenEffects", "BM_DemoFrame");

}  // namespace
