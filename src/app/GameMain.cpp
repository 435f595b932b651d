#include "app/GameMain.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ai/AIUtil.h"
#include "app/CommandLine.h"
#include "app/GameState.h"
#include "app/GameStateSetup.h"
#include "app/GuiManager.h"
#include "app/PlayerProfile.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "app/detail/FrameCountHook.h"
#include "app/detail/GameHooksSetup.h"
#include "app/detail/HookTable.h"
#include "app/detail/TestPlayerMoves.h"
#include "core/PerformanceTimer.h"
#include "core/Thread.h"
#include "core/VekError.h"
#include "core/VekJournal.h"
#include "core/VekNotBuilt.h"
#include "core/VekReplayReport.h"
#include "core/VekStateFolder.h"
#include "effects/ColorControl.h"
#include "effects/DecalManager.h"
#include "net/game/NetGame.h"
#include "net/transport/NetSetup.h"
#include "platform/PlatformEvents.h"
#include "port/BXMouse.h"
#include "port/BXWindow.h"
#include "render/SkarnelSceneManager.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvVideoConfig.h"
#include "rules/VoiceOverManager.h"
#include "sound/snd/SndSoundStream.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngine.h"
#include "sound/FoleyFX.h"
#include "ui/LoadDisplay.h"
#include "ui/PauseMenu.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/input/VuvInputManager.h"
#include "view/input/VuvMouse.h"
#include "world/PropGenerator.h"

BXWindow* hGlobalWnd = nullptr;
bool gAppActive = true;

namespace {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr const char* kProductName = "Korvalen";

bool gQuitRequested = false;
// The foreground as the game last acted on it (ActivateSkarnel): the pump compares it with the
// platform's each frame.
bool gActivatedAs = true;

// Test hook: KORVALEN_QUIT_AFTER_FRAMES=n requests the state 0 after n frames, so that a
// headless run ends by the ordinary path (the state's Exit runs, then the loop ends).
long QuitAfterFrames() {
  return app_detail::FrameCountFromEnvironment("KORVALEN_QUIT_AFTER_FRAMES", 0);
}

}  // namespace

void bxRequestQuit() { gQuitRequested = true; }

namespace {

// A replay ends where its recording ended (its quit, or a record it read out of step): said
// once, with every problem the replay found, each naming its file and game state. Its
// status: 0 when every check matched, 1 when one parted from the recording or a recording
// file was missing or cut short, so that nothing compared is never a success.
int EndReplay() {
  const auto& entries = VekReplayReport::Entries();
  int parted = 0;
  for (const VekReplayReport::Entry& entry : entries) {
    if (entry.kind == VekReplayReport::Kind::kMismatch) ++parted;
    VEK_WARNING(VuvWarning::kError, "playback: %s", VekReplayReport::Describe(entry).c_str());
  }
  if (entries.empty()) {
    VEK_WARNING(VuvWarning::kInform,
                "playback: the replay ends; no value check parted from its recording");
  } else {
    VEK_WARNING(VuvWarning::kError,
                "playback: the replay ends; it departed from its recording: %d value "
                "check%s parted from it, %d recording file%s missing or cut short",
                parted, parted == 1 ? "" : "s", int(entries.size()) - parted,
                int(entries.size()) - parted == 1 ? " was" : "s were");
  }
  return entries.empty() ? 0 : 1;
}

// What the loop does with this pass, as the frame journal holds it.
enum LoopStep : uint8_t {
  kRunOn = 0,
  kEnd = 1,
  kLeaveMission = 2,  // a quit in a network mission: the mission is left first
};
bool gLeavingMission = false;

bool NetworkMissionRuns() {
  return GameState::GetState() == GameState::kMissionHash && NetGameNetworkingEnabled();
}

// The mission is over or on its way out (the state change waits for the next update), to the
// shell or to the rotation's next mission: a match that ends by its rule while the player
// leaves goes on to the next one, which the quit must not play.
bool MissionLeft() {
  return GameState::GetState() != GameState::kMissionHash || GameState::_bDoChangeState;
}

// The end of the loop is an outside event too (a quit signal, the window closed): it passes
// through the frame journal once a pass, so that a replay quits, and tears its state down,
// where the recorded run did. A replay also ends on a quit of its own.
// In a network mission the quit is an orderly one: the player leaves the mission as by the
// pause menu's quit, so that the others hear of it (his machine's quit bit, a host's quit to
// its clients), and the loop ends once the mission lets him go (the network game's quit
// handshake, or its time limit). A second quit meanwhile ends the loop at once.
bool KeepRunning(bool running) {
  uint8_t step = running ? kRunOn : (NetworkMissionRuns() && !gLeavingMission ? kLeaveMission : kEnd);
  VekJournal::PassThrough(step);
  if (step == kLeaveMission) {
    gLeavingMission = true;
    VEK_WARNING(VuvWarning::kInform, "network: the quit leaves the network mission first");
    NetSetup::RequestQuit();
    return true;
  }
  if (!running || step != kRunOn) return false;
  // A quit that came just as the match ended can find the rotation's next mission begun, whose
  // set-up starts it with no quit asked: the leave asks again, so that it is not lost there and
  // the run does not play on until it is killed.
  if (gLeavingMission && NetworkMissionRuns() && !MissionLeft() && !Skarnel::sQuitRequested) {
    NetSetup::RequestQuit();
  }
  return !(gLeavingMission && MissionLeft());
}

// The system's pointer is free while a screen that takes clicks is open, so the game's cursor
// follows it there (its next move places the cursor); in play the mouse is captured and only
// its motion counts. Kept current while another application has the focus too (the mouse then
// only notes it), so that the focus's return frees or captures the pointer as the screen open
// by then (the pause menu that the loss opened) asks.
void FollowPointerMode() {
  if (!BXMouse::m_EventHandler) return;
  const GuiManager& gui = GuiManager::Get(0);
  BXMouse::SetPointerFree(GameState::GetState() == GameState::kShellHash ||
                          gui.GetCurrentScreenName()[0] != '\0' || gui.GetPopupName()[0] != '\0');
}

}  // namespace

