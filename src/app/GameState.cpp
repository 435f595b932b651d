#include "app/GameState.h"

#include "ai/CombatUtil.h"
#include "app/CommandLineSettings.h"
#include "app/FrameUpdate.h"
#include "app/GameStateSetup.h"
#include "app/PlayerProfile.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "core/StateReset.h"
#include "core/VekClock.h"
#include "core/VekJournal.h"
#include "core/VekValues.h"
#include "net/game/NetGame.h"
#include "sound/GameSoundEngine.h"
#include "ui/LoadDisplay.h"
#include "view/CameraManager.h"
#include "view/input/VuvInputManager.h"

namespace {

// A one-letter value checkpoint of the full value-check stream.
void Checkpoint(char letter) { VekValues::Check(0, letter); }

// The end of the last paced lobby frame, in microseconds of the clock (0: none yet).
uint64_t gLobbyFrameEnd = 0;

// A network lobby at a fixed rate (a headless automatic host waiting for its players) has
// nothing to draw and waits on its peers in wall time, but the fixed step alone lets its
// frames run as fast as the processor goes. So does an automatic session's walk through the
// screens before networking is on, which its driver steps by the wall clock. Their frames are
// held to the fixed step's length with the frame lock's sleep; a replayed journal runs at its
// own pace.
void PaceLobbyFrame(float frameSeconds) {
  if (VekJournal::Get(kJournalFrame)->Mode() == kJournalPlayback) return;
  const uint64_t length = uint64_t(double(frameSeconds) * 1e6);
  uint64_t now = VekClock::Now();
  // The first frame, or one after a stall longer than a frame, starts a new count.
  if (gLobbyFrameEnd != 0 && now >= gLobbyFrameEnd && now - gLobbyFrameEnd < length) {
    NetGame::sSleepHook(length - (now - gLobbyFrameEnd));
    now = VekClock::Now();
  }
  gLobbyFrameEnd = now;
}

constexpr uint32_t kLoadingBusHash = 0x985C8F54;  // the bus that loading silences

GameState::Services gDefaultServices;
GameState::Services* gServices = &gDefaultServices;

}  // namespace

GameState::State* GameState::_pCurrentState = nullptr;
GameState::State* GameState::_pNextState = nullptr;
bool GameState::_bDoChangeState = false;
uint32_t GameState::mCurrentStateHash = 0;
uint32_t GameState::mNextStateHash = 0;
GameState::ShellState GameState::_ShellState;
GameState::MissionState GameState::_MissionState;
float GameState::sDeltaTime = 0.0f;
float GameState::sSystemDeltaTime = 0.0f;
VekTimeBase GameState::_TimeBase;
VekTimeBase GameState::_SystemTimeBase;
GameState::TimeStamp GameState::AppTimeStamp;
GameState::TimeStamp GameState::SystemTimeStamp;
uint64_t GameState::perfCount = 0;
uint64_t GameState::oldPerfCount = 0;
uint64_t GameState::_maxAdvanceTicks = 0;

namespace {
// Each state's clocks start at 0, as at program start: a frame's time is counted in whole
// ticks, so its length depends on the clocks' phase, and with it what runs on frame time
// (effects, drifting weather, the AI's frame lengths).
const StateReset gGameStateClocksReset("GameState clocks", [] {
  GameState::_TimeBase = VekTimeBase();
  GameState::_SystemTimeBase = VekTimeBase();
  GameState::RestartFrameClock();
});
}  // namespace
uint64_t GameState::_normalAdvanceTicks = 0;
bool GameState::sbDidOneTimeInit = false;
bool GameState::gDisableNetworkOnCleanup = false;
GameState::MissionState::State* GameState::MissionState::_pCurrentState = nullptr;
GameState::MissionState::PlayState GameState::MissionState::_PlayState;

// ---- default services: the real subsystems ----

