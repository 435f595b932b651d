#include <elf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/CommandLineSettings.h"
#include "app/GameMain.h"
#include "app/GameState.h"
#include "app/GameStateSetup.h"
#include "app/Skarnel.h"
#include "DemoNetSession.h"
#include "HeadlessGame.h"
#include "core/PerformanceTimer.h"
#include "core/Thread.h"
#include "effects/EffectHooks.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/transport/MissionPlayList.h"
#include "platform/PlatformEvents.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "sound/GameSound.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"
#include "ui/SpawnDisplay.h"
#include "view/CameraHooks.h"

namespace {

// Shell frames that post the quit event at a chosen frame; records the shell's clean-up.
class QuittingServices : public GameState::Services {
 public:
  int frames = 0;
  int quitAt = 0;
  bool cleanedUp = false;
  void ShellUpdate(float) override {
    if (++frames == quitAt) PlatformEvents::PostQuit();
  }
  void ShellCleanup() override { cleanedUp = true; }
  void FrameUpdate() override {}
};

class AppGameMain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PlatformEvents::Init());
    GameState::Reset();
    GameState::SetServices(&services);
    // No level files exist here: every read of the state's set-up succeeds, with the scripts.
    GameStateSetup::SetLevelReader(ReadOnlyTheScripts);
  }
  void TearDown() override {
    // A quit ends the loop without the state's exit: the state the loop left ends here, so
    // that nothing it loaded (the shell's sound banks) outlives the test.
    if (GameState::GetState() != 0) {
      GameState::SetState(0);
      GameState::Update();
    }
    // The program's exit closed what its one-time set-up opened (the sound engine): the next
    // state of the process opens them again.
    GameState::sbDidOneTimeInit = false;
    GameStateSetup::SetLevelReader(nullptr);
    GameState::SetServices(nullptr);
    GameState::Reset();
    PlatformEvents::Shutdown();
  }
  QuittingServices services;
};

const char* const kHeadless[] = {"korvalen", "/norender", "/nosound", "/fixedrate", "30"};

TEST_F(AppGameMain, QuitEventEndsTheLoopWithoutTheStatesExit) {
  services.quitAt = 3;
  EXPECT_EQ(bxGameMain(5, kHeadless), 0);
  EXPECT_EQ(services.frames, 3);  // no Update after the quit event
  EXPECT_FALSE(services.cleanedUp);
  EXPECT_EQ(GameState::GetState(), GameState::kShellHash);
  EXPECT_EQ(hGlobalWnd, nullptr);
  EXPECT_TRUE(gCommandLine.g_bNoRender);
  EXPECT_FLOAT_EQ(gCommandLine.g_fFixedRate, 30.0f);
}

TEST_F(AppGameMain, FirstStateIsShellWhateverTheCommandLine) {
  services.quitAt = 1;
  const char* const args[] = {"korvalen", "/norender", "/nosound", "mission", "/autonet", "host"};
  EXPECT_EQ(bxGameMain(6, args), 0);
  EXPECT_EQ(GameState::GetState(), GameState::kShellHash);
}

// The shell leaves the next mission's rules at their start: one view, no metagame, and sides
// that players may switch offline until the mission's set-up forbids it.
TEST_F(AppGameMain, TheShellLetsTheNextMissionsPlayersSwitchSides) {
  services.quitAt = 1;
  Skarnel::mbCanSwitchSides = false;
  Skarnel::mbMetagameRules = true;
  EXPECT_EQ(bxGameMain(5, kHeadless), 0);
  EXPECT_TRUE(Skarnel::mbCanSwitchSides);
  EXPECT_FALSE(Skarnel::mbMetagameRules);
  EXPECT_TRUE(SpawnDisplay::CanSwitchSides());
  Skarnel::mbCanSwitchSides = false;
}

TEST_F(AppGameMain, ProfileOptionSwitchesThePerformanceTimersOn) {
  services.quitAt = 1;
  PerformanceTimer::SetTimersEnabled(false);
  const char* const args[] = {"korvalen", "/norender", "/nosound", "/profile"};
  EXPECT_EQ(bxGameMain(4, args), 0);
  EXPECT_TRUE(PerformanceTimer::TimersEnabled());
  PerformanceTimer::SetTimersEnabled(false);
  services.frames = 0;
  gCommandLine = CommandLineSettings{};  // the next run's own command line
  EXPECT_EQ(bxGameMain(3, args), 0);
  EXPECT_FALSE(PerformanceTimer::TimersEnabled());
}