bool bxProcessEvents() {
  if (gQuitRequested) return false;
  PlatformEvent event;
  while (PlatformEvents::Poll(&event)) {
    if (event.type == PlatformEventType::kQuit) {
      // The log says why the run ends: a later reader cannot tell a quit from a crash else.
      VEK_WARNING(VuvWarning::kInform, "quit: %s asks the program to quit",
                  PlatformEvents::LastQuitWasSignal() ? "a quit signal (Ctrl-C or SIGTERM)"
                                                      : "the quit event (the window closed, or a quit in a menu)");
      return false;
    }
    // Keys reach the input layer through the platform's key map; the foreground flag
    // follows the platform's focus tracking.
    BXMouse::EventHandler(event);
    // The pointer's mode is settled before the regained focus applies it: the mouse would
    // else capture a pointer the open menu frees and warp it to the middle of the window,
    // over the position the system's pointer moved to, and read the moves that came with
    // the focus as captured motion.
    if (event.type == PlatformEventType::kActivate && event.active) FollowPointerMode();
    BXMouse::WindowEventHandler(event);
  }
  gAppActive = PlatformEvents::IsAppActive();
  if (gAppActive != gActivatedAs) {
    gActivatedAs = gAppActive;
    ActivateSkarnel(gAppActive);
  }
  FollowPointerMode();
  return true;
}

void ActivateSkarnel(bool active) {
  if (!active) {
    if (GameState::GetState() != GameState::kShellHash && PauseMenu::IsPauseAllowed()) {
      LoadDisplay* display = LoadDisplay::GetInstance();
      PauseMenu* menu = PauseMenu::GetInstance();
      if (display && display->GetState() == 3 && menu) {
        menu->_SetPaused(true);
        Skarnel::Pause();
      }
    }
    if (VuvMouse* mouse = VuvInputManager::GetMouse(0); mouse && mouse->Exists()) {
      mouse->Remove();
    }
    return;
  }
  if (!PauseMenu::IsShowing() && Snd::EngineBase::smOpened) {
    // The sound comes back at the master volume (0 to 10) of the profile of the viewport that
    // paused last; an empty profile slot, or none, gives full gain.
    const PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    const float master =
        profile && profile->inUse ? std::min<int>(profile->sound.volumeD, 10) / 10.0f : 1.0f;
    if (Snd::Bus::smRootBus) Snd::Bus::smRootBus->SetGain(master, true);
    Snd::DSBuffer::ResetBuffers();
  }
}

