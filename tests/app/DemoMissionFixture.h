#pragma once
// The demo mission run in process, headless, from the built demo data folder: the program's
// global state as a new process leaves it, the script services the shell installs, the hooks
// the program installs at its start, and a clock the test moves. A fixture that needs more
// (observers, devices) installs and resets it in the two virtual steps.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoProgramRun.h"
#include "HeadlessGame.h"
#include "SaveTestFolder.h"
#include "ai/AIUtil.h"
#include "ai/SquadCommands.h"
#include "ai/agents/UnitHoldAgent.h"
#include "ai/helpers/InterruptHelper.h"
#include "app/PlayerProfile.h"
#include "app/GameState.h"
#include "app/ShellLoop.h"
#include "app/detail/GameHooksSetup.h"
#include "app/Skarnel.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "collision/TerrainHooks.h"
#include "core/Thread.h"
#include "core/VekClock.h"
#include "core/VekStateFolder.h"
#include "effects/EffectHooks.h"
#include "entity/AnimationClock.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "platform/PlatformEvent.h"
#include "platform/PlatformEvents.h"
#include "port/BXWindow.h"
#include "render/InterfaceScreenArea.h"
#include "render/SkarnelSceneManager.h"
#include "render/VuvRenderer.h"
#include "render/VuvSceneManager.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/StatsManager.h"
#include "rules/VehicleSpawn.h"
#include "rules/VoiceOverManager.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/GameSound.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/UIHooks.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/DeathCamera.h"
#include "view/FirstPersonHooks.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvInputManager.h"
#include "world/ClientWorld.h"
#include "world/VuvTerrain.h"

// A data folder at `to` of links to the demo's files, except the files named (paths from the
// data folder, "data/_lvl_pc/MISSION.lvl"), which the test writes itself: the folders that hold
// them are real folders of links.
inline void LinkDemoDataExcept(const std::filesystem::path& to, const std::vector<std::string>& own) {
  namespace fs = std::filesystem;
  const fs::path from = KORVALEN_DEMO_DATA;
  std::vector<fs::path> folders{fs::path()};
  while (!folders.empty()) {
    const fs::path folder = folders.back();
    folders.pop_back();
    fs::create_directories(to / folder);
    for (const fs::directory_entry& e : fs::directory_iterator(from / folder)) {
      const fs::path name = folder / e.path().filename();
      bool isOwn = false, holdsOwn = false;
      for (const std::string& o : own) {
        isOwn = isOwn || name.generic_string() == o;
        holdsOwn = holdsOwn || o.rfind(name.generic_string() + "/", 0) == 0;
      }
      if (holdsOwn) {
        folders.push_back(name);
      } else if (!isOwn) {
        fs::create_symlink(e.path(), to / name);
      }
    }
  }
}

class DemoMissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(KORVALEN_DEMO_DATA);
    ResetHeadlessGame(clock);
    // The hooks as a new process has them, whatever an earlier test (or program loop) left.
    GameHooks::Reset();
    ResetGameHooks();
    // Sides fixed as a new process has them: a shell an earlier test ran lets its players
    // switch (the spawn screen then shows the sides' icons over the view).
    Skarnel::mbCanSwitchSides = false;
    VekStateFolder::Set(temp.Path().c_str());
    // The mission script reads its level file through the program's hook, as after the shell.
    ShellLoop::InstallScriptHooks();
    // The hooks the program installs at its start, all of them: a test that left one out
    // would hide a wiring fault of the program.
    InstallGameHooks();
    InstallProgramHooks();
    // The views start at the floor's shot, which these tests' pictures, the listener's place and
    // the collision step's reach round the camera were worked out from (the program's hook,
    // read at each mission's start).
    setenv("KORVALEN_CAMERA_SHOT", std::to_string(demo_program::kFloorShot).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KORVALEN_CAMERA_SHOT");
    if (GameState::GetState() != 0) {
      GameState::SetState(0);
      GameState::Update();
    }
    ResetProgramHooks();
    ResetGameHooks();
    TerrainHooks::Reset();
    VekStateFolder::Set(nullptr);
    VekClock::Install(nullptr);
    GameHooks::Reset();
    GameState::Reset();
    NetGame::Reset();
    Thread::Reset();
    Skarnel::SetNextMission(nullptr);
    Lua_Callbacks::SetServices(Lua_Callbacks::Services{});
    // No profile outlives the test: a login in the shell leaves one current.
    PlayerProfile::ResetAllProfiles();
    PlayerProfile::SetCurProfile(-1);
    std::filesystem::current_path(previous);
  }
  // A fixture's own additions, installed after the program's hooks and taken away once the
  // state has ended.
  virtual void InstallProgramHooks() {}
  virtual void ResetProgramHooks() {}
  // What the program's InstallGameHooks leaves that would change a later test of the process
  // (the AI's camera rule and squads, the animation clock, contacts, the teams' object lists,
  // vehicle deliveries, the views' and interface's questions, the game messages, the death
  // camera's and the voice-overs' questions, the interface's drawing, the AI's interrupt
  // questions and bump flag, the statistics' network kind), taken away before and after each
  // test.
  static void ResetGameHooks() {
    FirstPersonHooks::Reset();
    CameraHooks::Reset();
    UIHooks::Reset();
    AIUtil::SetHooks({});
    AnimationClock::Reset();
    GameSoundHooks::Reset();
    CollisionObject::sGameContactHook = nullptr;
    VehicleSpawn::sDelivery = {};
    CollisionManager::sObjectListedHook = nullptr;
    CollisionManager::sObjectUnlistedHook = nullptr;
    SquadCommands::SetHooks({});
    ClientWorld::sEnter = nullptr;
    ClientWorld::sLeave = nullptr;
    NetGame::sJoystickIndexHook = nullptr;
    VoiceOverManager::sLocalPlayerTeam = nullptr;
    DeathCamera::sOwnCharacter = nullptr;
    DeathCamera::sKillerEyePoint = nullptr;
    EffectHooks::isNetworkPlay = nullptr;
    EffectHooks::isClientWorld = nullptr;
    Character::sMessageHook = nullptr;
    CommandPost::sMessageHook = nullptr;
    ToolTipsDisplay::sProfileHook = nullptr;
    RenderInterfaceHooks::Install(nullptr);
    InterruptHelper::SetQuestions({});
    UnitRandomAgent::sBumped = nullptr;
    StatsManager::sIsLAN = nullptr;
  }

  // Enters the demo mission from the shell: one frame of the state machine.
  void EnterDemo() { EnterMission("demo"); }
  // Enters a mission of the demo's data ("demo", "storm") the same way.
  void EnterMission(const char* name) {
    Skarnel::SetNextMission(name);
    GameState::SetState(GameState::kMissionHash);
    clock.Advance(16667);
    GameState::Update();
    ASSERT_EQ(GameState::GetState(), GameState::kMissionHash);
  }

  std::filesystem::path previous;
  VekManualClock clock{1000000};
  TempFolder temp;
  SaveTestFolder saves;  // the profiles and conquest saves the shell writes
};

