#include "app/detail/HookTable.h"
#include "app/Skarnel.h"
#include "view/FirstPerson.h"

#include <lua.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ai/CombatUtil.h"
#include "ai/ControllerManager.h"
#include "app/CommandLineSettings.h"
#include "app/GameStateSetup.h"
#include "app/GuiManager.h"
#include "app/SaveGameManager.h"
#include "app/ShellLoop.h"
#include "app/detail/FrameCountHook.h"
#include "app/detail/TestChat.h"
#include "app/detail/TestPlayerMoves.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformKey.h"
#include "core/GameMemory.h"
#include "core/MemoryPool.h"
#include "core/PerformanceTimer.h"
#include "core/Thread.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekJournal.h"
#include "core/VekRandom.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "core/VuvCommandConsole.h"
#include "effects/LightningBoltEffectObject.h"
#include "effects/MotionBlurEffect.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleEmitterObject.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/SoldierAnimatorClass.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "entity/ChunkClusterManager.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/transport/MissionPlayList.h"
#include "props/EntityMine.h"
#include "props/EntityTerrain.h"
#include "props/EntityWater.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetSetup.h"
#include "render/SKRenderer.h"
#include "render/Screenshot.h"
#include "render/VuvSceneManager.h"
#include "rules/BoundaryManager.h"
#include "rules/Character.h"
#include "rules/Objective.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/SpawnManager.h"
#include "rules/StatsManager.h"
#include "rules/TeamManager.h"
#include "rules/TriggerRegionManager.h"
#include "rules/VehicleSpawn.h"
#include "rules/VoiceOverManager.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/LuaScriptFactory.h"
#include "sound/entities/EntitySound.h"
#include "sound/GameSoundEngine.h"
#include "ai/PlayerController.h"
#include "ui/EndDisplay.h"
#include "ui/FlashyTextManager.h"
#include "ui/HudFrame.h"
#include "ui/MineDisplay.h"
#include "ui/MapDisplay.h"
#include "ui/PauseMenu.h"
#include "effects/ScreenTransition.h"
#include "ui/SoundDebugDisplay.h"
#include "ui/SpawnDisplay.h"
#include "ui/TeamDisplay.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "ui/elements/VuvTextElement.h"
#include "view/CameraManager.h"
#include "view/input/SKInputManager.h"
#include "weapon/OrdnanceGrapplingHook.h"
#include "weapon/OrdnanceTowCable.h"
#include "world/BirdParticleManager.h"
#include "world/FishParticleManager.h"
#include "world/SkyManager.h"
#include "world/VuvTerrain.h"

char Skarnel::mMissionScript[kMissionNameSize] = "";
uint32_t Skarnel::mMissionScriptHash = 0;
bool Skarnel::sPauseMode = false;
bool Skarnel::sFreeMode = false;
bool Skarnel::sGameOver = false;
bool Skarnel::sShowStats = false;
bool Skarnel::sQuitRequested = false;
double Skarnel::sGameOverDelay = 2.0;
float Skarnel::sDeltaTime = 0.0f;
float Skarnel::sSystemDeltaTime = 0.0f;
float Skarnel::sClientDeltaTime = 0.0f;
float Skarnel::clientInputAcc = 0.0f;
float Skarnel::clientTimePrev = 0.0f;
GameState::TimeStamp Skarnel::sMissionTime;
bool Skarnel::sLoadedFlag = false;
float Skarnel::mAttractModeTime = 0.0f;
int32_t Skarnel::mNumCameras = 1;
bool Skarnel::_bFirstPersonEnabled = true;
bool Skarnel::mbMetagameRules = false;
bool Skarnel::mbCanSwitchSides = false;
bool Skarnel::mbHistoricalRules = false;
bool Skarnel::mLastGameResultsValid = false;
bool Skarnel::mTeam1WonLastGame = false;
LuaScript* Skarnel::ifScript = nullptr;
float Skarnel::mWaitTimer = 0.0f;
float Skarnel::DedicatedMsgX = 0.0f;
float Skarnel::DedicatedMsgY = 0.0f;
int Skarnel::sWaitNoticeAlpha = -1;
float Skarnel::sDedicatedMsgPos[2] = {0.0f, 0.0f};
bool Skarnel::gInvincible = false;
bool Skarnel::gUnlimitedAmmo = false;
bool Skarnel::gSkipPlayer = false;

float endTimer = 0.0f;
int32_t gUpdateStatsLine = 0;
bool gAttractMode = false;
bool gDemoMode = false;