int bxGameMain(int argc, const char* const* argv) {
  // Numbered log files go to the program's state folder.
  VuvWarning::Init();  // a state folder that cannot be made is said once the command line is read
  char folder[4096];
  // Made quietly first: a run that cannot go on without it says one thing only (see below).
  const std::string stateFolder = VekStateFolder::Get();
  std::error_code stateError;
  const bool haveStateFolder = !stateFolder.empty() &&
                               (std::filesystem::create_directories(stateFolder, stateError), !stateError) &&
                               VekStateFolder::MakePath("", folder, sizeof folder, true);
  if (haveStateFolder) {
    VuvWarning::SetLogFolder(folder);
    VuvWarning::Init();  // picks the log file's name in it
  }
  // The hooks the program installs at start (the fatal error's clean-up among them).
  InstallProgramHooks();
  // Debug builds name every hook the start left unset (the mission's set-up checks its own).
  app_detail::WarnUnsetHooks(false);
  app_detail::MarkProgramStarted();
  SkarnelSceneManager::Create();
  Skarnel::SetNextMission(nullptr);

  // The command line is read before the window is made: a headless run opens none.
  gCommandLine.g_bNoRender = false;
  gCommandLine.g_bNoSound = false;
  gCommandLine.g_fFixedRate = 0.0f;
  ParseProgramArguments(argc, argv);
  if (!haveStateFolder) {
    // A run asked to record or score writes there: without it, it would end as if it had.
    const char* asked = gCommandLine.journalMode == 1 ? "/record"
                        : gCommandLine.gLogFinalScore ? "/logfinalscore"
                                                      : nullptr;
    const std::string& state = stateFolder;
    if (asked && state.empty()) {
      VekFatal("%s writes into the state folder, and none can be written (neither $XDG_STATE_HOME nor "
               "the home folder's .local/state): nothing could be kept",
               asked);
    }
    if (asked) {
      VekFatal("%s writes into the state folder, and %s cannot be made: nothing could be kept", asked,
               state.c_str());
    }
    VekStateFolder::MakePath("", folder, sizeof folder, true);  // says why there is no log file
  }
  AIUtil::gAIDebugOutput = gCommandLine.AIUtil.gAIDebugOutput;  // "/ai": the AI's debug drawing
  AIUtil::gAIDebugOutputNoText = gCommandLine.AIUtil.gAIDebugOutputNoText;  // "/ainotext"
  // Test hook: KORVALEN_NET_NO_RELAY=1 has this machine's Join say that it may not relay (it may
  // still replicate), so that a host short of upstream makes it a replica host.
  if (app_detail::SwitchFromEnvironment("KORVALEN_NET_NO_RELAY")) netRelayOk = false;
  // Test hook: KORVALEN_SEED_TIME=N stands for the wall clock each state takes its random seed
  // from, so that two runs play the same match (a windowed test's picture, a series of seeds).
  static long sSeedTime = -1;
  sSeedTime = app_detail::NumberFromEnvironment("KORVALEN_SEED_TIME", 0, UINT32_MAX, "a time in seconds");
  if (sSeedTime >= 0) GameStateSetup::SetWallClock([] { return uint32_t(sSeedTime); });
  if (gCommandLine.LocalizeDB.forcedLanguageID != CommandLineSettings::kNoForcedLanguage) {
    LocalizeDB::ForceLanguageID(gCommandLine.LocalizeDB.forcedLanguageID);
  }
  // Every note goes to the log file; standard error takes the verbose ones (the operations
  // of subsystems that are not built yet) only when asked.
  // Without a state folder there is no log file: the working directory is the data folder.
  if (haveStateFolder) {
    VuvWarning::SetDestination(VuvWarning::GetDestination() | VuvWarning::kDestLogFile);
  }
  VuvWarning::SetSeverityToDestination(VuvWarning::kVerbose, VuvWarning::kDestLogFile);
  if (gCommandLine.verbose) {
    VuvWarning::SetSeverityToDestination(VuvWarning::kVerbose, VuvWarning::kDestTrace);
  }
  NoteUnknownOptions();
  {
    char data[4096];
    VEK_WARNING(VuvWarning::kVerbose, "data folder \"%s\"", getcwd(data, sizeof data) ? data : "(unknown)");
    VEK_WARNING(VuvWarning::kVerbose, "state folder \"%s\", log file \"%s\"", haveStateFolder ? folder : "(none)",
                haveStateFolder ? VuvWarning::GetLogFileName() : "(none)");
  }
  GameStateSetup::ChooseLanguageWithData();
  PerformanceTimer::SetTimersEnabled(gCommandLine.PerformanceTimer._bEnabled);
  VuvRenderer::pcSetFrameReport(gCommandLine.PerformanceTimer._bEnabled);

  auto window = std::make_unique<BXWindow>(kWindowWidth, kWindowHeight, true);
  hGlobalWnd = window.get();
  hGlobalWnd->SetName(kProductName);
  BXMouse::SetWindow(hGlobalWnd);
  if (!gCommandLine.g_bNoRender) {
    // Until the graphics device takes the window over, it is shown as a window.
    hGlobalWnd->SetFullscreen(false);
    hGlobalWnd->Show(true);
    if (!hGlobalWnd->IsOpen()) {
      VekFatal("The window could not be opened. Run with /norender where no display exists.");
    }
  }

  GameState::SetState(GameState::kShellHash);

  if (gCommandLine.pcPostInstall) {
    Snd::File::SystemOpen(0x7FFFFFFF);
    VuvVideoConfig::VidMode_Init();
    Snd::File::SystemClose();
    hGlobalWnd = nullptr;
    return 0;
  }

  // The renderer makes its device on the window at the first state's set-up.
  VuvRenderer::pcSetMainWindow(gCommandLine.g_bNoRender ? nullptr : hGlobalWnd,
                               gCommandLine.pcWindowed);
  const long quitAfter = QuitAfterFrames();
  long frames = 0;
  gActivatedAs = true;
  gQuitRequested = false;
  gLeavingMission = false;
  while (KeepRunning(bxProcessEvents())) {
    if (quitAfter >= 0 && frames++ == quitAfter) GameState::SetState(0);
    if (!GameState::Update()) bxRequestQuit();
    if (NetGame::HasReplayEnded()) bxRequestQuit();
  }
  // A quit in the middle of a mission ends it without the state's exit, where the test hook
  // would have said its statistics.
  app_detail::ReportTestPlayerStats();

  VuvInputManager::Shutdown();  // the mouse gives the cursor back while the window exists
  Lua_Callbacks::JoinPatchCheck();  // a patch check the shell started ends with the run
  // A quit in the middle of a mission (the loop ends without the state's exit) leaves its
  // lights linked in the light system's lists and the voice-over manager's task in the turn
  // list beside the mission's tasks; their heap goes before those statics do at exit, so they
  // are unlinked while it still stands.
  VuvLight::DeinitSysLists();
  VoiceOverManager::Destroy();
  // The ground's scattered props keep their collision objects in the mission's collision
  // world, which lives in that heap too: they leave it while it stands.
  PropGenerator::Cleanup();
  // So does a networked mission's client world, where the level's static objects have
  // registered shadows.
  NetGame::DestroyClient();
  // Placed decals hold vertex lists of their own beside their pool blocks.
  DecalManager::ReleaseDecals();
  // The interface script of that state lives in the same heap: it closes while the heap
  // stands, and a later run of the loop (a test's) does not meet a stale one.
  GuiManager::CloseScript(ShellLoop::ifScript);
  GuiManager::CloseScript(Skarnel::ifScript);
  // What the interface scripts built goes while its glyph pool and the device stand.
  Lua_Callbacks::ReleaseInterface();
  VuvInterfaceScreen::ReleaseOverlays();
  // The display gets back the ramps it had before colour control changed them.
  ColorControl::RestoreDisplay();
  hGlobalWnd = nullptr;
  VuvRenderer::pcSetMainWindow(nullptr, true);  // the device goes before its window
  window.reset();
  GameSoundEngine::Destroy();
  GameSoundEngine::Close();
  // The closing count is said with "/verbose" too, where the notes themselves went by above.
  // It names the log file only when one was written (there is none without a state folder).
  if (VekNotBuiltCount() > 0) {
    const std::string where =
        VuvWarning::IsLogFileWritten()
            ? std::string("; the log file ") + VuvWarning::GetLogFileName() + " lists them" +
                  (gCommandLine.verbose ? "" : " (or run with /verbose)")
            : gCommandLine.verbose ? "" : "; run with /verbose to list them";
    VEK_WARNING(VuvWarning::kInform,
                "%d operations of subsystems that are not built yet were skipped%s",
                VekNotBuiltCount(), where.c_str());
  }
  return journalMode == 2 ? EndReplay() : 0;
}
