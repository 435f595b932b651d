#include "app/ShellLoop.h"

#include <lua.hpp>

#include <cstdio>

#include "app/AppScriptServices.h"
#include "app/CommandLineSettings.h"
#include "app/DownloadableContent.h"
#include "app/GameMain.h"
#include "app/GameStateSetup.h"
#include "app/GuiManager.h"
#include "app/LoadUtil.h"
#include "app/SaveGameManager.h"
#include "app/detail/FrameCountHook.h"
#include "app/Skarnel.h"
#include "core/GameMemory.h"
#include "core/PerformanceTimer.h"
#include "core/Thread.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekNotBuilt.h"
#include "core/VekRandom.h"
#include "core/VekValues.h"
#include "core/VuvMemory.h"
#include "effects/ScreenTransition.h"
#include "net/game/NetMatch.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetSetup.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformKey.h"
#include "render/SKRenderer.h"
#include "render/Screenshot.h"
#include "rules/PlayerPrefs.h"
#include "script/LuaHelper.h"
#include "ui/VuvMovie.h"
#include "script/LuaScript.h"
#include "script/LuaScriptFactory.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/GameSoundEngine.h"
#include "ui/elements/LocalizeDB.h"
#include "view/input/SKInputManager.h"

LuaScript* ShellLoop::ifScript = nullptr;
float ShellLoop::sDeltaTime = 0.0f;
GameState::TimeStamp ShellLoop::sMissionTime;
bool ShellLoop::mbLastGameWasSplit = false;
bool ShellLoop::mbNetCableErrorOnEnter = false;
uint32_t ShellLoop::mpNoCableMessageHash = 0;
uint32_t ShellLoop::mbNetCableScreenHash = 0;
int32_t ShellLoop::mbNetCableErrorTimer = 0;

namespace {

// A one-letter value checkpoint of the full value-check stream.
void Checkpoint(char letter) { VekValues::Check(0, letter); }

PerformanceTimer gFrameTimer("Frame");
PerformanceTimer gNonRenderTimer("Non-Render");
PerformanceTimer gRenderTimer("Render");

ShellLoop::Services gDefaultServices;
ShellLoop::Services* gServices = &gDefaultServices;

// The OK button of the network-cable error: the box closes, nothing else happens.
void fnErrorBoxOk() {}

// Sets global name of L to the number 1 (the scripts' true).
void SetGlobalTrue(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_pushnumber(L, 1);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

// Sets field of the global table, when that global is a table, to 1.
void SetTableFieldTrue(lua_State* L, const char* table, const char* field) {
  lua_pushstring(L, table);
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_istable(L, -1)) LuaHelper::TableWriteVal(L, field, true);
  lua_pop(L, 1);
}

}  // namespace

// ---- default services: the real subsystems ----

bool ShellLoop::Services::ResetMissionRules() {
  const bool split = Skarnel::mNumCameras >= 2;
  Skarnel::mNumCameras = 1;
  Skarnel::mbMetagameRules = false;
  Skarnel::mbHistoricalRules = false;
  // Players may switch sides unless the next mission's set-up says otherwise.
  Skarnel::mbCanSwitchSides = true;
  return split;
}
const char* ShellLoop::Services::LanguageCode() { return LocalizeDB::GetLanguageStr(); }
void ShellLoop::Services::ReadShellLevel(const char* path) {
  GameStateSetup::ReadRequiredLevel(path);
}
void ShellLoop::Services::AddMissions(LuaScript* script) { DownloadableContent::AddMissions(script); }
void ShellLoop::Services::PushPlayList() { MissionPlayList::PushToLua(); }
void ShellLoop::Services::EnterClientWorld() { Thread::EnterClient(); }
void ShellLoop::Services::LeaveClientWorld() { Thread::LeaveClient(); }
void ShellLoop::Services::PostLoad() { GameMemory::ReleaseTempHeap(); }
void ShellLoop::Services::UpdateSound(float dt) { GameSoundEngine::Update(dt); }
void ShellLoop::Services::UpdateSavesAndInput(float dt) {
  SaveGameManager::Update(dt);
  SKInputManager::Update(dt);
}
void ShellLoop::Services::UpdateTasks(float dt) {
  ScreenTransition::Update(dt);
  Thread::UpdateAll(dt, false, false);
}
void ShellLoop::Services::UpdateMovie() {
  if (gVuvMovie && gVuvMovie->IsOpen()) gVuvMovie->Update(sDeltaTime);
}
void ShellLoop::Services::Render() { SKRenderer::Render(); }
void ShellLoop::Services::DrawTimers() { PerformanceTimer::DrawAndReset(); }
void ShellLoop::Services::CancelOnline() {
  NetMatch::CancelLogin();
  NetMatch::EndRegisterGame();
}
void ShellLoop::Services::DestroyShadowBlob() {}
const uint16_t* ShellLoop::Services::LocalizedText(uint32_t keyHash) {
  return LocalizeDB::Find(keyHash, false);
}