namespace {

constexpr float kGameOverDelay = 2.0f;     // seconds from a side at zero to the end
constexpr float kAttractModeTime = 90.0f;  // seconds an attract-mode mission runs
constexpr float kEndTimeDedicated = 5.0f;  // end display on a networked dedicated host
constexpr float kEndTime = 7.0f;           // end display everywhere else
constexpr float kEndDisplaySeconds = 5.0f;
constexpr int kMaxInputTurns = 64;         // turns of input a client sends in one frame
constexpr float kSendFraction = 0.85f;     // share of a turn's time that is enough to send it
constexpr uint8_t kScreenshotKey = 0x2C;
// Where the dedicated notice drifts: the interface layer's screen in interface units.
constexpr float kScreenWidth = 640.0f;
constexpr float kScreenHeight = 480.0f;
constexpr float kInterfaceScale = 1.0f;

// ---- console entries and timers ----

int RequestScreenshot(VuvConsoleOutput*, uint32_t, const char*) {
  Screenshot::RequestScreenshot();
  return 0;
}

// The console entries register from these declarations at static initialisation.
struct ConsoleEntries {
  ConsoleEntries() {
    VuvCommandConsole::AddCommand("Screenshot", &RequestScreenshot);
    VuvCommandConsole::AddVariable("invincible",
                                   MultiVar::Of(&Skarnel::gInvincible, MultiVar::kProtected));
    VuvCommandConsole::AddVariable("debugmenu.invincible",
                                   MultiVar::Of(&Skarnel::gInvincible, MultiVar::kProtected));
    VuvCommandConsole::AddVariable("unlimitedammo",
                                   MultiVar::Of(&Skarnel::gUnlimitedAmmo, MultiVar::kProtected));
    VuvCommandConsole::AddVariable("debugmenu.unlimitedammo",
                                   MultiVar::Of(&Skarnel::gUnlimitedAmmo, MultiVar::kProtected));
    VuvCommandConsole::AddVariable("skipplayer",
                                   MultiVar::Of(&Skarnel::gSkipPlayer, MultiVar::kProtected));
    VuvCommandConsole::AddVariable("debugmenu.skipplayer",
                                   MultiVar::Of(&Skarnel::gSkipPlayer, MultiVar::kProtected));
    VuvCommandConsole::AddVariable("statsline", MultiVar::Of(&gUpdateStatsLine));
  }
};
const ConsoleEntries sConsoleEntries;
const VuvCommandConsole sScreenshotKey(kScreenshotKey, "Screenshot");

PerformanceTimer sFrameTimer("Frame");
PerformanceTimer sRenderTimer("Render");
PerformanceTimer sNonRenderTimer("Non-Render");
PerformanceTimer sAITimer("AI");
// The AI's frame starts and stops it, past the human players' controllers, on the host's turns
// and on a client's predicted ones alike.
const struct AITimerInstall {
  AITimerInstall() { ControllerManager::SetFrameTimer(&sAITimer); }
} sAITimerInstall;
// "Collision" is the collision step's own timer (CollisionManager.cpp), the one it starts.
PerformanceTimer sThreadsTimer("Threads");

// ---- default pool counts ----

struct PoolDefault {
  const char* name;
  uint32_t count;
};
constexpr uint32_t kMaxTreeGridStacks = 550;
constexpr PoolDefault kPoolDefaults[] = {
    {"EntitySoldier", 450},
    {"EntityDroid", 16},
    {"EntityWalker", 0},
    {"EntityGorvak", 0},
    {"WalkerLegPair", 0},
    {"WalkerBlend", 0},
    {"WalkerBlendUnit", 0},
    {"EntityFlyer", 0},
    {"EntityCarrier", 0},
    {"EntityHover", 0},
    {"MountedTurret", 50},
    {"PassengerSlot", 50},
    {"PowerupItem", 25},
    {"EntityMine", 50},
    {"EntityBuildingArmedDynamic", 0},
    {"CommandHover", 0},
    {"CommandWalker", 0},
    {"Weapon", 1800},
    {"StickInfo", 60},
    {"Ordnance", 60},
    {"OrdnanceTowCable", 0},
    {"LightFlash", 16},
    {"EntityLight", 300},
    {"LightningBoltEffectObject", 16},
    {"ParticleEmitterObject", 192},
    {"ParticleEmitterInfoData", 1024},
    {"ParticleEmitter", 1024},
    {"EntitySoundStatic", 112},
    {"EntitySoundStream", 30},
    {"SoundSpaceRegion", 30},
    {"Music", 0},
    {"PlayerController", 50},
    {"Aimer", 100},
    {"TreeGridStack", kMaxTreeGridStacks},
};

// Pools of classes that exist get their default count; the block size comes from the
// owning class, which sets it from its own type.
void SetDefaultPoolCounts() {
  for (const PoolDefault& d : kPoolDefaults) {
    MemoryPool* pool = MemoryPool::Find(d.name);
    if (pool && !pool->IsBuilt()) pool->SetCount(d.count);
  }
  // The particle pools are sized from their types before anything allocates from them.
  if (!ParticleEmitterObject::sMemoryPool.IsBuilt()) {
    ParticleEmitterObject::sMemoryPool.SetBlockType<ParticleEmitterObject>();
  }
  if (!ParticleEmitter::sMemoryPool.IsBuilt()) ParticleEmitter::sMemoryPool.SetBlockType<ParticleEmitter>();
  if (!LightningBoltEffectObject::sMemoryPool.IsBuilt()) {
    LightningBoltEffectObject::sMemoryPool.SetBlockType<LightningBoltEffectObject>();
  }
  if (!ParticleEmitterInfoData::sMemoryPool.IsBuilt()) {
    ParticleEmitterInfoData::sMemoryPool.SetBlockType<ParticleEmitterInfoData>();
  }
}

// ---- checkpoints ----

void CheckLetter(char letter) { VekValues::Check(kValuesFull, letter); }
void CheckGlobalRandom() { VekValues::Check(kValuesFull, VekRandom::_Global.GetState()); }

// ---- roles of this machine ----

bool Networking() { return NetGameNetworkingEnabled(); }
bool IsHost() { return netIsHost || netHostIndex >= 0; }
bool IsDedicated() { return !netIsClient; }

// The post-load action of a hosted or joined network game; the session layer runs it when it
// exists. Nothing is pending without networking.
void RunPostLoadAction() {}

// One screenshot a press: the action stays pressed for every frame the key is held.
bool sScreenshotHeld = false;
void CheckScreenshotAction() {
  const bool held = SKInputManager::GetPlayerInputs(0)->IsPressed(kActionScreenshot);
  if (held && !sScreenshotHeld) Screenshot::RequestScreenshot();
  sScreenshotHeld = held;
}

// Hands the local player's input of this frame to the network game as the move of n turns.
void SubmitLocalMove(int turns) {
  app_detail::ApplyTestPlayerMoves(*SKInputManager::GetPlayerInputs(0), turns);
  if (ProcessedInputs* move = NetGame::GetJoystick(NetGame::GetLocalIndex(0))) {
    *move = *SKInputManager::GetPlayerInputs(0);
  }
  NetGame::SubmitMove(turns);
}

// The match-end countdown: true when the match ends with this call.
bool CountDownMatchEnd(float gameDeltaTime) {
  if (Skarnel::sGameOver || SpawnManager::GetTeamsAtZero() == 0) return false;
  Skarnel::sGameOverDelay -= gameDeltaTime;
  if (Skarnel::sGameOverDelay > 0.0) return false;
  Skarnel::sGameOver = true;
  return true;
}

void WriteFinalScore() {
  char line[256];
  if (!Skarnel::FormatFinalScore(line, sizeof line)) return;
  char path[1024];
  if (!VekStateFolder::MakePath("finalscore.log", path, sizeof path, true)) return;
  // One write of the whole record; one that the disk takes only in part is cut off again, so
  // that the file holds whole records only.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    VEK_WARN("%s cannot be opened (%s): the match's score is not recorded", path,
             std::strerror(errno));
    return;
  }
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0;
  const size_t length = std::strlen(line);
  const ssize_t written = ::write(fd, line, length);
  int error = errno;
  bool whole = written == static_cast<ssize_t>(length);
  if (!whole && written > 0 && sized) (void)!::ftruncate(fd, before.st_size);
  if (::close(fd) != 0 && whole) {
    whole = false;
    error = errno;
  }
  if (!whole) {
    VEK_WARN("%s cannot be written (%s): the match's score is not recorded", path,
             std::strerror(error));
  }
}

