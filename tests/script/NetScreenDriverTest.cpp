// The automatic session's screen driver against scripted Lua screens: each screen is a Lua
// table whose handlers note the keys the driver presses, and the test's manual clock gives the
// ticks of 0.1 s.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VekClock.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/NetScreenDriver.h"
#include "support/LogCapture.h"
#include "support/RecordFile.h"
#include "support/TempFolder.h"

extern "C" {
#include <lua.h>
}

namespace screendriver {

const char* gScreen = "ifs_main";

class NetScreenDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VekClock::Install(&mClock);
    NetScreenDriver::Reset();
    NetScreenDriver::sHooks = {};
    NetScreenDriver::sHooks.screenName = [] { return gScreen; };
    NetScreenDriver::sHooks.inShell = [] { return true; };
    autoNetEnabled = true;
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    // Every screen notes its handler calls, with the time in ticks.
    const char* screens[] = {"ifs_main", "ifs_mp_sessionlist", "ifs_mp_lobby"};
    std::string lua = "presses = {}\n";
    for (const char* s : screens) {
      lua += std::string(s) + " = {}\n";
      for (const char* h : {"Input_Accept", "Input_GeneralDown", "Input_GeneralUp", "Input_Back"}) {
        lua += std::string(s) + "." + h + " = function(this) tinsert(presses, '" + s + ":" + h + "@' .. now) end\n";
      }
    }
    ASSERT_EQ(LuaHelper::DoString(L, lua.c_str()), 0);
  }
  void TearDown() override {
    lua_close(L);
    autoNetEnabled = false;
    NetScreenDriver::sHooks = {};
    NetScreenDriver::Reset();
    VekClock::Install(nullptr);
  }
  // Frames of 50 ms for the given seconds; the Lua global "now" holds the elapsed tenths.
  void Run(double seconds) {
    for (int i = 0; i < int(seconds * 20.0 + 0.5); ++i) {
      mClock.Advance(50000);
      mTenths += 0.5;
      lua_pushnumber(L, int(mTenths));
      lua_setglobal(L, "now");
      NetScreenDriver::UpdateScreen(L);
    }
  }
  std::vector<std::string> Presses() {
    std::vector<std::string> out;
    lua_getglobal(L, "presses");
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      out.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return out;
  }
  VekManualClock mClock{1000000};
  double mTenths = 0.0;
  lua_State* L = nullptr;
};

TEST_F(NetScreenDriverTest, TheMainScreenGetsDownAfterOneSecondAndAcceptAfterTwo) {
  gScreen = "ifs_main";
  Run(2.1);
  // The first frame starts the clock; the ticks follow every 0.1 s.
  EXPECT_EQ(Presses(), (std::vector<std::string>{"ifs_main:Input_GeneralDown@10", "ifs_main:Input_Accept@20"}));
}

// The mission selection takes the first mission twice, steps left and up and accepts; the map
// type steps down and accepts. Each screen starts its count again after its last key.
TEST_F(NetScreenDriverTest, TheMissionSelectionAndMapTypeScreensAreWalked) {
  struct Case {
    const char* screen;
    std::vector<std::string> presses;  // screen-less: "handler@tick"
  } cases[] = {
      {"ifs_missionselect", {"Input_Accept@10", "Input_Accept@20", "Input_GeneralLeft@30",
                             "Input_GeneralUp@40", "Input_Accept@50", "Input_Accept@60"}},
      {"ifs_mp_maptype", {"Input_GeneralDown@10", "Input_Accept@20", "Input_GeneralDown@30"}},
  };
  for (const Case& c : cases) {
    gScreen = c.screen;
    mTenths = 0.0;
    std::string lua = std::string(c.screen) + " = {}\n";
    for (const char* h : {"Input_Accept", "Input_GeneralDown", "Input_GeneralUp", "Input_GeneralLeft"}) {
      lua += std::string(c.screen) + "." + h + " = function(this) tinsert(presses, '" + h + "@' .. now) end\n";
    }
    ASSERT_EQ(LuaHelper::DoString(L, lua.c_str()), 0);
    Run(c.presses.size() == 6 ? 6.05 : 3.05);
    EXPECT_EQ(Presses(), c.presses) << c.screen;
    TearDown();
    SetUp();
  }
}

TEST_F(NetScreenDriverTest, WithoutAnAutomaticSessionNothingIsPressed) {
  autoNetEnabled = false;
  gScreen = "ifs_main";
  Run(3.0);
  EXPECT_TRUE(Presses().empty());
}

