// The set-up and tear-down of a game state's world: GameState::OneTimeInit, PreStateInit,
// PostStateCleanup and the root definition classes, each walking its table of steps.

#include "app/GameStateSetup.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>

#include "app/CommandLineSettings.h"
#include "app/FrameUpdate.h"
#include "app/GameState.h"
#include "app/Skarnel.h"
#include "collision/CollisionManager.h"
#include "core/GameMemory.h"
#include "core/MemoryPool.h"
#include "core/PerformanceTimer.h"
#include "core/Thread.h"
#include "core/VekError.h"
#include "core/VekFile.h"
#include "core/VekHash.h"
#include "core/VekJournal.h"
#include "core/VekRandom.h"
#include "core/VekValues.h"
#include "core/VuvCommandConsole.h"
#include "entity/ClassRegistry.h"
#include "net/game/NetGame.h"
#include "script/LuaEventManager.h"
#include "script/LuaHelper.h"
#include "script/LuaScriptFactory.h"
#include "sound/GameSoundEngine.h"
#include "ui/PauseMenu.h"
#include "view/CameraManager.h"
#include "view/VuvInputManager.h"

bool gSoundEnabled = false;
bool gDemoBuild = false;

namespace {

constexpr uint32_t kLoadingBusHash = 0x985C8F54;  // the bus that loading silences
constexpr size_t kMissionNameSize = 32;           // 31 characters and the terminator
constexpr int kNumCameras = 1;                    // camera views: one player

GameStateSetup::Observer gObserver = nullptr;
GameStateSetup::LevelReader gLevelReader = nullptr;
GameStateSetup::WallClock gWallClock = nullptr;

// What the set-up of the current state has found so far.
struct SetupProgress {
  char missionName[kMissionNameSize] = {};
  uint32_t missionHash = 0;
  GameStateSetup::LevelRead missionLevel = GameStateSetup::LevelRead::kNotOpened;
  GameStateSetup::LevelRead ownLevel = GameStateSetup::LevelRead::kNotOpened;
  bool scriptOpened = false;
};
SetupProgress gProgress;

bool FrameJournalActive() { return VekJournal::Get(kJournalFrame)->IsActive(); }

// ---- conditions ----

bool ShellOnly(bool mission) { return !mission; }
bool MissionOnly(bool mission) { return mission; }
bool MissionScriptNotOpened(bool mission) { return mission && !gProgress.scriptOpened; }
bool MissionOwnLevelRead(bool mission) {
  return mission && !gProgress.scriptOpened && gProgress.ownLevel == GameStateSetup::LevelRead::kRead;
}
bool MissionScriptOpen(bool mission) { return mission && gProgress.scriptOpened; }
bool JournalActive(bool) { return FrameJournalActive(); }
// Player profiles and add-on missions are not built yet: there is never a current profile
// and no mission is an add-on's.
bool HasProfile(bool) { return false; }
bool ProfileNotInUse(bool) { return false; }
bool MissionWithAddOn(bool) { return false; }

// ---- one-time start-up ----

void InitSoundEngine(bool) {
  if (!GameSoundEngine::Init(0, true)) VekFatal("Could not initialize sound engine!");
}

void InitConsoleWindow(bool) { TTYInit(80, 80); }

void SetAdvanceTicks(bool) {
  // The rate passes through the frame journal, so a played-back run gets the recorded rate.
  uint64_t rate = 1000000;  // microseconds per second
  VekJournal::PassThrough(rate);
  if (rate == 0) {
    VEK_WARN("recorded tick rate 0 refused");
    rate = 1000000;
  }
  GameState::_maxAdvanceTicks = rate >> 1;     // half a second
  GameState::_normalAdvanceTicks = rate >> 4;  // 1/16 s
}

// ---- set-up ----

void ClearGlobalSeed(bool) { VekRandom::_Global.SetState(0); }

void BuildHeaps(bool mission) {
  gProgress = SetupProgress{};
  const char* name = Skarnel::GetNextMission();
  std::snprintf(gProgress.missionName, sizeof gProgress.missionName, "%s", name ? name : "");
  gProgress.missionHash = VekHash(gProgress.missionName).Get();
  GameMemory::BuildHeaps(!mission);
  // The registries link classes of the heaps just thrown away when the last state was left
  // without its tear-down (the program quit mid-state): they start empty.
  ClassRegistry::Entities().UnlinkAll();
  ClassRegistry::Weapons().UnlinkAll();
  ClassRegistry::Ordnance().UnlinkAll();
  ClassRegistry::Explosions().UnlinkAll();
}

void ShellLevelMemory(bool) { LuaHelper::GetLevelMemory(0, false); }

void ReadMissionLevel(bool) {
  const uint32_t subLevel = gProgress.missionHash;
  gProgress.missionLevel = GameStateSetup::ReadLevel("MISSION.lvl", &subLevel, 1);
  if (gProgress.missionLevel == GameStateSetup::LevelRead::kNotOpened) {
    LuaHelper::GetLevelMemory(0, false);
    VekFatal("Could not open mission.lvl");
  }
}

void OpenMissionScript(bool) { gProgress.scriptOpened = LuaHelper::OpenScript(gProgress.missionName); }

void ReadMissionOwnLevel(bool) {
  char path[256] = {};
  std::snprintf(path, sizeof path, "MISSION/%s.lvl", gProgress.missionName);
  gProgress.ownLevel = GameStateSetup::ReadLevel(path, nullptr, 0);
  // A mission that is in neither file cannot be played: stop here with the reason rather
  // than run a mission that has no level.
  if (gProgress.missionLevel == GameStateSetup::LevelRead::kSubLevelMissing &&
      gProgress.ownLevel != GameStateSetup::LevelRead::kRead) {
    VekFatal("Mission \"%s\" is neither in MISSION.lvl nor in %s", gProgress.missionName, path);
  }
}

void MissionLevelMemory(bool) { LuaHelper::GetLevelMemory(gProgress.missionHash, true); }

void CallScriptPreInit(bool) { LuaHelper::CallProc("ScriptPreInit"); }

// A table of root definition classes: base name, definition class, registry, flag.
struct RootClass {
  const char* baseName;
  const char* className;
  ClassRegistry& (*registry)();
  bool flag;
};

const RootClass kOrdnanceBases[] = {
    {"explosion", "ExplosionClass", ClassRegistry::Explosions, false},
    {"beam", "OrdnanceBeamClass", ClassRegistry::Ordnance, false},
    {"bullet", "OrdnanceBulletClass", ClassRegistry::Ordnance, false},
    {"shell", "OrdnanceShellClass", ClassRegistry::Ordnance, false},
    {"grenade", "OrdnanceGrenadeClass", ClassRegistry::Ordnance, false},
    {"sticky", "OrdnanceStickyClass", ClassRegistry::Ordnance, false},
    {"beacon", "OrdnanceBeaconClass", ClassRegistry::Ordnance, false},
    {"haywire", "OrdnanceHaywireClass", ClassRegistry::Ordnance, false},
    {"laser", "OrdnanceLaserClass", ClassRegistry::Ordnance, false},
    {"bolt", "OrdnanceLaserClass", ClassRegistry::Ordnance, false},
    {"missile", "OrdnanceMissileClass", ClassRegistry::Ordnance, false},
    {"towcable", "OrdnanceTowCableClass", ClassRegistry::Ordnance, false},
    {"grapplinghook", "OrdnanceGrapplingHookClass", ClassRegistry::Ordnance, false},
    {"emitterordnance", "OrdnanceEmitterClass", ClassRegistry::Ordnance, false},
    {"fatray", "OrdnanceFatRayClass", ClassRegistry::Ordnance, false},
};

const RootClass kWeaponBases[] = {
    {"weapon", "WeaponCannonClass", ClassRegistry::Weapons, false},
    {"cannon", "WeaponCannonClass", ClassRegistry::Weapons, false},
    {"destruct", "WeaponDestructClass", ClassRegistry::Weapons, false},
    {"disguise", "WeaponDisguiseClass", ClassRegistry::Weapons, false},
    {"dispenser", "WeaponDispenserClass", ClassRegistry::Weapons, false},
    {"detonator", "WeaponDetonatorClass", ClassRegistry::Weapons, false},
    {"remote", "WeaponRemoteClass", ClassRegistry::Weapons, false},
    {"grenade", "WeaponGrenadeClass", ClassRegistry::Weapons, false},
    {"laser", "WeaponLaserClass", ClassRegistry::Weapons, false},
    {"launcher", "WeaponLauncherClass", ClassRegistry::Weapons, false},
    {"repair", "WeaponRepairClass", ClassRegistry::Weapons, false},
    {"shield", "WeaponShieldClass", ClassRegistry::Weapons, false},
    {"binoculars", "WeaponBinocularsClass", ClassRegistry::Weapons, false},
    {"melee", "WeaponMeleeClass", ClassRegistry::Weapons, false},
    {"catapult", "WeaponCatapultClass", ClassRegistry::Weapons, false},
    {"towcableweapon", "WeaponTowCableClass", ClassRegistry::Weapons, false},
    {"grapplinghookweapon", "WeaponGrapplingHookClass", ClassRegistry::Weapons, false},
};

const RootClass kEntityBases[] = {
    {"prop", "EntityPropClass", ClassRegistry::Entities, false},
    {"building", "EntityPropClass", ClassRegistry::Entities, false},
    {"animatedprop", "EntityPropAnimatedClass", ClassRegistry::Entities, false},
    {"destructablebuilding", "EntityBuildingClass", ClassRegistry::Entities, false},
    {"animatedbuilding", "EntityBuildingAnimatedClass", ClassRegistry::Entities, false},
    {"armedanimatedbuilding", "EntityBuildingAnimatedArmedClass", ClassRegistry::Entities, false},
    {"armedbuilding", "EntityBuildingArmedClass", ClassRegistry::Entities, false},
    {"armedbuildingdynamic", "EntityBuildingArmedDynamicClass", ClassRegistry::Entities, false},
    {"door", "EntityDoorClass", ClassRegistry::Entities, false},
    {"trap", "EntityTrapClass", ClassRegistry::Entities, false},
    {"soldier", "EntitySoldierClass", ClassRegistry::Entities, false},
    {"droid", "EntityDroidClass", ClassRegistry::Entities, false},
    {"walker", "EntityWalkerClass", ClassRegistry::Entities, false},
    {"walkerdroid", "EntityGorvakClass", ClassRegistry::Entities, false},
    {"flyer", "EntityFlyerClass", ClassRegistry::Entities, false},
    {"carrier", "EntityCarrierClass", ClassRegistry::Entities, false},
    {"hover", "EntityHoverClass", ClassRegistry::Entities, false},
    {"treaded", "EntityHoverClass", ClassRegistry::Entities, false},
    {"SoundAmbienceStatic", "EntitySoundStaticClass", ClassRegistry::Entities, false},
    {"SoundAmbienceStreaming", "EntitySoundStreamClass", ClassRegistry::Entities, false},
    {"commandpost", "CommandBuildingClass", ClassRegistry::Entities, false},
    {"commandarmedbuilding", "CommandBuildingArmedClass", ClassRegistry::Entities, false},
    {"commandarmedanimatedbuilding", "CommandBuildingAnimatedArmedClass", ClassRegistry::Entities,
     false},
    {"commandhover", "CommandHoverClass", ClassRegistry::Entities, false},
    {"commandwalker", "CommandWalkerClass", ClassRegistry::Entities, false},
    {"vehiclespawn", "VehicleSpawnClass", ClassRegistry::Entities, false},
    {"vehiclepad", "VehicleSpawnClass", ClassRegistry::Entities, true},  // the pad flag
    {"powerupstation", "PowerupStationClass", ClassRegistry::Entities, false},
    {"powerupitem", "PowerupItemClass", ClassRegistry::Entities, false},
    {"mine", "EntityMineClass", ClassRegistry::Entities, false},
    {"dusteffect", "DustEffectClass", ClassRegistry::Entities, false},
    {"cloudcluster", "CloudClusterClass", ClassRegistry::Entities, false},
    {"grasspatch", "GrassPatchClass", ClassRegistry::Entities, false},
    {"leafpatch", "LeafPatchClass", ClassRegistry::Entities, false},
    {"godray", "GodrayClass", ClassRegistry::Entities, false},
    {"light", "EntityLightClass", ClassRegistry::Entities, false},
    {"hologram", "EntityHologramClass", ClassRegistry::Entities, false},
    {"rumbleeffect", "RumbleEffectClass", ClassRegistry::Entities, false},
    {"effectprop", "EntityEffectClass", ClassRegistry::Entities, false},
};

// A base whose object the heap cannot hold is skipped.
template <size_t N>
void CreateRootClasses(const RootClass (&table)[N]) {
  for (const RootClass& root : table) {
    if (!root.registry().Create(VekHash(root.baseName).Get(), root.className, root.flag)) {
      VEK_WARN("no memory for the root class \"%s\"; skipped", root.baseName);
    }
  }
}

void CreateOrdnanceBases(bool) { CreateRootClasses(kOrdnanceBases); }
void CreateWeaponBases(bool) { GameState::CreateBaseWeaponClasses(); }
void CreateEntityBases(bool) { GameState::CreateBaseEntityClasses(); }

void CreateNetGame(bool mission) {
  NetGame::Create(mission);
  // Until the network layer is built, its set-up for a state is what the frame code needs:
  // the shell flag and the frame update's tick periods.
  netInShell = !mission;
  FrameUpdate::Create();
}

void JournalGameClock(bool) { GameState::_TimeBase.VekJournal_Record(); }
void JournalSystemClock(bool) { GameState::_SystemTimeBase.VekJournal_Record(); }
void JournalPerfCount(bool) { VekJournal::PassThrough(GameState::oldPerfCount); }

void TakeSeed(bool) {
  uint32_t seed = gWallClock ? gWallClock() : static_cast<uint32_t>(std::time(nullptr));
  // A played-back run takes the recorded run's seed.
  if (FrameJournalActive()) VekJournal::PassThrough(seed);
  VekRandom::_Global.SetState(seed);
}

void CreateCollisionWorld(bool) {
  const float extent = static_cast<float>(WORLD_EXTENTS);
  CollisionManager::Create(VekVector3{-extent, 0.0f, -extent}, VekVector3{extent, 0.0f, extent});
}

void InitPauseMenu(bool) { PauseMenu::Init(); }
void CreateCameras(bool) { CameraManager::Create(kNumCameras); }
void EnterClient(bool) { NetGame::EnterClient(); }
void LeaveClient(bool) { NetGame::LeaveClient(); }

void ReadCoreLevel(bool) { GameStateSetup::ReadLevel("core.lvl", nullptr, 0); }

void InitPerformanceTimers(bool) { PerformanceTimer::Init(); }
void EnableSound(bool) { gSoundEnabled = true; }

// The language text of the chosen language, until localised text is built.
const char* LanguageText() { return "english"; }

void ReadCommonLevel(bool) {
  char name[64] = {};
  const char* language = gCommandLine.gUseEnglishLVLs ? "eng" : LanguageText();
  if (!GameStateSetup::CommonLevelName(language, name, sizeof name)) {
    VEK_WARN("no common level for the language \"%s\"", language);
    return;
  }
  GameStateSetup::ReadLevel(name, nullptr, 0);
}

void SilenceLoadingBus(bool) {
  if (Snd::Bus* bus = Snd::Bus::FindByHashID(kLoadingBusHash)) bus->Fade(0.0f, 0.0f, -1.0f);
}

// ---- tear-down ----

void DisableSound(bool) { gSoundEnabled = false; }
void DestroySoundEngine(bool) { GameSoundEngine::Destroy(); }
void CleanupPerformanceTimers(bool) { PerformanceTimer::Cleanup(); }
void DestroyCollisionWorld(bool) { CollisionManager::Destroy(); }
void EmptyEntityClasses(bool) { ClassRegistry::Entities().UnlinkAll(); }
void EmptyWeaponClasses(bool) { ClassRegistry::Weapons().UnlinkAll(); }
void EmptyOrdnanceClasses(bool) { ClassRegistry::Ordnance().UnlinkAll(); }
void EmptyExplosionClasses(bool) { ClassRegistry::Explosions().UnlinkAll(); }
void ResetPauseMenu(bool) { PauseMenu::Reset(); }

void CleanupScripts(bool) {
  // A script state left open (a mission left before its start closed it) would outlive the
  // pools and the "Lua" heap it lives in.
  if (LuaHelper::IsScriptOpen()) LuaHelper::CloseScript();
  LuaScriptFactory::Cleanup();
}

void ResetScriptEvents(bool) { LuaEventManager::Reset(); }
void ResetScheduler(bool) { Thread::Reset(); }
void ResetNetGame(bool) { NetGame::Reset(); }
void DestroyPools(bool) { MemoryPool::DestroyAll(); }

// ---- the tables ----

using Step = GameStateSetup::Step;

const Step kOneTimeInitSteps[] = {
    // The script machine's memory is the engine's own before the first heaps are built.
    {"LuaHelper::UseEngineMemory", nullptr, [](bool) { LuaHelper::UseEngineMemory(); }},
    {"PlayerPrefs::InitAll", nullptr, nullptr},
    {"NetGame::Init", nullptr, [](bool) { NetGame::Init(); }},
    {"VuvInputManager::Init", nullptr, [](bool) { VuvInputManager::Init(); }},
    {"VuvRenderer::InitStatic", nullptr, nullptr},
    {"GameSoundEngine::Init", nullptr, InitSoundEngine},
    {"VekPerformanceTimer::_fToSeconds", nullptr, nullptr},
    {"VuvRenderer::OpenDynamic", nullptr, nullptr},
    {"VuvRenderer::SetTimeBase", nullptr, nullptr},
    {"TTYInit", nullptr, InitConsoleWindow},
    {"tick rate", nullptr, SetAdvanceTicks},
    {"NetGame::CloseJournal", nullptr, [](bool) { NetGame::CloseJournal(); }},
};

const Step kPreStateInitSteps[] = {
    {"GameState::OneTimeInit", nullptr, [](bool) { GameState::OneTimeInit(); }},
    {"VekRandom::_Global", nullptr, ClearGlobalSeed},
    {"GameMemory::BuildHeaps", nullptr, BuildHeaps},
    {"PlayerProfile::tPCOpt::ApplyPreLoadSettings", HasProfile, nullptr},
    {"DownloadableContent::SetCurrentMission", nullptr, nullptr},
    {"LuaHelper::GetLevelMemory", ShellOnly, ShellLevelMemory},
    {"LoadUtil::ReadDataFile MISSION.lvl", MissionOnly, ReadMissionLevel},
    {"LuaHelper::OpenScript", MissionOnly, OpenMissionScript},
    {"LoadUtil::ReadDataFile MISSION/%s.lvl", MissionScriptNotOpened, ReadMissionOwnLevel},
    {"LuaHelper::OpenScript", MissionOwnLevelRead, OpenMissionScript},
    {"LuaHelper::GetLevelMemory", MissionOnly, MissionLevelMemory},
    {"Lua_Callbacks::InitMission", MissionScriptOpen, nullptr},
    {"LuaHelper::CallProc ScriptPreInit", MissionScriptOpen, CallScriptPreInit},
    {"VuvTexture::Init", nullptr, nullptr},
    {"VuvRenderer::Init", nullptr, nullptr},
    {"VuvAutoSettings::GetRenderOptions", ProfileNotInUse, nullptr},
    {"GameSoundEngine::Create", nullptr, nullptr},
    {"VuvFont::Init", nullptr, nullptr},
    {"VuvGlyphCacheElement::InitPool", nullptr, nullptr},  // 8000 quads (mission), 10240 (shell)
    {"VuvMovie", nullptr, nullptr},                        // made on the "Runtime" heap
    {"SaveGameManager::Init", nullptr, nullptr},           // with gDemoBuild
    {"VuvRenderer::SetFogEnable true", nullptr, nullptr},
    {"VuvParticleRenderer::Init", nullptr, nullptr},
    {"VuvDropShadowManager::Init", nullptr, nullptr},
    {"SKInputManager::Create", nullptr, nullptr},  // one player
    {"GuiManager::InitAll", nullptr, nullptr},
    {"ScreenTransition::Create", nullptr, nullptr},
    {"PlayerStats::StaticReset", nullptr, nullptr},
    {"StatsManager::Init", nullptr, nullptr},
    {"ordnance and explosion bases", nullptr, CreateOrdnanceBases},
    {"GameState::CreateBaseWeaponClasses", nullptr, CreateWeaponBases},
    {"GameState::CreateBaseEntityClasses", nullptr, CreateEntityBases},
    {"SoundStaticRegionFactory", nullptr, nullptr},
    {"SoundStreamRegionFactory", nullptr, nullptr},
    {"SoundSpaceRegionFactory", nullptr, nullptr},
    {"TriggerSoundRegionFactory", nullptr, nullptr},
    {"FoleyFXRegionFactory", nullptr, nullptr},
    {"FlyRegionManager", nullptr, nullptr},
    {"RumbleRegionManager", nullptr, nullptr},
    {"ControllerManager::Reset", nullptr, nullptr},
    {"NetGame::Create", nullptr, CreateNetGame},
    {"CustomContent::Create", nullptr, nullptr},
    {"VekTimeBase::VekJournal_Record _TimeBase", nullptr, JournalGameClock},
    {"VekTimeBase::VekJournal_Record _SystemTimeBase", nullptr, JournalSystemClock},
    {"oldPerfCount", JournalActive, JournalPerfCount},
    {"random seed", nullptr, TakeSeed},
    {"CollisionManager::Create", MissionOnly, CreateCollisionWorld},
    {"ChunkClusterManager::Create", MissionOnly, nullptr},
    {"TriggerRegionManager::Create", MissionOnly, nullptr},
    {"PlanetaryBonusManager::Create", MissionOnly, nullptr},
    {"CommandPost::Create", MissionOnly, nullptr},
    {"SquadCommands::Init", nullptr, nullptr},
    {"MuzzleFlash::Init", nullptr, nullptr},
    {"LeafParticleManager::Create", nullptr, nullptr},
    {"BirdParticleManager::Create", nullptr, nullptr},
    {"FishParticleManager::Create", nullptr, nullptr},
    {"ControllerManager::Init", nullptr, nullptr},
    {"AIUtil::Init", nullptr, nullptr},
    {"ConnectivityGraphManager::Init", nullptr, nullptr},
    {"Damageable::StaticInit", nullptr, nullptr},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"FlashyTextManager::Init", nullptr, nullptr},
    {"PauseMenu::Init", MissionOnly, InitPauseMenu},
    {"PropGenerator::Init", MissionOnly, nullptr},
    {"SkyManager::Init", nullptr, nullptr},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"SKRenderer::Init", nullptr, nullptr},
    {"CameraManager::Create", nullptr, CreateCameras},
    {"SKEffect::InitAll", nullptr, nullptr},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"CommandPostManager::sInstance", nullptr, nullptr},
    {"VuvDebug::VuvDebugRenderable::Init", nullptr, nullptr},
    {"Renderable::Activate", nullptr, nullptr},
    {"FirstPerson::PreInit", nullptr, nullptr},
    {"LocalizeDB::SetSkipCount", MissionWithAddOn, nullptr},
    {"LoadUtil::ReadDataFile core.lvl", nullptr, ReadCoreLevel},
    {"LoadUtil::ReadDataFile add-on core.lvl", MissionWithAddOn, nullptr},
    {"PerformanceTimer::Init", nullptr, InitPerformanceTimers},
    {"GameSoundEngine::InitializeBusGains", nullptr, nullptr},
    {"gSoundEnabled", nullptr, EnableSound},
    {"PerformanceTimer::Start gVSyncWaitTimer", nullptr, nullptr},
    {"LoadDisplay::Create", nullptr, nullptr},
    {"LoadDisplay::Begin", nullptr, nullptr},
    {"GameSound::InitDeferred", nullptr, nullptr},
    {"LoadUtil::ReadDataFile common.lvl", nullptr, ReadCommonLevel},
    {"loading bus", nullptr, SilenceLoadingBus},
    {"FirstPerson::Init", nullptr, nullptr},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"VuvRenderer::SetFogEnable", nullptr, nullptr},
};

