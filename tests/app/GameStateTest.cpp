#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLineSettings.h"
#include "app/GameState.h"
#include "app/Skarnel.h"
#include "core/VekClock.h"
#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "net/game/NetGame.h"
#include "support/RecordFile.h"
#include "support/TempFolder.h"

namespace {

// Records every call the state sequences make, in order.
class RecordingServices : public GameState::Services {
 public:
  std::vector<std::string> calls;
  void PreStateInit(bool mission) override {
    calls.push_back(mission ? "PreStateInit(mission)" : "PreStateInit(shell)");
    GameState::OneTimeInit();
  }
  void PostStateCleanup(bool mission) override {
    calls.push_back(mission ? "PostStateCleanup(mission)" : "PostStateCleanup(shell)");
  }
  uint32_t requestDuringShellInit = 0;  // a state the shell asks for while it is entered
  void ShellInit() override {
    calls.push_back("ShellLoop::Init");
    if (requestDuringShellInit) GameState::SetState(requestDuringShellInit);
  }
  void ShellPostLoad() override { calls.push_back("ShellLoop::PostLoad"); }
  void ShellUpdate(float) override { calls.push_back("ShellLoop::Update"); }
  void ShellCleanup() override { calls.push_back("ShellLoop::Cleanup"); }
  void MissionInit() override { calls.push_back("Skarnel::Init"); }
  void MissionPostLoad() override { calls.push_back("Skarnel::PostLoad"); }
  float missionGameTime = 0.0f;  // the game frame times the mission got, added as it adds them
  void MissionUpdate(float dt, float) override {
    calls.push_back("Skarnel::Update");
    missionGameTime += dt;
  }
  void MissionCleanup() override { calls.push_back("Skarnel::Cleanup"); }
  void SetupDeferredSound() override { calls.push_back("GameSound::SetupDeferred"); }
  void UnmuteLoadingBus() override { calls.push_back("UnmuteLoadingBus"); }
  void EndLoadDisplay() override { calls.push_back("LoadDisplay::End"); }
  void ApplyProfilePostLoad() override { calls.push_back("ApplyPostLoadSettings"); }
  void SetAISkill() override { calls.push_back("CombatUtil::SetAISkill"); }
  void ClearAISkillFlag() override { calls.push_back("ClearAISkillFlag"); }
  void AssignChatIds() override { calls.push_back("AssignChatIds"); }
  void EnableScene(bool enable) override {
    calls.push_back(enable ? "EnableScene(true)" : "EnableScene(false)");
  }
  void DisableNetworking() override { calls.push_back("DisableNetworking"); }
  void FrameUpdate() override { calls.push_back("FrameUpdate::Update"); }
};

class AppGameState : public ::testing::Test {
 protected:
  void SetUp() override {
    GameState::Reset();
    FreshClocks();
    GameState::SetServices(&services);
    VekClock::Install(&clock);
    gCommandLine = CommandLineSettings{};
    netEnabled = netEnabledNext = netInShell = false;
    Skarnel::sPauseMode = false;
    VekStateFolder::Set(folder.c_str());
    VekValues::Reset();
    VekJournal::Reset();
  }
  void TearDown() override {
    VekValues::End();
    VekJournal::End();
    VekValues::Reset();
    VekJournal::Reset();
    VekStateFolder::Set(nullptr);
    VekClock::Install(nullptr);
    GameState::SetServices(nullptr);
    GameState::Reset();
  }

  // The clocks as at program start: frame times in whole ticks depend on the clocks' phase.
  static void FreshClocks() {
    GameState::_TimeBase = VekTimeBase();
    GameState::_SystemTimeBase = VekTimeBase();
  }

  // The calls made since the last Take.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(services.calls);
    return out;
  }

  RecordingServices services;
  VekManualClock clock{1000000};
  TempFolder temp;
  std::filesystem::path folder{temp.Path()};
};

using Calls = std::vector<std::string>;

const Calls kShellEnter = {"PreStateInit(shell)",   "ShellLoop::Init",  "GameSound::SetupDeferred",
                           "UnmuteLoadingBus",      "LoadDisplay::End", "ShellLoop::PostLoad",
                           "ApplyPostLoadSettings", "ClearAISkillFlag"};
const Calls kShellExit = {"ShellLoop::Cleanup", "PostStateCleanup(shell)"};
const Calls kMissionEnter = {"PreStateInit(mission)", "CombatUtil::SetAISkill",
                             "Skarnel::Init",         "GameSound::SetupDeferred",
                             "LoadDisplay::End",      "Skarnel::PostLoad",
                             "ApplyPostLoadSettings", "AssignChatIds",
                             "EnableScene(true)"};