void ShellLoop::SetServices(Services* services) {
  gServices = services ? services : &gDefaultServices;
}

// ---- the program's side of the script functions ----

void ShellLoop::ReadLevelFile(const char* name, const uint32_t* subLevels, uint32_t count) {
  // A level a script names may be optional (an add-on's, a variant's): one that cannot be
  // opened is left out with a warning, and the script goes on. A side left without the unit
  // classes its script names is refused once the script has run. A level that opens but is
  // cut short would leave half its classes and objects: it ends the program, as a required
  // level does.
  switch (LoadUtil::ReadDataFileResult(name, static_cast<int>(VuvGetTempHeap()), nullptr, 0,
                                       subLevels, count)) {
    case LoadUtil::ReadResult::kNotOpened:
      VEK_WARN("the level file \"%s\" is missing or cannot be opened; the script goes on without it",
               name ? name : "");
      break;
    case LoadUtil::ReadResult::kDamaged:
      GameStateSetup::FatalDamagedLevel(name);
    case LoadUtil::ReadResult::kRead:
    case LoadUtil::ReadResult::kSubLevelMissing:
      break;
  }
}

namespace {

// A side's name for the scripts: its localized text, or its hash in 8 hexadecimal digits when
// the text database has none.
const uint16_t* SideName(uint32_t hash, uint16_t (&digits)[9]) {
  if (const uint16_t* text = LocalizeDB::Find(hash, true)) return text;
  char narrow[9];
  std::snprintf(narrow, sizeof narrow, "%08X", hash);
  for (int i = 0; i < 9; ++i) digits[i] = uint16_t(narrow[i]);
  return digits;
}

// The rotation's current sides go to the mission-selection screen's table (made when the
// scripts have none), in the script state of the running screens; nothing without one.
void PushTeamNames(uint32_t team1Hash, uint32_t team2Hash) {
  lua_State* L = GuiManager::sState;
  if (L == nullptr) return;
  lua_pushstring(L, "ifs_missionselect");
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, "ifs_missionselect");
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
  if (lua_istable(L, -1)) {
    uint16_t digits[9];
    LuaHelper::TableWriteVal(L, "Team1Name", SideName(team1Hash, digits));
    LuaHelper::TableWriteVal(L, "Team2Name", SideName(team2Hash, digits));
  }
  lua_pop(L, 1);
}

// A rotation entry's side becomes the first local player's side preference, and under the
// historical rules the second's as well.
void TakeRotationSide(int team) {
  if (PlayerPrefs::OnePrefs* first = PlayerPrefs::GetRecord(0)) first->team = team;
  if (!Skarnel::mbHistoricalRules) return;
  if (PlayerPrefs::OnePrefs* second = PlayerPrefs::GetRecord(1)) second->team = team;
}

}  // namespace

void ShellLoop::InstallScriptHooks() {
  AppScriptServices::Install();
  MissionPlayList::SetNextMissionHook(Skarnel::SetNextMission);
  MissionPlayList::SetTeamHook(TakeRotationSide);
  MissionPlayList::SetPushHook(PushTeamNames);
}

// ---- the state ----

namespace {

// The test hook KORVALEN_SHELL_SCREENSHOT_AFTER_FRAMES=n: one screenshot of the n-th frame of
// each shell visit (counted from 1); -1 without it.
long ShellScreenshotFrame() {
  return app_detail::FrameCountFromEnvironment("KORVALEN_SHELL_SCREENSHOT_AFTER_FRAMES", 1);
}
long sShellFrames = 0;

// The test hooks KORVALEN_SHELL_KEY_AFTER_FRAMES=n with KORVALEN_SHELL_KEY=k (a platform key
// code), and KORVALEN_SHELL_CLICK_AFTER_FRAMES=n (the left mouse button, where the cursor
// rests): pressed after the n-th frame of each shell visit and released after the next,
// posted into the platform's event queue as the keyboard and the mouse would send them.
void PostShellTestInput() {
  static const long keyFrame =
      app_detail::FrameCountFromEnvironment("KORVALEN_SHELL_KEY_AFTER_FRAMES", 1);
  static const long key =
      app_detail::NumberFromEnvironment("KORVALEN_SHELL_KEY", 0, kPlatformKeyCount - 1, "a key code");
  static const long clickFrame =
      app_detail::FrameCountFromEnvironment("KORVALEN_SHELL_CLICK_AFTER_FRAMES", 1);
  if (key >= 0 && key < kPlatformKeyCount) {
    const int edge = app_detail::PressEdgeAfterFrame(keyFrame, sShellFrames);
    if (edge != 0) PlatformEvents::PostKey(static_cast<uint16_t>(key), edge > 0);
  }
  const int click = app_detail::PressEdgeAfterFrame(clickFrame, sShellFrames);
  if (click != 0) PlatformEvents::PostMouseButton(1, click > 0);
}

}  // namespace