void Render() {
  sRenderTimer.Start();
  SKRenderer::Render();
  sRenderTimer.Stop();
}

EntityTerrain* sTerrainObject = nullptr;
EntityWater* sWaterObject = nullptr;

void DeleteTerrainAndWater() {
  delete sTerrainObject;
  sTerrainObject = nullptr;
  delete sWaterObject;
  sWaterObject = nullptr;
}

constexpr uint32_t kWaitNoticeKey = 0xCF273B03;     // localized text: waiting for the players
constexpr uint32_t kAttractNoticeKey = 0x74ECA16F;  // localized text over a demonstration
constexpr int kNoticeViews = 2;

// A notice of one localized text, centred on the interface screen it is shown on.
class NoticeGroup : public VuvScreenGroupElement {
 public:
  NoticeGroup() {
    mText.SetTextScale(1.0f, 1.0f);
    mText.SetTextAlign(2, 2);
    mText.SetPosition(0.0f, 0.0f);
    AddElement(&mText);
    mVisible = false;
  }
  ~NoticeGroup() override { RemoveAllElements(); }
  void SetUp(const char* font, uint32_t key) {
    mText.SetFont(font);
    const uint16_t* text = LocalizeDB::Find(key, false);
    if (text) {
      mText.SetText(text);
    } else {
      mText.SetText("");
    }
    mText.mVisible = true;
  }
  VuvTextElement mText;
};

// A dedicated server's notice: its title (an element the interface scripts find by its name)
// over the names of the two sides, the first in green and the second in red. It drifts over the
// screen (UpdateDedicatedMsg).
class DedicatedNoticeGroup : public VuvScreenGroupElement {
 public:
  static constexpr float kTeamLineY[2] = {24.0f, 44.0f};  // pixels under the title

  DedicatedNoticeGroup() : mTitle("DedicatedTitleText") {
    mTitle.AddToSearchList("DedicatedTitleText");
    mTitle.SetFont("gamefont_medium");
    mTitle.SetTextAlign(2, 2);
    mTitle.SetPosition(0.0f, 0.0f);
    AddElement(&mTitle);
    uint32_t names[2] = {0, 0};
    MissionPlayList::GetCurrentTeamNames(&names[0], &names[1]);
    const VuvColor colours[2] = {VuvColor::GREEN, VuvColor(255, 0, 0, 255)};
    for (int team = 0; team < 2; ++team) {
      VuvTextElement& text = mTeams[team];
      text.SetFont("gamefont_small");
      text.SetTextAlign(2, 2);
      text.SetPosition(0.0f, kTeamLineY[team]);
      text.mColor = colours[team];
      const uint16_t* name = LocalizeDB::Find(names[team], false);
      if (name) {
        text.SetText(name);
      } else {
        text.SetText("");
      }
      AddElement(&text);
    }
  }
  ~DedicatedNoticeGroup() override { RemoveAllElements(); }

  VuvTextElement mTitle;
  VuvTextElement mTeams[2];
};

// The network wait notice (on the full screen), the attract-mode notice (one per view) and the
// dedicated server's notice (on the full screen), from the mission's post-load to its clean-up.
NoticeGroup* sWaitNotice = nullptr;
NoticeGroup* sAttractNotice[kNoticeViews] = {};
DedicatedNoticeGroup* sDedicatedNotice = nullptr;

void RemoveNotices() {
  if (sDedicatedNotice) {
    VuvInterfaceScreen::RemoveInterfaceElement(-1, sDedicatedNotice);
    delete sDedicatedNotice;
    sDedicatedNotice = nullptr;
  }
  if (sWaitNotice) {
    VuvInterfaceScreen::RemoveInterfaceElement(-1, sWaitNotice);
    delete sWaitNotice;
    sWaitNotice = nullptr;
  }
  for (int view = 0; view < kNoticeViews; ++view) {
    if (!sAttractNotice[view]) continue;
    VuvInterfaceScreen::RemoveInterfaceElement(view, sAttractNotice[view]);
    delete sAttractNotice[view];
    sAttractNotice[view] = nullptr;
  }
}

}  // namespace

// ---- mission name ----

void Skarnel::SetNextMission(const char* name) {
  std::memset(mMissionScript, 0, sizeof mMissionScript);
  if (!name) name = "";
  // The name lives in a 32-byte field: keep 31 characters and the terminator.
  if (std::snprintf(mMissionScript, sizeof mMissionScript, "%s", name) >=
      static_cast<int>(sizeof mMissionScript)) {
    VEK_WARN("mission name \"%s\" is longer than %d characters; cut", mMissionScript,
             kMissionNameSize - 1);
  }
  mMissionScriptHash = VekHash(mMissionScript).Get();
}

const char* Skarnel::GetNextMission() { return mMissionScript; }

// ---- lifecycle ----

