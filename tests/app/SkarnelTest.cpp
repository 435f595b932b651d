#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <lua.hpp>

#include "HeadlessGame.h"
#include "ai/PlayerController.h"
#include "app/AppScriptServices.h"
#include "app/CommandLineSettings.h"
#include "app/GuiManager.h"
#include "app/detail/GameHooksSetup.h"
#include "app/GameState.h"
#include "app/GameStateSetup.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "core/Thread.h"
#include "core/VekClock.h"
#include "core/VekHash.h"
#include "core/VekJournal.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "core/VuvCommandConsole.h"
#include "core/MemoryPool.h"
#include "collision/CollisionBodyPrimitive.h"
#include "entity/EntitySoldierClass.h"
#include "tests/app/LevelFixture.h"
#include "tools/collision/CollisionPrimWriter.h"
#include "tools/level/LevelWriter.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetSetup.h"
#include "port/d3d/BXObjectCounts.h"
#include "render/Screenshot.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"
#include "rules/VoiceOverManager.h"
#include "weapon/OrdnanceGrapplingHook.h"
#include "weapon/OrdnanceTowCable.h"
#include "script/LuaHelper.h"
#include "sound/GameChat.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "view/input/SKInputManager.h"
#include "ui/EndDisplay.h"
#include "ui/MapDisplay.h"
#include "ui/PauseMenu.h"
#include "ui/TeamDisplay.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "ui/elements/VuvTextElement.h"
#include "support/LogCapture.h"
#include "support/RecordFile.h"
#include "support/TempFolder.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/text/LocalizeWriter.h"

