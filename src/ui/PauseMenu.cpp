/*
 * Opens and closes the pause menu of each view and switches the HUD, sound, player control and
 * simulation along with it. Update turns input into calls of _SetPaused and _SetFreeCamera, which
 * change the same outside state, so what one turns off has to be turned on again when the menu
 * closes or the camera is left. The free camera can take over from an open menu, which then counts
 * as closed. At the end of a match, separate flags per view record whose statistics are up and who
 * has finished with them.
 */
#include "ui/PauseMenu.h"

#include <new>

#include "ai/PlayerController.h"
#include "net/game/NetGame.h"
#include "rules/PlayerStats.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndBus.h"
#include "ui/BootDisplay.h"
#include "ui/CaptureDisplay.h"
#include "ui/HudFrame.h"
#include "ui/MapDisplay.h"
#include "ui/MessageDisplay.h"
#include "ui/ReticuleDisplay.h"
#include "ui/SpawnDisplay.h"
#include "ui/StatIconDisplay.h"
#include "ui/StatusDisplay.h"
#include "ui/TeamDisplay.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/UIHooks.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/CameraManager.h"
#include "view/input/GUIInputs.h"
#include "view/input/RawControllerInputs.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvInputManager.h"
#include "view/input/VuvMouse.h"

int PauseMenu::mPausingViewport = 0;
bool PauseMenu::mSkipToPlayerList = false;
bool PauseMenu::mPauseDedicated = false;
int PauseMenu::gSkipToPlayerListState = 0;
float PauseMenu::gSkipToPlayerListTime = 0.0f;

namespace {

// The screen of the free camera's key line (the mission's interface script may build it).
constexpr const char* kFreeCameraScreen = "ifs_freecamera";

int Views() { return HudFrame::Views(); }

PauseMenu* MakeInstances() {
  // Placement new into static storage means no destructor runs at exit. The rows lie back to back,
  // so the returned pointer can be indexed to reach the second menu.
  alignas(PauseMenu) static unsigned char storage[PauseMenu::kViews][sizeof(PauseMenu)];
  PauseMenu* first = new (storage[0]) PauseMenu();
  new (storage[1]) PauseMenu();
  return first;
}

void PauseSimulation() {
  if (UIHooks::pauseSimulation) UIHooks::pauseSimulation();
}

void ResumeSimulation() {
  if (UIHooks::resumeSimulation) UIHooks::resumeSimulation();
}

}  // namespace

PauseMenu& PauseMenu::Instance(int view) {
  static PauseMenu* const sInstances = MakeInstances();
  // Any view but 1 gives the first menu, so a caller to whom the range matters has to check it
  // first, as IsPaused does.
  return sInstances[view == 1 ? 1 : 0];
}

bool PauseMenu::IsPauseAllowed() { return !HudFrame::NetworkGame(); }

void PauseMenu::Init(int views) {
  for (int i = 0; i < kViews; ++i) {
    PauseMenu& menu = Instance(i);
    menu.mViewport = i;
    menu.mFreeCameraWanted = false;
    menu.mStatsVisible = false;
    menu.mStatsDone = false;
    // Both menus have their flags reset, but only views in use get a thread, and one already
    // active is not activated again. mPaused and mFreeCameraOn are left to Reset.
    if (i < views && !menu.IsThreadActive()) menu.ActivateThread(0, kThreadTurn);
  }
  mSkipToPlayerList = false;
  mPauseDedicated = false;
}

void PauseMenu::Reset() {
  for (int i = 0; i < kViews; ++i) {
    PauseMenu& menu = Instance(i);
    menu.mPaused = false;
    menu.mFreeCameraOn = false;
    menu.DeactivateThread();
  }
  mPausingViewport = 0;
  // A menu still open at this point had turned player control off for the whole program, and
  // without this it would stay off.
  PlayerController::sEnabled = true;
}

PauseMenu* PauseMenu::GetInstance() {
  return Instance(0).IsThreadActive() ? &Instance(0) : nullptr;
}

bool PauseMenu::IsShowing() { return Instance(0).mPaused; }

bool PauseMenu::IsPaused(int viewport) {
  return viewport >= 0 && viewport < kViews && Instance(viewport).mPaused;
}

void PauseMenu::UpdateAllInstances(float systemDeltaTime) {
  for (int i = 0; i < Views() && i < kViews; ++i) {
    if (Instance(i).IsThreadActive()) Instance(i).Update(systemDeltaTime);
  }
}

void PauseMenu::FadeBus(float target) {
  if (Snd::Bus* bus = Snd::Bus::FindByHashID(kGameBus)) bus->Fade(kFadeSeconds, target, -1.0f);
}

// Tool tips are not among these displays; callers set ToolTipsDisplay::sCanRender alongside.
void PauseMenu::EnableHud(bool on) const {
  TeamDisplay::EnableViewport(mViewport, on);
  MapDisplay::EnableViewport(mViewport, on);
  StatusDisplay::EnableViewport(mViewport, on);
  ReticuleDisplay::EnableViewport(mViewport, on);
  StatIconDisplay::EnableViewport(mViewport, on);
  CaptureDisplay::EnableViewport(mViewport, on);
  MessageDisplay::EnableViewport(mViewport, on);
  BootDisplay::EnableViewport(mViewport, on);
}

