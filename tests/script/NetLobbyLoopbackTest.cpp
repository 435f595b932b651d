// A host and a client over loopback, each driven only through the network table's rows: the
// test forks, so that each machine has its own network layer; the client joins the host by
// address, both lobbies list two players, the host launches and both enter the mission.

#include <gtest/gtest.h>
#include <lua.hpp>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "net/transport/NetSocket.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/NetScreenDriver.h"

namespace netloopbacktest {

constexpr uint32_t kLoopback = 0x7F000001u;
bool gEnteredMission = false;

uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(kLoopback);
  bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
  socklen_t size = sizeof any;
  getsockname(fd, reinterpret_cast<sockaddr*>(&any), &size);
  close(fd);
  return ntohs(any.sin_port);
}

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
  NetGame::Init();
  netInShell = true;
  NetGame::Create(false);
  NetSocket::CloseDirectSocket();
  NetGameP::SetTurnRate(20, 1);
  NetComm::SetConnectType(1);
  NetSetup::SetLoginName(name);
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

int Rows(lua_State* L) {
  LuaHelper::DoString(L, "rows = table.getn(ifs_mp_lobby_listbox_contents or {})");
  lua_getglobal(L, "rows");
  const int n = int(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return n;
}

void Frame() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// The client: exit status 0 when it joined, listed two players and entered the mission.
int RunClient(uint16_t hostPort) {
  lua_State* L = StartMachine(FreePort(), FreePort(), "client");
  char address[32];
  std::snprintf(address, sizeof address, "127.0.0.1:%u", unsigned(hostPort));
  NetSetup::SetCmdlineRequests(address, 0, "", "", "");
  LuaHelper::DoString(L, (std::string("ScriptCB_SetAmHost(nil) ScriptCB_BeginJoinIP('") + address + "')").c_str());
  bool listedTwo = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  int stage = 0;
  while (std::chrono::steady_clock::now() < deadline && !gEnteredMission) {
    LuaHelper::DoString(L, "ScriptCB_UpdateScreen()");
    if (stage == 0) {
      LuaHelper::DoString(L, "ScriptCB_UpdateQuickmatch() if ScriptCB_IsQuickmatchDone() == 1 then ScriptCB_BeginJoin() end");
      if (NetLobby::joinGame) stage = 1;
    } else if (stage == 1) {
      LuaHelper::DoString(L, "ScriptCB_UpdateJoin() joined = ScriptCB_IsJoinDone()");
      lua_getglobal(L, "joined");
      const int joined = int(lua_tonumber(L, -1));
      lua_pop(L, 1);
      if (joined == -1) return 2;
      if (joined == 1) stage = 2;
    } else {
      LuaHelper::DoString(L, "ScriptCB_UpdateLobby(1)");
      if (!gEnteredMission && Rows(L) == 2) listedTwo = true;
    }
    Frame();
  }
  if (!gEnteredMission) return 3 + stage;
  NetLobby::RunLaunch(false);  // as the mission state's network start does
  return listedTwo ? 0 : 7;
}

TEST(ScriptNetLoopback, AClientJoinsByAddressBothListTwoAndBothEnterTheMission) {
  const uint16_t hostPort = FreePort();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(RunClient(hostPort));

  lua_State* L = StartMachine(hostPort, FreePort(), "host");
  LuaHelper::DoString(L, "ScriptCB_SetAmHost(1) ScriptCB_SetGameName('demo') ScriptCB_BeginLobby()");
  bool listedTwo = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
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
  NetSocket::CloseDirectSocket();
  NetSocket::CloseBroadcastSockets();
  Lua_Callbacks::SetServices({});
  NetScreenDriver::sHooks.screenName = nullptr;
  NetGame::EndShell(1);
  NetGame::Reset();
  netInShell = false;
  netIsHost = true;
  NetComm::SetConnectType(2);
}

}  // namespace netloopbacktest