TEST_F(AppGameMain, PostInstallModeRunsNoFrame) {
  services.quitAt = 1;
  const char* const args[] = {"korvalen", "/norender", "/nosound", "/install"};
  EXPECT_EQ(bxGameMain(4, args), 0);
  EXPECT_EQ(services.frames, 0);
  EXPECT_EQ(GameState::GetState(), 0u);
  EXPECT_EQ(hGlobalWnd, nullptr);
  gCommandLine.pcPostInstall = false;
}

// The shell hosts a network session whose rotation plays the same mission twice; the first match
// ends by its rule (the second side has no reinforcements), and the quit signal comes just as the
// statistics screen has asked for the rotation's next mission, before that mission sets itself
// up. Each frame moves the program's clock by one turn.
class RotationQuitServices : public GameState::Services {
 public:
  static constexpr int kSecondMissionFrames = 1000;  // 50 s of network time
  static constexpr int kFirstMissionFrames = 3000;   // the first match ends well before
  VekManualClock clock{1000000};
  int missions = 0;             // mission set-ups
  int secondFrames = 0;         // frames of the second mission
  bool quitAtTheEnd = false;    // the quit came as the first match's end asked for the next
  bool secondNetworked = false;  // the second mission plays in the session
  bool leftByItself = false;    // the second mission went to the shell by the quit
  void ShellUpdate(float) override {
    clock.Advance(50000);
    if (mStarted) return;
    mStarted = true;
    DemoNetLobby();
    netIsHost = true;
    netIsDedicated = false;
    netHostIndex = 0;
    NetGameP::GetHostMode(0) = 0;
    // The host's own host slot: its player's moves and updates go round through it.
    NetCommP::Connect(NetComm::kHostBase, NetMakeAddr(0, 0));
    NetCommP::GetLocalIndex(0) = 0;
    NetCommP::GetConnected(0) = true;
    UpdateCurMaxPlayers(0b1, false);
    isInSession = true;  // the lobby's session: each mission leaves the next one networked
    MissionPlayList::SetNextMissionHook(&Skarnel::SetNextMission);
    MissionPlayList::AddEntry("kor1a_con", 1, nullptr, nullptr, -1);
    MissionPlayList::AddEntry("kor1a_con", 1, nullptr, nullptr, -1);
    MissionPlayList::SelectNextEntry();
    GameState::SetState(GameState::kMissionHash);
  }
  void MissionInit() override {
    ++missions;
    Services::MissionInit();
    if (missions == 1) TeamManager::GetTeam(2)->SetReinforcementCount(0);
  }
  void MissionUpdate(float dt, float systemDt) override {
    clock.Advance(50000);
    Services::MissionUpdate(dt, systemDt);
    const bool changes = GameState::_bDoChangeState;
    if (missions == 1) {
      if (!quitAtTheEnd && changes && GameState::mNextStateHash == GameState::kMissionHash) {
        quitAtTheEnd = true;
        PlatformEvents::PostQuit();
      }
      // A first match that never ends is ended here, and the test fails on it.
      if (++mFirstFrames == kFirstMissionFrames) PlatformEvents::PostQuit();
      return;
    }
    secondNetworked = secondNetworked || netEnabled;
    if (changes && GameState::mNextStateHash == GameState::kShellHash) leftByItself = true;
    if (++secondFrames == kSecondMissionFrames) PlatformEvents::PostQuit();  // a second quit
  }

 private:
  bool mStarted = false;
  int mFirstFrames = 0;
};