namespace {

// The test hook KORVALEN_SCREENSHOT_AFTER_FRAMES=n: one screenshot of the n-th mission frame
// (counted from 1 in each mission); -1 without it. The environment is read once, not each frame.
long ScreenshotFrame() {
  static const long frame = app_detail::FrameCountFromEnvironment("KORVALEN_SCREENSHOT_AFTER_FRAMES", 1);
  return frame;
}
long sMissionFrames = 0;
bool sPlayedTurn = false;          // the mission has played a turn (or a client frame)
bool sRefusedStateRequest = false;  // a script's early state request was refused (and said)

// The test hook KORVALEN_CAMERA_SHOT=n: the views start at the mission's n-th stored camera shot
// (counted from 0, the last one for a larger n) instead of its first.
int FirstCameraShot() {
  const long shot =
      app_detail::NumberFromEnvironment("KORVALEN_CAMERA_SHOT", 0, LONG_MAX, "a camera shot number");
  return shot < 0 ? 0 : static_cast<int>(std::min(shot, 1000L));
}

// The test hook KORVALEN_KEY_AFTER_FRAMES=n with KORVALEN_KEY=k: the key of platform key code
// k goes down after the n-th mission frame and up after the next, so that one frame sees it
// held (KORVALEN_KEY_HOLD_FRAMES=h: h frames), posted into the platform's event queue as the
// keyboard would send it. Nothing without both.
void PostTestKey() {
  static const long frame = app_detail::FrameCountFromEnvironment("KORVALEN_KEY_AFTER_FRAMES", 1);
  static const long key =
      app_detail::NumberFromEnvironment("KORVALEN_KEY", 0, kPlatformKeyCount - 1, "a key code");
  static const long held =
      app_detail::NumberFromEnvironment("KORVALEN_KEY_HOLD_FRAMES", 1, 1000, "a frame count from 1 to 1000");
  if (key < 0 || key >= kPlatformKeyCount) return;
  const int edge = app_detail::PressEdgeAfterFrame(frame, sMissionFrames, held);
  if (edge != 0) PlatformEvents::PostKey(static_cast<uint16_t>(key), edge > 0);
}

// The test hook KORVALEN_PLAYER_WAITS=1: the local player's character waits out a respawn delay
// that never ends, as after a death, so the spawn screen stays closed and the views keep the
// mission's camera shots: pictures of the world without the screen over them. Read at each
// mission's start (not each frame), so that a test run in process sets it for its own mission only.
bool sHoldTestPlayer = false;
void HoldTestPlayer() {
  if (!sHoldTestPlayer) return;
  const SpawnManager* spawns = SpawnManager::Instance();
  Character* player = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(0)) : nullptr;
  if (player != nullptr && player->GetUnit() == nullptr) player->SetRespawnTimer(1.0e6f);
}

// A mine's marker; in network play only the client world's mines get one. A mine that goes
// leaves the display whatever world is current, so no marker outlives its mine.
void ShowMineOnDisplay(const EntityMine* mine, bool add) {
  if (!add) {
    MineDisplay::RemoveMine(mine);
  } else if (!GameHooks::NetworkPlay() || GameHooks::ClientWorld()) {
    MineDisplay::AddMine(mine);
  }
}

// A side that takes soldiers, whose script named its unit classes and none of them is known
// (the level that defines them is damaged, or lacks them), has nothing to spawn: its match
// could never end. The mission cannot be played. A side that keeps one of its classes plays
// without the others (said by the warnings).
void RequireUnitClasses() {
  for (int index = 1; index < Team::kTeamCount; ++index) {
    const Team* team = TeamManager::GetTeam(index);
    if (!team || team->GetUnitCount() <= 0 || !team->GetUnknownClass() || team->GetOrdinaryClassCount() > 0) {
      continue;
    }
    GameStateSetup::Fatal("The mission \"%s\" cannot be played: side %d (\"%s\") has none of the unit classes "
                          "its script names; \"%s\" is not known (a level file is damaged or lacks its "
                          "definition).",
                          Skarnel::mMissionScript, index, team->GetName(), team->GetUnknownClass());
  }
}

}  // namespace

void Skarnel::Init() {
  sMissionFrames = 0;
  sPlayedTurn = false;
  sHoldTestPlayer = app_detail::SwitchFromEnvironment("KORVALEN_PLAYER_WAITS");
  app_detail::ResetTestPlayerMoves();
  sLoadedFlag = false;
  mTeam1WonLastGame = false;
  mLastGameResultsValid = false;
  HudFrame::sDedicated = IsDedicated();
  HudFrame::sFrameLock = gCommandLine.netFrameLock;
  HudFrame::sAutoAssignTeams = gCommandLine.netAutoAssignTeams;
  SpawnManager::Create();
  SpawnDisplay::Create();
  NetGame::EnterClient();
  const int views = HudFrame::Views();
  HudFrame::Run(HudFrame::Phase::kCreate, views);
  Objective::Create();
  VoiceOverManager::Create();
  BoundaryManager::Create();
  SoundDebugDisplay::Create();
  SoldierAnimatorLowResClass::Create();  // from the common level's "human_animation_lowrez"
  OrdnanceTowCable::PlatformInit();
  OrdnanceGrapplingHook::PlatformInit();
  LetterboxEffect::Init();
  VideoEffect::Init();
  NetGame::LeaveClient();

  SetDefaultPoolCounts();

  // The mission script sets up sides, classes, reinforcements and pool sizes.
  TeamManager::Init();
  // Without a network session, the scripts' request to leave for the shell is the mission's
  // own quit request.
  NetSetup::SetQuitHook([] {
    SKInputManager::StopAllRumble();  // nobody's pad shakes on into the shell
    sQuitRequested = true;
  });
  if (LuaHelper::IsScriptOpen()) Lua_Callbacks::Init(LuaHelper::GetLuaState());
  // The mission is what its script sets up: one that fails here cannot be played.
  if (LuaHelper::CallProcStatus("ScriptInit") != 0 && !LuaHelper::Interrupted()) {
    GameStateSetup::Fatal("The mission script \"%s\" failed in ScriptInit: %s", mMissionScript,
                          LuaHelper::LastError());
  }
  LuaHelper::CloseScript();
  VEK_WARNING(VuvWarning::kVerbose, "mission \"%s\" set up by its script", mMissionScript);
  RequireUnitClasses();
  // The bird and fish shaders, for the types the script has just set.
  BirdParticleManager::PlatformInit();
  FishParticleManager::PlatformInit();
  EntitySound::PlayAll();  // the level's streamed ambience starts with the mission
  FirstPerson::InitPlatform();  // the first-person models the classes named
  if (PlanetaryBonusManager::Get()) PlanetaryBonusManager::AddHeroClass();

  // The interface script (a second Init without Cleanup replaces the first one's).
  delete ifScript;
  ifScript = new LuaScript();
  VuvTerrain::Activate();
  LuaHelper::SetLuaState(ifScript->GetState());
  LuaHelper::DoString(ifScript->GetState(), "gFinalBuild = 1");
  Lua_Callbacks::Init(ifScript->GetState());
  ifScript->LoadScript("game_interface");
  MissionPlayList::PushToLua();
  LuaScriptFactory::PurgeUnused();
  GuiManager::InitAll(ifScript->GetState());

  // The terrain and water collision objects of the host world; the client world takes the
  // host's terrain when it is made.
  DeleteTerrainAndWater();
  sTerrainObject = new EntityTerrain();
  sWaterObject = new EntityWater();
  NetGame::CreateClient();
  if (Networking()) SpawnDisplay::CreateClient();
  NetGame::EnterClient();
  // The seated poses' collision, from the models and bodies the script's side files filed.
  EntitySoldierClass::InitAll();
  HudFrame::Run(HudFrame::Phase::kInitBind, views);
  SkyManager::Activate();
  NetGame::LeaveClient();
  HudFrame::Run(HudFrame::Phase::kHost, views);

  sLoadedFlag = true;
  sMissionTime = GameState::TimeStamp::Of(GameState::_TimeBase);
  sDeltaTime = sSystemDeltaTime = sClientDeltaTime = 0.0f;
  clientInputAcc = 0.0f;
  clientTimePrev = 0.0f;
  sGameOverDelay = kGameOverDelay;
  sGameOver = false;
  sShowStats = false;
  sQuitRequested = false;
  sFreeMode = false;
  mWaitTimer = 0.0f;
  sWaitNoticeAlpha = -1;
  _bFirstPersonEnabled = gCommandLine.Skarnel._bFirstPersonEnabled;

  SKInputManager::ResetInputMode(0);
  SKInputManager::ResetInputMode(1);
  endTimer = 0.0f;
}