void PauseMenu::_SetPaused(bool paused) {
  // A repeated call ends here, or a second opening would push the screen and pause the simulation
  // again.
  if (paused == mPaused) return;
  mPaused = paused;
  if (VuvMouse* mouse = VuvInputManager::GetMouse(0)) {
    mouse->SetCursorPos(int32_t(VuvInterfaceScreen::GetScreenWidth() / 2),
                        int32_t(VuvInterfaceScreen::GetScreenHeight() / 2));
  }
  const bool hasScreens = mViewport >= 0 && mViewport < kViews;
  // In a network game the simulation runs on under the menu; only an offline game is halted and
  // resumed.
  const bool offline = !HudFrame::NetworkGame();
  if (paused) {
    const char* screen = mViewport == 0 ? "ifs_pausemenu" : "ifs_pausemenu2";
    if (hasScreens && UIHooks::CanPush(screen)) UIHooks::pushScreen(mViewport, screen, mViewport);
    if (hasScreens && UIHooks::skipScreenInputs) UIHooks::skipScreenInputs(mViewport, 3);
    FadeBus(0.0f);
    if (UIHooks::IsGameOver()) GameSoundEngine::StopAll();
    if (offline) PauseSimulation();
    PlayerController::sEnabled = false;
  } else {
    if (hasScreens && UIHooks::popScreen) UIHooks::popScreen(mViewport);
    // Once the match is over the game bus stays faded out when the menu closes.
    if (!UIHooks::IsGameOver()) FadeBus(1.0f);
    if (offline) ResumeSimulation();
    // Input left over from the menu is cleared before player control comes back, so that it does
    // not act in the mission.
    SKInputManager::GetPlayerJoystick(mViewport)->ClearInputsToOff();
    PlayerController::sEnabled = true;
  }
  EnableHud(!paused);
  ToolTipsDisplay::sCanRender = !paused;
  if (paused) {
    ToolTipsDisplay::Hide();
  } else {
    ToolTipsDisplay::Show();
  }
  if (MessageDisplay* first = MessageDisplay::Instance(mViewport, 0)) {
    // The message display hides or places its lines in its own Update, and places none when dt is
    // 0, so it is run with small steps right after the switch. If lines are gliding, the two steps
    // move them by 0.04 lines in all.
    first->Update(0.01f);
    first->Update(0.01f);
  }
}

bool PauseMenu::Update(float dt) {
  if (mPaused) GameSoundEngine::Update(dt);
  const bool network = HudFrame::NetworkGame();
  const SpawnDisplay* spawn = SpawnDisplay::Instance(mViewport);
  const bool spawnShown = spawn && spawn->IsShown();
  const ProcessedInputs& move = *SKInputManager::GetPlayerInputs(mViewport);
  const bool playerList = network && !spawnShown && ((move.word >> kPlayerListBit) & 1u) != 0;

  const bool attract = UIHooks::attractMode != nullptr && UIHooks::attractMode();
  const bool ready = spawn && spawn->GetMode() == SpawnDisplay::kReady;
  GUIInputs& gui = *SKInputManager::GetPlayerGuiInputs(mViewport);
  // Esc in the free camera leaves it, whether the match stands or runs under it: the chase
  // camera comes back and the match runs on (the pause menu opens at the next press).
  const bool startPressed = gui.processed[GUIInputs::kStart] >= GUIInputs::kPressed &&
                            gui.previous[GUIInputs::kStart] < GUIInputs::kPressed;
  if (mFreeCameraOn && !mPaused && startPressed) {
    gui.current[GUIInputs::kStart] = 1.0f;
    gui.previous[GUIInputs::kStart] = 1.0f;
    // The argument asks for a toggle and is not the new state: the wish goes from on to off here.
    _SetFreeCamera(true);
    return true;
  }
  // Offline, a menu open in the other view has halted the simulation, which keeps this view from
  // opening a second one.
  if (!attract && !mPaused && !UIHooks::IsSimulationPaused() && !UIHooks::IsGameOver() && !ready) {
    const bool start = gui.processed[GUIInputs::kStart] >= GUIInputs::kPressed &&
                       gui.previous[GUIInputs::kStart] < GUIInputs::kPressed;
    if (start || playerList) {
      mPausingViewport = mViewport;
      gui.current[GUIInputs::kStart] = 1.0f;
      // This marks the press as used. Otherwise, with no pause screen available, the closing test
      // further down would take the same press and shut the menu within this very call.
      gui.previous[GUIInputs::kStart] = 1.0f;
      mSkipToPlayerList = playerList;
      gSkipToPlayerListState = 0;
      gSkipToPlayerListTime = UIHooks::missionTime ? UIHooks::missionTime() : 0.0f;
      _SetPaused(true);
    }
  }

  // Without a pause screen to close it, the start input closes the menu again.
  const char* screen = mViewport == 0 ? "ifs_pausemenu" : "ifs_pausemenu2";
  if (mPaused && !UIHooks::CanPush(screen) && gui.processed[GUIInputs::kStart] >= GUIInputs::kPressed &&
      gui.previous[GUIInputs::kStart] < GUIInputs::kPressed) {
    gui.previous[GUIInputs::kStart] = 1.0f;
    _SetPaused(false);
  }

  // This is repeated on each update after the end of the match, because closing the menu then
  // switches the HUD and tool tips on again.
  if (UIHooks::IsGameOver()) {
    if (SpawnDisplay* open = SpawnDisplay::Instance(mViewport)) open->EnableViewport(mViewport, false);
    EnableHud(false);
    ToolTipsDisplay::sCanRender = false;
  }

  // The freeze frame of the free camera: one toggle per press of select.
  if (mFreeCameraOn && !network && gui.processed[GUIInputs::kSelect] >= GUIInputs::kPressed) {
    if (UIHooks::IsSimulationPaused()) {
      ResumeSimulation();
      // The camera is still flying when the match runs on, so the HUD stays off; it comes back
      // when the camera is left.
      EnableHud(false);
      ToolTipsDisplay::sCanRender = false;
      FadeBus(1.0f);
    } else {
      FadeBus(0.0f);
      PauseSimulation();
    }
  }
  return true;
}