namespace {

constexpr uint64_t kFrameMicros = 16667;  // a 60 Hz frame on the injected clock

// An object of the host world's turn list: counts the turns it is run in and their length.
class TurnCounter : public Thread {
 public:
  bool Update(float dt) override {
    ++turns;
    lastStep = dt;
    return true;
  }
  int turns = 0;
  float lastStep = 0.0f;
};

// A headless mission run through the real state machine, on a clock the test moves.
class AppSkarnel : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessGame(clock);
    Skarnel::sPauseMode = false;
    VekStateFolder::Set(folder.c_str());
    VekValues::Reset();
    VekJournal::Reset();
    // No level files exist here: every read of the state's set-up succeeds, with the scripts.
    GameStateSetup::SetLevelReader(ReadOnlyTheScripts);
    // The scripts' services as the program installs them at its start: without them the
    // mission script's reinforcements reach no side, which starts at zero and ends the match.
    ShellLoop::InstallScriptHooks();
  }
  void TearDown() override {
    counter.DeactivateThread();
    if (GameState::GetState() != 0) {
      GameState::SetState(0);
      GameState::Update();
    }
    VekValues::End();
    VekJournal::End();
    VekValues::Reset();
    VekJournal::Reset();
    VekStateFolder::Set(nullptr);
    VekClock::Install(nullptr);
    GameState::Reset();
    NetGame::Reset();
    Thread::Reset();
    Skarnel::sPauseMode = false;
    Skarnel::mbMetagameRules = false;
    Skarnel::sQuitRequested = false;
    Skarnel::SetNextMission(nullptr);
    GameStateSetup::SetLevelReader(nullptr);
    Lua_Callbacks::SetServices(Lua_Callbacks::Services{});
  }

  // Enters the mission (one frame) and puts the turn counter into the host world.
  void StartMission(const char* name = "kor1a_con") {
    Skarnel::SetNextMission(name);
    GameState::SetState(GameState::kMissionHash);
    Frame();
    ASSERT_EQ(GameState::GetState(), GameState::kMissionHash);
    counter.ActivateThread(0, kThreadTurn);
  }
  // One frame of the program; returns the turns simulated in it.
  int Frame() {
    const int before = counter.turns;
    clock.Advance(kFrameMicros);
    GameState::Update();
    return counter.turns - before;
  }
  Team& Side(int index) { return *TeamManager::GetTeam(index); }
  std::string ReadFile(const char* name) {
    std::ifstream in(folder / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  VekManualClock clock{1000000};
  TurnCounter counter;
  TempFolder temp;
  std::filesystem::path folder{temp.Path()};
};

// ---- graphics ----

TEST_F(AppSkarnel, HeadlessMissionMakesNoGraphicsObjects) {
  const BXObjectCounts before = BXObjectCounts::Made();
  StartMission();
  for (int frame = 0; frame < 30; ++frame) Frame();
  GameState::SetState(GameState::kShellHash);
  Frame();
  const BXObjectCounts& after = BXObjectCounts::Made();
  EXPECT_EQ(after.devices, before.devices);
  EXPECT_EQ(after.textures, before.textures);
  EXPECT_EQ(after.surfaces, before.surfaces);
  EXPECT_EQ(after.buffers, before.buffers);
}

// The seated poses' collision comes from the models and bodies of the side files, which the
// mission script reads in ScriptInit: the records are filled after it. The pools the script
// left alone keep their defaults.
TEST_F(AppSkarnel, SeatedPoseCollisionIsFilledFromTheSideFilesTheScriptReads) {
  const std::vector<LoadUtil::ChunkReader> readers(LoadUtil::DefaultReaders().begin(),
                                                   LoadUtil::DefaultReaders().end());
  level_test::DataFolder data(readers);
  // The side file: the game model "coll_seat" and its two collision bodies "coll_seat0", "coll_seat1".
  ChunkWriter model;
  model.Begin("NAME");
  model.String("coll_seat");
  model.End();
  ChunkWriter prim;
  CollisionPrimSource source;
  source.model = "coll_seat";
  source.count = 2;
  source.bodies.push_back({"p_sphere", "", nullptr, 0, 0.5f, 0.0f, 0.0f});
  source.bodies.push_back({"p_sphere", "", nullptr, 0, 0.3f, 0.0f, 0.0f});
  WriteCollisionPrim(prim, source);
  const std::vector<uint8_t> primChunk = prim.Data();
  LevelWriter side;
  side.Chunk("gmod", model.Data());
  side.Chunk("prim", std::vector<uint8_t>(primChunk.begin() + 8, primChunk.end()));
  data.Write("data/_lvl_pc/sid/side.lvl", side);
  // The mission's own level holds its script, whose ScriptInit reads the side file.
  GameStateSetup::SetLevelReader([](const char* name, const uint32_t* subLevels, uint32_t count) {
    if (std::strcmp(name, "MISSION.lvl") == 0) {
      LuaScriptFactory::Remove("kor1a_con");
      script_test::ReadScript(
          script_test::ScriptChunk("kor1a_con", "function ScriptInit() ReadDataFile('sid\\\\side.lvl') end"),
          true);
    }
    return ReadOnlyTheScripts(name, subLevels, count);
  });
  // The seated pose a soldier class of the common level names.
  EntitySoldierClass::PoseCollisionData& pose = EntitySoldierClass::GetPoseCollisionData(0);
  std::snprintf(pose.modelName, sizeof pose.modelName, "%s", "coll_seat");
  pose.animKey = VekHash("human_sit").Get();
  ShellLoop::InstallScriptHooks();

  StartMission();
  EXPECT_EQ(pose.model.GetNumBodies(), 2);
  EXPECT_EQ(pose.animKey, VekHash("human_sit").Get());
  const MemoryPool* controllers = MemoryPool::Find("PlayerController");
  ASSERT_NE(controllers, nullptr);
  EXPECT_EQ(controllers->GetCount(), 50u);

  GameState::SetState(GameState::kShellHash);
  Frame();
  pose.modelName[0] = '\0';
  pose.animKey = 0;
}

// A quit asked of the mission (a script's, the quit key's) stills the pad and ends the mission.
TEST_F(AppSkarnel, AQuitStillsThePadAndEndsTheMission) {
  StartMission();
  Frame();
  // Player 0 plays on pad 0 (the program's own mapping, which this fixture does not install).
  NetGame::sJoystickIndexHook = [](int player) { return player == 0 ? 0 : -1; };
  SKInputManager::SetRumble(0, 2.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(SKInputManager::GetRumble(0).GetState(), Rumble::kRunning);
  NetSetup::RequestQuit();
  EXPECT_EQ(SKInputManager::GetRumble(0).GetState(), Rumble::kOff);
  EXPECT_TRUE(Skarnel::sQuitRequested);
  NetGame::sJoystickIndexHook = nullptr;
  SKInputManager::StopAllRumble();
}

// ---- turns ----

TEST_F(AppSkarnel, HeadlessMissionRunsOneTurnPerFrame) {
  StartMission();
  for (int frame = 1; frame < 600; ++frame) {
    EXPECT_EQ(Frame(), 1) << frame;
    // Without networking a turn lasts the frame's game time.
    EXPECT_FLOAT_EQ(counter.lastStep, GameState::sDeltaTime) << "frame " << frame;
  }
  EXPECT_EQ(counter.turns, 599);  // every move became exactly one turn
  EXPECT_FALSE(Skarnel::IsGameOver());
}

TEST_F(AppSkarnel, NetworkedInputBecomesMovesByTurnTime) {
  // A client files a turn once 0.85 of it has passed and carries the rest over; a dedicated
  // server, which has no local player, counts whole turns and simulates at most four a frame.
  netEnabled = true;
  netSecondsPerTurn = 0.1f;
  struct Step {
    float dt;
    uint32_t after;  // client: turns filed; dedicated: turns the host has simulated
  };
  const struct {
    const char* role;
    bool client;
    float turnSeconds;
    std::vector<Step> steps;
  } roles[] = {
      {"client", true, 0.1f, {{0.09f, 1}, {0.05f, 1}, {0.05f, 2}, {0.084f, 2}, {0.2f, 4}}},
      // At 20 turns a second, frames of 0.04 s: none with an empty accumulator, one (leaving
      // 0.03 s) with the next.
      {"client at 20", true, 0.05f, {{0.04f, 0}, {0.04f, 1}}},
      // The host runs up to its own clock's turn; 0.5 s is five turns of clock, four of them
      // simulated in the frame and the fifth in the next.
      {"dedicated", false, 0.1f,
       {{0.09f, 1}, {0.02f, 2}, {0.05f, 2}, {0.26f, 5}, {0.5f, 9}, {0.0f, 10}}},
  };
  for (const auto& r : roles) {
    NetGame::Reset();
    netSecondsPerTurn = r.turnSeconds;
    netIsClient = r.client;
    netIsHost = !r.client;
    netIsDedicated = !r.client;
    netHostIndex = r.client ? -1 : 0;
    hostPlayingMask = hostNextPlayingMask = 0;  // nobody plays on the dedicated server
    NetTurns().clientHostTurnNumber = r.client ? 1 : 0;  // the client has its first update
    Skarnel::Init();
    for (const Step& s : r.steps) {
      Skarnel::Update(s.dt, s.dt);
      const uint32_t got = r.client ? NetTurns().clientTurnNumber : NetGame::GetTurnNumber();
      EXPECT_EQ(got, s.after) << r.role << " dt " << s.dt;
    }
    Skarnel::Cleanup();
  }
  // The game state's tear-down releases what Init made beside the mission.
  OrdnanceTowCable::PlatformCleanup();
  OrdnanceGrapplingHook::PlatformCleanup();
  netIsClient = true;
  netIsHost = true;
  netIsDedicated = false;
  netEnabled = false;
  netSecondsPerTurn = 0.05f;
  hostPlayingMask = hostNextPlayingMask = 1;
}

TEST_F(AppSkarnel, MachineWithoutHostCountsTheMatchEndEveryFrame) {
  // Only the host waits for simulated turns; a machine that is no host counts every frame, and
  // so does a relay host, which simulates no turn: its sides come with the primary's full
  // states. (A state entry without a network session makes the machine the host: the role is
  // taken away after it.)
  for (const bool relay : {false, true}) {
    SCOPED_TRACE(relay ? "relay" : "client");
    StartMission();
    netIsHost = false;
    netHostIndex = relay ? 1 : -1;
    netEnabled = relay;
    NetGameP::GetHostMode(1) = relay ? 1 : 3;
    Side(2).SetReinforcementCount(0);
    int frames = 0;
    while (!Skarnel::IsGameOver() && frames < 200) {
      EXPECT_EQ(Frame(), 0);
      ++frames;
    }
    EXPECT_TRUE(Skarnel::IsGameOver());
    EXPECT_EQ(frames, 120);  // 2 s in frames of 1/60 s
    netEnabled = false;
    NetGameP::GetHostMode(1) = 3;
    counter.DeactivateThread();
    GameState::SetState(0);
    GameState::Update();
  }
}

// ---- the end of the match ----

TEST_F(AppSkarnel, SideAtZeroEndsTheMatchTwoSecondsOfTurnFramesLater) {
  gCommandLine.gLogFinalScore = true;
  StartMission("kor1a_con");
  Side(1).SetName("Republic");
  Side(2).SetName("CIS");
  Side(1).SetReinforcementCount(120);
  for (int frame = 1; frame < 60; ++frame) Frame();
  Side(2).SetReinforcementCount(0);

  // Count the delay down as the loop must: the frame's game time, in frames with a turn.
  float delay = 2.0f;
  int frame = 60;
  int endFrame = 0;
  float gameTimeCounted = 0.0f;
  for (; frame < 600 && !endFrame; ++frame) {
    Skarnel::sPauseMode = frame >= 80 && frame < 100;  // 20 paused frames do not count
    const bool turn = Frame() > 0;
    EXPECT_EQ(turn, frame < 80 || frame >= 100) << frame;
    if (turn) {
      delay -= GameState::sDeltaTime;
      gameTimeCounted += GameState::sDeltaTime;
    }
    EXPECT_EQ(Skarnel::IsGameOver(), delay <= 0.0f) << "frame " << frame;
    if (Skarnel::IsGameOver()) endFrame = frame;
  }
  ASSERT_NE(endFrame, 0);
  EXPECT_NEAR(gameTimeCounted, 2.0f, 0.02f);
  EXPECT_GE(endFrame, 60 + 120 + 20 - 1);  // the paused frames pushed the end back
  Skarnel::sPauseMode = false;

  // The final-score line: date, time, mission, seconds, "Kill", then each side.
  const std::string log = ReadFile("finalscore.log");
  int month = 0, day = 0, year = 0, hour = -1, minute = -1, second = -1, used = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "%d/%d/%d %2d:%2d:%2d%n", &month, &day, &year, &hour,
                        &minute, &second, &used),
            6)
      << log;
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 2000) << log;
  EXPECT_TRUE(hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0) << log;
  EXPECT_EQ(log[used - 9], ' ');  // one blank between date and time, "%H:%M:%S" is 8 wide
  const int seconds = static_cast<int>(Skarnel::GetMissionTime());
  EXPECT_EQ(log.substr(used),
            "\tkor1a_con\t" + std::to_string(seconds) + "\tKill\tRep@4P\t120\tCIS@14 \t0\n");

  // The match ends once: later frames add no line.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(ReadFile("finalscore.log"), log);
}