const Calls kMissionExit = {"EnableScene(false)", "Skarnel::Cleanup", "PostStateCleanup(mission)"};

Calls Join(std::initializer_list<Calls> parts) {
  Calls out;
  for (const Calls& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(AppGameState, EnterExitSequencesRunInOrder) {
  GameState::SetState(GameState::kShellHash);
  ASSERT_TRUE(GameState::Update());
  EXPECT_EQ(Take(), Join({kShellEnter, {"ShellLoop::Update", "FrameUpdate::Update"}}));
  EXPECT_EQ(GameState::GetState(), GameState::kShellHash);

  GameState::SetState(GameState::kMissionHash);
  ASSERT_TRUE(GameState::Update());
  EXPECT_EQ(Take(), Join({kShellExit, kMissionEnter, {"Skarnel::Update", "FrameUpdate::Update"}}));
  EXPECT_EQ(GameState::MissionState::_pCurrentState, &GameState::MissionState::_PlayState);

  GameState::gDisableNetworkOnCleanup = true;
  GameState::SetState(GameState::kShellHash);
  ASSERT_TRUE(GameState::Update());
  EXPECT_EQ(Take(), Join({kMissionExit, {"DisableNetworking"}, kShellEnter,
                          {"ShellLoop::Update", "FrameUpdate::Update"}}));
  EXPECT_EQ(GameState::MissionState::_pCurrentState, nullptr);
  EXPECT_FALSE(GameState::gDisableNetworkOnCleanup);
}

TEST_F(AppGameState, RequestsWithinOneFrame) {
  struct Case {
    const char* name;
    uint32_t start;                  // state in force before the frame (0: none)
    std::vector<uint32_t> requests;  // made during the frame
    uint32_t expected;               // state after the next Update
    Calls calls;                     // the calls of that Update
  };
  const uint32_t kShell = GameState::kShellHash, kMission = GameState::kMissionHash;
  const Calls shellFrame = {"ShellLoop::Update", "FrameUpdate::Update"};
  const Calls missionFrame = {"Skarnel::Update", "FrameUpdate::Update"};
  const std::vector<Case> cases = {
      {"later valid request wins", 0, {kShell, kMission}, kMission,
       Join({kMissionEnter, missionFrame})},
      {"unknown hash cancels the earlier request", kShell, {kMission, 0x12345678}, kShell,
       shellFrame},
      {"unknown hash alone changes nothing", kShell, {0x12345678}, kShell, shellFrame},
      {"same state is exited and entered again", kShell, {kShell}, kShell,
       Join({kShellExit, kShellEnter, shellFrame})},
      {"mission to mission rebuilds", kMission, {kMission}, kMission,
       Join({kMissionExit, kMissionEnter, missionFrame})},
      {"0 during a mission ends the loop", kMission, {0}, 0, kMissionExit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameState::Reset();
    if (c.start) {
      GameState::SetState(c.start);
      ASSERT_TRUE(GameState::Update());
    }
    Take();
    for (uint32_t r : c.requests) GameState::SetState(r);
    EXPECT_EQ(GameState::Update(), c.expected != 0);
    EXPECT_EQ(GameState::GetState(), c.expected);
    EXPECT_EQ(Take(), c.calls);
  }
}

TEST_F(AppGameState, RequestDuringEnterWaitsForTheNextUpdate) {
  services.requestDuringShellInit = GameState::kMissionHash;
  GameState::SetState(GameState::kShellHash);
  ASSERT_TRUE(GameState::Update());
  EXPECT_EQ(GameState::GetState(), GameState::kShellHash);
  services.requestDuringShellInit = 0;
  ASSERT_TRUE(GameState::Update());
  EXPECT_EQ(GameState::GetState(), GameState::kMissionHash);
}

TEST_F(AppGameState, NoStateMeansUpdateReturnsFalse) {
  EXPECT_FALSE(GameState::Update());
  EXPECT_TRUE(Take().empty());
}

// Reads back the full value-check stream of the given cycle.
std::string ReadValues(const std::filesystem::path& folder, int cycle) {
  return ReadRecordFile(folder / ("values_f_" + std::to_string(cycle) + ".dat"));
}

TEST_F(AppGameState, CheckpointLettersAreRecordedInOrder) {
  gCommandLine.g_fFixedRate = 30.0f;
  const int cycle = VekValues::Cycle();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  GameState::SetState(GameState::kShellHash);
  ASSERT_TRUE(GameState::Update());
  GameState::SetState(0);
  ASSERT_FALSE(GameState::Update());
  VekValues::End();

  // Frame 1: d, the frame time (4 bytes), e, z, x, a, b. Frame 2: d, c.
  const std::string bytes = ReadValues(folder, cycle);
  ASSERT_EQ(bytes.size(), 12u);
  float dt;
  std::memcpy(&dt, bytes.data() + 1, 4);
  EXPECT_NEAR(dt, 1.0f / 30.0f, 2e-4);  // whole ticks of 128 microseconds
  EXPECT_EQ(bytes.substr(0, 1) + bytes.substr(5), "dezxabdc");
}

TEST_F(AppGameState, CompareModeReportsTheFirstMismatchOnce) {
  gCommandLine.g_fFixedRate = 30.0f;
  const int cycle = VekValues::Cycle();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  GameState::SetState(GameState::kShellHash);
  ASSERT_TRUE(GameState::Update());
  ASSERT_TRUE(GameState::Update());
  VekValues::End();

  // The second run goes another way at its second frame: mission instead of shell.
  std::filesystem::rename(folder / ("values_f_" + std::to_string(cycle) + ".dat"),
                          folder / ("values_f_" + std::to_string(cycle + 1) + ".dat"));
  GameState::Reset();
  FreshClocks();
  VekValues::Begin(kValuesCompare, kValuesOff, kValuesOff);
  GameState::SetState(GameState::kShellHash);
  ASSERT_TRUE(GameState::Update());
  EXPECT_EQ(VekValues::Get(0)->MismatchCount(), 0);
  GameState::SetState(GameState::kMissionHash);
  ASSERT_TRUE(GameState::Update());  // 'z' expected, the mission records nothing there
  ASSERT_TRUE(GameState::Update());
  EXPECT_EQ(VekValues::Get(0)->MismatchCount(), 1);
  EXPECT_FALSE(VekValues::Get(0)->IsActive());
}

// ---- frame time ----

struct TimeCase {
  const char* name;
  float fixedRate;         // 0: measured
  uint64_t frameMicros;    // measured: the clock's step per frame
  bool networking;
  bool paused;
  float gameAdvance;       // seconds the game clock moves in one frame
  float systemAdvance;
  float deltaTime;         // the frame times handed to the states
  float systemDeltaTime;
};

class AppFrameTime : public AppGameState, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(AppFrameTime, OneFrame) {
  const TimeCase& c = GetParam();
  gCommandLine.g_fFixedRate = c.fixedRate;
  netEnabled = c.networking;
  GameState::OneTimeInit();
  // A first measured frame settles oldPerfCount; the case is the frame after it.
  GameState::UpdateTime();
  Skarnel::sPauseMode = c.paused;
  const uint64_t game = GameState::_TimeBase.Counter();
  const uint64_t system = GameState::_SystemTimeBase.Counter();
  clock.Advance(c.frameMicros);
  GameState::UpdateTime();
  EXPECT_NEAR((GameState::_TimeBase.Counter() - game) / 1e6, c.gameAdvance, 1e-4);
  EXPECT_NEAR((GameState::_SystemTimeBase.Counter() - system) / 1e6, c.systemAdvance, 1e-4);
  // Frame times are measured in whole ticks of 128 microseconds.
  EXPECT_NEAR(GameState::sDeltaTime, c.deltaTime, 2e-4);
  EXPECT_NEAR(GameState::sSystemDeltaTime, c.systemDeltaTime, 2e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppFrameTime,
    ::testing::Values(
        TimeCase{"fixed30", 30, 0, false, false, 1 / 30.f, 1 / 30.f, 1 / 30.f, 1 / 30.f},
        TimeCase{"fixed5ClampedTo0_1", 5, 0, false, false, 0.2f, 0.2f, 0.1f, 0.1f},
        TimeCase{"fixed5NetworkClamp0_5", 5, 0, true, false, 0.2f, 0.2f, 0.2f, 0.2f},
        TimeCase{"stall0_7CountsAsSixteenth", 0, 700000, false, false, 0.0625f, 0.0625f,
                 0.0625f, 0.0625f},
        TimeCase{"frame0_3Clamped", 0, 300000, false, false, 0.3f, 0.3f, 0.1f, 0.1f},
        TimeCase{"frame0_3Networked", 0, 300000, true, false, 0.3f, 0.3f, 0.3f, 0.3f},
        TimeCase{"pausedGameClockStops", 0, 50000, false, true, 0.0f, 0.05f, 0.0f, 0.05f},
        TimeCase{"pausedFixedRate", 30, 0, false, true, 0.0f, 1 / 30.f, 0.0f, 1 / 30.f}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return info.param.name; });

// A frame the network game holds to one turn advances both clocks by that turn whatever the
// fixed rate, so that machines of one session keep one pace with each other and the wall
// clock; the shell's unlocked frames keep the fixed step.
class SteppingClock final : public VekClock {  // a millisecond passes at every reading
 public:
  uint64_t Microseconds() override { return now += 1000; }
  uint64_t now = 1000000;
};

TEST_F(AppGameState, AFrameLockedToTheTurnAdvancesOneTurnWhateverTheFixedRate) {
  static SteppingClock stepping;
  VekClock::Install(&stepping);
  const auto platformSleep = NetGame::sSleepHook;
  NetGame::sSleepHook = [](uint64_t micros) { stepping.now += micros; };
  const float turnSeconds = netSecondsPerTurn;
  netSecondsPerTurn = 0.05f;
  netEnabled = true;
  GameState::OneTimeInit();
  for (float rate : {5.0f, 20.0f, 30.0f, 100.0f}) {
    SCOPED_TRACE(rate);
    gCommandLine.g_fFixedRate = rate;
    for (bool locked : {false, true}) {
      NetTurns().frameLockEnabled = locked;
      const uint64_t game = GameState::_TimeBase.Counter();
      const uint64_t system = GameState::_SystemTimeBase.Counter();
      GameState::UpdateTime();
      const double step = locked ? 0.05 : 1.0 / rate;
      EXPECT_NEAR((GameState::_TimeBase.Counter() - game) / 1e6, step, 1e-4) << locked;
      EXPECT_NEAR((GameState::_SystemTimeBase.Counter() - system) / 1e6, step, 1e-4) << locked;
    }
  }
  NetTurns().frameLockEnabled = false;
  netSecondsPerTurn = turnSeconds;
  NetGame::sSleepHook = platformSleep;
}

// A network lobby at a fixed rate (an automatic host waiting for players, headless) holds each
// frame to the fixed step's length in wall time, sleeping the rest; a shell without a network
// session and a lobby at measured time keep running at once.
TEST_F(AppGameState, ALobbyAtAFixedRateSleepsOutEachFrameAndNothingElseDoes) {
  static SteppingClock stepping;
  static std::vector<uint64_t> sleeps;
  VekClock::Install(&stepping);
  const auto platformSleep = NetGame::sSleepHook;
  NetGame::sSleepHook = [](uint64_t micros) {
    sleeps.push_back(micros);
    stepping.now += micros;
  };
  GameState::OneTimeInit();
  GameState::mCurrentStateHash = GameState::kShellHash;
  netInShell = true;
  struct Case {
    const char* name;
    bool session;
    bool automatic;  // an automatic session, still walking the screens before networking
    float fixedRate;
    bool lobbyPaced;
  };
  for (const Case& c :
       {Case{"lobby", true, false, 30.0f, true}, Case{"singlePlayerShell", false, false, 30.0f, false},
        Case{"lobbyAtMeasuredTime", true, false, 0.0f, false},
        Case{"automaticSessionsScreens", false, true, 30.0f, true}}) {
    SCOPED_TRACE(c.name);
    netEnabledNext = c.session;
    gCommandLine.autoNetEnabled = c.automatic;
    gCommandLine.g_fFixedRate = c.fixedRate;
    GameState::Reset();
    GameState::mCurrentStateHash = GameState::kShellHash;
    sleeps.clear();
    GameState::UpdateTime();  // the first frame starts the count
    EXPECT_TRUE(sleeps.empty());
    for (int frame = 0; frame < 3; ++frame) {
      const uint64_t start = stepping.now;
      stepping.now += 5000;  // 5 ms of work in the frame
      GameState::UpdateTime();
      if (c.lobbyPaced) {
        // A frame lasts the fixed step: 33.3 ms from the end of the last one.
        EXPECT_GE(stepping.now - start, 33333u);
        EXPECT_LE(stepping.now - start, 33333u + 3000u);
      }
    }
    EXPECT_EQ(sleeps.size(), c.lobbyPaced ? 3u : 0u);
  }
  netInShell = false;
  netEnabledNext = false;
  gCommandLine.autoNetEnabled = false;
  NetGame::sSleepHook = platformSleep;
}

TEST_F(AppGameState, FramesShorterThanATickAddUp) {
  GameState::OneTimeInit();
  GameState::UpdateTime();  // settles oldPerfCount
  double total = 0.0;
  for (int i = 0; i < 1000; ++i) {  // 1,000 frames of 50 microseconds: 50 ms in all
    clock.Advance(50);
    GameState::UpdateTime();
    total += GameState::sSystemDeltaTime;
  }
  EXPECT_NEAR(total, 0.05, 0.0003);  // within about two ticks
}

// Measured time: whatever the frame length, the game time the mission is handed adds up to
// the clock's time, and so does the game clock.
TEST_F(AppGameState, GameTimeFollowsTheClock) {
  for (uint64_t frame : {30u, 1000u, 40000u}) {
    SCOPED_TRACE(frame);
    GameState::Reset();
    FreshClocks();
    GameState::SetState(GameState::kMissionHash);
    ASSERT_TRUE(GameState::Update());  // entered; the first frame counts from here
    services.missionGameTime = 0.0f;
    const uint64_t gameStart = GameState::_TimeBase.Counter();
    constexpr uint64_t kSpan = 10000000;  // ten seconds of clock time
    for (uint64_t t = 0; t < kSpan; t += frame) {
      clock.Advance(frame);
      ASSERT_TRUE(GameState::Update());
    }
    EXPECT_NEAR(services.missionGameTime, 10.0f, 0.1f);
    const double clockSeconds =
        static_cast<double>(GameState::_TimeBase.Counter() - gameStart) * 1e-6;
    EXPECT_NEAR(clockSeconds, 10.0, 0.1);
    Take();
  }
}

TEST_F(AppGameState, FirstMeasuredFrameCountsAsSixteenth) {
  GameState::OneTimeInit();
  const uint64_t before = GameState::_SystemTimeBase.Counter();
  GameState::UpdateTime();  // oldPerfCount is still 0: a huge delta
  EXPECT_EQ(GameState::_SystemTimeBase.Counter() - before, 62500u);
}

// The clock reads as a table says: the program's own clock never runs backward, but a frame
// journal played back hands the frame code whatever readings it holds.
class TableClock final : public VekClock {
 public:
  explicit TableClock(std::vector<uint64_t> readings) : mReadings(std::move(readings)) {}
  uint64_t Microseconds() override {
    const uint64_t now = mReadings[std::min(mNext, mReadings.size() - 1)];
    ++mNext;
    return now;
  }

 private:
  std::vector<uint64_t> mReadings;
  size_t mNext = 0;
};

// A reading below the last one adds no time to either clock and makes a frame of no time;
// the frame after it is measured from that reading.
TEST_F(AppGameState, AClockReadingThatRunsBackwardAddsNoTime) {
  static TableClock table({1000000, 1050000, 1020000, 1070000});
  VekClock::Install(&table);
  GameState::OneTimeInit();
  GameState::UpdateTime();  // the first frame settles oldPerfCount
  GameState::UpdateTime();  // 50 ms
  EXPECT_NEAR(GameState::sSystemDeltaTime, 0.05f, 2e-4);
  const uint64_t game = GameState::_TimeBase.Counter();
  const uint64_t system = GameState::_SystemTimeBase.Counter();

  GameState::UpdateTime();  // 30 ms back
  EXPECT_EQ(GameState::_TimeBase.Counter(), game);
  EXPECT_EQ(GameState::_SystemTimeBase.Counter(), system);
  EXPECT_EQ(GameState::sDeltaTime, 0.0f);
  EXPECT_EQ(GameState::sSystemDeltaTime, 0.0f);

  GameState::UpdateTime();  // 50 ms on from the reading before
  EXPECT_EQ(GameState::_SystemTimeBase.Counter() - system, 50000u);
  EXPECT_NEAR(GameState::sDeltaTime, 0.05f, 2e-4);
  EXPECT_NEAR(GameState::sSystemDeltaTime, 0.05f, 2e-4);
}

TEST_F(AppGameState, PlaybackRepeatsRecordedFrameTimes) {
  GameState::OneTimeInit();
  const int cycle = VekJournal::Cycle();
  VekJournal::Begin(kJournalRecord, kJournalOff);
  std::vector<float> recorded;
  const uint64_t steps[] = {16000, 17000, 40000, 900000, 16667, 33000};
  for (uint64_t step : steps) {
    clock.Advance(step);
    GameState::UpdateTime();
    recorded.push_back(GameState::sSystemDeltaTime);
  }
  VekJournal::End();

  GameState::Reset();
  FreshClocks();
  const std::string from = "journal_f_" + std::to_string(cycle) + ".dat";
  std::filesystem::rename(folder / from,
                          folder / ("journal_f_" + std::to_string(cycle + 1) + ".dat"));
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  std::vector<float> played;
  for (size_t i = 0; i < std::size(steps); ++i) {
    clock.Advance(1000);  // the machine runs at another speed
    GameState::UpdateTime();
    played.push_back(GameState::sSystemDeltaTime);
  }
  EXPECT_EQ(played, recorded);
}

}  // namespace