void Skarnel::PostLoad() {
  GameMemory::ReleaseTempHeap();
  NetGame::CreateLast();
  SoldierAnimatorClass::_PostLoad();
  // Everything placed by the level is in the scene's root now: build the box tree over it.
  if (VuvSceneManager::sInstance) VuvSceneManager::sInstance->_SetupStaticWorld();
  MemoryPool::CreateAll();  // the pools get their blocks with the counts defaults and script left

  for (VehicleSpawn* spawn : VehicleSpawn::sVehicleSpawnList) spawn->Update(0.0f);
  SpawnManager::Session& session = SpawnManager::sSession;
  session.localPlayers = gAttractMode ? 0 : mNumCameras;
  session.attractMode = gAttractMode;
  session.noAI = gCommandLine.gNoNPCs;
  // The session's bot count: the command line's, unless the lobby (or a replay's record) set it.
  session.botLimit = netNumBots;
  session.gameSlice = netGameSlice;
  // A network session's players hold their slots with their sides and names.
  session.isPlaying = [](int player) { return NetGame::IsPlaying(player); };
  session.startTeam = NetGame::GetStartTeam;
  session.playerName = NetGame::GetPlayerName;
  auto initialUpdates = [] {
    SpawnManager::InitialUpdate();
    TriggerRegionManager::InitialUpdate();
    if (PlanetaryBonusManager::Get()) PlanetaryBonusManager::InitialUpdate();
  };
  initialUpdates();
  if (Networking()) {
    NetGame::EnterClient();
    initialUpdates();
    NetGame::LeaveClient();
  }
  NetGame::EnterClient();
  HudFrame::Run(HudFrame::Phase::kPostLoad, HudFrame::Views());
  // The mine display starts empty and hears of every mine that settles or goes.
  MineDisplay::Init();
  EntityMine::sMineDisplayHook = ShowMineOnDisplay;
  NetGame::LeaveClient();
  HudFrame::Run(HudFrame::Phase::kPostLoadHost, HudFrame::Views());

  RemoveNotices();
  if (gAttractMode) {
    mAttractModeTime = kAttractModeTime;
    const int views = std::clamp(mNumCameras, 1, kNoticeViews);
    for (int view = 0; view < views; ++view) {
      sAttractNotice[view] = new NoticeGroup();
      sAttractNotice[view]->SetUp("gamefont_large", kAttractNoticeKey);
      sAttractNotice[view]->mVisible = true;
      VuvInterfaceScreen::AddInterfaceElement(view, sAttractNotice[view], 0.5f, 0.5f, true);
    }
  }
  if (IsDedicated()) {
    sDedicatedNotice = new DedicatedNoticeGroup();
    VuvInterfaceScreen::AddInterfaceElement(-1, sDedicatedNotice, 0.5f, 0.5f, true);
  }

  CameraManager& cameras = CameraManager::Instance();
  cameras.SetChaseCameraShot(0, FirstCameraShot());
  cameras.SetChaseCameraShot(1, FirstCameraShot());
  cameras.QuickSetupCameras();
  SoldierAnimatorLowResClass::PostLoad();
  // The network wait notice waits, hidden, in the middle of the screen.
  sWaitNotice = new NoticeGroup();
  VuvInterfaceScreen::AddInterfaceElement(-1, sWaitNotice, 0.5f, 0.5f, true);
  // Debug builds name every hook still unset now that the mission is set up.
  app_detail::WarnUnsetHooks(true);
}

void Skarnel::Cleanup() {
  sPlayedTurn = false;
  sRefusedStateRequest = false;
  sPauseMode = false;
  sGameOver = false;
  PlayerController::sEnabled = true;
  HudFrame::Run(HudFrame::Phase::kCleanup, HudFrame::Views());
  sWaitNoticeAlpha = -1;
  RemoveNotices();
  gAttractMode = false;
  gDemoMode = false;
  VuvTerrain::Deactivate();
  StatsManager::EndMatchHost();
  app_detail::ReportTestPlayerStats();
  SpawnManager::Destroy();
  LetterboxEffect::Cleanup();
  VideoEffect::Cleanup();
  GuiManager::CloseScript(ifScript);
  ChunkClusterManager::DestroyClient();
  NetGame::DestroyClient();
  DeleteTerrainAndWater();
  sLoadedFlag = false;
  // A shell that opens on a network-cable error starts without networking.
  if (ShellLoop::GetNetCableErrorOnEnter()) {
    netEnabledNext = false;
    netEnabled = false;
    NetSetup::SetInNetGame(false);
  }
}

// ---- the frame ----

