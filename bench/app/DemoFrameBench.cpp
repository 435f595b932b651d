// The demo's frame with drawing: the demo data loaded in-process by the real state machine,
// the mission entered and drawn into an 800 x 600 window on the benchmark's own X server
// (Mesa's software GL, its rasteriser on as many threads as LP_NUM_THREADS gives, every core
// when unset), 100 frames per iteration with the clock moved by 1/30 s each. The
// counters give the frames per second, the GL calls and draws of a frame ("gl_calls",
// "draws") and, per kind of state, the share of the state cache's requests that never
// reached the device ("hit_*"). Run from a Release build.
//
// BM_DemoFrameScreenEffects draws the frames with the full-screen blur (the chip maker forced
// to NVIDIA's, the only one it draws on), the motion blur of view 0 (as a fast vehicle keeps it
// running: started every frame after the mission frame's stop) and the heat shimmer (switched
// on by an effect scope of its own), in blocks of ten, each beside an untimed block of plain
// frames from the same stretch of the match: "plain_ms" is a plain frame's time, and the time
// per frame over it the cost of the effects. The closing ratio against BM_DemoFrame compares
// later stretches of the match with earlier ones and says less.
//
// BM_DemoFrameWeather measures the same way the storm mission's heavy rain (the cell sweep, its
// streaks and the ground splashes), wind and lightning against untimed blocks with the weather
// switched off, then goes back to the first mission; the first mission has a breeze, which the
// other benchmarks draw without.
//
// BM_DemoFrameSunAndGodrays measures the same way the sun flare (its visibility capture, flare-outs
// and rings) with three god rays shown (after untimed frames that let the manager show them)
// against untimed blocks with both managers switched off.
//
// BM_DemoFrameAmbientLife measures the same way the ambient life at its fullest: all 15 birds
// flying and all 20 fish floating in view ahead of the camera (both pools launched again before
// every block) and two more dust classes of 50 particles placed before it, against untimed
// blocks with the bird and fish managers' tasks stopped, their pools out of the scene and every
// dust class and effect switched off.
// BM_DemoFramePipeline/0 and /2 draw the plain frame on the pipeline a capability file of the
// demo's data names: the fixed-function one and the second programmable generation (the lit
// models lit per pixel by the demo's programs); the second argument 0 draws the programs'
// terrain a draw a patch instead of joined (the ratio of the two /2 rows is what joining saves);
// a third argument 1 draws with the render options detected for the device, as a new profile
// takes them (on Mesa's software rasteriser: no shadow map and depth pre-pass, sky-only
// reflections, no screen copies) instead of the full ones. Each enters the mission again on its own view of
// the data folder, then goes back to the shipped one. Besides the frame rate, "engine_ms" is the
// time of a frame of an untimed block drawn after the measured one with the GL draws made empty
// (the engine's own work and the device calls, without Mesa's vertex processing and
// rasterising), and "engine_share" its share of the frame.
//
// BM_DemoHud is one view's whole HUD in a frame of the demo, its player spawned (his soldier
// carries the trooper's weapons), every display bound, the map's tables filled to 64 targets
// and 16 posts (the demo's own objects and posts listed again), five message lines: the
// display tasks' updates and the drawing of view 0's interface screen into the device layer.
// BM_DemoHudPrimitives submits the primitives that frame made, recorded once, straight to
// pcRenderPrimitive under the same camera; the closing ratio is the HUD's cost over bare
// submission.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/GameState.h"
#include "app/PlayerProfile.h"
#include "app/detail/GameHooksSetup.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "BenchRatios.h"
#include "core/Thread.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "effects/GodrayManager.h"
#include "effects/HeatShimmerEffect.h"
#include "effects/LightningEffect.h"
#include "effects/SunFlare.h"
#include "effects/WeatherEffect.h"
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
#include "render/VuvAutoSettings.h"
#include "render/VuvRenderer.h"
#include "script/callbacks/LuaCallbacks.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "port/d3d/BXGL.h"
#include "render/RenderSubmitObserver.h"
#include "render/VuvCamera.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/shaders/pcVuvShader.h"
#include "rules/Character.h"
#include "rules/CommandPostManager.h"
#include "rules/SpawnManager.h"
#include "ui/BootDisplay.h"
#include "ui/CaptureDisplay.h"
#include "ui/MapDisplay.h"
#include "ui/MessageDisplay.h"
#include "ui/MineDisplay.h"
#include "ui/NameDisplay.h"
#include "ui/ReticuleDisplay.h"
#include "ui/ScopeDisplay.h"
#include "ui/StatIconDisplay.h"
#include "ui/StatusDisplay.h"
#include "ui/TeamDisplay.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "tests/app/DemoCapabilityFolder.h"
#include "tests/app/HeadlessGame.h"
#include "support/XvfbServer.h"
#include "view/CameraManager.h"
#include "world/BirdParticleManager.h"
#include "world/FishParticleManager.h"
#include "world/TerrainRenderable.h"
#include "world/entities/DustEffect.h"
#include "world/entities/DustEffectClass.h"
#include "world/entities/DustEffectRenderData.h"

