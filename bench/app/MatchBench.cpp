// A bot match on the demo level, headless, with the bots per side as the argument (16, 32 or
// 64): the real state machine in the mission state at a fixed rate of 20 frames per second, so
// that every frame runs one turn (the AI's frame with its vision rays, the rules, the soldiers,
// their shots, collision), with the hooks the program installs at its start (without the
// terrain's collision hooks every soldier falls through the ground and dies within 4 s of his
// spawn). The bots see, hear and fight each other. The mission's two sides are raised to that
// many slots each before the slots are built, and set for a fight that lasts: reinforcements
// enough for the whole run, a spawn wave every turn (a dead bot is back as soon as his 4 s
// respawn delay allows; the demo's 10 s waves left a fifth to a third of the slots dead), and
// posts that hold whoever stands in them (with neutralizable posts each side soon held none,
// so its dead could not spawn and the match ended by the countdown). The figure is turns per
// second of CPU time; "realtime" is game seconds (20 turns each) per second of wall time over
// the measured turns (the goal is 200 on one core); "ai_share" is the AI's part of the turn by
// the profiler's "AI" timer, over 200 more turns after the measured ones (the profiler's timers
// are off while the figure is measured: they cost a part of the turn of their own);
// "alive" the bots alive on average over the measured turns and "alive_share" that against the
// bot slots (how much of a fight was measured); "deaths" those of the measured turns;
// "in_vehicles" the most bots seen in vehicle seats at once (sampled each game second). Run
// from a Release build.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/app/HeadlessProgram.h"
#include "ai/ControllerManager.h"
#include "app/CommandLineSettings.h"
#include "app/GameState.h"
#include "app/GameStateSetup.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "core/PerformanceTimer.h"
#include "core/Thread.h"
#include "core/VekClock.h"
#include "core/VekStateFolder.h"
#include "net/game/NetGame.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"

namespace {

constexpr float kTurnsPerSecond = 20.0f;
int gBotsPerSide = 32;
constexpr uint32_t kGlobalSeed = 0x5EED1234u;
constexpr float kSpawnStep = 0.01f;  // bots queued at one post spawn this far apart

// The standard services, with both sides raised and set for a lasting fight before the slots
// are built.
class MatchServices : public GameState::Services {
 public:
  void MissionPostLoad() override {
    if (SpawnManager* manager = SpawnManager::Instance()) {
      for (int team = 1; team <= 2; ++team) {
        manager->SetUnitCount(team, gBotsPerSide);
        // Enough reinforcements that neither side runs out while measured.
        manager->GetTeamPtr(team)->SetReinforcementCount(100000);
      }
    }
    SpawnManager::SetSpawnDelay(1.0f / kTurnsPerSecond, kSpawnStep);
    // The level's posts stand on their carriers by now: a neutralize time beyond any run.
    for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
      const CommandPost* post = CommandPost::GetActive(i);
      if (GameObject* carrier = post ? post->GetCarrier() : nullptr) {
        carrier->GetGameObjectClass()->SetProperty(CommandPostClass::kNeutralizeTime, "1e9");
      }
    }
    GameState::Services::MissionPostLoad();
  }
};

int LiveUnits(int team) {
  SpawnManager* manager = SpawnManager::Instance();
  return manager != nullptr ? manager->GetTeamPtr(team)->GetLiveUnits() : 0;
}

// The sum of count(character) over both main sides' characters.
template <class Count>
int SumOverCharacters(Count count) {
  SpawnManager* manager = SpawnManager::Instance();
  if (manager == nullptr) return 0;
  int sum = 0;
  for (int team = 1; team <= 2; ++team) {
    const Team& side = *manager->GetTeamPtr(team);
    for (int i = 0; i < side.GetCharacterCount(); ++i) sum += count(*side.GetCharacter(i));
  }
  return sum;
}

// Deaths of both sides so far, from the statistics: the bots fight.
int Deaths() {
  return SumOverCharacters([](const Character& c) {
    const PlayerStats* stats = c.GetPlayerStats();
    return stats != nullptr ? stats->GetDeaths(0) + stats->GetDeaths(1) : 0;
  });
}

// The bot slots of both main sides (the local player's slot is not one).
int BotSlots() {
  return SumOverCharacters([](const Character& c) { return c.IsBot() ? 1 : 0; });
}