void Skarnel::Update(float gameDt, float systemDt) {
  // Asked before the frame is drawn, the shot is taken at its present.
  if (++sMissionFrames == ScreenshotFrame()) Screenshot::RequestScreenshot();
  PostTestKey();
  app_detail::PostTestChat(sMissionFrames);
  HoldTestPlayer();
  const bool networking = Networking();
  const bool dedicated = IsDedicated();

  // 1. The network wait notice shows exactly while the game is not ready to play.
  if (networking) {
    if (!NetGame::IsReadyToPlay()) {
      if (sWaitNotice && !sWaitNotice->mVisible) {
        sWaitNotice->SetUp("gamefont_small", kWaitNoticeKey);
        sWaitNotice->mVisible = true;
      }
      PauseMenu::UpdateAllInstances(systemDt);
      sWaitNoticeAlpha = WaitNoticeAlpha(mWaitTimer);
      if (sWaitNotice) sWaitNotice->mText.mColor.a = static_cast<uint8_t>(sWaitNoticeAlpha);
    } else {
      sWaitNoticeAlpha = -1;
      if (sWaitNotice) sWaitNotice->mVisible = false;
    }
    mWaitTimer += gameDt;
  }

  // 2. The statistics screen after a match.
  if (sShowStats) {
    CheckLetter('a');
    UpdateStats(gameDt, systemDt);
    return;
  }

  // 3.
  CheckLetter('b');
  ScreenTransition::Update(systemDt);
  sSystemDeltaTime = systemDt;

  // 4. An attract-mode mission ends on its own.
  if (gAttractMode) {
    mAttractModeTime -= gameDt;
    if (mAttractModeTime < 0.0f && !sGameOver) {
      GameSoundEngine::StopAll();
      sGameOver = true;
      GameState::SetState(GameState::kShellHash);
    }
  }

  // 5. Frame times.
  if (dedicated) UpdateDedicatedMsg(systemDt);
  sFrameTimer.Start();
  sNonRenderTimer.Start();
  MotionBlurEffect::Stop(0, 0);
  MotionBlurEffect::Stop(0, 1);
  CheckLetter('c');
  sDeltaTime = sClientDeltaTime = gameDt;
  NetGame::SetFrameDeltaTime(gameDt);
  CheckLetter('d');
  GameSoundEngine::Update(sDeltaTime);
  CheckGlobalRandom();
  GameChat::Update(sDeltaTime);
  CheckGlobalRandom();

  bool matchEnded = false;
  CameraManager& cameras = CameraManager::Instance();
  if (sPauseMode || (sGameOver && !networking)) {
    // 6. Paused, or over without networking: the world stands still, views and menus run.
    cameras.ClearShake();
    SKInputManager::Update(systemDt);
    CheckScreenshotAction();
    cameras.Update(sDeltaTime);
    Render();
    PauseMenu::UpdateAllInstances(systemDt);
    FlashyTextManager::UpdateAll(systemDt);
    // The end display's delay still runs once the match is over, else only the end timer
    // would ever end the banner.
    if (sGameOver) EndDisplay::UpdateInstance(systemDt);
  } else {
    // 7. Local input to moves.
    if (NetGame::FinishedTimeScale()) clientInputAcc = 0.0f;
    clientInputAcc += sDeltaTime * NetGame::GetTimeScale();
    const float turnSeconds = netSecondsPerTurn;
    if (netIsClient) {
      if (!networking) {
        SKInputManager::Update(clientInputAcc);
        clientInputAcc = 0.0f;
        SubmitLocalMove(1);
        NetGame::SetTurnRatio(0.0f);
      } else if (turnSeconds > 0.0f) {
        int n = 0;
        while (clientInputAcc >= kSendFraction * turnSeconds && n < kMaxInputTurns) {
          clientInputAcc -= turnSeconds;
          ++n;
        }
        if (n > 0) {
          SKInputManager::Update(static_cast<float>(n) * turnSeconds);
          SubmitLocalMove(n);
          NetGame::EnterClient();
          NetGame::ReceiveClient();
          NetGame::LeaveClient();
        }
        NetGame::SetTurnRatio((clientInputAcc + (1.0f - kSendFraction) * turnSeconds) /
                              turnSeconds);
      }
      NetGame::SendClient();
      CheckScreenshotAction();
    } else if (turnSeconds > 0.0f) {
      int n = 0;
      while (clientInputAcc >= turnSeconds) {
        clientInputAcc -= turnSeconds;
        ++n;
      }
      if (n > 0) {
        SKInputManager::Update(static_cast<float>(n) * turnSeconds);
        SubmitLocalMove(n);
      }
    }

    // 8. The host simulates whole turns, at most the network game's budget per frame.
    if (IsHost()) {
      const float frameDeltaTime = sDeltaTime;
      NetGame::ReceiveHost();
      int turns = 0;
      const int budget = NetGame::GetMaxSimTurns();
      while (turns < budget && NetGame::IsTurnReady()) {
        sDeltaTime = NetGame::GetTurnStep();
        VekValues::Check(kValuesLow, VekRandom::_Sim.GetState());
        TeamManager::UpdatePositions();
        ControllerManager::Update(sDeltaTime);  // runs the "AI" timer itself
        sThreadsTimer.Start();
        Thread::UpdateAll(sDeltaTime, false, false);
        sThreadsTimer.Stop();
        NetGame::FinishTurn();
        NetGame::ReceiveHost();
        ++turns;
      }
      // A side out of reinforcements ends the match after the delay, counted only in frames
      // that moved the simulation. A relay host simulates nothing (the primary's full states
      // bring its sides' reinforcements): it counts every frame, as a client does.
      if (turns > 0 || NetGame::RunsRelayHost()) {
        sPlayedTurn = true;
        matchEnded = CountDownMatchEnd(gameDt);
      }
      NetGame::SendHost();
      sDeltaTime = frameDeltaTime;
      if (networking) Thread::UpdateAll(sDeltaTime, true, false);
    } else {
      sPlayedTurn = true;
      NetGame::EnterClient();
      matchEnded = CountDownMatchEnd(gameDt);
      NetGame::LeaveClient();
    }
    CheckGlobalRandom();

    // 9. The client world every machine shows.
    if (netIsClient) {
      const float frameDeltaTime = sDeltaTime;
      if (networking) {
        const float now = NetGame::GetLocalTime();
        sClientDeltaTime = now - clientTimePrev;
        clientTimePrev = now;
      }
      NetGame::EnterClient();
      const bool render = NetGame::Predict();
      sDeltaTime = frameDeltaTime;
      sThreadsTimer.Start();
      Thread::UpdateAll(sDeltaTime, true, false);
      sThreadsTimer.Stop();
      if (render) Render();
      NetGame::LeaveClient();
    } else {
      // A dedicated server draws only its interface.
      SKRenderer::SetSceneEnable(0, false);
      Render();
      SKRenderer::SetSceneEnable(0, true);
    }
    CheckGlobalRandom();

    // 10, 11.
    CheckLetter('a');
    if (dedicated) {
      // The server's own displays. The map display runs as a task of the host world's frame
      // list, where it was bound; the team display was bound in the client world, whose lists
      // a dedicated server never walks: the frame updates it here.
      if (TeamDisplay* team = TeamDisplay::Instance(0)) team->Update(sDeltaTime);
      PauseMenu::UpdateAllInstances(systemDt);
      FlashyTextManager::UpdateAll(systemDt);
    }
    CheckLetter('b');
  }

  // 12. Saving and the interface screens.
  SaveGameManager::Update(sDeltaTime);
  NetGame::EnterClient();
  GuiManager::UpdateAll(systemDt);
  NetGame::LeaveClient();
  CheckGlobalRandom();
  SaveGameManager::Update(sDeltaTime);

  // 13.
  sNonRenderTimer.Stop();
  sFrameTimer.Stop();
  PerformanceTimer::DrawAndReset();

  // 14. A network error ends the mission once the player has seen its box (closed, or stood
  // its time); the session is given up, and the shell shows the error again.
  const bool networkError = NetGame::DetectError();
  if (networkError && NetGame::ErrorDismissed()) {
    NetLobby::CancelPostLoad();
    RunPostLoadAction();
    GameState::SetState(GameState::kShellHash);
  }

  // 15. A quit request waits until the network layer lets us go (a host that quit ends the
  // session as an error does). A client's player who quits leaves the session with the
  // mission: his machine goes without the leave-taking of a mission's end, which would keep
  // talking to a host that plays on (and holds his slot while it is talked to); the host
  // frees the slot once his packets have stopped.
  if (sQuitRequested && NetGame::CanQuit()) {
    if (networkError || !netIsHost) NetLobby::CancelPostLoad();
    RunPostLoadAction();
    GameState::SetState(GameState::kShellHash);
    if (mbMetagameRules && !mLastGameResultsValid) {
      // Leaving a metagame battle loses it for the quitting player's side.
      const int team = NetGame::GetStartTeam(NetGame::GetLocalIndex(PauseMenu::mPausingViewport));
      mTeam1WonLastGame = team != 1;
      mLastGameResultsValid = true;
    }
  }

  // 16. Game over: the final score, the end display, then the statistics screen.
  if (!(networking && dedicated)) {
    NetGame::EnterClient();
    if (matchEnded) {
      if (gCommandLine.gLogFinalScore) WriteFinalScore();
      for (int view = 0; view < 2; ++view) {
        cameras.SetChaseCameraRandomShot(view);
        cameras.FreeLook(view);
      }
      // A networked dedicated host does not come here today; its shorter display time is
      // kept for when it shows the end display too.
      endTimer = (networking && dedicated) ? kEndTimeDedicated : kEndTime;
      EndDisplay::Show(SpawnManager::GetTeamsAtZero(), kEndDisplaySeconds);
      SpawnDisplay::Hide();
    }
    if (sGameOver) {
      VekValues::Check(kValuesFull, systemDt);
      endTimer -= systemDt;
      bool done = false;
      if (!(networking && !NetGame::IsGameOver())) {
        bool finished = EndDisplay::IsFinished();
        VekJournal::PassThrough(finished);
        done = endTimer <= 0.0f || finished;
      }
      if (done && !sShowStats) {
        CheckLetter('y');
        EndDisplay::Hide();
        sShowStats = true;
        PauseMenu::SetAllStatsVisible(true);
        GameSoundEngine::StopAll();
        // The statistics screen plays over the mission's ambient music of the stage reached.
        if (const VoiceOverManager* voice = VoiceOverManager::Get()) {
          const uint32_t music = voice->GetAmbientMusic();
          if (music != 0 && VoiceOverManager::sMusicPlay) VoiceOverManager::sMusicPlay(music);
        }
      }
      CheckLetter('z');
    }
    NetGame::LeaveClient();
  }
  CheckGlobalRandom();
}