const Step kPostStateCleanupSteps[] = {
    {"gSoundEnabled", nullptr, DisableSound},
    {"gNetSetup_errState", nullptr, nullptr},
    {"VuvParticleRenderer::Cleanup", nullptr, nullptr},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"GameSoundEngine::Destroy", nullptr, DestroySoundEngine},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"LocalizeDB::Reset", nullptr, nullptr},
    {"SoldierAnimatorLowResClass::Destroy", nullptr, nullptr},
    {"SKInputManager::Destroy", nullptr, nullptr},
    {"VuvAnimation::_HashTable", nullptr, nullptr},
    {"PerformanceTimer::Cleanup", nullptr, CleanupPerformanceTimers},
    {"GuiManager::ResetAll", nullptr, nullptr},
    {"VuvDebug::VuvDebugRenderable::Cleanup", nullptr, nullptr},
    {"CollisionManager::Destroy", MissionOnly, DestroyCollisionWorld},
    {"ChunkClusterManager::Destroy", MissionOnly, nullptr},
    {"TriggerRegionManager::Destroy", MissionOnly, nullptr},
    {"PlanetaryBonusManager::Destroy", MissionOnly, nullptr},
    {"CommandPost::Destroy", MissionOnly, nullptr},
    {"MuzzleFlash::Destroy", nullptr, nullptr},
    {"LeafParticleManager::Destroy", nullptr, nullptr},
    {"BirdParticleManager::Destroy", nullptr, nullptr},
    {"FishParticleManager::Destroy", nullptr, nullptr},
    {"OrdnanceTowCable::PlatformCleanup", nullptr, nullptr},
    {"OrdnanceGrapplingHook::PlatformCleanup", nullptr, nullptr},
    {"ReserveManager::Reset", nullptr, nullptr},
    {"SkyObjectManager::Clear", nullptr, nullptr},
    {"BoundaryManager::Destroy", nullptr, nullptr},
    {"Objective::Destroy", nullptr, nullptr},
    {"LoadDisplay::Destroy", nullptr, nullptr},
    {"FirstPerson::Deinit", nullptr, nullptr},
    {"MapDisplay::Destroy", nullptr, nullptr},
    {"ReticuleDisplay::Destroy", nullptr, nullptr},
    {"StatIconDisplay::Destroy", nullptr, nullptr},
    {"StatusDisplay::Destroy", nullptr, nullptr},
    {"TeamDisplay::Destroy", nullptr, nullptr},
    {"MessageDisplay::Destroy", nullptr, nullptr},
    {"BootDisplay::Destroy", nullptr, nullptr},
    {"VuvPath::ClearPaths", nullptr, nullptr},
    {"entity classes", nullptr, EmptyEntityClasses},
    {"weapon classes", nullptr, EmptyWeaponClasses},
    {"ordnance classes", nullptr, EmptyOrdnanceClasses},
    {"explosion classes", nullptr, EmptyExplosionClasses},
    {"EntityLightClass::Reset", nullptr, nullptr},
    {"EntityHologramClass::Reset", nullptr, nullptr},
    {"AIUtil::Reset", nullptr, nullptr},
    {"ConnectivityGraphManager::Clean", nullptr, nullptr},
    {"PauseMenu::Reset", nullptr, ResetPauseMenu},
    {"FlashyTextManager::Clean", nullptr, nullptr},
    {"RumbleRegionManager::Reset", nullptr, nullptr},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"SkyManager::Reset", nullptr, nullptr},
    {"NameDisplay::Reset", MissionOnly, nullptr},
    {"MineDisplay::Reset", MissionOnly, nullptr},
    {"QOSDisplay::Reset", nullptr, nullptr},
    {"SpawnDisplay::Destroy", nullptr, nullptr},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"VuvModel::_HashTable", nullptr, nullptr},
    {"VuvTerrain::_HoleList", nullptr, nullptr},
    {"CollisionMesh::ClearAll", nullptr, nullptr},
    {"CollisionBodyPrimitive::_HashTable", nullptr, nullptr},
    {"LuaScriptFactory::Cleanup", nullptr, CleanupScripts},
    {"Tracker::Cleanup", nullptr, nullptr},
    {"PropGenerator::Cleanup", nullptr, nullptr},
    {"SKRenderer::Cleanup", nullptr, nullptr},
    {"ParticleEmitter::Cleanup", nullptr, nullptr},
    {"EntitySoldierClass::mPoseCollisionData", nullptr, nullptr},
    {"GameModel::_HashTable", nullptr, nullptr},
    {"ScreenTransition::Destroy", nullptr, nullptr},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"SKEffect::CleanupAll", nullptr, nullptr},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"VehicleSpawn::Reset", nullptr, nullptr},
    {"DustEffectClass::Reset", nullptr, nullptr},
    {"LeafPatchClass::Reset", nullptr, nullptr},
    {"GrassPatchClass::Reset", nullptr, nullptr},
    {"LuaEventManager", nullptr, ResetScriptEvents},
    {"VuvRegion::mList", nullptr, nullptr},
    {"VuvRegionFactory::sList", nullptr, nullptr},
    {"SoldierAnimatorClass::Destroy", nullptr, nullptr},
    {"VuvShadowProxy::Reset", nullptr, nullptr},
    {"StatsManager::Cleanup", nullptr, nullptr},
    {"SaveGameManager::Cleanup", nullptr, nullptr},
    {"VuvDropShadowManager::Cleanup", nullptr, nullptr},
    {"gVuvMovie", nullptr, nullptr},
    {"VuvMovie::Properties::DestroyAll", nullptr, nullptr},
    {"IFScreen::sAllScreensList", nullptr, nullptr},
    {"VuvInterfaceElement::Reset", nullptr, nullptr},
    {"VuvInterfaceScreen::s_screenFull", nullptr, nullptr},
    {"VuvGlyphCacheElement::CleanupPool", nullptr, nullptr},
    {"VuvFont::Cleanup", nullptr, nullptr},
    {"VuvTexture::Cleanup", nullptr, nullptr},
    {"Thread::Reset", nullptr, ResetScheduler},
    {"VuvRenderer::Cleanup", nullptr, nullptr},
    {"NetGame::Reset", nullptr, ResetNetGame},
    {"MemoryPool::DestroyAll", nullptr, DestroyPools},
};