// Bots sitting in a vehicle seat now (hovers, transports, fighters, turrets).
int BotsInVehicles() {
  return SumOverCharacters(
      [](const Character& c) { return c.IsBot() && c.GetVehicle() != nullptr ? 1 : 0; });
}

void BM_BotMatchTurn(benchmark::State& state) {
  gBotsPerSide = int(state.range(0));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(KORVALEN_DEMO_DATA);
  static MatchServices services;
  ResetHeadlessProgram(kTurnsPerSecond, &services);
  VekStateFolder::Set("/tmp");
  ShellLoop::InstallScriptHooks();
  // The mission's entry seeds the global generator from the wall clock (the bots' jumps and
  // dodges draw from it, and the entry itself): a fixed seed measures the same match every run.
  GameStateSetup::SetWallClock([] { return kGlobalSeed; });
  Skarnel::SetNextMission("demo");
  GameState::SetState(GameState::kMissionHash);
  GameState::Update();
  if (GameState::GetState() != GameState::kMissionHash) state.SkipWithError("no mission state");
  // The first waves: both sides' bots spawn and set out for their posts.
  for (int frame = 0;
       frame < 30 * int(kTurnsPerSecond) && GameState::GetState() == GameState::kMissionHash;
       ++frame) {
    GameState::Update();
  }
  state.counters["bots_1"] = double(LiveUnits(1));
  state.counters["bots_2"] = double(LiveUnits(2));
  state.counters["controllers"] = double(ControllerManager::GetAICount());

  const int startTurn = NetGame::GetTurnNumber();
  const int deathsBefore = Deaths();
  double aliveSum = 0.0;
  PerformanceTimer::SetTimersEnabled(false);
  const auto started = std::chrono::steady_clock::now();
  int aboardMost = 0;
  int frame = 0;
  bool ended = false;
  for (auto _ : state) {
    GameState::Update();
    aliveSum += double(LiveUnits(1) + LiveUnits(2));
    // A match that ends (a side without posts loses by the countdown) stops simulating turns
    // and may start the next mission: such a window measures no match.
    ended = ended || Skarnel::IsGameOver() || GameState::GetState() != GameState::kMissionHash;
    // Once a game second: the most bots in vehicles at once shows the vehicles were in play.
    if (++frame % int(kTurnsPerSecond) == 0) aboardMost = std::max(aboardMost, BotsInVehicles());
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double turns = double(NetGame::GetTurnNumber() - startTurn);
  state.counters["deaths"] = double(Deaths() - deathsBefore);
  const double alive = frame > 0 ? aliveSum / frame : 0.0;
  const int slots = BotSlots();
  state.counters["alive"] = alive;
  state.counters["alive_share"] = slots > 0 ? alive / slots : 0.0;
  state.counters["in_vehicles"] = double(aboardMost);
  if (ended || GameState::GetState() != GameState::kMissionHash || Skarnel::IsGameOver()) {
    state.SkipWithError("the mission ended while measured");
  }
  state.counters["turns_per_s"] = benchmark::Counter(turns, benchmark::Counter::kIsRate);
  state.counters["realtime"] = wall > 0.0 ? turns / kTurnsPerSecond / wall : 0.0;

  // The AI's share, outside the measurement: the profiler's timers on for 200 more turns. The
  // frame resets them each frame, so the AI's time is summed frame by frame.
  PerformanceTimer::SetTimersEnabled(true);
  if (const PerformanceTimer* ai = PerformanceTimer::Find("AI")) {
    double aiSeconds = 0.0;
    const auto from = std::chrono::steady_clock::now();
    for (int turn = 0; turn < 200 && GameState::GetState() == GameState::kMissionHash; ++turn) {
      GameState::Update();
      aiSeconds += ai->Seconds();
    }
    const double aiWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    state.counters["ai_share"] = aiWall > 0.0 ? aiSeconds / aiWall : 0.0;
  }
  PerformanceTimer::SetTimersEnabled(false);

  GameState::SetState(0);
  GameState::Update();
  GameState::Reset();
  GameState::SetServices(nullptr);
  GameStateSetup::SetWallClock(nullptr);
  VekStateFolder::Set(nullptr);
  std::filesystem::current_path(previous);
}
BENCHMARK(BM_BotMatchTurn)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