void Skarnel::UpdateStats(float, float systemDt) {
  if (gAttractMode) return;
  if (gCommandLine.g_bNoRender || PauseMenu::AllStatsDone()) {
    // Headless, the statistics screen pushed at the match's end is entered once, so that its
    // script reads the battle's statistics, and left at once: nobody is there to read it.
    if (gCommandLine.g_bNoRender) GuiManager::UpdateAll(systemDt);
    sShowStats = false;
    NetGame::EnterClient();
    StatsManager::EndMatchClient();
    NetGame::LeaveClient();
    if (MissionPlayList::SelectNextEntry()) {
      GameState::SetState(GameState::kMissionHash);
    } else {
      RunPostLoadAction();
      GameState::SetState(GameState::kShellHash);
    }
    return;
  }

  // The network keeps running while the statistics are shown.
  SKInputManager::Update(sDeltaTime);
  SubmitLocalMove(1);
  NetGame::SendClient();
  if (IsHost()) {
    while (NetGame::IsTurnReady()) NetGame::FinishTurn();
    NetGame::SendHost();
  }
  NetGame::EnterClient();
  // Each part runs unless its bit of "statsline" is set, to profile the frame.
  const int32_t off = gUpdateStatsLine;
  if (!(off & 0x01)) CameraManager::Instance().Update(sDeltaTime);
  if (off & 0x02) SKRenderer::SetSceneEnable(0, false);
  Render();
  if (!(off & 0x04)) PauseMenu::UpdateAllInstances(systemDt);
  if (!(off & 0x08)) FlashyTextManager::UpdateAll(systemDt);
  if (!(off & 0x10)) GameSoundEngine::Update(systemDt);
  if (!(off & 0x20)) GuiManager::UpdateAll(systemDt);
  if (!(off & 0x40)) ScreenTransition::Update(systemDt);
  NetGame::ReceiveClient();
  NetGame::LeaveClient();
  if (IsHost()) NetGame::ReceiveHost();
}

