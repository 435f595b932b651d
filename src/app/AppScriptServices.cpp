#include "app/AppScriptServices.h"

#include <algorithm>

#include "app/CommandLineSettings.h"
#include "app/GameMain.h"
#include "app/GameState.h"
#include "app/LoadUtil.h"
#include "app/ShellLoop.h"
#include "net/game/NetGame.h"
#include "net/transport/MissionPlayList.h"
#include "script/callbacks/LuaCallbacks.h"

namespace {

void ReadDataFileInGame(const char* name) {
  LoadUtil::ReadDataFileOnHeap(name, -1, nullptr, 0, nullptr, 0);
}

uint32_t CurrentState() { return GameState::GetState(); }

// The legal screen shows once per run: "/nointro" or a first answer mark it shown.
bool ShouldShowLegal() {
  if (gCommandLine.ShellLoop.sLegalShowtype == 2) return false;
  gCommandLine.ShellLoop.sLegalShowtype = 2;
  return true;
}

bool CurrentAutoNetReinforcements(int counts[2]) {
  Lua_Callbacks::AutoNetSession session;
  session.networked = NetGameNetworkingEnabled();
  session.host = netIsHost || netHostIndex >= 0;
  session.dedicated = !netIsClient;
  session.missionIndex = MissionPlayList::GetIdxAutoNetMission();
  Lua_Callbacks::AutoNetCounts missions[Lua_Callbacks::kMaxAutoNetMissions];
  const size_t listed = std::min(gCommandLine.autoNetMissions.size(),
                                 size_t(Lua_Callbacks::kMaxAutoNetMissions));
  for (size_t i = 0; i < listed; ++i) {
    missions[i] = {gCommandLine.autoNetMissions[i].first, gCommandLine.autoNetMissions[i].second};
  }
  return Lua_Callbacks::AutoNetReinforcements(session, {missions, listed}, counts);
}

}  // namespace

void AppScriptServices::Install() {
  Lua_Callbacks::Services services = Lua_Callbacks::GameServices();
  services.readDataFile = ShellLoop::ReadLevelFile;
  services.readDataFileInGame = ReadDataFileInGame;
  services.currentState = CurrentState;
  services.requestState = GameState::SetState;
  services.shouldShowLegal = ShouldShowLegal;
  services.requestQuit = bxRequestQuit;
  services.autoNetReinforcements = CurrentAutoNetReinforcements;
  Lua_Callbacks::SetServices(services);
}