// Logs once per step name that its subsystem is not built yet.
void NoteNotBuilt(const char* name) {
  static std::unordered_set<std::string> logged;
  if (logged.insert(name).second) VEK_WARNING(VuvWarning::kInform, "%s is not built yet", name);
}

}  // namespace

// ---- GameStateSetup ----

std::span<const GameStateSetup::Step> GameStateSetup::OneTimeInitSteps() { return kOneTimeInitSteps; }
std::span<const GameStateSetup::Step> GameStateSetup::PreStateInitSteps() { return kPreStateInitSteps; }
std::span<const GameStateSetup::Step> GameStateSetup::PostStateCleanupSteps() {
  return kPostStateCleanupSteps;
}

void GameStateSetup::Run(std::span<const Step> steps, bool mission) {
  for (const Step& step : steps) {
    if (step.when && !step.when(mission)) continue;
    if (gObserver) gObserver(step.name);
    if (step.run) {
      step.run(mission);
    } else {
      NoteNotBuilt(step.name);
    }
  }
}

void GameStateSetup::SetObserver(Observer observer) { gObserver = observer; }
void GameStateSetup::SetLevelReader(LevelReader reader) { gLevelReader = reader; }
void GameStateSetup::SetWallClock(WallClock clock) { gWallClock = clock; }
bool GameStateSetup::MissionScriptOpened() { return gProgress.scriptOpened; }