void Skarnel::UpdateDedicatedMsg(float systemDt) {
  DedicatedMsgX += 8.0f * systemDt;
  DedicatedMsgY += 8.0f * systemDt;
  float px = 0.0f;
  float py = 0.0f;
  DedicatedMsgOffset(DedicatedMsgX, DedicatedMsgY, kScreenWidth, kScreenHeight, kInterfaceScale,
                     &px, &py);
  sDedicatedMsgPos[0] = -px;
  sDedicatedMsgPos[1] = -py - 10.0f;
  if (sDedicatedNotice) {
    sDedicatedNotice->SetPosition(sDedicatedMsgPos[0], sDedicatedMsgPos[1], 0.0f);
    sDedicatedNotice->mVisible = !PauseMenu::IsShowing();
  }
  // The server's map and sides drift with the notice; each adds the offset to its own layout
  // when it next places itself.
  if (MapDisplay* map = MapDisplay::Instance(0)) map->SetPlacement(sDedicatedMsgPos[0], sDedicatedMsgPos[1]);
  if (TeamDisplay* team = TeamDisplay::Instance(0)) team->SetPlacement(sDedicatedMsgPos[0], sDedicatedMsgPos[1]);
}

void Skarnel::DedicatedMsgOffset(float phaseX, float phaseY, float width, float height,
                                 float scale, float* px, float* py) {
  // One axis: a triangle wave of period 2 x span around the centre. A screen too small for
  // the notice has no room to drift: it stays centred.
  auto fold = [](float phase, float span) {
    if (!(span > 0.0f)) return 0.0f;
    const float x = std::fmod(phase, 2.0f * span);
    return x <= span ? span / 2.0f - x : span / 2.0f - (2.0f * span - x);
  };
  *px = fold(phaseX, scale * width - 360.0f);
  *py = fold(phaseY, scale * height - 380.0f);
}

int Skarnel::WaitNoticeAlpha(float waitTimer) {
  const float f = waitTimer - std::floor(waitTimer);
  const float alpha = 255.0f * (1.0f - std::fabs(2.0f * f - 1.0f));
  if (!(alpha > 0.0f)) return 0;
  if (alpha > 255.0f) return 255;
  return static_cast<int>(alpha);
}

// ---- queries and switches ----

void Skarnel::RequestStateFromScript(uint32_t hash) {
  if (GameState::GetState() == GameState::kMissionHash && !sPlayedTurn) {
    if (!sRefusedStateRequest) {
      VEK_WARN("the mission \"%s\" asked to leave or to start again before it played a turn; refused",
               mMissionScript);
    }
    sRefusedStateRequest = true;
    return;
  }
  GameState::SetState(hash);
}

float Skarnel::GetMissionTime() { return sLoadedFlag ? sMissionTime.SecondsToNow() : 0.0f; }

void Skarnel::SetFreeMode(bool free) {
  if (free == sFreeMode) return;
  sFreeMode = free;
  if (free) {
    CameraManager::Instance().FreeLook(0);
  } else {
    CameraManager::Instance().ChaseMode(0);
  }
}

namespace {

// The pausing viewport's controller and its current mode; null for a viewport without one.
RawControllerInputs* PausingJoystick(int* mode) {
  const int slot = PauseMenu::mPausingViewport;
  if (slot < 0 || slot >= SKInputManager::kSlotCount) return nullptr;
  RawControllerInputs* joystick = SKInputManager::GetPlayerJoystick(slot);
  const int current = joystick->mInputMode;
  *mode = current >= 0 && current < RawControllerInputs::kModeCount ? current : 0;
  return joystick;
}

bool RawButton(int button) { return button >= 0 && button < RawControllerInputs::kRawCount; }

}  // namespace

int Skarnel::GetJoystickYFlip() {
  int mode = 0;
  const RawControllerInputs* joystick = PausingJoystick(&mode);
  return joystick && joystick->mFlipPitch[mode] ? 1 : 0;
}

void Skarnel::SetJoystickYFlip(int flip) {
  int mode = 0;
  if (RawControllerInputs* joystick = PausingJoystick(&mode)) joystick->mFlipPitch[mode] = flip != 0;
}

int Skarnel::GetFunctionIdForButtonId(int button) {
  int mode = 0;
  const RawControllerInputs* joystick = PausingJoystick(&mode);
  return joystick && RawButton(button) ? joystick->mButtonFunction[mode][button] : -1;
}

void Skarnel::SetFunctionIdForButtonId(int button, int function) {
  int mode = 0;
  RawControllerInputs* joystick = PausingJoystick(&mode);
  if (joystick && RawButton(button)) joystick->mButtonFunction[mode][button] = function;
}

int Skarnel::GetFunctionIdForAnalog(int a, int b) {
  int mode = 0;
  const RawControllerInputs* joystick = PausingJoystick(&mode);
  return joystick ? joystick->GetFunctionForAnalog(a, b) : 0;
}

void Skarnel::SetFunctionIdForAnalog(int a, int b, int c) {
  int mode = 0;
  if (RawControllerInputs* joystick = PausingJoystick(&mode)) joystick->SetFunctionForAnalog(a, b, c);
}

bool Skarnel::FormatFinalScore(char* out, int size) {
  if (!out || size <= 0) return false;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::snprintf(date, sizeof date, "%d/%d/%d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H:%M:%S", &local);

  Team* teams[2] = {TeamManager::GetTeam(1), TeamManager::GetTeam(2)};
  int counts[2] = {0, 0};
  bool timedOut = false;
  for (int i = 0; i < 2; ++i) {
    float defeatTimer = 1.0f;
    teams[i]->GetReinforcements(&counts[i], nullptr, &defeatTimer);
    if (defeatTimer <= 0.0f) timedOut = true;
  }
  const int missionSeconds = static_cast<int>(GetMissionTime());
  int used = std::snprintf(out, static_cast<size_t>(size), "%s %s\t%s\t%d\t%s", date, clock,
                           mMissionScript, missionSeconds, timedOut ? "Cap" : "Kill");
  const int playerTeam = NetGame::GetStartTeam(NetGame::GetLocalIndex(0));
  for (int i = 0; i < 2 && used >= 0 && used < size; ++i) {
    const bool player = playerTeam == i + 1;
    const int skill = player ? CombatUtil::gPlayerSkillLevel : CombatUtil::gEnemySkillLevel;
    used += std::snprintf(out + used, static_cast<size_t>(size - used), "\t%.3s@%d%c\t%d",
                          teams[i]->GetName(), skill, player ? 'P' : ' ', counts[i]);
  }
  if (used >= 0 && used < size) used += std::snprintf(out + used, static_cast<size_t>(size - used), "\n");
  return used >= 0 && used < size;
}