namespace {

constexpr int kFrames = 100;
constexpr int kBlock = 10;  // frames drawn in one go with the screen effects on or off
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

// The demo mission entered once with a device and kept for both benchmarks of the run (the
// renderer makes its device once a run); it is closed at exit.
struct DemoSession {
  // The software rasteriser's threads as a player's machine has them: the test server draws on
  // the calling thread alone, which would leave the fill serial behind the engine's own work. A
  // run may name its count in LP_NUM_THREADS; otherwise the rasteriser takes every core.
  const std::string rasterThreads = [] {
    const char* given = std::getenv("LP_NUM_THREADS");
    return std::string(given ? given : "");
  }();
  XvfbServer server;
  std::filesystem::path previous = std::filesystem::current_path();
  VekManualClock clock{1000000};
  std::unique_ptr<BXWindow> window;
  bool entered = false;

  DemoSession() {
    if (!server.Running()) return;
    if (rasterThreads.empty()) {
      ::unsetenv("LP_NUM_THREADS");
    } else {
      ::setenv("LP_NUM_THREADS", rasterThreads.c_str(), 1);
    }
    std::filesystem::current_path(KORVALEN_DEMO_DATA);
    ResetHeadlessGame(clock);
    InstallGameHooks();  // as the program does at start: the map and the HUD hear the game
    gCommandLine.g_bNoRender = false;  // drawn, on the server's window
    gCommandLine.g_fFixedRate = 30.0f;
    VekStateFolder::Set("/tmp");
    window = std::make_unique<BXWindow>(800, 600, true);
    window->Show(true);
    VuvRenderer::pcSetMainWindow(window.get(), true);
    SKRenderer::SetNoRender(false);
    SkarnelSceneManager::Create();  // as the program does at start
    ShellLoop::InstallScriptHooks();
    // The demo's shell gives the player's profile the screen's own size before the mission (a
    // new profile's 1024 x 768 would draw 1.64 times the pixels the player sees). The profiles
    // are made by the program's one-time set-up, which the first state's entry would run.
    GameState::OneTimeInit();
    if (PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile()) {
      profile->pc.screenWidth = 800;
      profile->pc.screenHeight = 600;
    }
    Enter("demo");
  }
  // Leaves the mission that runs (if any) and enters the named one, as the program goes from the
  // demo's first mission to its second.
  void Enter(const char* mission) {
    if (GameState::GetState() != 0) {
      GameState::SetState(0);
      GameState::Update();
    }
    Skarnel::SetNextMission(mission);
    GameState::SetState(GameState::kMissionHash);
    clock.Advance(kFrameMicroseconds);
    GameState::Update();
    entered = GameState::GetState() == GameState::kMissionHash && VuvRenderer::pcGetDevice() != nullptr;
    // The first frames load caches and programs that the measured ones then find.
    for (int i = 0; entered && i < 30; ++i) {
      clock.Advance(kFrameMicroseconds);
      GameState::Update();
    }
  }
  ~DemoSession() {
    if (!server.Running()) return;
    GameState::SetState(0);
    GameState::Update();
    GameState::Reset();
    Skarnel::SetNextMission(nullptr);
    Lua_Callbacks::SetServices(Lua_Callbacks::Services{});
    VuvRenderer::pcSetMainWindow(nullptr, true);
    window.reset();
    VekStateFolder::Set(nullptr);
    VekClock::Install(nullptr);
    std::filesystem::current_path(previous);
  }
};
std::unique_ptr<DemoSession> gSession;

// Enters the mission at the first call. The run leaves it before the program's other statics
// go, whatever ran: the state's objects outlive neither the engine's lists nor the heap that
// holds them. Registered now, the exit call runs before every static made before the run is
// destroyed.
void OpenSession() {
  if (gSession) return;
  gSession = std::make_unique<DemoSession>();
  static const bool registered = std::atexit([] { gSession.reset(); }) == 0;
  (void)registered;
}

// What a measured block adds to the plain frame.
enum class Extra { kNone, kScreenEffects, kWeather, kSunAndGodrays, kAmbientLife };

// The weather on or off.
void SetWeather(bool on) {
  if (PrecipitationEffect::s_pInstance) PrecipitationEffect::s_pInstance->Enable(on);
  if (WindEffect::s_pInstance) WindEffect::s_pInstance->Enable(on);
  if (LightningEffect::s_pInstance) LightningEffect::s_pInstance->Enable(on);
}

// The sun flare and the god rays on or off.
void SetSunAndGodrays(bool on) {
  if (SunFlareEffect::s_pInstance) SunFlareEffect::s_pInstance->Enable(on);
  if (GodrayManager::s_pInstance) GodrayManager::s_pInstance->Enable(on);
}

// Two dust classes of 50 particles placed 20 m and 35 m ahead of view 0's camera, kept while the
// ambient-life benchmark runs.
struct BenchDust {
  std::unique_ptr<DustEffectClass> types[2];
  std::unique_ptr<DustEffect> effects[2];

