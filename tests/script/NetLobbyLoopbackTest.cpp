// A host and a client over loopback, each driven only through the network table's rows: the
// test forks, so that each machine has its own network layer; the client joins the host by
// address, both lobbies list two players, the host launches and both enter the mission.

#include <gtest/gtest.h>
#include <lua.hpp>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetLobbyMessages.h"
#include "net/game/NetMatch.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "net/transport/NetSocket.h"
#include "support/TestPorts.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/MetagameCallbacks.h"
#include "script/callbacks/NetScreenDriver.h"

namespace netloopbacktest {

constexpr uint32_t kLoopback = 0x7F000001u;
bool gEnteredMission = false;

// A port of its own for one socket of a machine, outside the system's ephemeral range.
uint16_t FreePort() { return TestPortBlock(1); }

// This process as one machine in the shell: its own ports, a LAN session next.
lua_State* StartMachine(uint16_t directPort, uint16_t broadcastPort, const char* name) {
  NetSocket::Settings& s = NetSocket::GetSettings();
  s = NetSocket::Settings{};
  s.loopbackOnly = true;
  s.ownAddr = kLoopback;
  s.directPort = directPort;
  s.broadcastPort = broadcastPort;
  s.broadcastAddr = 0x7FFFFFFFu;
  journalMode = 0;
  netIsDedicated = false;
  // Nothing of an earlier session in this process carries over.
  for (int d = 0; d < NetComm::kDestCount; ++d) NetComm::Disconnect(d);
  NetGame::Reset();
  NetMatch::EndRegisterGame();
  NetMatch::Reset();
  NetQOS::Init();
  NetSetup::SetInNetGame(false);
  isInSession = false;
  gEnteredMission = false;
  NetGame::Init();
  netInShell = true;
  NetGame::Create(false);
  NetSocket::CloseDirectSocket();
  NetGameP::SetTurnRate(20, 1);
  NetComm::SetConnectType(1);
  NetSetup::SetLoginName(name);
  // The mission the host launches: a client follows only a named one.
  gNetLobbyHooks.missionName = [] { return "demo"; };
  Lua_Callbacks::Services services;
  services.currentState = [] { return Lua_Callbacks::kShellHash; };
  services.requestState = [](uint32_t hash) { gEnteredMission = hash == Lua_Callbacks::kMissionHash; };
  Lua_Callbacks::SetServices(services);
  NetScreenDriver::sHooks.screenName = [] { return "ifs_mp_lobby"; };
  lua_State* L = LuaHelper::NewState();
  Lua_Callbacks::Init(L);
  LuaHelper::DoString(L, "ifs_mp_lobby = {} ScriptCB_OpenNetShell(1) ScriptCB_SetConnectType('lan')");
  return L;
}

// The network layer as the other tests of this program expect it.
void EndMachine() {
  for (int d = 0; d < NetComm::kDestCount; ++d) NetComm::Disconnect(d);
  NetMatch::EndRegisterGame();
  NetMatch::Reset();
  NetSocket::CloseDirectSocket();
  NetSocket::CloseBroadcastSockets();
  NetSocket::GetSettings() = NetSocket::Settings{};
  NetQOS::Init();
  NetQOS::netMaxPlayersSupported = 0;
  gEnteredMission = false;
  gNetLobbyHooks.missionName = nullptr;
  Lua_Callbacks::SetServices({});
  NetScreenDriver::sHooks.screenName = nullptr;
  NetGame::EndShell(1);
  NetGame::Reset();
  NetSetup::SetInNetGame(false);
  isInSession = false;
  netInShell = false;
  netIsHost = true;
  netHostIndex = 0;
  NetComm::SetConnectType(2);
}

int Rows(lua_State* L) {
  LuaHelper::DoString(L, "rows = table.getn(ifs_mp_lobby_listbox_contents or {})");
  lua_getglobal(L, "rows");
  const int n = int(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return n;
}

void Frame() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// How long a machine waits for the other before it gives up: a guard against a hang only (the
// loops end as soon as what they wait for happens), far above what a machine kept busy by other
// builds takes.
constexpr std::chrono::seconds kHangGuard{600};

// The client's join by address (the command line's form, with the host's port): 0 once the
// join session is connected, else a failure status.
int JoinByAddress(lua_State* L, uint16_t hostPort) {
  char address[32];
  std::snprintf(address, sizeof address, "127.0.0.1:%u", unsigned(hostPort));
  NetSetup::SetCmdlineRequests(address, 0, "", "", "");
  LuaHelper::DoString(L, (std::string("ScriptCB_SetAmHost(nil) ScriptCB_BeginJoinIP('") + address + "')").c_str());
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (std::chrono::steady_clock::now() < deadline) {
    LuaHelper::DoString(L, "ScriptCB_UpdateScreen()");
    if (NetLobby::joinGame == nullptr) {
      LuaHelper::DoString(L, "ScriptCB_UpdateQuickmatch() if ScriptCB_IsQuickmatchDone() == 1 then ScriptCB_BeginJoin() end");
    } else {
      LuaHelper::DoString(L, "ScriptCB_UpdateJoin() joined = ScriptCB_IsJoinDone()");
      lua_getglobal(L, "joined");
      const int joined = int(lua_tonumber(L, -1));
      lua_pop(L, 1);
      if (joined != 0) return joined == 1 ? 0 : 2;
    }
    Frame();
  }
  return 3;
}

// The client: exit status 0 when it joined, listed two players and entered the mission.
int RunClient(uint16_t hostPort) {
  lua_State* L = StartMachine(FreePort(), FreePort(), "client");
  if (const int failed = JoinByAddress(L, hostPort)) return failed;
  bool listedTwo = false;
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (std::chrono::steady_clock::now() < deadline && !gEnteredMission) {
    LuaHelper::DoString(L, "ScriptCB_UpdateScreen() ScriptCB_UpdateLobby(1)");
    if (!gEnteredMission && Rows(L) == 2) listedTwo = true;
    Frame();
  }
  if (!gEnteredMission) return 4;
  NetLobby::RunLaunch(false);  // as the mission state's network start does
  return listedTwo ? 0 : 5;
}

TEST(ScriptNetLoopback, AClientJoinsByAddressBothListTwoAndBothEnterTheMission) {
  const uint16_t hostPort = FreePort();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(RunClient(hostPort));

  lua_State* L = StartMachine(hostPort, FreePort(), "host");
  LuaHelper::DoString(L, "ScriptCB_SetAmHost(1) ScriptCB_SetGameName('demo') ScriptCB_BeginLobby()");
  EXPECT_EQ(NetQOS::netMaxPlayersSupported, 32);  // a LAN host serves up to 32 players
  bool listedTwo = false;
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (std::chrono::steady_clock::now() < deadline && !gEnteredMission) {
    LuaHelper::DoString(L, "ScriptCB_UpdateScreen() ScriptCB_UpdateLobby(1)");
    if (Rows(L) == 2) listedTwo = true;
    if (listedTwo) LuaHelper::DoString(L, "ScriptCB_LaunchLobby()");
    Frame();
  }
  EXPECT_TRUE(listedTwo);
  EXPECT_TRUE(gEnteredMission);
  const auto launched = std::chrono::steady_clock::now();
  if (gEnteredMission) NetLobby::RunLaunch(true);  // as the mission state's network start does
  // The client acknowledged the launch: the handshake ended well before its 15.5 s limit.
  EXPECT_LT(std::chrono::steady_clock::now() - launched, std::chrono::seconds(10));
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  lua_close(L);
  delete NetLobby::hostGame;
  NetLobby::hostGame = nullptr;
  EndMachine();
}

// Both machines' conquest tables, the lobby messages carrying the campaign's blocks.
constexpr const char* kConquest = R"(
metagame_state = { team1 = {}, team2 = {}, planets = {}, pickteam = 1, era = "ry", MaxTurn = 5 }
for i = 1, 10 do metagame_state.planets["planet" .. i] = { pickorder = i } end
metagame_host_state = {}
metagame_state_local = { mJoystickTeams = { 1, 1 } }
metagame_vote_state = {}
)";

void CarryConquest() {
  gNetLobbyHooks.metagameRules = [] { return true; };
  gNetLobbyHooks.writeMetagameState = MetagameCallbacks::SendMetaGameState;
  gNetLobbyHooks.readMetagameState = MetagameCallbacks::ReadMetaGameState;
  gNetLobbyHooks.writeMetagameVotes = MetagameCallbacks::SendMetaGameVoteInfo;
  gNetLobbyHooks.readMetagameVotes = MetagameCallbacks::ReadMetaGameVoteInfo;
  gNetLobbyHooks.loadMetagameVoteTallies = MetagameCallbacks::LoadMetagameVoteTallies;
}

std::string Eval(lua_State* L, const char* expression) {
  LuaHelper::DoString(L, (std::string("value = tostring(") + expression + ")").c_str());
  lua_getglobal(L, "value");
  std::string value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  return value;
}

// The conquest client votes to attack planet3; 0 once the host's state, with that vote
// tallied and the host's new turn limit, has reached its own tables.
int RunConquestClient(uint16_t hostPort) {
  lua_State* L = StartMachine(FreePort(), FreePort(), "client");
  CarryConquest();
  LuaHelper::DoString(L, kConquest);
  if (const int failed = JoinByAddress(L, hostPort)) return failed;
  LuaHelper::DoString(L, "metagame_vote_state.gAttackPlanetVote = 'planet3'");
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (std::chrono::steady_clock::now() < deadline) {
    LuaHelper::DoString(L, "ScriptCB_UpdateScreen() ScriptCB_UpdateMPMetagame()");
    if (Eval(L, "metagame_state.planets.planet3.AttackVotes") == "1" && Eval(L, "metagame_state.MaxTurn") == "12") {
      return 0;
    }
    Frame();
  }
  return 6;
}

TEST(ScriptNetLoopback, AConquestClientsVoteReachesTheHostAndTheHostsStateTheClient) {
  const uint16_t hostPort = FreePort();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(RunConquestClient(hostPort));

  lua_State* L = StartMachine(hostPort, FreePort(), "host");
  const NetLobbyHooks saved = gNetLobbyHooks;
  CarryConquest();
  LuaHelper::DoString(L, kConquest);
  LuaHelper::DoString(L, "ScriptCB_SetAmHost(1) ScriptCB_SetGameName('conquest') ScriptCB_BeginMPMetagame()");
  bool tallied = false;
  int status = -1;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (std::chrono::steady_clock::now() < deadline && ended == 0) {
    LuaHelper::DoString(L, "ScriptCB_UpdateScreen() ScriptCB_UpdateMPMetagame()");
    if (!tallied && Eval(L, "metagame_state.planets.planet3.AttackVotes") == "1") {
      tallied = true;
      LuaHelper::DoString(L, "metagame_state.MaxTurn = 12");  // the host's new state
    }
    ended = waitpid(child, &status, WNOHANG);
    Frame();
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(tallied);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  LuaHelper::DoString(L, "ScriptCB_CancelLobby()");
  lua_close(L);
  gNetLobbyHooks = saved;
  MetagameCallbacks::Reset();
  EndMachine();
}

}  // namespace netloopbacktest