void GameState::Services::PreStateInit(bool mission) {
  GameState::PreStateInit(mission);
  if (mission) GameStateSetup::RequireMissionScript();
}
void GameState::Services::PostStateCleanup(bool mission) { GameState::PostStateCleanup(mission); }
void GameState::Services::ShellInit() { ShellLoop::Init(); }
void GameState::Services::ShellPostLoad() { ShellLoop::PostLoad(); }
void GameState::Services::ShellUpdate(float dt) { ShellLoop::Update(dt); }
void GameState::Services::ShellCleanup() { ShellLoop::Cleanup(); }
void GameState::Services::MissionInit() { Skarnel::Init(); }
void GameState::Services::MissionPostLoad() { Skarnel::PostLoad(); }
void GameState::Services::MissionUpdate(float dt, float systemDt) { Skarnel::Update(dt, systemDt); }
void GameState::Services::MissionCleanup() { Skarnel::Cleanup(); }
void GameState::Services::SetupDeferredSound() { GameSound::SetupDeferred(); }
void GameState::Services::UnmuteLoadingBus() {
  if (Snd::Bus* bus = Snd::Bus::FindByHashID(kLoadingBusHash)) {
    bus->Fade(0.0f, 1.0f, -1.0f);
    if (Snd::Bus::smRootBus) Snd::Bus::smRootBus->Update(0.1f, true);
  }
}
void GameState::Services::EndLoadDisplay() {
  if (LoadDisplay* display = LoadDisplay::GetInstance()) display->End();
}
void GameState::Services::ApplyProfilePostLoad() {
  if (const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile()) {
    profile->pc.ApplyPostLoadSettings();
  }
}
void GameState::Services::SetAISkill() { CombatUtil::SetAISkill(0, 0); }
void GameState::Services::ClearAISkillFlag() { CombatUtil::gAlreadySetSkill = false; }
void GameState::Services::AssignChatIds() {
  // Each participant speaks for the player of its viewport from the mission's first frame.
  for (uint32_t i = 0; i < GameChat::GetCount(); ++i) {
    if (PlayerChat* chat = GameChat::GetByIndex(i)) chat->SetID(NetGame::GetLocalIndex(int(i)));
  }
}
void GameState::Services::EnableScene(bool enable) { CameraManager::Instance().EnableScene(enable); }
void GameState::Services::DisableNetworking() { netEnabled = false; }
void GameState::Services::FrameUpdate() { ::FrameUpdate::Update(); }

void GameState::SetServices(Services* services) {
  gServices = services ? services : &gDefaultServices;
}

// ---- the machine ----

void GameState::SetState(uint32_t hash) {
  _bDoChangeState = true;
  switch (hash) {
    case 0:
      _pNextState = nullptr;
      mNextStateHash = 0;
      break;
    case kMissionHash:
      _pNextState = &_MissionState;
      mNextStateHash = hash;
      break;
    case kShellHash:
      _pNextState = &_ShellState;
      mNextStateHash = hash;
      break;
    default:
      // An unknown name is ignored and cancels a request made earlier in the frame.
      _bDoChangeState = false;
      break;
  }
}

bool GameState::Update() {
  Checkpoint('d');
  if (_bDoChangeState) {
    // The request is taken before Exit and Enter run, so that one made while they run (a
    // shell script that enters a mission at once) waits for the next Update, not lost.
    State* next = _pNextState;
    const uint32_t nextHash = mNextStateHash;
    _bDoChangeState = false;
    _pNextState = nullptr;
    mNextStateHash = 0;
    if (_pCurrentState) _pCurrentState->Exit();
    _pCurrentState = next;
    mCurrentStateHash = nextHash;
    if (_pCurrentState) _pCurrentState->Enter();
    // What was held to leave the last state (Return on "Quit to shell") does nothing in this one.
    VuvInputManager::IgnoreHeldInputs();
  }
  if (!_pCurrentState) {
    Checkpoint('c');
    return false;
  }
  UpdateTime();
  Checkpoint('e');
  _pCurrentState->Update(sDeltaTime, sSystemDeltaTime);
  Checkpoint('a');
  gServices->FrameUpdate();
  Checkpoint('b');
  return true;
}

void GameState::Reset() {
  _pCurrentState = nullptr;
  _pNextState = nullptr;
  _bDoChangeState = false;
  mCurrentStateHash = 0;
  mNextStateHash = 0;
  MissionState::_pCurrentState = nullptr;
  sDeltaTime = 0.0f;
  sSystemDeltaTime = 0.0f;
  perfCount = 0;
  oldPerfCount = 0;
  AppTimeStamp = TimeStamp{};
  SystemTimeStamp = TimeStamp{};
  gDisableNetworkOnCleanup = false;
  gLobbyFrameEnd = 0;
}

void GameState::RestartFrameClock() {
  AppTimeStamp = TimeStamp::Of(_TimeBase);
  SystemTimeStamp = TimeStamp::Of(_SystemTimeBase);
}

// ---- shell ----

void GameState::ShellState::Enter() {
  gServices->PreStateInit(false);
  gServices->ShellInit();
  gServices->SetupDeferredSound();
  gServices->UnmuteLoadingBus();
  gServices->EndLoadDisplay();
  gServices->ShellPostLoad();
  gServices->ApplyProfilePostLoad();
  gServices->ClearAISkillFlag();
  RestartFrameClock();
}