  BenchDust() {
    const VekMatrix& eye = CameraManager::Instance().GetViewCamera(0).GetMatrix();
    for (int i = 0; i < 2; ++i) {
      types[i] = std::make_unique<DustEffectClass>(VekHash(i == 0 ? "bench_dust_a" : "bench_dust_b").Get());
      types[i]->SetProperty(DustEffectClass::kParticleCount, "50");
      types[i]->SetProperty(DustEffectClass::kTexture, "demo_dust");
      EntityDesc desc;
      desc.matrix.SetTranslation(eye.GetTranslation() - eye.GetZAxis() * (20.0f + 15.0f * float(i)));
      effects[i].reset(static_cast<DustEffect*>(types[i]->Build(desc)));
    }
  }
  ~BenchDust() {
    for (auto& effect : effects) effect.reset();
    for (auto& type : types) type.reset();
  }
};

// Both pools full in view: birds flying across 15 m to 30 m ahead, fish floating on the floor
// 12 m ahead.
void FillAmbientPools() {
  const VekMatrix& eye = CameraManager::Instance().GetViewCamera(0).GetMatrix();
  VekVector3 ahead = -eye.GetZAxis();
  ahead.y = 0.0f;
  ahead = Normalize(ahead);
  const VekVector3 across(-ahead.z, 0.0f, ahead.x);
  if (BirdParticleManager* birds = BirdParticleManager::GetInstance()) {
    for (int i = 0; i < BirdParticleManager::kPoolSize && BirdParticleManager::GetNumBirdTypes() > 0; ++i) {
      const VekVector3 at = eye.GetTranslation() + ahead * (15.0f + float(i)) + across * float(i % 5 - 2) -
                            VekVector3(0.0f, 4.0f, 0.0f);
      birds->GetBird(i).RespawnFlockBird(at, across * 8.0f, BirdParticleManager::GetBirdType(0));
    }
  }
  VekVector3 floor = eye.GetTranslation() + ahead * 12.0f;
  floor.y = 0.0f;
  FishParticleManager::SpawnFloatingFish(floor, 4.0f, FishParticleManager::kPoolSize);
}

// Ambient life on (the managers' tasks running, every dust class and effect drawn) or off.
void SetAmbientLife(bool on) {
  BirdParticleManager* birds = BirdParticleManager::GetInstance();
  FishParticleManager* fish = FishParticleManager::GetInstance();
  if (on) {
    if (birds != nullptr && !birds->IsThreadActive()) birds->ActivateThread(0, kThreadFrame);
    if (fish != nullptr && !fish->IsThreadActive()) fish->ActivateThread(0, kThreadFrame);
    FillAmbientPools();
  } else {
    if (birds != nullptr) {
      birds->DeactivateThread();
      for (int i = 0; i < BirdParticleManager::kPoolSize; ++i) birds->GetBird(i).Free();
    }
    if (fish != nullptr) {
      fish->DeactivateThread();
      for (int i = 0; i < FishParticleManager::kPoolSize; ++i) fish->GetFish(i).Free();
    }
  }
  for (DustEffectClass* type : DustEffectClass::GetClasses()) {
    if (type->mParticles == nullptr || type->IsThreadActive() == on) continue;
    if (on) {
      type->ActivateThread(0, kThreadFrame);
      if (type->mRenderData != nullptr) type->mRenderData->Activate(0);
    } else {
      type->DeactivateThread();
      if (type->mRenderData != nullptr) type->mRenderData->Deactivate();
    }
  }
  for (DustEffect* effect : DustEffectClass::GetEffects()) {
    if (on) {
      effect->Activate();
    } else {
      effect->Deactivate();
    }
  }
}

void DemoFrames(benchmark::State& state, Extra extra) {
  const bool screenEffects = extra != Extra::kNone;
  OpenSession();
  if (!gSession->server.Running()) {
    state.SkipWithError(gSession->server.Error().c_str());
    gSession.reset();
    return;
  }
  if (extra == Extra::kWeather) gSession->Enter("storm");
  if (!gSession->entered) state.SkipWithError("the demo mission was not entered with a device");
  VekManualClock& clock = gSession->clock;

  const uint32_t maker = BXGLExtensions::GetChipMaker();
  MotionBlurDriver driver;
  if (extra == Extra::kScreenEffects) EnableHeatShimmer();
  SetWeather(false);
  if (extra == Extra::kSunAndGodrays) {
    // God rays come one every 2 seconds: frames enough for three.
    for (int i = 0; i < 300 && GodrayManager::s_pInstance &&
                    GodrayManager::s_pInstance->GetVisibleCount() < 3; ++i) {
      clock.Advance(kFrameMicroseconds);
      GameState::Update();
    }
    if (GodrayManager::s_pInstance) state.counters["godrays"] = GodrayManager::s_pInstance->GetVisibleCount();
  }
  std::unique_ptr<BenchDust> dust;
  if (extra == Extra::kAmbientLife) dust = std::make_unique<BenchDust>();
  auto effects = [&](bool on) {
    if (extra == Extra::kAmbientLife) {
      SetAmbientLife(on);
      return;
    }
    if (extra == Extra::kWeather) {
      SetWeather(on);
      return;
    }
    if (extra == Extra::kSunAndGodrays) {
      SetSunAndGodrays(on);
      return;
    }
    BXGLExtensions::SetChipMaker(on ? BXGLExtensions::kMakerNVIDIA : maker);
    if (on) {
      driver.ActivateThread(-100, kThreadFrame);
    } else {
      driver.DeactivateThread();
    }
    if (HeatShimmerEffect::s_pInstance) HeatShimmerEffect::s_pInstance->Enable(on);
  };

  VuvRenderer::pcResetStateCounts();
  int64_t frames = 0;
  int64_t glCalls = 0, draws = 0;
  double plainSeconds = 0.0, measuredSeconds = 0.0;
  for (auto _ : state) {
    for (int block = 0; block < kFrames / kBlock; ++block) {
      // With the effects, every measured block has a plain one beside it, drawn (untimed)
      // from the same stretch of the match: their times give the ratio.
      if (screenEffects) {
        state.PauseTiming();
        effects(false);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i) {
          gSession->clock.Advance(kFrameMicroseconds);
          GameState::Update();
        }
        plainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        effects(true);
        state.ResumeTiming();
      }
      BXGLCallCount calls;
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kBlock; ++i) {
        clock.Advance(kFrameMicroseconds);
        GameState::Update();
      }
      measuredSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      glCalls += calls.Total();
      draws += calls.Of<&BXGLFunctions::DrawArrays>() + calls.Of<&BXGLFunctions::DrawRangeElements>();
    }
    frames += kFrames;
  }
  if (screenEffects && plainSeconds > 0.0) {
    state.counters["plain_ms"] = 1000.0 * plainSeconds / double(frames);
    state.counters["effects_ms"] = 1000.0 * measuredSeconds / double(frames);
    state.counters["effects_ratio"] = measuredSeconds / plainSeconds;
  }
  // With real time measured, the rate is frames per second of the wall clock.
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["gl_calls"] = frames ? double(glCalls) / double(frames) : 0.0;
  state.counters["draws"] = frames ? double(draws) / double(frames) : 0.0;
  if (extra == Extra::kScreenEffects) state.counters["blurred_frames"] = double(driver.frames);
  if (extra == Extra::kAmbientLife) {
    int birds = 0, fish = 0;
    if (BirdParticleManager* b = BirdParticleManager::GetInstance()) birds = b->GetActiveCount();
    if (FishParticleManager* f = FishParticleManager::GetInstance()) fish = f->GetActiveCount();
    state.counters["birds"] = birds;
    state.counters["fish"] = fish;
    state.counters["dust_classes"] = double(DustEffectClass::GetClasses().GetCount());
  }
  const char* names[kVuvStateKindCount] = {"hit_render",    "hit_stage",     "hit_sampler",
                                           "hit_texture",   "hit_transform", "hit_constants",
                                           "hit_format",    "hit_stream"};
  for (uint32_t k = 0; k < kVuvStateKindCount; ++k) {
    const VuvStateCounts c = VuvRenderer::pcGetStateCounts(VuvStateKind(k));
    state.counters[names[k]] = c.requests ? 1.0 - double(c.passed) / double(c.requests) : 0.0;
  }

  effects(false);
  if (extra == Extra::kSunAndGodrays) SetSunAndGodrays(true);
  if (extra == Extra::kAmbientLife) {
    dust.reset();
    SetAmbientLife(true);
  }
  if (extra == Extra::kWeather) gSession->Enter("demo");
}