GameStateSetup::LevelRead GameStateSetup::ReadLevel(const char* name, const uint32_t* subLevels,
                                                    uint32_t count) {
  if (gLevelReader) return gLevelReader(name, subLevels, count);
  // Until the level loader is built a level file is only opened: its chunks are not read.
  VekFile file;
  if (!file.Open(name)) return LevelRead::kNotOpened;
  file.Close();
  NoteNotBuilt("LoadUtil::ReadDataFile");
  return LevelRead::kRead;
}

bool GameStateSetup::CommonLevelName(const char* language, char* out, size_t size) {
  if (!language || !out || size == 0) return false;
  char code[4] = {};
  for (size_t i = 0; i < 3 && language[i]; ++i) {
    const char c = language[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) return false;
    code[i] = c;
  }
  if (!code[0]) return false;
  const int n = std::snprintf(out, size, "common%s%s%scommon.lvl", "/", code, "/");
  return n > 0 && static_cast<size_t>(n) < size;
}

// ---- GameState ----

void GameState::OneTimeInit() {
  if (sbDidOneTimeInit) return;
  sbDidOneTimeInit = true;
  GameStateSetup::Run(GameStateSetup::OneTimeInitSteps(), false);
}

void GameState::PreStateInit(bool mission) {
  GameStateSetup::Run(GameStateSetup::PreStateInitSteps(), mission);
}

void GameState::PostStateCleanup(bool mission) {
  GameStateSetup::Run(GameStateSetup::PostStateCleanupSteps(), mission);
}

void GameState::CreateBaseWeaponClasses() { CreateRootClasses(kWeaponBases); }
void GameState::CreateBaseEntityClasses() { CreateRootClasses(kEntityBases); }