void GameState::ShellState::Update(float gameDeltaTime, float) {
  Checkpoint('z');
  gServices->ShellUpdate(gameDeltaTime);
  Checkpoint('x');
}

void GameState::ShellState::Exit() {
  gServices->ShellCleanup();
  gServices->PostStateCleanup(false);
}

// ---- mission ----

void GameState::MissionState::PlayState::Update(float gameDeltaTime, float systemDeltaTime) {
  gServices->MissionUpdate(gameDeltaTime, systemDeltaTime);
}

void GameState::MissionState::Enter() {
  gDisableNetworkOnCleanup = false;
  gServices->PreStateInit(true);
  gServices->SetAISkill();
  gServices->MissionInit();
  gServices->SetupDeferredSound();
  gServices->EndLoadDisplay();
  gServices->MissionPostLoad();
  gServices->ApplyProfilePostLoad();
  gServices->AssignChatIds();
  RestartFrameClock();
  gServices->EnableScene(true);
  if (_pCurrentState != &_PlayState) {
    if (_pCurrentState) _pCurrentState->Exit();
    _pCurrentState = &_PlayState;
    _pCurrentState->Enter();
  }
}

void GameState::MissionState::Update(float gameDeltaTime, float systemDeltaTime) {
  if (_pCurrentState) _pCurrentState->Update(gameDeltaTime, systemDeltaTime);
}

void GameState::MissionState::Exit() {
  if (_pCurrentState) {
    _pCurrentState->Exit();
    _pCurrentState = nullptr;
  }
  gServices->EnableScene(false);
  gServices->MissionCleanup();
  gServices->PostStateCleanup(true);
  if (gDisableNetworkOnCleanup) {
    gServices->DisableNetworking();
    gDisableNetworkOnCleanup = false;
  }
}

// ---- frame time ----

void GameState::UpdateTime() {
  const bool networking = NetGameNetworkingEnabled();
  if (networking) NetGame::FrameLock();
  if ((networking || gCommandLine.autoNetEnabled) && mCurrentStateHash == kShellHash &&
      gCommandLine.g_fFixedRate > 0.0f &&
      !NetGame::IsFrameLocked()) {
    PaceLobbyFrame(1.0f / gCommandLine.g_fFixedRate);
  }

  if (gCommandLine.g_fFixedRate > 0.0f) {
    // A network game runs at its turn rate: the frame lock holds each frame to one turn, and
    // the turns the machines exchange are counted out of the game clock. A fixed step of
    // another length there would run this machine's game faster or slower than its peers'
    // and the wall clock, so a locked frame advances by exactly one turn.
    const float dt = NetGame::IsFrameLocked() && netSecondsPerTurn > 0.0f
                         ? netSecondsPerTurn
                         : 1.0f / gCommandLine.g_fFixedRate;
    if (!Skarnel::sPauseMode) _TimeBase.AdvanceTime(dt);
    _SystemTimeBase.AdvanceTime(dt);
  } else {
    perfCount = VekClock::Now();
    VekJournal::PassThrough(perfCount);  // journalled and value-checked
    uint64_t delta = perfCount - oldPerfCount;
    // A stall of more than half a second (and the first frame, from 0) counts as 1/16 s.
    if (static_cast<int64_t>(delta) > static_cast<int64_t>(_maxAdvanceTicks)) {
      delta = _normalAdvanceTicks;
    }
    // A reading below the last one (a damaged recording played back) adds no time: added as
    // it is, it would set both clocks back, and the frame, measured from stamps then ahead of
    // their clocks, would count as the longest one.
    if (static_cast<int64_t>(delta) < 0) delta = 0;
    if (!Skarnel::sPauseMode) _TimeBase.AdvanceTicks(delta);
    _SystemTimeBase.AdvanceTicks(delta);
    oldPerfCount = perfCount;
  }

  sDeltaTime = AppTimeStamp.SecondsToNow();
  sSystemDeltaTime = SystemTimeStamp.SecondsToNow();
  VekValues::Check(0, sDeltaTime);

  const float limit = networking ? 0.5f : 0.1f;
  if (sDeltaTime > limit) sDeltaTime = limit;
  if (sSystemDeltaTime > limit) sSystemDeltaTime = limit;

  AppTimeStamp = TimeStamp::Of(_TimeBase);
  SystemTimeStamp = TimeStamp::Of(_SystemTimeBase);
}