void BM_DemoFrame(benchmark::State& state) { DemoFrames(state, Extra::kNone); }
void BM_DemoFrameWeather(benchmark::State& state) { DemoFrames(state, Extra::kWeather); }
void BM_DemoFrameSunAndGodrays(benchmark::State& state) { DemoFrames(state, Extra::kSunAndGodrays); }
void BM_DemoFrameAmbientLife(benchmark::State& state) { DemoFrames(state, Extra::kAmbientLife); }
void BM_DemoFrameScreenEffects(benchmark::State& state) { DemoFrames(state, Extra::kScreenEffects); }
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DemoFrameWeather)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DemoFrameSunAndGodrays)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DemoFrameAmbientLife)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DemoFrameScreenEffects)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
const bench::Ratio sScreenEffects("BM_DemoFrameScreenEffects", "BM_DemoFrame");

// ---- the two pipelines ----

void BM_DemoFramePipeline(benchmark::State& state) {
  OpenSession();
  if (!gSession->server.Running()) {
    state.SkipWithError(gSession->server.Error().c_str());
    gSession.reset();
    return;
  }
  const uint32_t level = uint32_t(state.range(0));
  TerrainRenderable::sJoinPatches = state.range(1) != 0;
  DemoCapabilityFolder caps(KORVALEN_DEMO_DATA, level == 0 ? "pipeline:fixed\n" : "pipeline:2.0\n");
  std::filesystem::current_path(caps.Folder());
  gSession->Enter("demo");
  SetWeather(false);
  if (!gSession->entered || VuvRenderer::pcGetPipelineLevel() != level) {
    state.SkipWithError("the demo mission was not entered on the pipeline asked for");
  }
  const RenderOptionsT fullOptions = VuvRenderer::pcGetRenderOptions();
  if (state.range(2) != 0) VuvRenderer::pcSetRenderOptions(VuvAutoSettings::GetRenderOptions());
  int64_t frames = 0, glCalls = 0, draws = 0;
  double wall = 0.0;
  auto block = [&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      gSession->clock.Advance(kFrameMicroseconds);
      GameState::Update();
    }
    gGL.Finish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    BXGLCallCount calls;
    wall += block();
    glCalls += calls.Total();
    draws += calls.Of<&BXGLFunctions::DrawArrays>() + calls.Of<&BXGLFunctions::DrawRangeElements>();
    frames += kFrames;
  }
  // The same stretch of the match again with every draw empty.
  const auto drawArrays = gGL.DrawArrays;
  const auto drawRange = gGL.DrawRangeElements;
  gGL.DrawArrays = [](GLenum, GLint, GLsizei) {};
  gGL.DrawRangeElements = [](GLenum, GLuint, GLuint, GLsizei, GLenum, const void*) {};
  const double engine = block();
  gGL.DrawArrays = drawArrays;
  gGL.DrawRangeElements = drawRange;
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  if (frames > 0 && wall > 0.0) {
    state.counters["frame_ms"] = 1000.0 * wall / double(frames);
    state.counters["engine_ms"] = 1000.0 * engine / double(kFrames);
    state.counters["engine_share"] = engine * double(frames) / (wall * double(kFrames));
    state.counters["gl_calls"] = double(glCalls) / double(frames);
    state.counters["draws"] = double(draws) / double(frames);
  }
  // Back to the shipped data before this view of it goes.
  VuvRenderer::pcSetRenderOptions(fullOptions);
  std::filesystem::current_path(KORVALEN_DEMO_DATA);
  TerrainRenderable::sJoinPatches = true;
  gSession->Enter("demo");
}
BENCHMARK(BM_DemoFramePipeline)
    ->Args({0, 1, 0})
    ->Args({2, 1, 0})
    ->Args({2, 0, 0})
    ->Args({2, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
const bench::Ratio sPipeline("BM_DemoFramePipeline/2/1/0", "BM_DemoFramePipeline/0");
const bench::Ratio sDetectedOptions("BM_DemoFramePipeline/2/1/1", "BM_DemoFramePipeline/2/1/0");

// ---- one view's HUD ----

constexpr int kHudTargets = 64;
constexpr int kHudPosts = 16;
constexpr int kHudMessages = 5;

// One recorded submission, holding a reference on its primitive and shader.
struct Submission {
  pcVuvPrimitive* prim;
  pcVuvShader* shader;
  VekMatrix world;
  VuvColor color;
  uint32_t flags;
};

struct HudScene {
  bool ready = false;
  std::string error;
  std::vector<HudDisplay*> displays;
  std::vector<Submission> recorded;
  const VuvCamera* camera = nullptr;

  ~HudScene() { Forget(); }
  void Forget() {
    for (Submission& s : recorded) {
      s.prim->Release();
      s.shader->Release();
    }
    recorded.clear();
  }
};
std::unique_ptr<HudScene> gHud;

// Copies occupied slots into empty ones until count slots are taken (the same objects drawn
// again at their places: the display's work per slot is the same).
template <class Slot, size_t N, class Copy>
int FillSlots(Slot (&table)[N], int count, bool (*taken)(const Slot&), Copy copy) {
  std::vector<int> used;
  for (size_t i = 0; i < N; ++i) {
    if (taken(table[i])) used.push_back(int(i));
  }
  if (used.empty()) return 0;
  int have = int(used.size());
  for (size_t i = 0, next = 0; i < N && have < count; ++i) {
    if (taken(table[i])) continue;
    copy(int(i), used[next++ % used.size()]);
    ++have;
  }
  return have;
}

// Spawns the player and fills the tables once; then records the primitives of one HUD frame.
HudScene& Hud() {
  if (gHud) return *gHud;
  gHud = std::make_unique<HudScene>();
  HudScene& hud = *gHud;
  OpenSession();
  // The recorded primitives go before the session's device, whatever ran (exit calls run in
  // the reverse order of their registration).
  static const bool registered = std::atexit([] { gHud.reset(); }) == 0;
  (void)registered;
  if (!gSession->server.Running() || !gSession->entered) {
    hud.error = gSession->server.Running() ? "the demo mission was not entered with a device" : gSession->server.Error();
    return hud;
  }
  SetWeather(false);
  GameHooks::isInvincible = [] { return true; };  // the bots' fire spares him while he spawns
  Character* me = SpawnManager::Instance() ? SpawnManager::Instance()->FindPlayer(0) : nullptr;
  if (me == nullptr || CommandPostManager::sInstance == nullptr) {
    hud.error = "the demo has no local player";
    return hud;
  }
  me->SelectSpawn(1, 0, CommandPostManager::sInstance->FindPost("tam_post"));
  me->SetReady(true);
  for (int frame = 0; frame < 30 * 60 && me->GetUnit() == nullptr; ++frame) {
    gSession->clock.Advance(kFrameMicroseconds);
    GameState::Update();
  }
  for (int frame = 0; frame < 10; ++frame) {  // the HUD settles on him
    gSession->clock.Advance(kFrameMicroseconds);
    GameState::Update();
  }
  GameHooks::isInvincible = nullptr;
  if (me->GetUnit() == nullptr) {
    hud.error = "the player did not spawn";
    return hud;
  }
  MapDisplay* map = MapDisplay::Instance(0);
  MessageDisplay* messages = MessageDisplay::Instance(0, 0);
  if (map == nullptr || messages == nullptr) {
    hud.error = "the HUD is not bound";
    return hud;
  }
  const int targets = FillSlots(
      MapDisplay::sTarget, kHudTargets,
      +[](const MapDisplay::TargetSlot& t) { return t.object.Get() != nullptr; },
      [&](int to, int from) {
        MapDisplay::sTarget[to] = MapDisplay::sTarget[from];
        map->mTargetIcons[to].SetTexture(map->mTargetIcons[from].GetTextureHash());
      });
  const int posts = FillSlots(
      MapDisplay::sPost, kHudPosts, +[](const MapDisplay::PostSlot& p) { return p.post != nullptr; },
      [&](int to, int from) {
        MapDisplay::sPost[to] = MapDisplay::sPost[from];
        map->mPostIcons[to].SetTexture(map->mPostIcons[from].GetTextureHash());
      });
  for (int i = 0; i < kHudMessages; ++i) {
    const std::u16string line = u"bench message " + std::u16string(1, char16_t(u'1' + i));
    messages->AddMessage(reinterpret_cast<const uint16_t*>(line.c_str()), VuvColor::WHITE);
  }
  hud.displays = {map,
                  ReticuleDisplay::Instance(0),
                  StatIconDisplay::Instance(0),
                  StatusDisplay::Instance(0),
                  TeamDisplay::Instance(0),
                  messages,
                  MessageDisplay::Instance(0, 1),
                  BootDisplay::Instance(0),
                  CaptureDisplay::Instance(0),
                  ScopeDisplay::Instance(0),
                  NameDisplay::Instance(0),
                  MineDisplay::Instance(0)};
  std::erase(hud.displays, nullptr);
  hud.ready = targets == kHudTargets && posts == kHudPosts;
  if (!hud.ready) {
    hud.error = "the map's tables hold " + std::to_string(targets) + " targets and " + std::to_string(posts) + " posts";
  }
  return hud;
}

// The end of a frame without its present: the dynamic buffers that the frame's primitives
// filled are given back (without it they grow from frame to frame).
void EndHudFrame() {
  pcVuvVertexBuffer::FlushAllDynamicVertexBuffers();
  pcVuvIndexBuffer::FlushAllDynamicIndexBuffers();
  gGL.Finish();
}

// The display tasks' updates of one frame and view 0's interface screen drawn.
void DrawHudFrame(HudScene& hud) {
  for (HudDisplay* display : hud.displays) display->Update(1.0f / 30.0f);
  VuvInterfaceScreen::ForView(0)->Render();
  EndHudFrame();
}

void BM_DemoHud(benchmark::State& state) {
  HudScene& hud = Hud();
  if (!hud.ready) return state.SkipWithError(hud.error.c_str());
  for (auto _ : state) DrawHudFrame(hud);
  // One more frame, untimed, records what it submits for the reference.
  hud.Forget();
  RenderSubmitObserver::sObserver = [](pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world,
                                       const VuvColor& color, uint32_t flags) {
    prim->AddRef();
    shader->AddRef();
    gHud->recorded.push_back({prim, shader, world, color, flags});
    gHud->camera = VuvRenderer::GetCamera();
  };
  DrawHudFrame(hud);
  RenderSubmitObserver::sObserver = nullptr;
  state.counters["displays"] = double(hud.displays.size());
  state.counters["primitives"] = double(hud.recorded.size());
}

void BM_DemoHudPrimitives(benchmark::State& state) {
  HudScene& hud = Hud();
  if (!hud.ready || hud.recorded.empty()) {
    state.SkipWithError(hud.ready ? "BM_DemoHud recorded nothing" : hud.error.c_str());
  } else {
    for (auto _ : state) {
      VuvRenderer::SetCamera(hud.camera);
      VuvRenderer::BeginScene();
      for (const Submission& s : hud.recorded) {
        VuvRenderer::pcRenderPrimitive(s.prim, s.shader, s.world, s.color, s.flags, nullptr, 0, nullptr);
      }
      VuvRenderer::EndScene();
      EndHudFrame();
    }
    state.counters["primitives"] = double(hud.recorded.size());
  }
}
BENCHMARK(BM_DemoHud)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_DemoHudPrimitives)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
const bench::Ratio sHud("BM_DemoHud", "BM_DemoHudPrimitives");

}  // namespace