// Once a mission has started, a player back in the shell (he quit) is not walked into a session
// again: whether the driver saw a frame outside the shell or only heard that the game left it
// (the shell's screens alone call it, so it never sees a mission frame).
TEST_F(NetScreenDriverTest, AfterTheFirstMissionNothingIsPressed) {
  for (const bool seen : {true, false}) {
    gScreen = "ifs_main";
    Run(1.05);
    ASSERT_EQ(Presses().size(), 1u);  // down at 1 s
    if (seen) {
      NetScreenDriver::sHooks.inShell = [] { return false; };
      Run(0.1);
      NetScreenDriver::sHooks.inShell = [] { return true; };
    } else {
      NetScreenDriver::LeaveShell();
    }
    Run(3.0);
    EXPECT_EQ(Presses().size(), 1u) << seen;
    TearDown();
    SetUp();
  }
}

// A list without the wanted session is walked down one entry a second, back to the top at its
// end, and left after 50 s on the screen, the count starting again at 90; the walk goes on,
// nothing said and nothing ended.
TEST_F(NetScreenDriverTest, TheSessionListIsWalkedAndLeftAfterFiftySeconds) {
  LogCapture log;
  gScreen = "ifs_mp_sessionlist";
  std::snprintf(autoNetSession, sizeof autoNetSession, "%s", "wanted");
  ASSERT_EQ(LuaHelper::DoString(L, "mpsessionlist_listbox_layout = { SelectedIdx = 1 }\n"
                                   "mpsessionlist_listbox_contents = { {namestr = 'a'}, {namestr = 'b'} }\n"
                                   "ifs_mp_sessionlist.Input_GeneralDown = function(this)\n"
                                   "  tinsert(presses, 'down@' .. now)\n"
                                   "  mpsessionlist_listbox_layout.SelectedIdx = mpsessionlist_listbox_layout.SelectedIdx + 1\n"
                                   "end\n"
                                   "ifs_mp_sessionlist.Input_GeneralUp = function(this)\n"
                                   "  tinsert(presses, 'up@' .. now)\n"
                                   "  mpsessionlist_listbox_layout.SelectedIdx = mpsessionlist_listbox_layout.SelectedIdx - 1\n"
                                   "end\n"),
            0);
  Run(3.05);
  EXPECT_EQ(Presses(), (std::vector<std::string>{"down@10", "up@20", "down@30"}));
  Run(46.9);
  ASSERT_FALSE(Presses().empty());
  EXPECT_EQ(Presses().back().substr(Presses().back().find('@')), "@490");  // the last look
  Run(0.2);
  const std::vector<std::string> all = Presses();
  EXPECT_EQ(all.back(), "ifs_mp_sessionlist:Input_Back@501");
  EXPECT_EQ(NetScreenDriver::GetCounter(), 90);
  Run(1.0);  // the count goes on from 90: the next look at 100
  EXPECT_EQ(Presses().size(), all.size() + 1);
  EXPECT_EQ(log.Count(), 0);
  // With the wanted session in the list and selected, the driver accepts it once the screen
  // shows that session's rules (the network layer's rows, the first naming the session as
  // UTF-16 text): not before, whatever the wait, and not on another session's rules.
  ASSERT_EQ(LuaHelper::DoString(L, "mpsessionlist_listbox_contents[2].namestr = 'WANTED'\n"
                                   "mpsessionlist_listbox_layout.SelectedIdx = 2\n"
                                   "mpsessionlist_serverinfo_contents = {}"),
            0);
  const size_t before = Presses().size();
  Run(20.0);
  EXPECT_EQ(Presses().size(), before) << Presses().back();
  ASSERT_EQ(LuaHelper::DoString(L, "mpsessionlist_serverinfo_contents = { {text = 'a\\0\\0\\0'} }"), 0);
  Run(2.0);
  EXPECT_EQ(Presses().size(), before) << Presses().back();
  ASSERT_EQ(LuaHelper::DoString(L, "mpsessionlist_serverinfo_contents = "
                                   "{ {text = 'w\\0a\\0n\\0t\\0e\\0d\\0\\0\\0'}, {text = 'r\\0\\0\\0'} }"),
            0);
  Run(1.0);
  ASSERT_EQ(Presses().size(), before + 1);
  EXPECT_EQ(Presses().back().rfind("ifs_mp_sessionlist:Input_Accept", 0), 0u);
}

// A hosting lobby whose player count the test sets.
class CountedLobby final : public NetHostGame {
 public:
  int players = 1;
  void Cancel() override {}
  void Update() override {}
  uint32_t GetChangeCount() override { return 0; }
  int GetPlayerCount() override { return players; }
  int GetPlayerIndex(int) override { return -1; }
  const char* GetPlayerName(int) override { return ""; }
  int GetStartTeam(int) override { return 1; }
  bool IsLaunchReady() override { return true; }
  bool IsFailed() override { return false; }
  bool IsCancelled() override { return false; }
  void BootPlayer(const char*) override {}
  void ForceWriteShellMove() override {}
  void ForceWriteShellUpdate() override {}
};