// A quit signal that comes as a network match has ended and the next mission is about to set
// itself up leaves the network mission first; the next mission's set-up starts with no quit asked,
// and the leave asks again there: the mission ends by the quit in its network handshake's time
// and the run ends, where it would else play on until a second quit (or a kill).
TEST_F(AppGameMain, AQuitThatMeetsTheNextMissionsSetUpEndsThatMission) {
  RotationQuitServices rotation;
  MissionPlayList::ClearEntries();
  GameState::SetServices(&rotation);
  VekClock::Install(&rotation.clock);
  struct Restore {
    GameState::Services* services;
    bool frameLock;
    void (*wait)(uint64_t);
    ~Restore() {
      NetLobby::sWaitHook = wait;
      VekClock::Install(nullptr);
      GameState::SetServices(services);
      MissionPlayList::SetNextMissionHook(nullptr);
      MissionPlayList::ClearEntries();
      netFrameLock = frameLock;
    }
  } restore{&services, netFrameLock, NetLobby::sWaitHook};
  // The launch and the leave-taking wait between their steps: the wait moves the clock.
  static VekManualClock* sClock = nullptr;
  sClock = &rotation.clock;
  NetLobby::sWaitHook = [](uint64_t micros) { sClock->Advance(micros); };
  EXPECT_EQ(bxGameMain(5, kHeadless), 0);
  ASSERT_TRUE(rotation.quitAtTheEnd) << "the first match did not end by its rule";
  EXPECT_EQ(rotation.missions, 2);
  EXPECT_TRUE(rotation.secondNetworked);
  EXPECT_TRUE(rotation.leftByItself);
  EXPECT_LT(rotation.secondFrames, RotationQuitServices::kSecondMissionFrames);
  // The state the loop left ends here, while the test's clock stands.
  if (GameState::GetState() != 0) {
    GameState::SetState(0);
    GameState::Update();
  }
  netsession::EndSession();
  isInSession = false;
}

// A turn task that counts its updates.
struct CountingTask : Thread {
  int updates = 0;
  bool Update(float) override {
    ++updates;
    return true;
  }
};

// What the program tells the scheduler and the game about the two worlds of a network game,
// on a host that plays (its client world beside the host world), a client and a dedicated host.
// A turn task the client world activates (a shot, a thrown grenade) lands in that world's
// local-turn list, which the predicted local turns run on every machine that shows a client
// world: left unrun, the client's shots never end and fill the shot pool both worlds share,
// and the host world's soldiers can fire no more. The game's rules take the client world for
// what it is on the host too, and the host world for the authoritative one; a playing host
// shows and plays its client world's effects, sounds and cameras as a client does.
TEST_F(AppGameMain, AClientWorldRunsItsLocalTurnTasksOnEveryMachineThatShowsOne) {
  services.quitAt = 1;
  ASSERT_EQ(bxGameMain(5, kHeadless), 0);
  const bool wasInShell = netInShell;
  netInShell = false;  // a mission runs
  struct Role {
    const char* name;
    bool host, shows;
  } const roles[] = {{"playing host", true, true}, {"client", false, true}, {"dedicated host", true, false}};
  for (const Role& role : roles) {
    SCOPED_TRACE(role.name);
    netEnabled = true;
    netIsHost = role.host;
    netIsClient = role.shows;
    // The game's rules, the effects, the sounds and the cameras ask the same question.
    const auto inClientWorld = [] {
      return std::vector<bool>{GameHooks::ClientWorld(), EffectHooks::isClientWorld(),
                               GameSoundHooks::inClientWorld(), CameraHooks::isClientWorld()};
    };
    EXPECT_EQ(inClientWorld(), std::vector<bool>(4, false));  // the host world is current
    CountingTask task;
    Thread::EnterClient();
    netOnClient = true;
    EXPECT_EQ(inClientWorld(), std::vector<bool>(4, true));
    task.ActivateThread(0, kThreadTurn);
    Thread::UpdateAll(0.05f, false, true);   // a predicted local turn
    Thread::UpdateAll(0.05f, false, false);  // a turn replayed from an update
    EXPECT_EQ(task.updates, role.shows ? 1 : 0);
    task.DeactivateThread();
    netOnClient = false;
    Thread::LeaveClient();
  }
  netEnabled = false;
  netIsHost = netIsClient = true;
  netInShell = wasInShell;
}

// Runs the program with rendering on a driver of before framebuffer objects: the window
// opens, the graphics device cannot be made.
void RunWithoutFramebufferObjects() {
  if (!XvfbServer::Shared().Running()) std::exit(2);
  setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
  setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object", 1);
  PlatformEvents::Init();
  GameState::Reset();
  const char* const args[] = {"korvalen", "/win", "/nosound"};
  bxGameMain(3, args);
  std::exit(0);
}

TEST(AppGameMainDeathTest, GraphicsDeviceThatCannotBeMadeEndsTheProgramWithStatusOne) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunWithoutFramebufferObjects(), testing::ExitedWithCode(1),
              "Cannot create Direct3D device");
}

}  // namespace