// The input devices made again and bound to the one player slot: those of a program with a
// display (keyboard and mouse through the platform's queue), or the silent ones of a headless run.
inline void MakeInputDevices(bool display) {
  VuvInputManager::sNoRender = !display;
  VuvInputManager::Init();
  SKInputManager::Reset();
  SKInputManager::Create(1);
}

// For a test that types and clicks into the program through the platform's event queue, which
// it opens first: at the end the queue is drained and shut, and the silent devices of a
// headless run, which the program's one-time start-up gives, come back for the tests that follow.
struct PlatformEventsOpen {
  PlatformEventsOpen() = default;
  PlatformEventsOpen(const PlatformEventsOpen&) = delete;
  PlatformEventsOpen& operator=(const PlatformEventsOpen&) = delete;
  ~PlatformEventsOpen() {
    MakeInputDevices(false);
    PlatformEvent drained;
    while (PlatformEvents::Poll(&drained)) {}
    PlatformEvents::Shutdown();
  }
};

// Rendering on for a drawn in-process test, as the program starts: its scene manager, and a
// window of the test's own X server on which the first state's one-time set-up makes the
// renderer's device (an earlier test of the process made that set-up without one). Opened from
// a fixture's InstallProgramHooks and closed from its ResetProgramHooks.
struct DemoWindow {
  void Open() {
    GameState::sbDidOneTimeInit = false;
    previousScene = VuvSceneManager::sInstance;
    VuvSceneManager::sInstance = SkarnelSceneManager::Create();
    gCommandLine.g_bNoRender = false;
    window = std::make_unique<BXWindow>(800, 600, true);
    VuvRenderer::pcSetMainWindow(window.get(), true);
  }
  void Close() {
    VuvRenderer::pcSetMainWindow(nullptr, true);  // the device goes before its window
    window.reset();
    VuvSceneManager::sInstance = previousScene;
  }

  VuvSceneManager* previousScene = nullptr;
  std::unique_ptr<BXWindow> window;
};

// A fixture drawn as the program draws: the steps of the headless fixture Base, with rendering
// on a window of the test's own X server (DemoWindow) opened after Base's hooks and closed
// before Base resets them, on the demo's data whose capability file keeps every pass (a
// profile made by "Play" takes the options detected for the device). Skipped where no X
// server is installed.
template <class Base>
class DrawnDemo : public Base {
 protected:
  void SetUp() override {
    if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
    ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
    mStarted = true;
    Base::SetUp();
    std::filesystem::current_path(demo_program::DemoDataAllPasses());
  }
  void TearDown() override {
    if (mStarted) Base::TearDown();
  }
  void InstallProgramHooks() override {
    Base::InstallProgramHooks();
    drawn.Open();
  }
  void ResetProgramHooks() override {
    drawn.Close();
    Base::ResetProgramHooks();
  }
  // The last frame's colour at a world point seen through view 0's camera (the median of the
  // 5 x 5 pixels round it, against the rain's streaks), and whether the point is in the frame.
  static bool ColourAt(const VekVector3& p, std::array<uint8_t, 3>& colour) {
    const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
    const int w = int(back->GetWidth()), h = int(back->GetHeight());
    const VekMatrix& eye = CameraManager::Instance().GetViewCamera(0).GetMatrix();
    if (DotProduct(p - eye.GetTranslation(), eye.GetZAxis()) >= 0.0f) return false;  // behind
    const auto [x, y] = demo_program::Project(eye, p, w, h);
    if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) return false;
    colour = demo_program::SettledWith([&](int px, int py) { return D3DDeviceFixture::ReadPixel(back, px, py); }, x,
                                       y, w, h);
    return true;
  }

  bool mStarted = false;
  DemoWindow drawn;
};