// A mission whose script gives its sides no reinforcements has none to play: both sides are at
// zero from its first turn, and the match ends once the two seconds of its delay have run.
TEST_F(AppSkarnel, AMissionThatGivesNoReinforcementsEndsAfterItsDelay) {
  GameStateSetup::SetLevelReader([](const char* name, const uint32_t* subLevels, uint32_t count) {
    if (std::strcmp(name, "MISSION.lvl") == 0) {
      LuaScriptFactory::Remove("kor1a_bare");
      script_test::ReadScript(script_test::ScriptChunk("kor1a_bare", "function ScriptInit() end"), true);
    }
    return ReadOnlyTheScripts(name, subLevels, count);
  });
  StartMission("kor1a_bare");
  EXPECT_EQ(SpawnManager::GetTeamsAtZero(), SpawnManager::kTeam1AtZero | SpawnManager::kTeam2AtZero);
  for (int frame = 0; frame < 600 && !Skarnel::IsGameOver(); ++frame) Frame();
  ASSERT_TRUE(Skarnel::IsGameOver());
  EXPECT_GE(Skarnel::GetMissionTime(), 2.0f);
  EXPECT_LE(Skarnel::GetMissionTime(), 2.05f);
  LuaScriptFactory::Remove("kor1a_bare");
}

// The match-end delay follows the game clock whatever the frame length: the match ends once
// two seconds of it have run, and the final score says 2.
TEST_F(AppSkarnel, MatchEndDelayFollowsTheGameClock) {
  gCommandLine.gLogFinalScore = true;
  for (uint64_t micros : {30u, 1000u, 40000u}) {
    SCOPED_TRACE(micros);
    std::filesystem::remove(folder / "finalscore.log");
    StartMission("kor1a_con");
    Side(2).SetReinforcementCount(0);
    const float start = Skarnel::GetMissionTime();
    for (int frame = 0; frame < 100000000 && !Skarnel::IsGameOver(); ++frame) {
      clock.Advance(micros);
      GameState::Update();
    }
    ASSERT_TRUE(Skarnel::IsGameOver());
    const float ran = Skarnel::GetMissionTime() - start;
    EXPECT_GE(ran, 2.0f);
    EXPECT_LE(ran, 2.02f);
    EXPECT_NE(ReadFile("finalscore.log").find("\tkor1a_con\t2\tKill\t"), std::string::npos)
        << ReadFile("finalscore.log");
    GameState::SetState(0);
    GameState::Update();
  }
}

// The interface script's "leave for the shell" ends the mission.
TEST_F(AppSkarnel, ScriptQuitToShellReturnsToTheShell) {
  StartMission();
  ASSERT_NE(Skarnel::ifScript, nullptr);
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_EQ(GameState::GetState(), GameState::kMissionHash);
  EXPECT_EQ(LuaHelper::DoString(Skarnel::ifScript->GetState(), "ScriptCB_QuitToShell()"), 0);
  Frame();  // the request is seen
  Frame();  // the state changes
  EXPECT_EQ(GameState::GetState(), GameState::kShellHash);
}

// A mission whose start-up script asks for the mission again, or for another state, before the
// mission has played a turn is refused with one warning: granted, the mission would load itself
// again and again without end. Once it has played, its scripts' requests are granted.
TEST_F(AppSkarnel, AMissionThatAsksToLeaveOrEnterAgainBeforeItsFirstTurnIsRefused) {
  struct Restore {
    Lua_Callbacks::Services services;
    ~Restore() {
      Lua_Callbacks::SetServices(services);
      LuaScriptFactory::Remove("kor1a_again");
    }
  } restore{Lua_Callbacks::GetServices()};
  AppScriptServices::Install();  // as the shell installs them
  struct Case {
    const char* call;
    uint32_t state;  // the state it asks for
  };
  static const Case cases[] = {
      {"ScriptCB_RestartMission()", GameState::kMissionHash},
      {"SetState(\"mission\")", GameState::kMissionHash},
      {"SetState(\"shell\")", GameState::kShellHash},
  };
  static const Case* current = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    current = &c;
    GameStateSetup::SetLevelReader([](const char* name, const uint32_t* subLevels, uint32_t count) {
      if (std::strcmp(name, "MISSION.lvl") == 0) {
        LuaScriptFactory::Remove("kor1a_again");
        const std::string call = current->call;
        script_test::ReadScript(script_test::ScriptChunk("kor1a_again",
                                                         "function ScriptInit() SetReinforcementCount(1, 100) "
                                                         "SetReinforcementCount(2, 100) print(\"again: init\") " +
                                                             call + " " + call + " end"),
                                true);
      }
      return ReadOnlyTheScripts(name, subLevels, count);
    });
    LogCapture log;
    StartMission("kor1a_again");
    for (int frame = 0; frame < 5; ++frame) Frame();
    EXPECT_EQ(GameState::GetState(), GameState::kMissionHash);
    EXPECT_EQ(log.CountOf("again: init"), 1);
    EXPECT_EQ(log.CountOf("the mission \"kor1a_again\" asked to leave or to start again before it played a turn; "
                          "refused"),
              1);
    // The mission has played: the same request from its interface script is granted.
    ASSERT_NE(Skarnel::ifScript, nullptr);
    EXPECT_EQ(LuaHelper::DoString(Skarnel::ifScript->GetState(), c.call), 0);
    EXPECT_TRUE(GameState::_bDoChangeState);
    EXPECT_EQ(GameState::mNextStateHash, c.state);
    GameState::SetState(0);
    Frame();
  }
}

// A full disk loses the record with a warning, and never leaves part of one in the file.
TEST_F(AppSkarnel, AFinalScoreTheDiskCannotTakeIsSaid) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fill";
  gCommandLine.gLogFinalScore = true;
  std::filesystem::create_symlink("/dev/full", folder / "finalscore.log");  // every write fails
  StartMission("kor1a_con");
  Side(2).SetReinforcementCount(0);
  LogCapture log;
  for (int frame = 0; frame < 400 && !Skarnel::IsGameOver(); ++frame) Frame();
  ASSERT_TRUE(Skarnel::IsGameOver());
  EXPECT_TRUE(log.Contains("finalscore.log cannot be written")) << log.Count();
}

TEST_F(AppSkarnel, NoFinalScoreLogWithoutTheSwitch) {
  StartMission();
  Side(1).SetReinforcementCount(0);
  for (int frame = 0; frame < 200 && !Skarnel::IsGameOver(); ++frame) Frame();
  EXPECT_TRUE(Skarnel::IsGameOver());
  EXPECT_FALSE(std::filesystem::exists(folder / "finalscore.log"));
}

struct ScoreCase {
  const char* name;
  float defeat1, defeat2;  // the sides' defeat timers
  int count1, count2;
  const char* tail;        // the line after the mission time
};

class AppSkarnelScore : public AppSkarnel, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(AppSkarnelScore, FinalScoreLineEndsAsTheSidesStand) {
  const ScoreCase& c = GetParam();
  StartMission("a_mission_name");
  Side(1).SetName("Al");  // shorter than three characters: taken whole
  Side(2).SetName("Empire");
  Side(1).SetReinforcementCount(c.count1);
  Side(2).SetReinforcementCount(c.count2);
  Side(1).SetDefeatTimer(c.defeat1);
  Side(2).SetDefeatTimer(c.defeat2);
  char text[256];
  ASSERT_TRUE(Skarnel::FormatFinalScore(text, sizeof text));
  const std::string s = text;
  const size_t at = s.find("\ta_mission_name\t");
  ASSERT_NE(at, std::string::npos) << s;
  const std::string rest = s.substr(at + std::strlen("\ta_mission_name\t"));
  EXPECT_EQ(rest.substr(rest.find('\t')), c.tail);