namespace {

// The shared libraries a program file names as needed (its DT_NEEDED entries), read from its
// dynamic section with the section headers; empty when the file is no 64-bit ELF.
std::vector<std::string> NeededLibraries(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<char> file(in ? size_t(in.tellg()) : 0);
  in.seekg(0);
  in.read(file.data(), std::streamsize(file.size()));
  std::vector<std::string> needed;
  if (!in) return needed;
  Elf64_Ehdr header;
  if (file.size() < sizeof header) return needed;
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return needed;
  const auto section = [&](size_t i, Elf64_Shdr& out) {
    const size_t at = size_t(header.e_shoff) + i * sizeof(Elf64_Shdr);
    if (i >= header.e_shnum || at + sizeof out > file.size()) return false;
    std::memcpy(&out, file.data() + at, sizeof out);
    return out.sh_offset + out.sh_size <= file.size();
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr dynamic, strings;
    if (!section(i, dynamic) || dynamic.sh_type != SHT_DYNAMIC || !section(dynamic.sh_link, strings)) continue;
    for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      std::memcpy(&entry, file.data() + at, sizeof entry);
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= strings.sh_size) continue;
      const char* name = file.data() + strings.sh_offset + entry.d_un.d_val;
      needed.emplace_back(name, strnlen(name, strings.sh_size - entry.d_un.d_val));
    }
  }
  return needed;
}

// The movie decoder's libraries bring a hundred others with them, the window library some fifty:
// the program opens them when a movie first opens (the shell's movie test plays one through
// them) or a window, sound device, pad or message box is first needed, never at its start.
TEST(AppGameMainProgram, TheProgramFileNeedsNoMovieOrWindowLibraryAtItsStart) {
  const std::vector<std::string> needed = NeededLibraries(KORVALEN_PROGRAM);
  ASSERT_FALSE(needed.empty()) << "no dynamic section read from " << KORVALEN_PROGRAM;
  bool libc = false;
  for (const std::string& name : needed) {
    libc = libc || name.rfind("libc.so", 0) == 0;
    for (const char* movie :
         {"libavformat", "libavcodec", "libavutil", "libswscale", "libswresample", "libSDL2"}) {
      EXPECT_NE(name.rfind(movie, 0), 0u) << name;
    }
  }
  EXPECT_TRUE(libc);  // the reader did find the list
}

// The program run headless on the demo's data with a command line: its status, its standard
// output and its standard error. A run that does not end by itself quits after a few frames.
struct LineRun {
  int status = -1;
  std::string out, err;
};
LineRun RunWithLine(const TempFolder& work, const std::string& line) {
  const std::string command = "KORVALEN_DATA=" KORVALEN_DEMO_DATA " XDG_STATE_HOME=" + work.File("state") +
                              " XDG_DATA_HOME=" + work.File("data") +
                              " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LC_ALL=C KORVALEN_QUIT_AFTER_FRAMES=5"
                              " timeout " KORVALEN_RUN_GUARD " " KORVALEN_PROGRAM " " + line + " >" +
                              work.File("out") + " 2>" + work.File("err");
  LineRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream out(work.File("out")), err(work.File("err"));
  run.out.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
  run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  return run;
}

// "--help", "-h" and "help" print the options on standard output and end the program with
// status 0 before it opens anything; "/verbose" says on standard error what the run uses (its
// data and state folders, its log file), which a run without it leaves to the log.
TEST(AppGameMainProgram, HelpListsTheOptionsAndVerboseSaysTheFolders) {
  for (const char* line : {"--help", "-h", "help", "/norender --help"}) {
    SCOPED_TRACE(line);
    TempFolder work;
    const LineRun run = RunWithLine(work, line);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage: korvalen [options]"), std::string::npos) << run.out;
    for (const char* option : {"/norender", "/win", "/fixedrate N", "/verbose", "/record", "/autonet MODE"}) {
      EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    EXPECT_FALSE(std::filesystem::exists(work.File("state"))) << "the help run wrote nothing";
  }
  TempFolder quiet, verbose;
  const LineRun plain = RunWithLine(quiet, "/norender /nosound /fixedrate 30");
  const LineRun told = RunWithLine(verbose, "/norender /nosound /fixedrate 30 /verbose");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(told.status, 0);
  EXPECT_EQ(plain.err.find("data folder"), std::string::npos) << plain.err;
  EXPECT_NE(told.err.find("data folder \"" KORVALEN_DEMO_DATA), std::string::npos) << told.err;
  EXPECT_NE(told.err.find("state folder \"" + verbose.File("state")), std::string::npos) << told.err;
  EXPECT_NE(told.err.find("log file"), std::string::npos) << told.err;
}

}  // namespace