TEST_F(NetScreenDriverTest, AHostLaunchesOnlyWithItsPlayersAndTheQualityTestDone) {
  gScreen = "ifs_mp_lobby";
  netScript = 0;
  autoNetPlayers = 2;
  Run(3.0);
  EXPECT_TRUE(Presses().empty());  // no hosting lobby
  CountedLobby lobby;
  NetLobby::hostGame = &lobby;
  Run(3.0);
  EXPECT_TRUE(Presses().empty());  // one player of two
  lobby.players = 2;
  NetQOS::Init();
  Run(3.0);
  EXPECT_TRUE(Presses().empty());  // the quality test has not run
  // A finished quality test (a listening machine counts as done) lets the launch go.
  NetComm::Init();
  NetCommP::Connect(NetComm::kHostBase, NetMakeAddr(0x7F000001u, 9));
  const bool host = netIsHost;
  const int hostIndex = netHostIndex;
  netIsHost = false;
  netHostIndex = -1;
  NetQOS::BeginShell();
  NetQOS::Update(true);
  Run(0.2);
  const std::vector<std::string> presses = Presses();
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].rfind("ifs_mp_lobby:Input_Accept", 0), 0u);
  NetComm::Disconnect(NetComm::kHostBase);
  NetQOS::Init();
  netIsHost = host;
  netHostIndex = hostIndex;
  NetLobby::hostGame = nullptr;
  netScript = 3;
}

// A shell frame's network steps (clock, login, presence, registration, statistics) each
// leave their marker in the value checks, after the clock's own.
TEST_F(NetScreenDriverTest, AShellFramesStepsAreValueChecked) {
  autoNetEnabled = false;
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  VekValues::Reset();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  NetScreenDriver::UpdateScreen(L);
  VekValues::End();
  const std::string bytes = ReadRecordFile(folder.File("values_f_0.dat"));
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.front(), 'x');  // the network clock's marker
  EXPECT_EQ(bytes.substr(bytes.size() - 5), "tlprs");
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
}

// A cable found out while the notice is on: a mission is left for the shell, which is told to
// show the error (its own text online, the default on a LAN); in the shell the login error
// is raised by the third frame.
TEST_F(NetScreenDriverTest, ALostCableLeavesTheMissionOrRaisesTheLoginError) {
  struct Case {
    bool shell;
    int connectType;
    const char* key;  // what the shell is told to show; "-" when it is told nothing
  };
  static int quits = 0;
  static std::string shown;
  NetSetup::SetQuitHook([] { ++quits; });
  NetScreenDriver::sHooks.cableErrorOnEnter = [](const char* key) { shown = key ? key : "(default)"; };
  NetSetup::mNoticeNoCable = true;
  NetSetup::ForceCableState(true, false);
  for (const Case& c : {Case{false, 2, "xlive.errors.nocable"}, Case{false, 1, "(default)"}, Case{true, 2, "-"}}) {
    SCOPED_TRACE(c.key);
    quits = 0;
    shown = "-";
    NetSetup::ClearLoginError();
    NetComm::SetConnectType(c.connectType);
    NetScreenDriver::sHooks.inShell = c.shell ? +[] { return true; } : +[] { return false; };
    for (int i = 0; i < 3; ++i) NetScreenDriver::UpdateScreen(L);
    EXPECT_EQ(shown, c.key);
    EXPECT_EQ(quits, c.shell ? 0 : 3);
    const char* key = nullptr;
    int level = 0;
    EXPECT_EQ(NetSetup::GetLoginError(key, level), c.shell);
  }
  NetSetup::mNoticeNoCable = false;
  NetSetup::ForceCableState(false, true);
  NetSetup::ClearLoginError();
  NetSetup::SetErrorMode(false);
  NetSetup::SetQuitHook(nullptr);
  NetComm::SetConnectType(2);
}

// With no automatic mission given, the game-options screen stores a default one, unless the
// matchmaking client launched this copy.
TEST_F(NetScreenDriverTest, TheGameOptionsScreenStoresADefaultMissionUnlessMatchmakingLaunched) {
  for (const bool kit : {false, true}) {
    SCOPED_TRACE(kit);
    static bool launched = false;
    launched = kit;
    Lua_Callbacks::Services services;
    services.launchedByMatchmaking = [] { return launched; };
    Lua_Callbacks::SetServices(services);
    NetSetup::ClearAutoNetMissions();
    gScreen = "ifs_mp_gameopts";
    Run(1.05);
    ASSERT_EQ(NetSetup::GetAutoNetMissionCount(), kit ? 0 : 1);
    if (!kit) {
      EXPECT_STREQ(NetSetup::GetAutoNetMission(0), "zun1d");
    }
    Lua_Callbacks::SetServices({});
    NetSetup::ClearAutoNetMissions();
    TearDown();
    SetUp();
  }
}

}  // namespace screendriver