void ShellLoop::Init() {
  sShellFrames = 0;
  InstallScriptHooks();
  mbLastGameWasSplit = gServices->ResetMissionRules();

  char path[64];
  std::snprintf(path, sizeof path, "shell%s%.3s%sshell.lvl", "/",
                gCommandLine.gUseEnglishLVLs ? "eng" : gServices->LanguageCode(), "/");
  gServices->ReadShellLevel(path);

  delete ifScript;
  ifScript = new LuaScript();
  lua_State* L = ifScript->GetState();
  if (L) {
    LuaHelper::SetLuaState(L);
    Lua_Callbacks::Init(L);
    // The collector of this script machine paces itself; it has no byte threshold to set.
    SetGlobalTrue(L, "gFinalBuild");
    // The shell is nothing but its script: one that fails leaves nothing to run.
    const int status = ifScript->LoadScript("shell_interface");
    if (status == LuaScript::kNotFound) {
      GameStateSetup::Fatal("The shell script \"shell_interface\" is not in %s.", path);
    } else if (status != 0 && !LuaHelper::Interrupted()) {
      GameStateSetup::Fatal("The shell script \"shell_interface\" failed: %s",
                            LuaHelper::LastError());
    }
    if (gCommandLine.ShellLoop.sLegalShowtype == 1) {
      SetTableFieldTrue(L, "ifs_legal", "bEverSkipped");
    }
    gServices->AddMissions(ifScript);
    gServices->PushPlayList();
    GuiManager::InitAll(L);
    LuaHelper::SetLuaState(L);
  } else {
    VEK_ERROR("shell: no script machine for the interface script");
  }
  LuaScriptFactory::PurgeUnused();

  gServices->EnterClientWorld();
  sMissionTime = GameState::TimeStamp::Of(GameState::_SystemTimeBase);
  sDeltaTime = 0.0f;
}

void ShellLoop::PostLoad() { gServices->PostLoad(); }

bool ShellLoop::Update(float dt) {
  if (++sShellFrames == ShellScreenshotFrame()) Screenshot::RequestScreenshot();
  PostShellTestInput();
  gFrameTimer.Start();
  VekValues::Check(0, dt);
  gNonRenderTimer.Start();

  Lua_Callbacks::UpdateShellMusic(dt);
  gServices->UpdateSound(dt);
  sDeltaTime = dt;
  Checkpoint('g');

  GuiManager::UpdateAll(sDeltaTime);
  Checkpoint('f');

  gServices->UpdateSavesAndInput(sDeltaTime);
  Checkpoint('e');

  gServices->UpdateTasks(sDeltaTime);
  Checkpoint('d');

  gNonRenderTimer.Stop();
  gRenderTimer.Start();
  gServices->UpdateMovie();
  Checkpoint('c');

  gServices->Render();
  Checkpoint('b');

  gRenderTimer.Stop();
  gFrameTimer.Stop();
  gServices->DrawTimers();

  // A network-cable error waits until the screen has been stable for a few frames, so that
  // it never lands on a transition.
  if (mbNetCableErrorOnEnter) {
    const uint32_t screen = VekHash(GuiManager::Get(0).GetCurrentScreenName());
    if (screen == kTransitionScreenHash) {
      mbNetCableErrorTimer = 0;
    } else if (screen != mbNetCableScreenHash) {
      mbNetCableScreenHash = screen;
      mbNetCableErrorTimer = 0;
    } else if (++mbNetCableErrorTimer > kNetCableStableFrames) {
      mbNetCableErrorOnEnter = false;
      GuiManager::Get(0).OpenError(kNetCableErrorSeverity,
                                   gServices->LocalizedText(mpNoCableMessageHash), nullptr,
                                   fnErrorBoxOk);
    }
  }

  Checkpoint('a');
  VekValues::Check(0, VekRandom::_Global.GetState());
  return true;
}

void ShellLoop::Cleanup() {
  GuiManager::CloseScript(ifScript);
  gCommandLine.gGamespyAutoConnectAddr.clear();
  NetSetup::ClearCmdlineJoin();
  mbNetCableErrorOnEnter = false;
  mbNetCableErrorTimer = 0;
  mbNetCableScreenHash = 0;
  gServices->DestroyShadowBlob();
  gServices->LeaveClientWorld();
}

float ShellLoop::GetMissionTime() { return sMissionTime.SecondsToNow(); }

void ShellLoop::SetNetCableErrorOnEnter(const char* key) {
  mbNetCableErrorOnEnter = true;
  mbNetCableErrorTimer = 0;
  mpNoCableMessageHash = key ? uint32_t(VekHash(key)) : kNoCableMessageHash;
  // The lost cable is noticed once: the watch stops, so the error waiting for the shell is not
  // requested again (and its wait restarted) at every frame until the mission ends.
  NetSetup::mNoticeNoCable = false;
  gServices->CancelOnline();
}