  char small[20];
  EXPECT_FALSE(Skarnel::FormatFinalScore(small, sizeof small));  // refused, never overrun
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppSkarnelScore,
    // The skill levels of the medium preference: 4 for the player's side, 14 for the other.
    ::testing::Values(ScoreCase{"Kill", 1.0f, 1.0f, 5, 0, "\tKill\tAl@4P\t5\tEmp@14 \t0\n"},
                      ScoreCase{"Team1Timer", 0.0f, 1.0f, 0, 9, "\tCap\tAl@4P\t0\tEmp@14 \t9\n"},
                      ScoreCase{"Team2Timer", 1.0f, -0.5f, 3, 4, "\tCap\tAl@4P\t3\tEmp@14 \t4\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- pause ----

TEST_F(AppSkarnel, PauseFreezesTheGameClockWhileFramesGoOn) {
  StartMission();
  Side(2).SetReinforcementCount(0);
  for (int frame = 0; frame < 30; ++frame) Frame();
  const float missionTime = Skarnel::GetMissionTime();
  const uint64_t systemBefore = GameState::_SystemTimeBase.Counter();
  const int turnsBefore = counter.turns;

  Skarnel::Pause();
  // Five seconds of frames: the game clock, the turns and the match-end delay stand still.
  for (int frame = 0; frame < 300; ++frame) Frame();
  EXPECT_EQ(Skarnel::GetMissionTime(), missionTime);
  EXPECT_EQ(GameState::sDeltaTime, 0.0f);
  EXPECT_GT(GameState::sSystemDeltaTime, 0.0f);
  EXPECT_GE(GameState::_SystemTimeBase.Counter() - systemBefore, 300 * kFrameMicros - 300);
  EXPECT_EQ(counter.turns, turnsBefore);
  EXPECT_FALSE(Skarnel::IsGameOver());

  Skarnel::Resume();
  Frame();
  EXPECT_GT(Skarnel::GetMissionTime(), missionTime);
  EXPECT_EQ(counter.turns, turnsBefore + 1);
}

// ---- attract mode ----

// The notice group on the screen whose text is the localized text of key; null if none.
const VuvScreenGroupElement* NoticeOn(const VuvInterfaceScreen& screen, uint32_t key) {
  const uint16_t* want = LocalizeDB::Find(key, false);
  if (want == nullptr) return nullptr;
  for (const VuvInterfaceElement* group : screen.GetGroups()) {
    for (const VuvInterfaceElement* child : static_cast<const VuvGroupElement*>(group)->GetChildren()) {
      if (child->IsText() && static_cast<const VuvTextElement*>(child)->GetText() ==
                                 std::u16string(reinterpret_cast<const char16_t*>(want))) {
        return static_cast<const VuvScreenGroupElement*>(group);
      }
    }
  }
  return nullptr;
}
constexpr uint32_t kAttractNoticeKey = 0x74ECA16F;
constexpr uint32_t kWaitNoticeKey = 0xCF273B03;

// The two notices' texts in the text table the next state reads from.
void ReadNoticeTexts() {
  ChunkWriter w;
  WriteLocalize(w, {{"english",
                     {LocalizeRecord{kAttractNoticeKey, u"Demonstration", -1},
                      LocalizeRecord{kWaitNoticeKey, u"Waiting for players", -1}}}});
  const std::vector<uint8_t> bytes = w.Data();
  VekMemChunk chunk(bytes.data(), bytes.size());
  LocalizeDB::Reset();
  LocalizeDB::SetSkipCount(0);
  LocalizeDB::ForceLanguageID(0);
  LocalizeDB::Read(chunk);
}

// A demonstration mission says so in the middle of every view while it runs; a mission played
// shows no such notice.
TEST_F(AppSkarnel, AttractModeMissionShowsItsNoticeInEveryView) {
  for (const bool attract : {false, true}) {
    SCOPED_TRACE(attract);
    gAttractMode = attract;
    ReadNoticeTexts();
    StartMission();
    const VuvScreenGroupElement* notice = NoticeOn(*VuvInterfaceScreen::ForView(0), kAttractNoticeKey);
    ASSERT_EQ(notice != nullptr, attract);
    if (attract) {
      EXPECT_TRUE(notice->mVisible);
      EXPECT_FLOAT_EQ(notice->mScreenX, 0.5f);
      EXPECT_FLOAT_EQ(notice->mScreenY, 0.5f);
    }
    EXPECT_EQ(NoticeOn(*VuvInterfaceScreen::ForView(1), kAttractNoticeKey), nullptr);  // one view
    GameState::SetState(0);
    Frame();
    EXPECT_EQ(NoticeOn(*VuvInterfaceScreen::ForView(0), kAttractNoticeKey), nullptr);
  }
  LocalizeDB::Reset();
  LocalizeDB::ResetLanguage();
}

// In a network game the wait notice shows in the middle of the screen exactly while the game
// is not ready to play, its alpha pulsing once a second; the mission's end takes it away.
TEST_F(AppSkarnel, NetworkWaitNoticeShowsWhileTheGameIsNotReady) {
  ReadNoticeTexts();
  StartMission();
  const VuvScreenGroupElement* notice = nullptr;
  for (const VuvInterfaceElement* group : VuvInterfaceScreen::s_screenFull.GetGroups()) {
    notice = static_cast<const VuvScreenGroupElement*>(group);
  }
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->mVisible);  // no network game: never shown
  netEnabled = true;
  netIsHost = false;
  netHostIndex = -1;
  struct Case {
    uint32_t hostTurn;  // the client's first update from the host: 0 none yet
    bool shown;
  };
  for (const Case c : {Case{0, true}, Case{0, true}, Case{1, false}, Case{0, true}}) {
    NetTurns().clientHostTurnNumber = c.hostTurn;
    const float phase = Skarnel::mWaitTimer;
    Skarnel::Update(0.3f, 0.3f);
    EXPECT_EQ(notice->mVisible, c.shown);
    if (c.shown) {
      EXPECT_EQ(NoticeOn(VuvInterfaceScreen::s_screenFull, kWaitNoticeKey), notice);
      for (const VuvInterfaceElement* text : notice->GetChildren()) {
        EXPECT_EQ(text->mColor.a, Skarnel::WaitNoticeAlpha(phase));
      }
    }
  }
  netEnabled = false;
  netIsHost = true;
  netHostIndex = 0;
  NetTurns().clientHostTurnNumber = 0;
  GameState::SetState(0);
  Frame();
  EXPECT_EQ(VuvInterfaceScreen::s_screenFull.GetGroups().GetCount(), 0);
  LocalizeDB::Reset();
  LocalizeDB::ResetLanguage();
}

// A dedicated server shows its title over the two sides' names (green, then red), the group
// drifting over the screen as the notice's triangle wave places it, the map and the sides'
// strip drifting with it; a machine that plays shows none. The mission's end takes it away.
TEST_F(AppSkarnel, DedicatedServerShowsItsDriftingNotice) {
  // The mission is set up on a machine that plays no part of its own.
  struct DedicatedMission : GameState::Services {
    bool dedicated = false;
    void MissionInit() override {
      netIsClient = !dedicated;
      netEnabled = dedicated;  // a network game's server
      GameState::Services::MissionInit();
    }
  } services;
  GameState::SetServices(&services);
  for (const bool dedicated : {false, true}) {
    SCOPED_TRACE(dedicated);
    services.dedicated = dedicated;
    StartMission();
    VuvInterfaceElement* title = VuvInterfaceElement::Find("DedicatedTitleText");
    ASSERT_EQ(title != nullptr, dedicated);
    if (dedicated) {
      const VuvScreenGroupElement* notice = nullptr;
      for (const VuvInterfaceElement* group : VuvInterfaceScreen::s_screenFull.GetGroups()) {
        for (const VuvInterfaceElement* child : static_cast<const VuvGroupElement*>(group)->GetChildren()) {
          if (child == title) notice = static_cast<const VuvScreenGroupElement*>(group);
        }
      }
      ASSERT_NE(notice, nullptr);
      std::vector<VuvColor> colours;
      for (const VuvInterfaceElement* child : notice->GetChildren()) {
        if (child != title) colours.push_back(child->mColor);
      }
      EXPECT_EQ(colours, (std::vector<VuvColor>{VuvColor::GREEN, VuvColor(255, 0, 0, 255)}));
      for (int frame = 0; frame < 3; ++frame) Frame();
      EXPECT_TRUE(notice->mVisible);
      EXPECT_NE(Skarnel::sDedicatedMsgPos[0], 0.0f);
      EXPECT_FLOAT_EQ(notice->mMatrix.GetTranslation().x, Skarnel::sDedicatedMsgPos[0]);
      EXPECT_FLOAT_EQ(notice->mMatrix.GetTranslation().y, Skarnel::sDedicatedMsgPos[1]);
      // The sides' counts beside it follow the match.
      TeamDisplay* team = TeamDisplay::Instance(0);
      ASSERT_NE(team, nullptr);
      EXPECT_TRUE(team->IsShown());
      EXPECT_TRUE(team->GetGroup().mVisible);
      int count = 0, start = 0;
      float countdown = 0.0f;
      Side(1).GetReinforcements(&count, &start, &countdown);
      const std::string digits = std::to_string(count);
      EXPECT_EQ(team->mTeams[0].count.GetText(), std::u16string(digits.begin(), digits.end()));
      // The map and the sides' strip drift with the notice, each keeping its own layout: the
      // strip stands 180 x k below the notice's place, the map (laid out by its own task) is
      // handed the notice's place each frame.
      MapDisplay* map = MapDisplay::Instance(0);
      ASSERT_NE(map, nullptr);
      for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const VekVector3 noticeBefore = notice->mMatrix.GetTranslation();
        Frame();
        const VekVector3 noticeAt = notice->mMatrix.GetTranslation();
        ASSERT_NE(noticeAt.x, noticeBefore.x);
        EXPECT_FLOAT_EQ(map->GetPlacementX(), noticeAt.x);
        EXPECT_FLOAT_EQ(map->GetPlacementY(), noticeAt.y);
        const VekVector3 strip = team->GetGroup().mMatrix.GetTranslation();
        EXPECT_FLOAT_EQ(strip.x, noticeAt.x);
        EXPECT_FLOAT_EQ(strip.y, 180.0f * MapDisplay::LayoutScale() + noticeAt.y);
      }
    }
    GameState::SetState(0);
    Frame();
    EXPECT_EQ(VuvInterfaceElement::Find("DedicatedTitleText"), nullptr);
  }
  GameState::SetServices(nullptr);
  netIsClient = true;
  netEnabled = false;
}

// A session's mission load makes its object-state maps ready: a hundred wait on the free list,
// and on a machine that runs a host world each playing slot holds two fresh maps of its own
// (taken from that list) before the first update is written; a slot that does not play, or a
// plain client's slot, holds none.
TEST_F(AppSkarnel, SessionMissionLoadReadiesTheObjectStateMaps) {
  struct Seen {
    int freeMaps = 0;
    NetObjStateMap* acked[3] = {};
    NetObjStateMap* pending[3] = {};
    bool fresh[3] = {};  // both maps at turn -1, unlinked, empty
    bool heldAlsoFree = false;  // a slot's map is on the free list as well
  };
  struct SessionMission : GameState::Services {
    bool host = true;
    Seen seen;
    void MissionInit() override {
      netEnabled = true;
      netIsHost = host;
      netHostIndex = host ? 0 : -1;
      hostPlayingMask = hostNextPlayingMask = 0b101;  // slots 0 and 2 play, slot 1 does not
      netCurMaxPlayers = 3;
      GameState::Services::MissionInit();
    }
    void MissionPostLoad() override {
      GameState::Services::MissionPostLoad();
      seen = Seen{};
      for (const NetObjStateMap* map = NetObjStateMap::topFree; map; map = map->mNextFree) ++seen.freeMaps;
      const auto fresh = [](const NetObjStateMap* map) {
        return map && map->mTurn == NetObjStateMap::kNoTurn && map->mNextFree == nullptr &&
               std::all_of(std::begin(map->mStates), std::end(map->mStates),
                           [](const NetObjState* s) { return s == nullptr; });
      };
      for (int slot = 0; slot < 3; ++slot) {
        const NetPlayer* player = NetGame::GetPlayer(slot);
        seen.acked[slot] = player->mAckedStates;
        seen.pending[slot] = player->mPendingStates;
        seen.fresh[slot] = fresh(player->mAckedStates) && fresh(player->mPendingStates);
        for (const NetObjStateMap* map = NetObjStateMap::topFree; map; map = map->mNextFree) {
          if (map == player->mAckedStates || map == player->mPendingStates) seen.heldAlsoFree = true;
        }
      }
    }
  } services;
  GameState::SetServices(&services);
  for (const bool host : {true, false}) {
    SCOPED_TRACE(host ? "host" : "client");
    services.host = host;
    StartMission();
    const Seen& seen = services.seen;
    // Every map the session holds at the load came from the hundred: the list keeps the rest.
    EXPECT_GE(seen.freeMaps, host ? 96 : 100);
    for (int slot = 0; slot < 3; ++slot) {
      SCOPED_TRACE(slot);
      const bool holds = host && slot != 1;
      EXPECT_EQ(seen.fresh[slot], holds);
      EXPECT_EQ(seen.acked[slot] != nullptr, holds);
      EXPECT_EQ(seen.pending[slot] != nullptr, holds);
    }
    // Four distinct maps: none given twice.
    EXPECT_FALSE(seen.heldAlsoFree);
    if (host) {
      const std::vector<NetObjStateMap*> held{seen.acked[0], seen.pending[0], seen.acked[2], seen.pending[2]};
      for (size_t i = 0; i < held.size(); ++i) {
        for (size_t j = i + 1; j < held.size(); ++j) EXPECT_NE(held[i], held[j]);
      }
    }
    GameState::SetState(0);
    Frame();
    // The mission's end hands the slots' maps back.
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(NetGame::GetPlayer(slot)->mAckedStates, nullptr);
  }
  GameState::SetServices(nullptr);
  netIsClient = true;
  netIsHost = true;
  netHostIndex = -1;
  netEnabled = false;
  netCurMaxPlayers = 1;
  hostPlayingMask = hostNextPlayingMask = 1;
}

TEST_F(AppSkarnel, AttractModeMissionEndsAfterNinetySecondsOfGameTime) {
  gAttractMode = true;
  StartMission();  // its first frame takes a little of the 90 s
  EXPECT_FLOAT_EQ(Skarnel::mAttractModeTime, 90.0f - GameState::sDeltaTime);
  for (int second = 1; second <= 89; ++second) {
    Skarnel::Update(1.0f, 1.0f);
    ASSERT_FALSE(Skarnel::IsGameOver()) << second;
  }
  EXPECT_EQ(GameState::mNextStateHash, 0u);
  Skarnel::Update(1.0f, 1.0f);
  EXPECT_TRUE(Skarnel::IsGameOver());
  EXPECT_EQ(GameState::mNextStateHash, GameState::kShellHash);
  GameState::SetState(0);
  GameState::Update();
  EXPECT_FALSE(gAttractMode);  // the mission's end ends attract mode
}

// ---- quitting ----

TEST_F(AppSkarnel, QuittingAMetagameBattleLosesItForThePlayersSide) {
  StartMission();
  Skarnel::mbMetagameRules = true;
  Skarnel::sQuitRequested = true;
  Frame();  // the player is on side 1
  EXPECT_TRUE(Skarnel::mLastGameResultsValid);
  EXPECT_FALSE(Skarnel::mTeam1WonLastGame);
  EXPECT_EQ(GameState::mNextStateHash, GameState::kShellHash);
}

// ---- value checkpoints ----

std::string ReadValues(const std::filesystem::path& folder, char stream, int cycle) {
  char name[64];
  std::snprintf(name, sizeof name, "values_%c_%d.dat", stream, cycle);
  return ReadRecordFile(folder / name);
}

// Builds the expected bytes of a stream.
struct Expect {
  std::string bytes;
  Expect& L(const char* letters) {
    bytes += letters;
    return *this;
  }
  template <class T>
  Expect& V(T value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  // The input devices' values of one frame as a headless run's silent devices give them: the
  // keyboard's poll result, its checkpoint word, its key state and caps lock, then the mouse's
  // poll and read results, its motion (x, y, wheel), its free pointer (none: five zero words)
  // and its buttons.
  Expect& Input() {
    V(uint32_t{0}).V(uint32_t{321});
    bytes.append(256, '\0');
    V(uint8_t{0});
    V(uint32_t{0}).V(uint32_t{0}).V(int32_t{0}).V(int32_t{0}).V(int32_t{0});
    for (int i = 0; i < 5; ++i) V(int32_t{0});
    V(uint32_t{0});
    return *this;
  }
  // Voice chat's counts of one frame (participants, packets drained, refused, delivered and
  // sent), all 0 in a headless run, which has no participant.
  Expect& VoiceChat() {
    for (int i = 0; i < 5; ++i) V(uint32_t{0});
    return *this;
  }
};

// The state machine frames every mission frame with "d", the journalled clock reading (8
// bytes), the frame time and "e" before it, and "a" and the frame update's values after it.
// The position of the mission frame's first value in the frame that holds dt at or after from.
size_t MissionFrameStart(const std::string& bytes, size_t from, float dt) {
  const std::string prefix = std::string(reinterpret_cast<const char*>(&dt), sizeof dt) + "e";
  const size_t at = bytes.find(prefix, from);
  return at == std::string::npos ? at : at + prefix.size();
}

TEST_F(AppSkarnel, FrameCheckpointsReachTheValueStreamInOrder) {
  StartMission();
  Frame();
  const uint32_t global = 0x1234ABCDu;
  VekRandom::_Global.SetState(global);
  const uint32_t sim = VekRandom::_Sim.GetState();
  const int cycle = VekValues::Cycle();
  VekValues::Begin(kValuesWrite, kValuesWrite, kValuesOff);
  Frame();
  const float dt = GameState::sDeltaTime;
  VekValues::End();

  Expect mission;
  mission.L("bcd").V(global);  // after the sound update
  mission.VoiceChat();         // voice chat's frame counts: nobody in a headless run
  mission.V(global);           // after the frame's start
  mission.Input();                       // the local input of the frame's move
  mission.V(global).V(global);           // after the host's turns, after the client world
  // The save machine's own X and Y around the interface update, then at the end.
  mission.L("abXY").V(global).L("XY").V(global);
  const std::string bytes = ReadValues(folder, 'f', cycle);
  ASSERT_EQ(bytes.substr(0, 1), "d");
  const size_t at = MissionFrameStart(bytes, 9, dt);
  ASSERT_EQ(at, 14u);
  EXPECT_EQ(bytes.substr(at, mission.bytes.size()), mission.bytes);
  EXPECT_EQ(bytes.substr(at + mission.bytes.size(), 1), "a");  // the state machine again
  // The frame's turn as the host journals it (the playing mask, then the player's actions,
  // input mode and four axes), then the simulation generator before the turn runs.
  const ProcessedInputs& move = *NetGame::GetJoystick(0);
  Expect turn;
  turn.V(uint64_t{1}).V(move.word & ~ProcessedInputs::kMouseModeMask);
  turn.V(move.word & ProcessedInputs::kMouseModeMask);
  for (float axis : move.axes) turn.V(axis);
  EXPECT_EQ(ReadValues(folder, 'l', cycle), turn.V(sim).bytes);
}

// With no end music the banner stays for the end display's 5 s delay, counted in the frames
// after the match (which run no task lists), not for the mission's 7 s end timer.
TEST_F(AppSkarnel, GameOverEndsWithTheEndDisplaysDelay) {
  StartMission();
  Side(1).SetReinforcementCount(0);
  while (!Skarnel::IsGameOver()) Frame();
  ASSERT_TRUE(EndDisplay::IsShown());
  float shown = 0.0f;
  for (int frame = 0; frame < 600 && !Skarnel::sShowStats; ++frame) {
    Frame();
    shown += GameState::sSystemDeltaTime;
  }
  ASSERT_TRUE(Skarnel::sShowStats);
  EXPECT_FALSE(EndDisplay::IsShown());
  EXPECT_GE(shown, 5.0f - 2.0f * GameState::sSystemDeltaTime);
  EXPECT_LE(shown, 5.0f + 2.0f * GameState::sSystemDeltaTime);
  EXPECT_GT(endTimer, 1.5f);
}

TEST_F(AppSkarnel, GameOverCheckpointsLeadToTheStatisticsScreen) {
  StartMission();
  // End music that plays on keeps the end display up: the mission's end timer decides.
  EndDisplay::sMusicPlaying = [](uint32_t) { return true; };
  struct Restore {
    ~Restore() { EndDisplay::sMusicPlaying = nullptr; }
  } restore;
  ASSERT_NE(EndDisplay::sInstance, nullptr);
  EndDisplay::sInstance->SetVictoryMusic(0, "end_music");
  EndDisplay::sInstance->SetDefeatMusic(0, "end_music");
  Side(1).SetReinforcementCount(0);
  while (!Skarnel::IsGameOver()) Frame();
  EXPECT_FLOAT_EQ(endTimer, 7.0f - GameState::sSystemDeltaTime);
  // The end display plays for 7 s of system time; stop one frame short of its end.
  while (endTimer > GameState::sSystemDeltaTime) Frame();
  ASSERT_FALSE(Skarnel::sShowStats);

  const uint32_t global = VekRandom::_Global.GetState();
  const int cycle = VekValues::Cycle();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  Frame();
  const float dt = GameState::sDeltaTime;
  const float systemDt = GameState::sSystemDeltaTime;
  ASSERT_TRUE(Skarnel::sShowStats);
  Frame();  // the statistics screen: done at once headless, back to the shell
  const float statsDt = GameState::sDeltaTime;  // frames differ by a tick now and then
  VekValues::End();

  // The last frame of the end display: the world stands still, the end timer runs out; the
  // end display's finished flag passes through the journal.
  Expect last;
  last.L("bcd").V(global).VoiceChat().V(global).Input().L("XY").V(global).L("XY");
  last.V(systemDt).V(false).L("yz").V(global);
  const std::string bytes = ReadValues(folder, 'f', cycle);
  const size_t first = MissionFrameStart(bytes, 0, dt);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(bytes.substr(first, last.bytes.size()), last.bytes);
  // The statistics frame records "a" and hands over to the statistics screen.
  const size_t second = MissionFrameStart(bytes, first + last.bytes.size(), statsDt);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(bytes.substr(second, 2), "aa");  // the mission's a, then the state machine's
  EXPECT_FALSE(Skarnel::sShowStats);
  EXPECT_EQ(GameState::mNextStateHash, GameState::kShellHash);
}

// Once the end display gives way to the statistics screen, every sound stops and the mission's
// ambient music of the stage its sides reached plays again under the statistics.
TEST_F(AppSkarnel, StatisticsScreenPlaysTheMissionsAmbientMusicAgain) {
  StartMission();
  VoiceOverManager* voice = VoiceOverManager::Get();
  ASSERT_NE(voice, nullptr);
  // The stage the match ends in depends on the sides' reinforcements: the same music in each.
  for (int team = 0; team < 2; ++team) {
    for (int stage = 0; stage < VoiceOverManager::kStageCount; ++stage) {
      voice->SetAmbientMusic(team, 0, "amb_music", VoiceOverManager::GameStage(stage));
    }
  }
  static std::vector<uint32_t> played;
  played.clear();
  void (*const programs)(uint32_t) = VoiceOverManager::sMusicPlay;
  VoiceOverManager::sMusicPlay = [](uint32_t music) { played.push_back(music); };
  struct Restore {
    void (*hook)(uint32_t);
    ~Restore() { VoiceOverManager::sMusicPlay = hook; }
  } restore{programs};

  Side(1).SetReinforcementCount(0);
  while (!Skarnel::IsGameOver()) Frame();
  for (int frame = 0; frame < 600 && !Skarnel::sShowStats; ++frame) {
    played.clear();
    Frame();
  }
  ASSERT_TRUE(Skarnel::sShowStats);
  EXPECT_EQ(played, std::vector<uint32_t>{VekHash("amb_music").Get()});
}

// The voice-chat participants that exist when a mission starts (a network game's) speak for the
// players of their viewports from its first frame on.
// A two-view mission keeps its two views through the set-up: the spawn rules are told of two
// local players.
TEST_F(AppSkarnel, ATwoViewMissionGivesTheSpawnRulesTwoLocalPlayers) {
  Skarnel::mNumCameras = 2;
  StartMission();
  EXPECT_EQ(Skarnel::mNumCameras, 2);
  EXPECT_EQ(SpawnManager::sSession.localPlayers, 2);
  GameState::SetState(0);
  Frame();
  Skarnel::mNumCameras = 1;
}

// The bots a hosted session lets spawn are the session's count: the command line gives the
// first, and the lobby (or a replay's record) may set another before a mission starts.
TEST_F(AppSkarnel, TheSpawnRulesTakeTheSessionsBotCountNotOnlyTheCommandLines) {
  StartMission();
  EXPECT_EQ(SpawnManager::sSession.botLimit, gCommandLine.netNumBots);
  GameState::SetState(0);
  Frame();
  netNumBots = 5;  // the lobby's setting
  StartMission();
  EXPECT_EQ(SpawnManager::sSession.botLimit, 5);
  GameState::SetState(0);
  Frame();
  netNumBots = gCommandLine.netNumBots;
}

// Each view of a mission has its pause menu running from the set-up on, whatever count of
// views the state before it had: a split screen opened after a one-view state runs both, and a
// one-view mission after a split screen runs only the first.
TEST_F(AppSkarnel, EveryViewOfTheMissionRunsItsPauseMenuWhateverTheStateBeforeHad) {
  for (const int views : {1, 2, 1}) {
    SCOPED_TRACE(views);
    Skarnel::mNumCameras = views;
    StartMission();
    EXPECT_TRUE(PauseMenu::Instance(0).IsThreadActive());
    EXPECT_EQ(PauseMenu::Instance(1).IsThreadActive(), views == 2);
    GameState::SetState(0);
    Frame();
  }
  Skarnel::mNumCameras = 1;
}

TEST_F(AppSkarnel, VoiceChatParticipantsTakeTheirViewportsPlayersAtTheMissionsStart) {
  PlayerChat* first = new PlayerChat();   // deleted with voice chat at the state's clean-up
  PlayerChat* second = new PlayerChat();
  ASSERT_EQ(first->GetID(), -1);
  StartMission();
  EXPECT_EQ(first->GetID(), NetGame::GetLocalIndex(0));
  EXPECT_EQ(second->GetID(), NetGame::GetLocalIndex(1));
  EXPECT_NE(first->GetID(), second->GetID());
}

// A mission left for a shell that opens on a network-cable error switches networking off, for
// the next session too; any other end of a mission leaves the next session's choice alone.
TEST_F(AppSkarnel, AMissionLeftForANetworkCableErrorSwitchesNetworkingOff) {
  for (const bool cableError : {false, true}) {
    SCOPED_TRACE(cableError);
    StartMission();
    netEnabledNext = true;
    NetSetup::SetInNetGame(true);
    if (cableError) ShellLoop::SetNetCableErrorOnEnter(nullptr);
    GameState::SetState(0);
    Frame();
    ASSERT_EQ(GameState::GetState(), 0u);
    EXPECT_EQ(netEnabledNext, !cableError);
    EXPECT_EQ(NetSetup::InNetGame(), !cableError);
    EXPECT_FALSE(netEnabled);
    ShellLoop::mbNetCableErrorOnEnter = false;
    netEnabledNext = false;
    NetSetup::SetInNetGame(false);
  }
}

TEST_F(AppSkarnel, StatisticsScreenLeadsToTheNextMissionOfTheRotation) {
  MissionPlayList::ClearEntries();
  MissionPlayList::SetNextMissionHook(&Skarnel::SetNextMission);
  MissionPlayList::AddEntry("kor2b_ctf", 1, nullptr, nullptr, -1);
  StartMission("kor1a_con");
  Side(2).SetReinforcementCount(0);
  while (!Skarnel::sShowStats) Frame();
  Frame();
  EXPECT_EQ(GameState::mNextStateHash, GameState::kMissionHash);
  EXPECT_STREQ(Skarnel::GetNextMission(), "kor2b_ctf");
  MissionPlayList::SetNextMissionHook(nullptr);
  MissionPlayList::ClearEntries();
}

// ---- names and small rules ----

TEST_F(AppSkarnel, MissionNamesKeepAtMost31Characters) {
  LogCapture log;
  Skarnel::SetNextMission("abc");
  EXPECT_STREQ(Skarnel::GetNextMission(), "abc");
  EXPECT_EQ(Skarnel::GetNextMissionHash(), VekHash("abc").Get());
  EXPECT_EQ(log.Count(), 0u);

  const std::string exact(31, 'x');
  Skarnel::SetNextMission(exact.c_str());
  EXPECT_EQ(Skarnel::GetNextMission(), exact);
  EXPECT_EQ(log.Count(), 0u);

  const std::string longName = std::string(31, 'y') + "zzzzzzzzz";
  Skarnel::SetNextMission(longName.c_str());
  EXPECT_EQ(Skarnel::GetNextMission(), std::string(31, 'y'));
  EXPECT_EQ(Skarnel::GetNextMissionHash(), VekHash(std::string(31, 'y').c_str()).Get());
  EXPECT_TRUE(log.Contains("longer than 31 characters"));

  Skarnel::SetNextMission(nullptr);
  EXPECT_STREQ(Skarnel::GetNextMission(), "");
  EXPECT_EQ(Skarnel::GetNextMissionHash(), 0u);
}

TEST(AppSkarnelRules, WaitNoticePulsesOncePerSecond) {
  const struct {
    float timer;
    int alpha;
  } cases[] = {{0.0f, 0}, {0.25f, 127}, {0.5f, 255}, {0.75f, 127}, {3.5f, 255}, {7.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(Skarnel::WaitNoticeAlpha(c.timer), c.alpha) << c.timer;
}

TEST(AppSkarnelRules, DedicatedNoticeDriftsAsATriangleWave) {
  // A 640 x 480 screen at scale 1: W = 280, H = 100.
  const struct {
    float phase;
    float px, py;
  } cases[] = {{0.0f, 140.0f, 50.0f},    {100.0f, 40.0f, -50.0f}, {280.0f, -140.0f, -30.0f},
               {420.0f, 0.0f, 30.0f},    {560.0f, 140.0f, 10.0f}};
  for (const auto& c : cases) {
    float px = 0.0f, py = 0.0f;
    Skarnel::DedicatedMsgOffset(c.phase, c.phase, 640.0f, 480.0f, 1.0f, &px, &py);
    EXPECT_FLOAT_EQ(px, c.px) << c.phase;
    EXPECT_FLOAT_EQ(py, c.py) << c.phase;
  }
  // A screen too small for the notice keeps it centred instead of dividing by nothing.
  float px = 1.0f, py = 1.0f;
  Skarnel::DedicatedMsgOffset(50.0f, 50.0f, 300.0f, 200.0f, 1.0f, &px, &py);
  EXPECT_EQ(px, 0.0f);
  EXPECT_EQ(py, 0.0f);
}

}  // namespace

namespace {

TEST(AppSkarnelConsole, DeveloperEntriesAreRegistered) {
  // "Screenshot" runs from the console and from its key.
  const int before = Screenshot::GetRequestCount();
  EXPECT_EQ(VuvCommandConsole::Process(nullptr, "screenshot"), 1);
  EXPECT_EQ(Screenshot::GetRequestCount(), before + 1);
  ASSERT_NE(VuvCommandConsole::FindKeyBinding(0x2C), nullptr);
  EXPECT_STREQ(VuvCommandConsole::FindKeyBinding(0x2C), "Screenshot");

  // Both paths of a developer switch reach the same value; a script cannot set it.
  const struct {
    const char* path;
    const char* alias;
    bool* value;
  } switches[] = {{"invincible", "debugmenu.invincible", &Skarnel::gInvincible},
                  {"unlimitedammo", "debugmenu.unlimitedammo", &Skarnel::gUnlimitedAmmo},
                  {"skipplayer", "debugmenu.skipplayer", &Skarnel::gSkipPlayer}};
  for (const auto& s : switches) {
    *s.value = false;
    VuvCommandConsole::Process(nullptr, (std::string(s.path) + " 1").c_str(),
                               VuvCommandConsole::kScript);
    EXPECT_FALSE(*s.value) << s.path;
    EXPECT_EQ(VuvCommandConsole::Process(nullptr, (std::string(s.path) + " 1").c_str()), 1);
    EXPECT_TRUE(*s.value) << s.path;
    EXPECT_EQ(VuvCommandConsole::Process(nullptr, (std::string(s.alias) + " 0").c_str()), 1);
    EXPECT_FALSE(*s.value) << s.alias;
  }

  gUpdateStatsLine = 0;
  EXPECT_EQ(VuvCommandConsole::Process(nullptr, "statsline 6"), 1);
  EXPECT_EQ(gUpdateStatsLine, 6);
  gUpdateStatsLine = 0;
}

}  // namespace

// ---- the interface script's pause and statistics screens ----

TEST_F(AppSkarnel, InterfaceScriptClosesThePauseScreenAndLeavesTheStatistics) {
  InstallGameHooks();
  StartMission();
  lua_State* L = GuiManager::sState;
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(luaL_dostring(L, "ifs_pausemenu = {} ifs_teamstats = {}"), 0);

  const int depth = GuiManager::Get(0).GetDepth();
  PauseMenu::Instance(0)._SetPaused(true);
  EXPECT_EQ(GuiManager::Get(0).GetDepth(), depth + 1) << "the pause screen is pushed";
  EXPECT_TRUE(Skarnel::sPauseMode) << "offline the match stands";
  EXPECT_FALSE(PlayerController::sEnabled);
  ASSERT_EQ(luaL_dostring(L, "ScriptCB_Unpause(0)"), 0);
  EXPECT_FALSE(PauseMenu::IsShowing());
  EXPECT_EQ(GuiManager::Get(0).GetDepth(), depth) << "and popped";
  EXPECT_FALSE(Skarnel::sPauseMode);
  EXPECT_TRUE(PlayerController::sEnabled);

  PauseMenu::SetAllStatsVisible(true);
  EXPECT_FALSE(PauseMenu::AllStatsDone()) << "the statistics screen waits for its player";
  ASSERT_EQ(luaL_dostring(L, "ScriptCB_QuitFromStats()"), 0);
  EXPECT_TRUE(PauseMenu::AllStatsDone());
}

// ---- the options screens' controller rows through the mission's binding functions ----

TEST_F(AppSkarnel, OptionsRowsBindThePausingControllersButtonsInItsMode) {
  AppScriptServices::Install();
  StartMission();
  lua_State* L = GuiManager::sState;
  ASSERT_NE(L, nullptr);
  PauseMenu::mPausingViewport = 0;
  RawControllerInputs& pad = *SKInputManager::GetPlayerJoystick(0);
  pad.mInputMode = 1;
  ASSERT_EQ(luaL_dostring(L, "ScriptCB_SetFunctionIdForButtonId(4, 5) ScriptCB_SetYAxisFlip(1)"), 0);
  EXPECT_EQ(pad.mButtonFunction[1][3], 12) << "function id 5 is type 12";
  EXPECT_TRUE(pad.mFlipPitch[1]);
  ASSERT_EQ(luaL_dostring(L, "return ScriptCB_GetFunctionIdForButtonId(4), ScriptCB_GetYAxisFlip()"), 0);
  EXPECT_EQ(lua_tonumber(L, -2), 5);
  EXPECT_EQ(lua_tonumber(L, -1), 1);
  lua_settop(L, 0);
  EXPECT_EQ(Skarnel::GetFunctionIdForButtonId(76), -1) << "beyond the 76 raw inputs";
  Skarnel::SetFunctionIdForButtonId(-1, 3);  // refused, nothing written
  PauseMenu::mPausingViewport = 1;             // a viewport without a controller
  EXPECT_EQ(Skarnel::GetFunctionIdForButtonId(3), -1);
  EXPECT_EQ(Skarnel::GetJoystickYFlip(), 0);
  PauseMenu::mPausingViewport = 0;
  pad.mInputMode = 0;
  Lua_Callbacks::SetServices({});
}