void PauseMenu::_SetFreeCamera(bool toggle) {
  // Without the toggle, a call only carries out a wish already recorded, and does nothing when
  // wish and state agree.
  if (toggle) mFreeCameraWanted = !mFreeCameraWanted;
  const bool wanted = mFreeCameraWanted;
  if (wanted == mFreeCameraOn) return;
  // Taken before mPaused is cleared, since the code below has to know whether setFreeMode was
  // already called for the menu.
  const bool fromMenu = mPaused;
  if (mPaused) {
    StatusDisplay::EnableViewport(mViewport, true);
    if (UIHooks::popScreen) UIHooks::popScreen(mViewport);
    // The flag is cleared directly because _SetPaused(false) would also bring back the HUD, the
    // sound, player control and the simulation, which stay as the menu left them when the camera
    // starts.
    mPaused = false;
    if (UIHooks::setFreeMode) UIHooks::setFreeMode(wanted);
  }
  // The free camera's key line stands on a screen of its own while it flies; leaving it
  // without the pause menu switches the view back to the chase camera here.
  if (wanted && mViewport == 0 && UIHooks::CanPush(kFreeCameraScreen)) {
    UIHooks::pushScreen(mViewport, kFreeCameraScreen, mViewport);
  } else if (!wanted && mViewport == 0 && mFreeCameraOn && UIHooks::CanPush(kFreeCameraScreen)) {
    if (UIHooks::popScreen) UIHooks::popScreen(mViewport);
  }
  if (!wanted && !fromMenu && UIHooks::setFreeMode) UIHooks::setFreeMode(false);
  if (!wanted) {
    if (!HudFrame::NetworkGame()) ResumeSimulation();
    EnableHud(!mPaused);
    ToolTipsDisplay::sCanRender = !mPaused;
    FadeBus(1.0f);
    PlayerController::sEnabled = true;
  }
  mFreeCameraOn = wanted;
  // The spawn display is told last, when mFreeCameraOn already holds the new state.
  if (SpawnDisplay* spawn = SpawnDisplay::Instance(mViewport)) spawn->FollowFreeCamera();
}

void PauseMenu::_SetStatsVisible() {
  mStatsVisible = true;
  // Only the first view puts up a statistics screen; QuitFromStats marks the other views done
  // along with it.
  if (mViewport != 0) return;
  if (UIHooks::CanPush("ifs_teamstats")) {
    UIHooks::pushScreen(0, "ifs_teamstats", 0);
  } else {
    // Without a screen to leave, nobody could mark the statistics done.
    mStatsDone = true;
  }
}

void PauseMenu::SetAllStatsVisible(bool visible) {
  // Hiding is not done through this call: mStatsVisible goes back to false in Init.
  if (!visible) return;
  for (int i = 0; i < Views() && i < kViews; ++i) Instance(i)._SetStatsVisible();
}

void PauseMenu::QuitFromStats() {
  for (int i = 0; i < Views() && i < kViews; ++i) {
    // A view whose statistics are not up stays unmarked, so an early quit does not end the wait
    // before they appear.
    if (Instance(i).mStatsVisible) Instance(i).mStatsDone = true;
  }
}

bool PauseMenu::AllStatsDone() {
  if (HudFrame::NetworkGame()) {
    // A client that got no statistics of the match has no screen worth waiting on.
    if (NetGame::IsClient() && !PlayerStats::IsReceived()) return true;
    if (HudFrame::IsDedicatedHost()) return true;
  }
  // The views to wait for are counted by cameras, and with none there is nobody to wait for. One
  // unfinished view is enough to hold the answer at false: with two cameras, both flags have to be
  // set.
  const int views = CameraManager::Instance().GetNumCameras();
  if (views < 1) return true;
  for (int i = 0; i < views && i < kViews; ++i) {
    if (!Instance(i).mStatsDone) return false;
  }
  return true;
}
