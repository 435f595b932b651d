// The set-up and tear-down of a game state's world: GameState::OneTimeInit, PreStateInit,
// PostStateCleanup and the root definition classes, each walking its table of steps.

#include "app/GameStateSetup.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <unordered_set>

#include "ai/AIUtil.h"
#include "ai/path/ConnectivityGraphManager.h"
#include "ai/ControllerManager.h"
#include "ai/FlyRegionManager.h"
#include "ai/SquadCommands.h"
#include "app/CommandLineSettings.h"
#include "app/CustomContent.h"
#include "app/DownloadableContent.h"
#include "app/FrameUpdate.h"
#include "app/GameState.h"
#include "app/GuiManager.h"
#include "app/LoadUtil.h"
#include "app/PlayerProfile.h"
#include "app/SaveGameManager.h"
#include "app/Skarnel.h"
#include "net/game/NetLobby.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "script/callbacks/MetagameCallbacks.h"
#include "script/callbacks/NetScreenDriver.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionMesh.h"
#include "core/GameMemory.h"
#include "core/MemoryPool.h"
#include "core/PerformanceTimer.h"
#include "core/StateReset.h"
#include "core/Thread.h"
#include "core/VekError.h"
#include "core/VekFile.h"
#include "core/VekHash.h"
#include "core/VekJournal.h"
#include "core/VekReplayReport.h"
#include "core/VekUnicode.h"
#include "core/VekNotBuilt.h"
#include "core/VekPerformanceTimer.h"
#include "core/VekRandom.h"
#include "core/VekValues.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvHeapObject.h"
#include "effects/MuzzleFlash.h"
#include "effects/ParticleEmitter.h"
#include "effects/SKEffect.h"
#include "effects/ScreenTransition.h"
#include "entity/ChunkClusterManager.h"
#include "entity/Damageable.h"
#include "entity/EntityClass.h"
#include "effects/entities/GodrayClass.h"
#include "entity/GameModel.h"
#include "entity/EntitySoldierClass.h"
#include "entity/SoldierAnimatorClass.h"
#include "entity/SoldierAnimatorLowResClass.h"
#include "net/game/NetGame.h"
#include "net/transport/NetDrag.h"
#include "platform/PlatformAlert.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformProcess.h"
#include "props/EntityBuilding.h"
#include "props/EntityBuildingArmed.h"
#include "props/EntityBuildingAnimated.h"
#include "props/EntityTrap.h"
#include "props/EntityEffect.h"
#include "props/EntityHologramClass.h"
#include "props/EntityDoor.h"
#include "props/EntityPropAnimated.h"
#include "props/EntityPropClass.h"
#include "props/EntityLightClass.h"
#include "props/EntityMine.h"
#include "render/SKRenderer.h"
#include "render/VuvAnimation.h"
#include "render/VuvAutoSettings.h"
#include "render/VuvDebug.h"
#include "render/VuvDropShadowManager.h"
#include "render/VuvParticleRenderer.h"
#include "render/VuvModel.h"
#include "render/VuvPath.h"
#include "render/VuvRegionFactory.h"
#include "render/VuvRenderer.h"
#include "render/VuvShadowProxy.h"
#include "render/VuvSkeleton.h"
#include "render/VuvTexture.h"
#include "rules/BoundaryManager.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/Objective.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/CommandBuilding.h"
#include "rules/CommandVehicle.h"
#include "vehicle/EntityCarrierClass.h"
#include "vehicle/EntityDroidClass.h"
#include "vehicle/EntityFlyerClass.h"
#include "vehicle/EntityGorvakClass.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/EntityWalkerClass.h"
#include "rules/PlayerPrefs.h"
#include "rules/PlayerStats.h"
#include "ai/ReserveManager.h"
#include "rules/StatsManager.h"
#include "rules/TeamManager.h"
#include "rules/TriggerRegionManager.h"
#include "rules/VehicleSpawn.h"
#include "rules/VoiceOverManager.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/LuaEventManager.h"
#include "script/LuaHelper.h"
#include "script/LuaScriptFactory.h"
#include "sound/FoleyFXRegionFactory.h"
#include "sound/GameSoundEngine.h"
#include "sound/SoundSpaceRegionFactory.h"
#include "sound/entities/EntitySound.h"
#include "sound/entities/EntitySoundClass.h"
#include "sound/entities/SoundStaticRegionFactory.h"
#include "sound/entities/SoundStreamRegionFactory.h"
#include "sound/TriggerSoundRegionFactory.h"
#include "ui/FlashyTextManager.h"
#include "ui/HudFrame.h"
#include "ui/LoadDisplay.h"
#include "ui/SoundDebugDisplay.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/PauseMenu.h"
#include "ui/elements/IFScreen.h"
#include "ui/elements/VuvElementHandles.h"
#include "ui/elements/VuvFont.h"
#include "ui/elements/VuvGlyphCacheElement.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "ui/VuvMovie.h"
#include "view/CameraInterpolator.h"
#include "view/CameraManager.h"
#include "view/FirstPerson.h"
#include "view/rumble/RumbleEffectClass.h"
#include "view/rumble/RumbleRegionManager.h"
#include "view/input/SKInputManager.h"
#include "view/Tracker.h"
#include "view/input/VuvInputManager.h"
#include "weapon/ExplosionClass.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceGrapplingHook.h"
#include "weapon/OrdnanceTowCable.h"
#include "weapon/PowerupItem.h"
#include "weapon/PowerupStation.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponKinds.h"
#include "world/BirdParticleManager.h"
#include "world/FishParticleManager.h"
#include "world/LeafParticleManager.h"
#include "world/PropGenerator.h"
#include "world/SkyManager.h"
#include "world/VuvTerrain.h"
#include "world/SkyObjectManager.h"
#include "world/entities/CloudClusterClass.h"
#include "world/entities/DustEffectClass.h"
#include "world/entities/GrassPatchClass.h"
#include "world/entities/LeafPatchClass.h"

// Runs from the state's set-up on; the frame's wait for the display's refresh stops and starts
// it, so that it counts the time spent waiting.
PerformanceTimer gVSyncWaitTimer("VSync Waiting");
// The current state's movie player. CreateMoviePlayer makes it during set-up and
// DestroyMoviePlayer closes, deletes and nulls it during tear-down. It is also null when the
// nothrow allocation fails, so a reader has to test it before use.
VuvMovie* gVuvMovie = nullptr;
// Handed to SaveGameManager::Init at the set-up of each state; nothing in this file changes it.
bool gDemoBuild = false;

namespace {

// GameState.cpp keeps its own constant with this same value for UnmuteLoadingBus, which raises
// again what SilenceLoadingBus lowers here. The two have to change together, or the shell would
// raise one bus and leave another silent.
constexpr uint32_t kLoadingBusHash = 0x985C8F54;  // the bus that loading silences
// HasMission refuses names that do not fit this size and PreStateInit cuts them to it: a name of
// 31 characters passes whole, one of 32 is refused by the first and would lose its last character
// in the second.
constexpr size_t kMissionNameSize = 32;           // 31 characters and the terminator

// Told the name of a step just before the step runs; null when nobody listens. Steps whose
// condition fails are not reported.
GameStateSetup::Observer gObserver = nullptr;
// Stands in for LoadUtil inside ReadLevel when set. The add-on's core.lvl and the existence checks
// in HasCommonLevel and HasMission do not pass through ReadLevel, so they look at the real files
// even with a reader installed.
GameStateSetup::LevelReader gLevelReader = nullptr;
// Replaces ClockSeed as the source of the seed in TakeSeed when set, which lets a run start from a
// chosen seed.
GameStateSetup::WallClock gWallClock = nullptr;

// What the set-up of the current state has found so far.
struct SetupProgress {
  // A copy of Skarnel::mMissionScript taken when the set-up starts. It is filled for the shell
  // too, where the steps that use it as a file or script name do not run.
  char missionName[kMissionNameSize] = {};
  // Copied from Skarnel::mMissionScriptHash, not computed from the name above. It picks the
  // sub-level of MISSION.lvl, the script record, the add-on and the script memory, so a hash that
  // does not belong to the name would load one mission and report another.
  uint32_t missionHash = 0;
  // Result of reading MISSION.lvl. kNotOpened is also the starting value, so in the shell, where
  // that step is skipped, it says nothing about the file.
  GameStateSetup::LevelRead missionLevel = GameStateSetup::LevelRead::kNotOpened;
  // Result of reading the mission's own file. It stays kNotOpened when the script already opened
  // from MISSION.lvl, because the own file is then not read.
  GameStateSetup::LevelRead ownLevel = GameStateSetup::LevelRead::kNotOpened;
  // Result of the latest OpenMissionScript. The conditions below read it between steps, so it
  // steers the rest of the table while the table is being walked.
  bool scriptOpened = false;
  bool scriptFound = false;  // a level held the script, whether or not it loaded
};
// Started afresh by PreStateInit and left alone by the tear-down, so MissionScriptOpened and
// RequireMissionScript can still read it once the table has finished. It describes the latest
// set-up until the next one begins.
SetupProgress gProgress;

// Serves both as a step condition (through JournalActive) and inside TakeSeed, whose step has to
// run with or without a journal and so cannot be skipped by a condition.
bool FrameJournalActive() { return VekJournal::Get(kJournalFrame)->IsActive(); }

// ---- conditions ----

bool ShellOnly(bool mission) { return !mission; }
// Run asks a condition right before its own step, not once at the start. A condition may therefore
// depend on what earlier rows have done, and moving a row can change whether it runs.
bool MissionOnly(bool mission) { return mission; }
// True after a first OpenScript that failed. When the script opens from MISSION.lvl, this and the
// next condition are both false, so the mission's own file is neither read nor searched for a
// script.
bool MissionScriptNotOpened(bool mission) { return mission && !gProgress.scriptOpened; }
// Allows the second attempt at the script, and only after the own file was read whole. A missing
// or damaged own file leaves scriptOpened false, which RequireMissionScript turns into an error
// after the table.
bool MissionOwnLevelRead(bool mission) {
  return mission && !gProgress.scriptOpened &&
         gProgress.ownLevel == GameStateSetup::LevelRead::kRead;
}
// Without an open script there is no script state to register callbacks in and no ScriptPreInit to
// call, so both steps are passed over. The stop with a message comes later, from
// RequireMissionScript.
bool MissionScriptOpen(bool mission) { return mission && gProgress.scriptOpened; }
bool JournalActive(bool) { return FrameJournalActive(); }
// The step guarded by this calls through GetCurProfile() without a test of its own, so the
// condition must stay on that row.
bool HasProfile(bool) { return PlayerProfile::GetCurProfile() != nullptr; }
// False without a current profile as well as for one in use. The step behind it overwrites the
// profile's render options with the detected ones, which for a profile in use would throw away the
// player's choices.
bool ProfileNotInUse(bool) {
  const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
  return profile && profile->inUse == 0;
}
// The rows with this condition stand after the DownloadableContent::SetCurrentMission row, which
// tells the add-on layer which mission is meant. Moved before it, the question would be answered
// for whatever was current earlier.
bool MissionWithAddOn(bool mission) {
  return mission && DownloadableContent::IsDownloadableContent();
}

// ---- one-time start-up ----

void InitSoundEngine(bool) {
  // The silent mode, the output options and the music switch are all set before Init below, so
  // that the engine starts with them in place.
  GameSoundEngine::SetNoSound(gCommandLine.g_bNoSound);
  // A negative voice count becomes 0 before the conversion. Converted directly, -1 would turn into
  // 4294967295 voices.
  GameSoundEngine::SetOutputOptions(gCommandLine.GameSoundEngine.gSoftMixerBufferSizeMs,
                                    uint32_t(std::max(gCommandLine.GameSoundEngine.gMaxVoices, 0)));
  if (gCommandLine.GameSoundEngine.startupMusicDisabled) GameSoundEngine::DisableStartupMusic();
  // A failed start of the sound engine ends the program, unlike the options above, which merely
  // adjust it.
  if (!GameSoundEngine::Init(0, true)) GameStateSetup::Fatal("Could not initialize sound engine!");
}

void InitConsoleWindow(bool) { TTYInit(80, 80); }

// The tasks that live as long as the program, made before the first state counts its own
// tasks' serials: made lazily in the first state, they would take serials among that state's
// tasks, and every later state would number its tasks otherwise.
void MakeLastingTasks(bool) {
  Thread::BeginLastingSerials();
  // This and the calls below are made for the objects they create; the returned references are
  // dropped. They have to stay after BeginLastingSerials, which opens the numbering for lasting
  // tasks.
  CameraManager::Instance();
  CameraInterpolator::Instance();
  FlashyTextManager::Instance();
  PauseMenu::Instance(0);
  SKEffect::GetThread();
}

void SetAdvanceTicks(bool) {
  // The rate passes through the frame journal, so a played-back run gets the recorded rate.
  uint64_t rate = 1000000;  // microseconds per second
  VekJournal::PassThrough(rate);
  // A rate of 0 would make both limits below 0. UpdateTime would then find any positive frame time
  // too long and replace it by 0, and the game and system clocks would stand still.
  if (rate == 0) {
    VEK_WARN("recorded tick rate 0 refused");
    rate = 1000000;
  }
  // With the usual rate of 1000000 the limit is 500000 microseconds and the replacement below
  // 62500. UpdateTime uses the pair when no fixed rate is set: a pause of 700000 counts as 62500,
  // one of 400000 counts in full.
  GameState::_maxAdvanceTicks = rate >> 1;     // half a second
  GameState::_normalAdvanceTicks = rate >> 4;  // 1/16 s
}

// ---- set-up ----

void ClearGlobalSeed(bool) { VekRandom::_Global.SetState(0); }

// Throws away the last state's memory, so it stands near the top of the table: whatever a later
// step allocates for the state comes from the new heaps. Pools go first and the class registries
// are emptied last, because both may still point into the old ones.
void BuildHeaps(bool mission) {
  // Pools whose blocks were taken from the heaps about to be thrown away (the last state was
  // left without its tear-down: the program quit mid-state) give them up first.
  MemoryPool::DestroyAll();
  // The argument is turned round: true asks for the shell's heaps, false for the mission's.
  GameMemory::BuildHeaps(!mission);
  // The registries link classes of the heaps just thrown away when the last state was left
  // without its tear-down (the program quit mid-state): they start empty.
  EntityClass::UnlinkAll();
  WeaponClass::UnlinkAll();
  OrdnanceClass::UnlinkAll();
  ExplosionClass::UnlinkAll();
}

// The shell has no mission to size its script memory for, so it passes 0 and false, where
// MissionLevelMemory passes the mission's hash and true.
void ShellLevelMemory(bool) { LuaHelper::GetLevelMemory(0, false); }

// Asks MISSION.lvl for one sub-level, the one whose id is the mission's hash. An absent or damaged
// file ends the program here, but a file without that sub-level does not: the mission may have a
// file of its own, which a later step tries.
void ReadMissionLevel(bool) {
  const uint32_t subLevel = gProgress.missionHash;
  gProgress.missionLevel = GameStateSetup::ReadLevel("MISSION.lvl", &subLevel, 1);
  if (gProgress.missionLevel == GameStateSetup::LevelRead::kNotOpened) {
    LuaHelper::GetLevelMemory(0, false);
    GameStateSetup::Fatal("Could not open mission.lvl");
  }
  if (gProgress.missionLevel == GameStateSetup::LevelRead::kDamaged) {
    GameStateSetup::Fatal(
        "MISSION.lvl cannot be read whole: it is empty, cut short or not a level file");
  }
}

// Runs up to twice in a set-up: after MISSION.lvl, and again after the mission's own file if the
// first attempt failed and that file was read.
void OpenMissionScript(bool) {
  const LuaScriptFactory::Record* record = LuaScriptFactory::Find(gProgress.missionHash);
  // Set but never cleared here, so a script found in the first file and not loaded is still
  // remembered after the second attempt. RequireMissionScript uses this to tell a script that did
  // not load from one that does not exist.
  if (record && record->body) gProgress.scriptFound = true;
  // Overwrites the earlier result. That loses nothing, since the second attempt takes place only
  // after the first gave false.
  gProgress.scriptOpened = LuaHelper::OpenScript(gProgress.missionName);
}

// Reached when the script did not open after MISSION.lvl. For a mission named abc the path is
// MISSION/abc.lvl; the longest name gives 43 characters, well within the buffer.
void ReadMissionOwnLevel(bool) {
  char path[256] = {};
  std::snprintf(path, sizeof path, "MISSION/%s.lvl", gProgress.missionName);
  // No sub-level is named, so the file is asked for as a whole. Its result decides, through
  // MissionOwnLevelRead, whether the script is tried again.
  gProgress.ownLevel = GameStateSetup::ReadLevel(path, nullptr, 0);
  // A mission that is in neither file cannot be played: stop here with the reason rather
  // than run a mission that has no level.
  if (gProgress.missionLevel == GameStateSetup::LevelRead::kSubLevelMissing &&
      gProgress.ownLevel != GameStateSetup::LevelRead::kRead) {
    // Reached only if both places fail. When MISSION.lvl did hold the sub-level but its script
    // would not open, a missing own file does not stop the program here; the set-up goes on and
    // RequireMissionScript gives the more exact reason.
    GameStateSetup::Fatal("Mission \"%s\" is neither in MISSION.lvl nor in %s",
                          gProgress.missionName, path);
  }
}

// Runs for missions whether or not the script opened, and before the callbacks are registered and
// ScriptPreInit is called.
void MissionLevelMemory(bool) { LuaHelper::GetLevelMemory(gProgress.missionHash, true); }

void CallScriptPreInit(bool) {
  // A non-zero status is an error unless the script was interrupted. An interrupted call is let
  // through quietly, and RequireMissionScript makes the same exception after the table.
  if (LuaHelper::CallProcStatus("ScriptPreInit") != 0 && !LuaHelper::Interrupted()) {
    GameStateSetup::Fatal("The mission script \"%s\" failed in ScriptPreInit: %s",
                          gProgress.missionName, LuaHelper::LastError());
  }
}

// The four definition registries.
enum class Family { kEntity, kWeapon, kOrdnance, kExplosion };

// A table of root definition classes: base name, definition class, registry, flag.
struct RootClass {
  // The name level data derives from. Its hash becomes the root's type id, so changing the
  // spelling here cuts off the definitions that refer to it.
  const char* baseName;
  // Chooses what is built. For entities it is compared with the names in CreateRootClass; for
  // weapons and ordnance it is looked up in WeaponKinds and otherwise handed to the general class;
  // an explosion class simply receives it.
  const char* className;
  // Chooses the branch of CreateRootClass, and with it the registry. The same base name may appear
  // in two families, as "grenade" and "laser" do for ordnance and weapons.
  Family family;
  // Read for VehicleSpawnClass alone; in the other rows it has no effect.
  bool flag;
};

// The explosion root is made along with the ordnance, by the same step. "laser" and "bolt" build
// the same class under two type ids, so level data can derive from either name.
const RootClass kOrdnanceBases[] = {
    {"explosion", "ExplosionClass", Family::kExplosion, false},
    {"beam", "OrdnanceBeamClass", Family::kOrdnance, false},
    {"bullet", "OrdnanceBulletClass", Family::kOrdnance, false},
    {"shell", "OrdnanceShellClass", Family::kOrdnance, false},
    {"grenade", "OrdnanceGrenadeClass", Family::kOrdnance, false},
    {"sticky", "OrdnanceStickyClass", Family::kOrdnance, false},
    {"beacon", "OrdnanceBeaconClass", Family::kOrdnance, false},
    {"haywire", "OrdnanceHaywireClass", Family::kOrdnance, false},
    {"laser", "OrdnanceLaserClass", Family::kOrdnance, false},
    {"bolt", "OrdnanceLaserClass", Family::kOrdnance, false},
    {"missile", "OrdnanceMissileClass", Family::kOrdnance, false},
    {"towcable", "OrdnanceTowCableClass", Family::kOrdnance, false},
    {"grapplinghook", "OrdnanceGrapplingHookClass", Family::kOrdnance, false},
    {"emitterordnance", "OrdnanceEmitterClass", Family::kOrdnance, false},
    {"fatray", "OrdnanceFatRayClass", Family::kOrdnance, false},
};

// "weapon" and "cannon" both build the cannon class, each under its own type id, so a definition
// derived from plain "weapon" behaves as a cannon.
const RootClass kWeaponBases[] = {
    {"weapon", "WeaponCannonClass", Family::kWeapon, false},
    {"cannon", "WeaponCannonClass", Family::kWeapon, false},
    {"destruct", "WeaponDestructClass", Family::kWeapon, false},
    {"disguise", "WeaponDisguiseClass", Family::kWeapon, false},
    {"dispenser", "WeaponDispenserClass", Family::kWeapon, false},
    {"detonator", "WeaponDetonatorClass", Family::kWeapon, false},
    {"remote", "WeaponRemoteClass", Family::kWeapon, false},
    {"grenade", "WeaponGrenadeClass", Family::kWeapon, false},
    {"laser", "WeaponLaserClass", Family::kWeapon, false},
    {"launcher", "WeaponLauncherClass", Family::kWeapon, false},
    {"repair", "WeaponRepairClass", Family::kWeapon, false},
    {"shield", "WeaponShieldClass", Family::kWeapon, false},
    {"binoculars", "WeaponBinocularsClass", Family::kWeapon, false},
    {"melee", "WeaponMeleeClass", Family::kWeapon, false},
    {"catapult", "WeaponCatapultClass", Family::kWeapon, false},
    {"towcableweapon", "WeaponTowCableClass", Family::kWeapon, false},
    {"grapplinghookweapon", "WeaponGrapplingHookClass", Family::kWeapon, false},
};

// Base names and classes do not always match: "building" makes an ordinary prop, and
// "destructablebuilding" is the one that makes EntityBuildingClass. "hover" and "treaded" share a
// class, as do "vehiclespawn" and "vehiclepad", which the flag tells apart. A new row also needs
// its branch in CreateRootClass.
const RootClass kEntityBases[] = {
    {"prop", "EntityPropClass", Family::kEntity, false},
    {"building", "EntityPropClass", Family::kEntity, false},
    {"animatedprop", "EntityPropAnimatedClass", Family::kEntity, false},
    {"destructablebuilding", "EntityBuildingClass", Family::kEntity, false},
    {"animatedbuilding", "EntityBuildingAnimatedClass", Family::kEntity, false},
    {"armedanimatedbuilding", "EntityBuildingAnimatedArmedClass", Family::kEntity, false},
    {"armedbuilding", "EntityBuildingArmedClass", Family::kEntity, false},
    {"armedbuildingdynamic", "EntityBuildingArmedDynamicClass", Family::kEntity, false},
    {"door", "EntityDoorClass", Family::kEntity, false},
    {"trap", "EntityTrapClass", Family::kEntity, false},
    {"soldier", "EntitySoldierClass", Family::kEntity, false},
    {"droid", "EntityDroidClass", Family::kEntity, false},
    {"walker", "EntityWalkerClass", Family::kEntity, false},
    {"walkerdroid", "EntityGorvakClass", Family::kEntity, false},
    {"flyer", "EntityFlyerClass", Family::kEntity, false},
    {"carrier", "EntityCarrierClass", Family::kEntity, false},
    {"hover", "EntityHoverClass", Family::kEntity, false},
    {"treaded", "EntityHoverClass", Family::kEntity, false},
    {"SoundAmbienceStatic", "EntitySoundStaticClass", Family::kEntity, false},
    {"SoundAmbienceStreaming", "EntitySoundStreamClass", Family::kEntity, false},
    {"commandpost", "CommandBuildingClass", Family::kEntity, false},
    {"commandarmedbuilding", "CommandBuildingArmedClass", Family::kEntity, false},
    {"commandarmedanimatedbuilding", "CommandBuildingAnimatedArmedClass", Family::kEntity,
     false},
    {"commandhover", "CommandHoverClass", Family::kEntity, false},
    {"commandwalker", "CommandWalkerClass", Family::kEntity, false},
    {"vehiclespawn", "VehicleSpawnClass", Family::kEntity, false},
    {"vehiclepad", "VehicleSpawnClass", Family::kEntity, true},  // the pad flag
    {"powerupstation", "PowerupStationClass", Family::kEntity, false},
    {"powerupitem", "PowerupItemClass", Family::kEntity, false},
    {"mine", "EntityMineClass", Family::kEntity, false},
    {"dusteffect", "DustEffectClass", Family::kEntity, false},
    {"cloudcluster", "CloudClusterClass", Family::kEntity, false},
    {"grasspatch", "GrassPatchClass", Family::kEntity, false},
    {"leafpatch", "LeafPatchClass", Family::kEntity, false},
    {"godray", "GodrayClass", Family::kEntity, false},
    {"light", "EntityLightClass", Family::kEntity, false},
    {"hologram", "EntityHologramClass", Family::kEntity, false},
    {"rumbleeffect", "RumbleEffectClass", Family::kEntity, false},
    {"effectprop", "EntityEffectClass", Family::kEntity, false},
};

// The root definition of one row; false when it cannot be made.
bool CreateRootClass(const RootClass& root) {
  // The hash is taken from the base name, not the class name, so rows that share a class still get
  // different ids: "hover" and "treaded" are two separate roots of EntityHoverClass.
  const uint32_t typeId = VekHash(root.baseName).Get();
  switch (root.family) {
    case Family::kEntity:
      if (std::strcmp(root.className, "EntityPropClass") == 0) {
        EntityPropClass::ResetReadingState();  // nothing of the last state's classes is kept
        // The pointer is turned into the bool result, false meaning that the allocation failed.
        // Nothing here keeps or deletes the object; the registries are where the classes are found
        // later, and the memory goes with the state's heaps.
        return new (std::nothrow) EntityPropClass(typeId);
      }
      if (std::strcmp(root.className, "EntityPropAnimatedClass") == 0) {
        return new (std::nothrow) EntityPropAnimatedClass(typeId);
      }
      if (std::strcmp(root.className, "EntityDoorClass") == 0) {
        return new (std::nothrow) EntityDoorClass(typeId);
      }
      if (std::strcmp(root.className, "VehicleSpawnClass") == 0) {
        // The flag is true for "vehiclepad" and false for "vehiclespawn", the two rows that reach
        // this line.
        return new (std::nothrow) VehicleSpawnClass(typeId, root.flag);
      }
      if (std::strcmp(root.className, "CommandBuildingClass") == 0) {
        return new (std::nothrow) CommandBuildingClass(typeId);
      }
      if (std::strcmp(root.className, "CommandBuildingArmedClass") == 0) {
        return new (std::nothrow) CommandBuildingArmedClass(typeId);
      }
      if (std::strcmp(root.className, "CommandBuildingAnimatedArmedClass") == 0) {
        return new (std::nothrow) CommandBuildingAnimatedArmedClass(typeId);
      }
      if (std::strcmp(root.className, "CommandWalkerClass") == 0) {
        return new (std::nothrow) CommandWalkerClass(typeId);
      }
      if (std::strcmp(root.className, "CommandHoverClass") == 0) {
        return new (std::nothrow) CommandHoverClass(typeId);
      }
      if (std::strcmp(root.className, "EntityWalkerClass") == 0) {
        // As with the props above, what this class remembered while reading the last state's
        // definitions is dropped before its root is made. The flyer, droid, Gorvak, hover and
        // soldier branches below do the same.
        EntityWalkerClass::ResetReadingState();
        return new (std::nothrow) EntityWalkerClass(typeId);
      }
      if (std::strcmp(root.className, "EntityFlyerClass") == 0) {
        EntityFlyerClass::ResetReadingState();
        return new (std::nothrow) EntityFlyerClass(typeId);
      }
      if (std::strcmp(root.className, "EntityDroidClass") == 0) {
        EntityDroidClass::ResetReadingState();
        return new (std::nothrow) EntityDroidClass(typeId);
      }
      if (std::strcmp(root.className, "EntityGorvakClass") == 0) {
        EntityGorvakClass::ResetReadingState();
        return new (std::nothrow) EntityGorvakClass(typeId);
      }
      if (std::strcmp(root.className, "EntityCarrierClass") == 0) {
        return new (std::nothrow) EntityCarrierClass(typeId);
      }
      if (std::strcmp(root.className, "EntityHoverClass") == 0) {
        // Runs once for "hover" and once for "treaded". The second reset loses nothing as long as
        // no level is read between the two rows; core.lvl and common.lvl are read well after this
        // table.
        EntityHoverClass::ResetReadingState();
        return new (std::nothrow) EntityHoverClass(typeId);
      }
      if (std::strcmp(root.className, "EntitySoldierClass") == 0) {
        EntitySoldierClass::ResetReadingState();
        return new (std::nothrow) EntitySoldierClass(typeId);
      }
      if (std::strcmp(root.className, "PowerupStationClass") == 0) {
        return new (std::nothrow) PowerupStationClass(typeId);
      }
      if (std::strcmp(root.className, "PowerupItemClass") == 0) {
        return new (std::nothrow) PowerupItemClass(typeId);
      }
      if (std::strcmp(root.className, "EntityMineClass") == 0) {
        return new (std::nothrow) EntityMineClass(typeId);
      }
      if (std::strcmp(root.className, "EntityBuildingClass") == 0) {
        return new (std::nothrow) EntityBuildingClass(typeId);
      }
      if (std::strcmp(root.className, "EntityBuildingAnimatedClass") == 0) {
        return new (std::nothrow) EntityBuildingAnimatedClass(typeId);
      }
      if (std::strcmp(root.className, "EntityBuildingAnimatedArmedClass") == 0) {
        return new (std::nothrow) EntityBuildingAnimatedArmedClass(typeId);
      }
      if (std::strcmp(root.className, "EntityTrapClass") == 0) {
        return new (std::nothrow) EntityTrapClass(typeId);
      }
      if (std::strcmp(root.className, "EntityBuildingArmedClass") == 0) {
        return new (std::nothrow) EntityBuildingArmedClass(typeId);
      }
      if (std::strcmp(root.className, "EntityBuildingArmedDynamicClass") == 0) {
        return new (std::nothrow) EntityBuildingArmedDynamicClass(typeId);
      }
      if (std::strcmp(root.className, "EntityEffectClass") == 0) {
        return new (std::nothrow) EntityEffectClass(typeId);
      }
      if (std::strcmp(root.className, "EntitySoundStaticClass") == 0) {
        return new (std::nothrow) EntitySoundStaticClass(typeId);
      }
      if (std::strcmp(root.className, "EntitySoundStreamClass") == 0) {
        return new (std::nothrow) EntitySoundStreamClass(typeId);
      }
      if (std::strcmp(root.className, "EntityLightClass") == 0) {
        return new (std::nothrow) EntityLightClass(typeId);
      }
      if (std::strcmp(root.className, "EntityHologramClass") == 0) {
        return new (std::nothrow) EntityHologramClass(typeId);
      }
      if (std::strcmp(root.className, "RumbleEffectClass") == 0) {
        return new (std::nothrow) RumbleEffectClass(typeId);
      }
      if (std::strcmp(root.className, "GrassPatchClass") == 0) {
        return new (std::nothrow) GrassPatchClass(typeId);
      }
      if (std::strcmp(root.className, "LeafPatchClass") == 0) {
        return new (std::nothrow) LeafPatchClass(typeId);
      }
      if (std::strcmp(root.className, "DustEffectClass") == 0) {
        return new (std::nothrow) DustEffectClass(typeId);
      }
      if (std::strcmp(root.className, "CloudClusterClass") == 0) {
        return new (std::nothrow) CloudClusterClass(typeId);
      }
      if (std::strcmp(root.className, "GodrayClass") == 0) {
        return new (std::nothrow) GodrayClass(typeId);
      }
      // Every row of the entity table names a built kind: a row added without its kind is a
      // fault of this table, never made a class whose instances would not appear.
      VEK_ASSERT(!"an entity root row without its kind");
      return false;
    case Family::kWeapon:
      // A weapon kind with a maker of its own is built by that maker; for the others the general
      // WeaponClass carries the class name. A name without a maker is therefore not an error here,
      // whereas an entity name without a branch is.
      if (auto make = WeaponKinds::FindWeaponRoot(root.className)) return make(typeId);
      return new (std::nothrow) WeaponClass(root.className, typeId);
    case Family::kOrdnance:
      // The same choice as for weapons, between a kind's own maker and the general OrdnanceClass.
      if (auto make = WeaponKinds::FindOrdnanceRoot(root.className)) return make(typeId);
      return new (std::nothrow) OrdnanceClass(root.className, typeId);
    case Family::kExplosion: return new (std::nothrow) ExplosionClass(root.className, typeId);
  }
  // The switch returns for the four families; this covers a value outside them and gives the
  // function a result on every path.
  return false;
}

// A base whose object the heap cannot hold is skipped.
template <size_t N>
void CreateRootClasses(const RootClass (&table)[N]) {
  // Works through the rows in order and goes on after a failure, so one root that could not be
  // made does not take the following ones with it.
  for (const RootClass& root : table) {
    if (!CreateRootClass(root)) {
      VEK_WARN("no memory for the root class \"%s\"; skipped", root.baseName);
    }
  }
}

void CreateOrdnanceBases(bool) { CreateRootClasses(kOrdnanceBases); }
void CreateWeaponBases(bool) { GameState::CreateBaseWeaponClasses(); }
void CreateEntityBases(bool) {
  // The type lists hold this state's classes only, whatever an earlier state left in them.
  DustEffectClass::Forget();
  LeafPatchClass::Forget();
  // Like the two calls above, this has to come before the roots are made on the next line, or the
  // new classes would be forgotten with the old.
  GrassPatchClass::Forget();
  GameState::CreateBaseEntityClasses();
}

// Sets up the network side of the state. The steps after it in the table that enter the client
// world or ask for the network game depend on it having run.
void CreateNetGame(bool mission) {
  // A replay's report names the state each problem happened in.
  const std::string state = mission ? std::string("mission ") + gProgress.missionName : "shell";
  VekReplayReport::SetState(state.c_str());
  // The shell flag first: the connection layer asks it whether the state is networked.
  netInShell = !mission;
  // Done for a mission alone, after netInShell has turned false and before the mission's network
  // game is made.
  if (mission) NetScreenDriver::LeaveShell();
  NetGame::Create(mission);
  // GameState::Update calls FrameUpdate::Update at the end of each frame, so its counterpart is
  // made here with the network game, ahead of the state's first frame.
  FrameUpdate::Create();
}

}  // namespace

// The command line's network settings in the lobby's statics, and the lobby's questions to the
// program (the mission names, the views) answered.
void ApplyNetSetupSettings(const CommandLineSettings& c) {
  autoNetEnabled = c.autoNetEnabled;
  std::snprintf(autoNetScript, sizeof autoNetScript, "%s", c.autoNetScript.c_str());
  // An empty name leaves the session name as it was, while the script name above is copied even
  // when it is empty.
  if (!c.autoNetSession.empty()) {
    std::snprintf(autoNetSession, sizeof autoNetSession, "%s", c.autoNetSession.c_str());
  }
  autoNetPlayers = c.autoNetPlayers;
  autoNetLan = c.autoNetLan;
  autoNetRandomize = c.autoNetRandomize;
  // Emptied before the loop adds the requests, so that applying the settings a second time does
  // not list the missions twice. They are added in the order of the command line.
  NetSetup::ClearAutoNetMissions();
  for (const AutoNetMissionRequest& m : c.autoNetMissions) {
    NetSetup::AddAutoNetMission(m.name.c_str(), m.first, m.second);
  }
  netPlayerLimit = c.netPlayerLimit;
  netMaxNonDedicatedPlayers = c.netMaxNonDedicatedPlayers;
  netMaxDedicatedPlayers = c.netMaxDedicatedPlayers;
  netDifficulty = c.netDifficulty;
  NetSetup::SetCmdlineRequests(c.gGamespyAutoConnectAddr.c_str(), c.gGamespyAutoPass,
                               c.gGamespyAutoName.c_str(), c.gGamespyAutoEmail.c_str(),
                               c.gGamespyAutoPPass.c_str());
  NetQOS::netThrottle = c.netThrottle;
  netCrashAddr = uint32_t(c.netCrashAddr);
  NetQOS::netMaxPlayersSupported = c.netMaxPlayersSupported;
  netHeroesEnabled = c.netHeroesEnabled;
  netShowNames = c.netShowNames;
  gSpawnInvicibility = c.gSpawnInvicibility;
  netTeamDamage = c.netTeamDamage;
  NetGame::SetAutoAim(c.netAutoAim);
  // "/password" wins over the online service's "-password" whatever their order; without
  // either the session is open.
  NetSetup::netPasswordHash = c.netPasswordHash;
  NetSetup::mPasswordHash = c.NetSetup.mPasswordHash.value_or(0);
  // Has three outcomes: switched on, switched off, or not mentioned. In the last case the current
  // setting of NetSetup stays.
  if (c.NetSetup.enableOnlineService.has_value()) {
    NetSetup::EnableOnlineService(*c.NetSetup.enableOnlineService);
  }
  // The hooks read Skarnel's variables at the moment they are called and keep no copy, so the
  // lobby sees the mission, view count and metagame rules as they stand then, not as they were at
  // start-up.
  gNetLobbyHooks.missionName = [] { return static_cast<const char*>(Skarnel::mMissionScript); };
  gNetLobbyHooks.setNextMission = Skarnel::SetNextMission;
  // Answers whether a named mission exists in its own file or in a MISSION.lvl, without loading
  // it.
  gNetLobbyHooks.hasMission = GameStateSetup::HasMission;
  // The add-ons the shell found: a host lists the rotation's add-on missions to joining
  // machines, which fail the join when they lack one.
  gNetLobbyHooks.isMissionDownloaded = DownloadableContent::IsMissionDownloaded;
  gNetLobbyHooks.numCameras = [] { return int(Skarnel::mNumCameras); };
  // The new count reaches the pause menu and the cameras at the next set-up, where InitPauseMenu
  // and CreateCameras read mNumCameras.
  gNetLobbyHooks.setNumCameras = [](int count) { Skarnel::mNumCameras = count; };
  gNetLobbyHooks.metagameRules = [] { return Skarnel::mbMetagameRules; };
  gNetLobbyHooks.metagameEra = MetagameCallbacks::GetEra;
  gNetLobbyHooks.setMetagameRules = [](bool on) { Skarnel::mbMetagameRules = on; };
  gNetLobbyHooks.writeMetagameState = MetagameCallbacks::SendMetaGameState;
  gNetLobbyHooks.readMetagameState = MetagameCallbacks::ReadMetaGameState;
  gNetLobbyHooks.writeMetagameVotes = MetagameCallbacks::SendMetaGameVoteInfo;
  gNetLobbyHooks.readMetagameVotes = MetagameCallbacks::ReadMetaGameVoteInfo;
  gNetLobbyHooks.loadMetagameVoteTallies = MetagameCallbacks::LoadMetagameVoteTallies;
}

namespace {


// Once per run: the drag settings of the command line, the views the connection layer gives
// local player slots, the session's settings (the journal mode among them), then the network
// layer's statics.
void InitNetGame(bool) {
  // The settings are copied out of the command line before NetGame::Init at the end of this
  // function. A setting added after that call would come too late for whatever Init does with it.
  NetDrag::SetSettings(gCommandLine.dragEnabled, gCommandLine.dragBandwidth,
                       gCommandLine.dragLatency, gCommandLine.dragLoss);
  // Gives the same number as the lobby's numCameras hook, so the connection layer and the lobby
  // agree on how many local views there are.
  NetComm::sSessionHooks.viewCount = [] { return int(Skarnel::mNumCameras); };
  NetComm::sSessionHooks.launchedToJoin = [] {
    // True only for a program started through GameRanger that is not the host; without GameRanger
    // the answer is false whatever the host flag says.
    return gCommandLine.gbGameRangerEnabled && !gCommandLine.gbGameRangerIsHost;
  };
  // Set before the journal is first used: the tick rate step later in the one-time table already
  // passes a value through it.
  journalMode = gCommandLine.journalMode;
  defaultValuesMode = gCommandLine.defaultValuesMode;
  netFrameLock = gCommandLine.netFrameLock;
  netFPS = gCommandLine.netFPS;
  netGameSlice = gCommandLine.netGameSlice;
  netNumBots = gCommandLine.netNumBots;
  netAutoAssignTeams = gCommandLine.netAutoAssignTeams;
  ApplyNetSetupSettings(gCommandLine);
  NetGame::Init();
}

// The journal steps follow one another in the table: game clock, system clock, oldPerfCount, seed.
// A recording and its playback walk the same rows and so meet the values in the same order; moving
// one changes what an existing recording means.
void JournalGameClock(bool) { GameState::_TimeBase.VekJournal_Record(); }
void JournalSystemClock(bool) { GameState::_SystemTimeBase.VekJournal_Record(); }
// UpdateTime measures a frame as the current count minus this one. A playback that kept its own
// old count and took the recorded current one would get a different length for its first frame.
void JournalPerfCount(bool) { VekJournal::PassThrough(GameState::oldPerfCount); }

void TakeSeed(bool) {
  // An installed clock wins over the real one. In a playback the value found here does not matter,
  // because the journal replaces it below.
  uint32_t seed = gWallClock ? gWallClock() : GameStateSetup::ClockSeed();
  // A played-back run takes the recorded run's seed.
  if (FrameJournalActive()) VekJournal::PassThrough(seed);
  // Ends the stretch in which the global generator ran from the 0 set by ClearGlobalSeed. The
  // set-up steps before this one thus start from the same generator state in each run, and those
  // after it vary with the seed.
  VekRandom::_Global.SetState(seed);
  // Alone, the simulation's generator (spawns, the bots' choices, the path planner) starts
  // from the seed too, so that each run plays a match of its own; seed 0 gives the start every
  // state had before. A network game starts every machine's simulation from one state instead.
  if (!NetGameNetworkingEnabled()) VekRandom::_Sim.SetState(VekRandom::kSimStart ^ seed);
}

void CreateCollisionWorld(bool) {
  // The world is a square centred on the origin, reaching from -extent to +extent along x and z.
  // Both corners have height 0, so the bounds describe the ground plane and not a volume.
  const float extent = static_cast<float>(WORLD_EXTENTS);
  CollisionManager::Create(VekVector3{-extent, 0.0f, -extent}, VekVector3{extent, 0.0f, extent});
}

// The debris manager, whose events go to the network game.
void CreateDebris(bool) {
  ChunkClusterManager::Create();
  // The hooks are set again at each mission's set-up, right after the manager is made, so that
  // chunk events reach the network game from the first one on.
  ChunkClusterManager::sNetHooks = {&NetGame::CreateEvent_CreateChunkCluster,
                                    &NetGame::CreateEvent_CorrectChunkCluster};
}

void InitPauseMenu(bool) { PauseMenu::Init(Skarnel::mNumCameras); }

// The seated poses' collision bodies were the state's; the records keep their pose keys and
// model names, which the next mission's start fills again.
void ReleasePoseCollisions(bool) {
  // The records themselves stay; only the collision model inside each is emptied. It is done
  // before the pools and heaps go, since the array would otherwise hold bodies whose memory has
  // been given away.
  for (int i = 0; i < EntitySoldierClass::kPoseRecords; ++i) {
    EntitySoldierClass::GetPoseCollisionData(i).model.ClearAll(true);
  }
}

// Called between an EnterClient and a LeaveClient step, so the cameras are made in the client
// world.
void CreateCameras(bool) { CameraManager::Create(Skarnel::mNumCameras); }
// Steps that belong to the client world stand between this and LeaveClient. The set-up and
// tear-down tables hold three such pairs each, none nested; a row moved across one of them would
// build or destroy its objects in the other world.
void EnterClient(bool) { NetGame::EnterClient(); }
void LeaveClient(bool) { NetGame::LeaveClient(); }

void InitGlyphPool(bool mission) { VuvGlyphCacheElement::InitPool(mission ? 8000 : 10240); }

void CreateCommandPostManager(bool) {
  // Made in the "Runtime" heap that is current during set-up; it dies with the state.
  CommandPostManager::sInstance = new (std::nothrow) CommandPostManager();
}

void ReadAddOnCoreLevel(bool) {
  char path[300] = {};
  // The last argument is true here and false in HasCommonLevel: this asks for the add-on's file,
  // not the one in the main data folder. A full name that comes back empty is treated like a
  // failure.
  if (!LoadUtil::MakeFullName("core.lvl", LoadUtil::kFilePlain, path, sizeof path, true) ||
      !path[0]) {
    return;
  }
  // The add-on's own "core.lvl"; one that cannot be opened is skipped.
  VekFile file;
  if (!file.Open(path)) return;
  // The result is not looked at. The main core.lvl was read by the step before, so the add-on's
  // file is an extra the mission can start without.
  LoadUtil::ReadDataFile(file, nullptr, 0, nullptr, 0, false);
  file.Close();
}

// Unlike the add-on's version, this file is required: missing or damaged, it ends the program with
// a message.
void ReadCoreLevel(bool) { GameStateSetup::ReadRequiredLevel("core.lvl"); }

void InitPerformanceTimers(bool) { PerformanceTimer::Init(); }
// Comes after the bus gains are set. The first step of the tear-down switches the flag off again,
// before anything the sounds depend on is taken apart.
void EnableSound(bool) { GameSoundEngine::gSoundEnabled = true; }

void CreateMoviePlayer(bool) {
  // While this object lives, allocations come from the "Runtime" heap; the previous heap returns
  // at the end of the function. DestroyMoviePlayer opens the same scope around its delete.
  VuvHeapScope runtime(GameMemory::RunTimeHeap());
  gVuvMovie = new (std::nothrow) VuvMovie();
}

void BeginLoadDisplay(bool) {
  // Starts the loading screen before common.lvl is read. The state's Enter ends it through
  // EndLoadDisplay, once the state's own Init has run.
  if (LoadDisplay* display = LoadDisplay::GetInstance()) display->Begin();
}

// Whether the data folder holds the common level of a language (any case of its path).
bool HasCommonLevel(const char* language) {
  char name[64] = {};
  char path[LoadUtil::kPathSize] = {};
  // No language, a code CommonLevelName refuses and a path that cannot be formed all count as "not
  // held".
  if (!language || !GameStateSetup::CommonLevelName(language, name, sizeof name) ||
      !LoadUtil::MakeFullName(name, LoadUtil::kFilePlain, path, sizeof path, false)) {
    return false;
  }
  VekFile file;
  // Opening is the whole test; the contents are not read. A damaged file still counts as present,
  // and ReadRequiredLevel reports the damage when it is really loaded.
  if (!file.Open(path)) return false;
  file.Close();
  return true;
}

// The first language whose common level the data folder holds (English first); -1 when none.
int LanguageWithData() {
  // Tries the ids in rising order, so with several languages in the data folder the lowest id is
  // chosen.
  for (int id = 0; id < LocalizeDB::kLanguageCount; ++id) {
    if (HasCommonLevel(LocalizeDB::GetLanguageName(id))) return id;
  }
  return -1;
}

void ReadCommonLevel(bool) {
  char name[64] = {};
  // The switch for English levels wins over both the locale and a forced language.
  const char* language = gCommandLine.gUseEnglishLVLs ? "eng" : LocalizeDB::GetLanguageStr();
  if (!GameStateSetup::CommonLevelName(language, name, sizeof name)) {
    GameStateSetup::Fatal("There is no common level for the language \"%s\".", language);
  }
  // A language asked for with "/lang" that the data does not hold: say which one it holds.
  const int other = HasCommonLevel(language) ? -1 : LanguageWithData();
  // -1 stands for two cases: the wanted language is there, or no language is. In the second there
  // is nothing to suggest, and ReadRequiredLevel below reports the missing file by its name.
  if (other >= 0) {
    GameStateSetup::Fatal("The level file \"%s\" is missing: the data folder has no level files of the "
                          "language \"%s\" (\"/lang %d\" chooses \"%s\", which it has).",
                          name, language, other, LocalizeDB::GetLanguageName(other));
  }
  GameStateSetup::ReadRequiredLevel(name);
}

void SilenceLoadingBus(bool) {
  // The same call as in UnmuteLoadingBus, with 0 in place of 1 as the second value. It stands
  // after common.lvl in the table; a bus that does not exist is passed over.
  if (Snd::Bus* bus = Snd::Bus::FindByHashID(kLoadingBusHash)) bus->Fade(0.0f, 0.0f, -1.0f);
}

// ---- tear-down ----

void DestroyMoviePlayer(bool) {
  // An open movie is closed before its player is deleted, and the pointer is nulled so that a
  // later tear-down finds nothing to do.
  if (gVuvMovie) {
    if (gVuvMovie->IsOpen()) gVuvMovie->Close();
    // Has to match the heap the player was made on in CreateMoviePlayer.
    VuvHeapScope runtime(GameMemory::RunTimeHeap());
    delete gVuvMovie;
    gVuvMovie = nullptr;
  }
}

void DisableSound(bool) { GameSoundEngine::gSoundEnabled = false; }
void DestroySoundEngine(bool) {
  // The placed sounds are game objects: they go before the engine they play on.
  EntitySound::DestroyAll();
  GameSoundEngine::Destroy();
}
// Both profiles start as new ones, profile 0 current, before anyone logs in; each local
// player's record takes the profile of its index.
void InitPlayerPrefs(bool) {
  // The two defaults from the command line are in place before InitAll sets up the records below.
  PlayerPrefs::gDefaultTeamNum = gCommandLine.PlayerPrefs.gDefaultTeamNum;
  PlayerPrefs::gDefaultDifficulty = gCommandLine.PlayerPrefs.gDefaultDifficulty;
  // The profiles are reset before the loop reads their names, so the records take the names of
  // fresh profiles and not of earlier ones.
  PlayerProfile::ResetAllProfiles();
  PlayerPrefs::InitAll();
  for (int i = 0; i < PlayerPrefs::kRecordCount; ++i) {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(i);
    // An index without a profile leaves the record as InitAll made it.
    if (profile == nullptr) continue;
    char name[PlayerPrefs::kProfileNameSize] = {};
    // Converts the profile's wide-character name. The limit is one below the size of the
    // zero-filled buffer, so the last byte stays 0 and ends the string even when the name is cut.
    VekUnicode::ustrncnv(name, profile->name, sizeof name - 1);
    PlayerPrefs::SetProfile(i, name);
  }
}

void CleanupPerformanceTimers(bool) { PerformanceTimer::Cleanup(); }
void DestroyCollisionWorld(bool) { CollisionManager::Destroy(); }
// Follows the ReleaseBodies steps of the vehicle classes in the table. BuildHeaps empties the
// registries too, for a state that never reached its tear-down.
void EmptyEntityClasses(bool) { EntityClass::UnlinkAll(); }
void EmptyWeaponClasses(bool) { WeaponClass::UnlinkAll(); }
void EmptyOrdnanceClasses(bool) { OrdnanceClass::UnlinkAll(); }
void EmptyExplosionClasses(bool) { ExplosionClass::UnlinkAll(); }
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
// Almost the last step: only StateReset::RunAll follows. The steps before it may still give
// objects back to the pools, which have to exist until then.
void DestroyPools(bool) { MemoryPool::DestroyAll(); }

// ---- the tables ----

using Step = GameStateSetup::Step;

// Each row is a name, a condition (null: always) and an action. These run once per program, in
// this order. The tick rate row passes a value through the frame journal and so has to stay after
// NetGame::Init, which takes the journal mode, and before NetGame::CloseJournal.
const Step kOneTimeInitSteps[] = {
    // The script machine's memory is the engine's own before the first heaps are built.
    {"LuaHelper::UseEngineMemory", nullptr, [](bool) { LuaHelper::UseEngineMemory(); }},
    {"PlayerPrefs::InitAll", nullptr, InitPlayerPrefs},
    {"NetGame::Init", nullptr, InitNetGame},
    {"VuvInputManager::Init", nullptr, [](bool) {
       // Set before Init on the next line, so that the input side knows of a run without rendering
       // when it starts.
       VuvInputManager::sNoRender = gCommandLine.g_bNoRender;
       VuvInputManager::Init();
     }},
    {"VuvRenderer::InitStatic", nullptr, [](bool) { VuvRenderer::InitStatic(); }},
    {"GameSoundEngine::Init", nullptr, InitSoundEngine},
    {"VekPerformanceTimer::_fToSeconds", nullptr,
     [](bool) { VekPerformanceTimer::_fToSeconds = 1e-6f; }},  // the clock counts microseconds
    {"VuvRenderer::OpenDynamic", nullptr, [](bool) { VuvRenderer::OpenDynamic(); }},
    {"VuvRenderer::SetTimeBase", nullptr,
     [](bool) { VuvRenderer::SetTimeBase(&GameState::_TimeBase); }},
    {"TTYInit", nullptr, InitConsoleWindow},
    {"lasting tasks", nullptr, MakeLastingTasks},
    {"tick rate", nullptr, SetAdvanceTicks},
    {"NetGame::CloseJournal", nullptr, [](bool) { NetGame::CloseJournal(); }},
};

// Memory comes first, then the mission's script, the renderer and interface, the root classes, the
// network game, the managers, and last the shared levels. The roots and region factories must
// precede core.lvl and common.lvl, whose definitions build on them. Names are labels for the
// observer and may repeat: LuaHelper::OpenScript appears twice with different conditions.
const Step kPreStateInitSteps[] = {
    {"GameState::OneTimeInit", nullptr, [](bool) { GameState::OneTimeInit(); }},
    // Every state starts from the same counters, parities and generators, whatever ran before
    // it in this process (the one-time set-up, an earlier state).
    {"StateReset::RunAll", nullptr, [](bool) { StateReset::RunAll(); }},
    {"VekRandom::_Global", nullptr, ClearGlobalSeed},
    {"GameMemory::BuildHeaps", nullptr, BuildHeaps},
    {"PlayerProfile::tPCOpt::ApplyPreLoadSettings", HasProfile,
     [](bool) { PlayerProfile::GetCurProfile()->pc.ApplyPreLoadSettings(); }},
    {"DownloadableContent::SetCurrentMission", nullptr,
     [](bool) { DownloadableContent::SetCurrentMission(gProgress.missionHash); }},
    {"LuaHelper::GetLevelMemory", ShellOnly, ShellLevelMemory},
    {"LoadUtil::ReadDataFile MISSION.lvl", MissionOnly, ReadMissionLevel},
    {"LuaHelper::OpenScript", MissionOnly, OpenMissionScript},
    {"LoadUtil::ReadDataFile MISSION/%s.lvl", MissionScriptNotOpened, ReadMissionOwnLevel},
    {"LuaHelper::OpenScript", MissionOwnLevelRead, OpenMissionScript},
    {"LuaHelper::GetLevelMemory", MissionOnly, MissionLevelMemory},
    {"Lua_Callbacks::InitMission", MissionScriptOpen,
     [](bool) { Lua_Callbacks::InitMission(LuaHelper::GetLuaState()); }},
    {"LuaHelper::CallProc ScriptPreInit", MissionScriptOpen, CallScriptPreInit},
    {"VuvTexture::Init", nullptr, [](bool) { VuvTexture::Init(); }},
    {"VuvRenderer::Init", nullptr, [](bool) { VuvRenderer::Init(); }},
    // The full interface screen at the back buffer's size before any screen of the state is
    // placed (a mission's display mode is not the shell's).
    {"VuvInterfaceScreen::TakeFullScreenArea", nullptr, [](bool) { VuvInterfaceScreen::TakeFullScreenArea(); }},
    // A profile slot not yet in use starts from what the renderer's set-up just detected.
    {"VuvAutoSettings::GetRenderOptions", ProfileNotInUse,
     [](bool) { PlayerProfile::GetCurProfile()->pc.renderOptions = VuvAutoSettings::GetRenderOptions(); }},
    {"GameSoundEngine::Create", nullptr, [](bool) { GameSoundEngine::Create(); }},
    {"VuvFont::Init", nullptr, [](bool) { VuvFont::Init(); }},
    {"VuvGlyphCacheElement::InitPool", nullptr,
     InitGlyphPool},                           // 8000 quads (mission), 10240 (shell)
    {"VuvMovie", nullptr, CreateMoviePlayer},  // made on the "Runtime" heap
    {"SaveGameManager::Init", nullptr,
     [](bool) { SaveGameManager::Init(gDemoBuild); }},  // with gDemoBuild
    {"VuvRenderer::SetFogEnable true", nullptr, [](bool) { VuvRenderer::SetFogEnable(true); }},
    {"VuvParticleRenderer::Init", nullptr, [](bool) { VuvParticleRenderer::Init(); }},
    {"VuvDropShadowManager::Init", nullptr, [](bool) { VuvDropShadowManager::Init(); }},
    {"SKInputManager::Create", nullptr, [](bool) { SKInputManager::Create(1); }},  // one player
    {"GuiManager::InitAll", nullptr, [](bool) { GuiManager::InitAll(); }},
    {"ScreenTransition::Create", nullptr, [](bool) { ScreenTransition::Create(); }},
    {"PlayerStats::StaticReset", nullptr, [](bool) { PlayerStats::StaticReset(); }},
    {"StatsManager::Init", nullptr, [](bool) { StatsManager::Init(); }},
    {"ordnance and explosion bases", nullptr, CreateOrdnanceBases},
    {"GameState::CreateBaseWeaponClasses", nullptr, CreateWeaponBases},
    {"GameState::CreateBaseEntityClasses", nullptr, CreateEntityBases},
    {"SoundStaticRegionFactory", nullptr,
     [](bool) { SoundStaticRegionFactory::Instance().Register(); }},
    {"SoundStreamRegionFactory", nullptr,
     [](bool) { SoundStreamRegionFactory::Instance().Register(); }},
    {"SoundSpaceRegionFactory", nullptr,
     [](bool) { SoundSpaceRegionFactory::Instance().Register(); }},
    {"TriggerSoundRegionFactory", nullptr,
     [](bool) { TriggerSoundRegionFactory::Instance().Register(); }},
    {"FoleyFXRegionFactory", nullptr, [](bool) { FoleyFXRegionFactory::Instance().Register(); }},
    {"FlyRegionManager", nullptr, [](bool) { FlyRegionManager::Instance().Register(); }},
    {"RumbleRegionManager", nullptr, [](bool) { RumbleRegionManager::Instance().Register(); }},
    {"ControllerManager::Reset", nullptr, [](bool) { ControllerManager::Reset(); }},
    {"NetGame::Create", nullptr, CreateNetGame},
    {"CustomContent::Create", nullptr, [](bool mission) { CustomContent::Create(mission); }},
    {"VekTimeBase::VekJournal_Record _TimeBase", nullptr, JournalGameClock},
    {"VekTimeBase::VekJournal_Record _SystemTimeBase", nullptr, JournalSystemClock},
    {"oldPerfCount", JournalActive, JournalPerfCount},
    {"random seed", nullptr, TakeSeed},
    {"CollisionManager::Create", MissionOnly, CreateCollisionWorld},
    {"ChunkClusterManager::Create", MissionOnly, CreateDebris},
    {"TriggerRegionManager::Create", MissionOnly, [](bool) { TriggerRegionManager::Create(); }},
    {"PlanetaryBonusManager::Create", MissionOnly, [](bool) { PlanetaryBonusManager::Create(); }},
    {"CommandPost::Create", MissionOnly, [](bool) { CommandPost::Create(); }},
    {"SquadCommands::Init", nullptr, [](bool) { SquadCommands::Init(); }},
    {"MuzzleFlash::Init", nullptr, [](bool) { MuzzleFlash::Init(); }},
    // The pool makes its leaves' shaders before the renderer's set-up: it learns the command
    // line's "/norender" first, so that a headless run makes none.
    {"LeafParticleManager::Create", nullptr,
     [](bool) {
       SKRenderer::SetNoRender(gCommandLine.g_bNoRender);
       LeafParticleManager::Create();
     }},
    {"BirdParticleManager::Create", nullptr, [](bool) { BirdParticleManager::Create(); }},
    {"FishParticleManager::Create", nullptr, [](bool) { FishParticleManager::Create(); }},
    {"ControllerManager::Init", nullptr, [](bool) { ControllerManager::Init(); }},
    {"AIUtil::Init", nullptr, [](bool) { AIUtil::Init(); }},
    {"ConnectivityGraphManager::Init", nullptr, [](bool) { ConnectivityGraphManager::Init(); }},
    {"Damageable::StaticInit", nullptr, [](bool) { Damageable::StaticInit(); }},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"FlashyTextManager::Init", nullptr, [](bool mission) { FlashyTextManager::Init(mission); }},
    {"PauseMenu::Init", MissionOnly, InitPauseMenu},
    {"PropGenerator::Init", MissionOnly, [](bool) { PropGenerator::Init(); }},
    {"SkyManager::Init", nullptr, [](bool) { SkyManager::Init(); }},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"SKRenderer::Init", nullptr,
     [](bool) {
       // Sets the same value as the leaf pool's step, this time for the renderer's own Init on the
       // next line.
       SKRenderer::SetNoRender(gCommandLine.g_bNoRender);
       SKRenderer::Init();
     }},
    {"CameraManager::Create", nullptr, CreateCameras},
    {"SKEffect::InitAll", nullptr, [](bool mission) { SKEffect::InitAll(mission); }},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"CommandPostManager::sInstance", nullptr, CreateCommandPostManager},
    {"VuvDebug::VuvDebugRenderable::Init", nullptr,
     [](bool) { VuvDebug::VuvDebugRenderable::Static().Init(); }},
    {"Renderable::Activate", nullptr,
     [](bool) { VuvDebug::VuvDebugRenderable::Static().Activate(0); }},
    {"FirstPerson::PreInit", nullptr, [](bool) { FirstPerson::PreInit(); }},
    {"LocalizeDB::SetSkipCount", MissionWithAddOn, [](bool) { LocalizeDB::SetSkipCount(1); }},
    {"LoadUtil::ReadDataFile core.lvl", nullptr, ReadCoreLevel},
    {"LoadUtil::ReadDataFile add-on core.lvl", MissionWithAddOn, ReadAddOnCoreLevel},
    {"PerformanceTimer::Init", nullptr, InitPerformanceTimers},
    {"GameSoundEngine::InitializeBusGains", nullptr,
     [](bool) { GameSoundEngine::InitializeBusGains(); }},
    {"gSoundEnabled", nullptr, EnableSound},
    {"PerformanceTimer::Start gVSyncWaitTimer", nullptr, [](bool) { gVSyncWaitTimer.Start(); }},
    {"LoadDisplay::Create", nullptr, [](bool) { LoadDisplay::Create(); }},
    {"LoadDisplay::Begin", nullptr, BeginLoadDisplay},
    {"GameSound::InitDeferred", nullptr, [](bool) { GameSound::InitDeferred(); }},
    {"LoadUtil::ReadDataFile common.lvl", nullptr, ReadCommonLevel},
    {"loading bus", nullptr, SilenceLoadingBus},
    {"FirstPerson::Init", nullptr, [](bool) { FirstPerson::Init(); }},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"VuvRenderer::SetFogEnable", nullptr,
     [](bool mission) { VuvRenderer::SetFogEnable(mission); }},
};

// Takes the world apart, roughly from its users down to what they use: sounds and managers, then
// classes and models, interface, textures and renderer, and finally pools and counters. Most rows
// run for both states, even where the matching set-up is for missions alone, as with PauseMenu and
// PropGenerator, so those calls must cope with a state that never started them.
const Step kPostStateCleanupSteps[] = {
    {"gSoundEnabled", nullptr, DisableSound},
    // The next state opens the box of a pending network error again.
    {"gNetSetup_errState", nullptr, [](bool) { NetSetup::ErrorBoxState() = 0; }},
    {"VuvParticleRenderer::Cleanup", nullptr, [](bool) { VuvParticleRenderer::Cleanup(); }},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"GameSoundEngine::Destroy", nullptr, DestroySoundEngine},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"LocalizeDB::Reset", nullptr, [](bool) { LocalizeDB::Reset(); }},
    {"SoldierAnimatorLowResClass::Destroy", nullptr,
     [](bool) { SoldierAnimatorLowResClass::Destroy(); }},
    {"SKInputManager::Destroy", nullptr, [](bool) { SKInputManager::Destroy(); }},
    {"VuvAnimation::_HashTable", nullptr, [](bool) { VuvAnimation::ClearTable(); }},
    {"PerformanceTimer::Cleanup", nullptr, CleanupPerformanceTimers},
    {"GuiManager::ResetAll", nullptr, [](bool) { GuiManager::ResetAll(); }},
    {"VuvDebug::VuvDebugRenderable::Cleanup", nullptr,
     [](bool) { VuvDebug::VuvDebugRenderable::Static().Cleanup(); }},
    {"CollisionManager::Destroy", MissionOnly, DestroyCollisionWorld},
    // The objects of the state go with its heaps, unregistered: the team lists forget them.
    {"TeamManager::Clear", nullptr, [](bool) { TeamManager::Clear(); }},
    {"VoiceOverManager::Destroy", MissionOnly, [](bool) { VoiceOverManager::Destroy(); }},
    {"ChunkClusterManager::Destroy", MissionOnly, [](bool) { ChunkClusterManager::Destroy(); }},
    {"TriggerRegionManager::Destroy", MissionOnly, [](bool) { TriggerRegionManager::Destroy(); }},
    {"PlanetaryBonusManager::Destroy", MissionOnly, [](bool) { PlanetaryBonusManager::Destroy(); }},
    {"CommandPost::Destroy", MissionOnly, [](bool) { CommandPost::Destroy(); }},
    {"MuzzleFlash::Destroy", nullptr, [](bool) { MuzzleFlash::Destroy(); }},
    {"LeafParticleManager::Destroy", nullptr, [](bool) { LeafParticleManager::Destroy(); }},
    {"BirdParticleManager::Destroy", nullptr, [](bool) { BirdParticleManager::Destroy(); }},
    {"FishParticleManager::Destroy", nullptr, [](bool) { FishParticleManager::Destroy(); }},
    {"OrdnanceTowCable::PlatformCleanup", nullptr,
     [](bool) { OrdnanceTowCable::PlatformCleanup(); }},
    {"OrdnanceGrapplingHook::PlatformCleanup", nullptr,
     [](bool) { OrdnanceGrapplingHook::PlatformCleanup(); }},
    {"ReserveManager::Reset", nullptr, [](bool) { ReserveManager::Reset(); }},
    {"SkyObjectManager::Clear", nullptr, [](bool) { SkyObjectManager::Clear(); }},
    {"BoundaryManager::Destroy", nullptr, [](bool) { BoundaryManager::Destroy(); }},
    {"Objective::Destroy", nullptr, [](bool) { Objective::Destroy(); }},
    {"LoadDisplay::Destroy", nullptr, [](bool) { LoadDisplay::Destroy(); }},
    // Made by the mission start or a console command in any state, in the state's heap.
    {"SoundDebugDisplay::Destroy", nullptr, [](bool) { SoundDebugDisplay::Destroy(); }},
    {"FirstPerson::Deinit", nullptr, [](bool) { FirstPerson::Deinit(); }},
    {"HUD displays (host world)", nullptr,
     [](bool) { HudFrame::Run(HudFrame::Phase::kTeardownHost, HudFrame::Views()); }},
    {"VuvPath::ClearPaths", nullptr, [](bool) { VuvPath::ClearPaths(); }},
    {"EntityHoverClass::ReleaseBodies", nullptr, [](bool) { EntityHoverClass::ReleaseBodies(); }},
    {"EntityWalkerClass::ReleaseBodies", nullptr, [](bool) { EntityWalkerClass::ReleaseBodies(); }},
    {"EntityFlyerClass::ReleaseBodies", nullptr, [](bool) { EntityFlyerClass::ReleaseBodies(); }},
    {"EntityGorvakClass::ReleaseBodies", nullptr, [](bool) { EntityGorvakClass::ReleaseBodies(); }},
    {"EntityDroidClass::ReleaseBodies", nullptr, [](bool) { EntityDroidClass::ReleaseBodies(); }},
    {"entity classes", nullptr, EmptyEntityClasses},
    {"weapon classes", nullptr, EmptyWeaponClasses},
    {"ordnance classes", nullptr, EmptyOrdnanceClasses},
    {"explosion classes", nullptr, EmptyExplosionClasses},
    {"EntityLightClass::Reset", nullptr, [](bool) { EntityLightClass::Reset(); }},
    {"EntityHologramClass::Reset", nullptr, [](bool) { EntityHologramClass::Reset(); }},
    {"AIUtil::Reset", nullptr, [](bool) { AIUtil::Reset(); }},
    {"ConnectivityGraphManager::Clean", nullptr, [](bool) { ConnectivityGraphManager::Clean(); }},
    {"PauseMenu::Reset", nullptr, ResetPauseMenu},
    {"FlashyTextManager::Clean", nullptr, [](bool) { FlashyTextManager::Clean(); }},
    {"RumbleRegionManager::Reset", nullptr, [](bool) { RumbleRegionManager::Reset(); }},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"SkyManager::Reset", nullptr, [](bool) { SkyManager::Reset(); }},
    {"HUD displays (client world)", nullptr,
     [](bool) { HudFrame::Run(HudFrame::Phase::kTeardownClient, HudFrame::Views()); }},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"VuvModel::_HashTable", nullptr, [](bool) { VuvModel::ClearAll(); VuvSkeleton::ClearAll(); }},
    {"VuvTerrain::_HoleList", nullptr, [](bool) { VuvTerrain::Cleanup(); }},
    {"CollisionMesh::ClearAll", nullptr, [](bool) { CollisionMesh::ClearAll(); }},
    {"CollisionBodyPrimitive::_HashTable", nullptr,
     [](bool) { CollisionBodyPrimitive::ClearAll(); }},
    {"LuaScriptFactory::Cleanup", nullptr, CleanupScripts},
    {"Tracker::Cleanup", nullptr, [](bool) { Tracker::Cleanup(); }},
    {"PropGenerator::Cleanup", nullptr, [](bool) { PropGenerator::Cleanup(); }},
    {"SKRenderer::Cleanup", nullptr, [](bool) { SKRenderer::Cleanup(); }},
    {"ParticleEmitter::Cleanup", nullptr, [](bool) { ParticleEmitter::Cleanup(); }},
    {"EntitySoldierClass::mPoseCollisionData", nullptr, ReleasePoseCollisions},
    {"GameModel::_HashTable", nullptr, [](bool) { GameModel::ClearAll(); }},
    {"ScreenTransition::Destroy", nullptr, [](bool) { ScreenTransition::Destroy(); }},
    {"NetGame::EnterClient", nullptr, EnterClient},
    {"SKEffect::CleanupAll", nullptr, [](bool) { SKEffect::CleanupAll(); }},
    {"NetGame::LeaveClient", nullptr, LeaveClient},
    {"VehicleSpawn::Reset", nullptr, [](bool) { VehicleSpawn::Reset(); }},
    {"DustEffectClass::Reset", nullptr, [](bool) { DustEffectClass::Reset(); }},
    {"LeafPatchClass::Reset", nullptr, [](bool) { LeafPatchClass::Reset(); }},
    {"GrassPatchClass::Reset", nullptr, [](bool) { GrassPatchClass::Reset(); }},
    {"LuaEventManager", nullptr, ResetScriptEvents},
    {"VuvRegion::mList", nullptr, [](bool) { VuvRegionFactory::DeleteCreatedRegions(); }},
    {"VuvRegionFactory::sList", nullptr, [](bool) { VuvRegionFactory::UnlinkAll(); }},
    {"SoldierAnimatorClass::Destroy", nullptr, [](bool) { SoldierAnimatorClass::Destroy(); }},
    {"VuvShadowProxy::Reset", nullptr, [](bool) { VuvShadowProxy::Reset(); }},
    {"StatsManager::Cleanup", nullptr, [](bool) { StatsManager::Cleanup(); }},
    {"SaveGameManager::Cleanup", nullptr, [](bool) { SaveGameManager::Cleanup(); }},
    {"VuvDropShadowManager::Cleanup", nullptr, [](bool) { VuvDropShadowManager::Cleanup(); }},
    {"gVuvMovie", nullptr, DestroyMoviePlayer},
    {"VuvMovie::Properties::DestroyAll", nullptr, [](bool) { VuvMovie::Properties::DestroyAll(); }},
    // The screens and elements the interface scripts built; their handles go stale with them.
    {"Lua_Callbacks::ReleaseInterface", nullptr, [](bool) { Lua_Callbacks::ReleaseInterface(); }},
    {"IFScreen::sAllScreensList", nullptr,
     [](bool) { IFScreen::spCurrentScreen[0] = IFScreen::spCurrentScreen[1] = nullptr; }},
    {"VuvInterfaceElement::Reset", nullptr,
     [](bool) {
       // The elements go first and the table of handles to them right after, so no handle is left
       // leading to an element that has been dropped.
       VuvInterfaceElement::Reset();
       VuvElementHandles::Reset();
     }},
    {"VuvInterfaceScreen::s_screenFull", nullptr,
     [](bool) {
       // The full screen is a static object that outlives the state, so it is emptied and not
       // destroyed; TakeFullScreenArea sizes it again at the next set-up.
       VuvInterfaceScreen::s_screenFull.RemoveAllElements();
       VuvInterfaceScreen::ReleaseOverlays();
     }},
    {"VuvGlyphCacheElement::CleanupPool", nullptr,
     [](bool) { VuvGlyphCacheElement::CleanupPool(); }},
    {"VuvFont::Cleanup", nullptr, [](bool) { VuvFont::Cleanup(); }},
    {"VuvTexture::Cleanup", nullptr, [](bool) { VuvTexture::Cleanup(); }},
    {"Thread::Reset", nullptr, ResetScheduler},
    {"VuvRenderer::Cleanup", nullptr, [](bool) { VuvRenderer::Cleanup(); }},
    {"NetGame::Reset", nullptr, ResetNetGame},
    {"MemoryPool::DestroyAll", nullptr, DestroyPools},
    {"StateReset::RunAll", nullptr, [](bool) { StateReset::RunAll(); }},
};

// Logs once per step name that its subsystem is not built yet. The set is never destroyed: a
// state left from an exit handler (a benchmark's session) still runs its steps after the
// program's statics have gone.
void NoteNotBuilt(const char* name) {
  static std::unordered_set<std::string>& logged = *new std::unordered_set<std::string>;
  // insert reports true in second only for a name not yet in the set, so a name that stands in
  // several rows, or comes up again in a later state, is logged once. Names are compared by their
  // text, not by pointer.
  if (logged.insert(name).second) VekNoteNotBuilt(name);
}

}  // namespace

// ---- GameStateSetup ----

std::span<const GameStateSetup::Step> GameStateSetup::OneTimeInitSteps() {
  // The span refers to a constant table with static lifetime, so a caller may keep it.
  return kOneTimeInitSteps;
}
std::span<const GameStateSetup::Step> GameStateSetup::PreStateInitSteps() {
  return kPreStateInitSteps;
}
std::span<const GameStateSetup::Step> GameStateSetup::PostStateCleanupSteps() {
  return kPostStateCleanupSteps;
}

// The one loop behind start-up, set-up and tear-down. It has no error result: a step that cannot
// go on ends the program through Fatal, and the others are expected to leave things fit for the
// next row.
void GameStateSetup::Run(std::span<const Step> steps, bool mission) {
  for (const Step& step : steps) {
    // Asked at the step's turn, so it sees the effects of the rows above. A skipped step is
    // neither reported to the observer nor noted as not built.
    if (step.when && !step.when(mission)) continue;
    // Reported before the step runs, so when a step ends the program the last name the observer
    // received is the step at fault.
    if (gObserver) gObserver(step.name);
    // A row without an action keeps its place in the order and is merely logged.
    if (step.run) {
      step.run(mission);
    } else {
      NoteNotBuilt(step.name);
    }
  }
}

// Null removes the observer. The next two setters work alike: null brings back the real level
// loader and the real clock.
void GameStateSetup::SetObserver(Observer observer) { gObserver = observer; }
void GameStateSetup::SetLevelReader(LevelReader reader) { gLevelReader = reader; }
void GameStateSetup::SetWallClock(WallClock clock) { gWallClock = clock; }
bool GameStateSetup::HasObserver() { return gObserver != nullptr; }
bool GameStateSetup::HasLevelReader() { return gLevelReader != nullptr; }
bool GameStateSetup::HasWallClock() { return gWallClock != nullptr; }

// Multiplication wraps at 32 bits. With 5 seconds, 0 microseconds and process 0 the seed is 5;
// with 1 microsecond it is 5 ^ 0x9E3779B1 = 0x9E3779B4, so neighbouring start times give seeds far
// apart.
uint32_t GameStateSetup::MixSeed(uint32_t seconds, uint32_t microseconds, uint32_t process) {
  // Each part is spread over the word by an odd multiplier (a one-to-one map), so that two
  // seeds of one second differ whenever the microseconds or the process ids do.
  return seconds ^ (microseconds * 0x9E3779B1u) ^ (process * 0x85EBCA77u);
}

uint32_t GameStateSetup::ClockSeed() {
  // The time is read once, so that the seconds and microseconds belong to the same moment. The
  // process id separates programs started together on one machine.
  const PlatformClock::WallTime now = PlatformClock::Wall();
  return MixSeed(uint32_t(now.seconds), now.microseconds, uint32_t(PlatformProcess::Id()));
}
// Speaks of the latest set-up. It is false after a shell's set-up, because PreStateInit clears the
// progress and the shell has no step that opens a script.
bool GameStateSetup::MissionScriptOpened() { return gProgress.scriptOpened; }

void GameStateSetup::RequireMissionScript() {
  // Called by Services::PreStateInit once a mission's table is finished, so both attempts at
  // opening the script are over. An interrupted script is no error and returns quietly.
  if (gProgress.scriptOpened || LuaHelper::Interrupted()) return;
  // The script was in a level but would not load, so the script machine's own message is the
  // useful one; otherwise the message below names the two files that were searched.
  if (gProgress.scriptFound) {
    Fatal("The mission script \"%s\" did not load: %s", gProgress.missionName,
          LuaHelper::LastError());
  }
  Fatal("The mission script \"%s\" is in neither MISSION.lvl nor MISSION/%s.lvl.",
        gProgress.missionName, gProgress.missionName);
}

void GameStateSetup::Fatal(const char* format, ...) {
  // A message longer than the buffer is cut by vsnprintf, which still ends it with a 0.
  char message[VuvWarning::kMessageSize] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // The message box appears only where there is a display to show it on. A headless run goes
  // straight to VekFatal and is not left waiting for an answer.
  if (PlatformAlert::DisplayAvailable()) PlatformAlert::Show("Korvalen", message, nullptr, 0, 0, 0);
  // The finished text is passed as an argument, not as the format, since a path or script error
  // inside it may contain a percent sign.
  VekFatal("%s", message);
}

void GameStateSetup::ReadRequiredLevel(const char* name) {
  // Two results let the caller go on and two end the program. Fatal does not come back, which is
  // why the error cases need no break.
  switch (ReadLevel(name, nullptr, 0)) {
    case LevelRead::kRead:
    case LevelRead::kSubLevelMissing:  // nothing was asked of it
      return;
    case LevelRead::kNotOpened:
      Fatal("The level file \"%s\" is missing or cannot be opened.", name);
    case LevelRead::kDamaged:
      FatalDamagedLevel(name);
  }
}

void GameStateSetup::FatalDamagedLevel(const char* name) {
  Fatal("The level file \"%s\" cannot be read whole: it is empty, cut short or not a level file.",
        name);
}

bool GameStateSetup::HasMission(const char* name) {
  // The length limit is the one of the set-up's name buffer. A longer name would be cut there and
  // the set-up would look for a different mission, so it counts as not existing here.
  if (!name || !name[0] || std::strlen(name) >= kMissionNameSize) return false;
  char path[256] = {};
  std::snprintf(path, sizeof path, "MISSION/%s.lvl", name);
  // Its own level first: a mission that has one is not looked for in MISSION.lvl, whose
  // missing sub-level would be warned about.
  if (LoadUtil::HasLevel(path, 0)) return true;
  // An add-on's mission is in its own folder's MISSION.lvl, which the level loader opens only
  // while the add-on's record is current, as the mission's set-up makes it; the shell may have
  // none current, or another add-on's.
  const uint32_t hash = VekHash(name).Get();
  // Makes the mission's add-on current until the function returns and then restores the earlier
  // one. It needs a name: a temporary would end before the lookup on the next line.
  const DownloadableContent::ScopedCurrentMission current(hash);
  // Asks for one sub-level by its hash, where the own file above is asked for with 0, as a whole.
  return LoadUtil::HasLevel("MISSION.lvl", hash);
}

GameStateSetup::LevelRead GameStateSetup::ReadLevel(const char* name, const uint32_t* subLevels,
                                                    uint32_t count) {
  // An installed reader takes over completely, including the choice of result; the real files are
  // then not touched by this call.
  if (gLevelReader) return gLevelReader(name, subLevels, count);
  // Translates the loader's results one to one into this class's own. kNotOpened leaves the switch
  // and meets the return at the end, which also covers a value outside the list.
  switch (LoadUtil::ReadDataFileResult(name, static_cast<int>(VuvGetTempHeap()), nullptr, 0,
                                       subLevels, count)) {
    case LoadUtil::ReadResult::kRead:
      return LevelRead::kRead;
    case LoadUtil::ReadResult::kSubLevelMissing:
      return LevelRead::kSubLevelMissing;
    case LoadUtil::ReadResult::kDamaged:
      return LevelRead::kDamaged;
    case LoadUtil::ReadResult::kNotOpened:
      break;
  }
  return LevelRead::kNotOpened;
}

void GameStateSetup::ChooseLanguageWithData() {
  // An explicit choice of language is left alone even if its files are missing: ReadCommonLevel
  // then stops with a message naming a language that is there. Only the language taken from the
  // locale is replaced without asking. To have an effect this must run before ReadCommonLevel.
  if (gCommandLine.gUseEnglishLVLs ||
      gCommandLine.LocalizeDB.forcedLanguageID != CommandLineSettings::kNoForcedLanguage) {
    return;
  }
  const char* language = LocalizeDB::GetLanguageStr();
  if (HasCommonLevel(language)) return;
  const int other = LanguageWithData();
  // With no language in the data folder there is nothing to switch to; the set-up will stop at the
  // missing common.lvl.
  if (other < 0) return;
  // The warning comes before the reset below, while the old language string still names what was
  // asked for.
  VEK_WARN("the data folder has no level files of the locale's language \"%s\"; the program uses "
           "\"%s\" (\"/lang N\" chooses a language)",
           language, LocalizeDB::GetLanguageName(other));
  // The language already worked out is dropped first, then the replacement is forced, so that
  // later calls of GetLanguageStr give the new one.
  LocalizeDB::ResetLanguage();
  LocalizeDB::ForceLanguageID(other);
}

bool GameStateSetup::CommonLevelName(const char* language, char* out, size_t size) {
  // Builds the file name from at most the first three characters of the language: "english" and
  // "eng" both give common/eng/common.lvl. It returns false for missing arguments, an empty
  // language, a refused character or a buffer that is too small.
  if (!language || !out || size == 0) return false;
  char code[4] = {};
  // Three characters at most go into the four zeroed bytes, so the code always has its end.
  // Characters after the third are not examined.
  for (size_t i = 0; i < 3 && language[i]; ++i) {
    const char c = language[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Only letters and digits may enter the path, which keeps separators and dots out of it.
    // "en-US" is refused because its third character is the hyphen.
    if (!plain) return false;
    code[i] = c;
  }
  if (!code[0]) return false;
  const int n = std::snprintf(out, size, "common%s%s%scommon.lvl", "/", code, "/");
  // snprintf returns the length the full name needs without its end. For a three-letter code that
  // is 21, so a buffer of 22 succeeds and one of 21 gives false, with a cut name left in it.
  return n > 0 && static_cast<size_t>(n) < size;
}

// ---- GameState ----

void GameState::OneTimeInit() {
  if (sbDidOneTimeInit) return;
  // Set before the steps run, so that a call made from inside one of them returns at once.
  // GameState::Reset leaves the flag alone, so what lives for the whole run is not made a second
  // time.
  sbDidOneTimeInit = true;
  // The mission argument is false even when the first state is a mission; the one-time steps do
  // not look at it.
  GameStateSetup::Run(GameStateSetup::OneTimeInitSteps(), false);
}

void GameState::PreStateInit(bool mission) {
  // Cleared before the first step, because the conditions in the table read these fields; results
  // from the last mission would make the new one skip its own level or script.
  gProgress = SetupProgress{};
  // Takes at most 31 characters of the script name. The hash on the next line is taken as Skarnel
  // holds it and is not computed again from this copy.
  std::snprintf(gProgress.missionName, sizeof gProgress.missionName, "%s", Skarnel::mMissionScript);
  gProgress.missionHash = Skarnel::mMissionScriptHash;
  GameStateSetup::Run(GameStateSetup::PreStateInitSteps(), mission);
}

// The caller has to pass the same value as at the set-up: the mission-only rows destroy what the
// mission-only rows of PreStateInit created, and the wrong value would leave those managers
// behind.
void GameState::PostStateCleanup(bool mission) {
  GameStateSetup::Run(GameStateSetup::PostStateCleanupSteps(), mission);
}

// Public so that the weapon roots can be made without the whole set-up; within the table
// CreateWeaponBases calls it.
void GameState::CreateBaseWeaponClasses() { CreateRootClasses(kWeaponBases); }
// CreateEntityBases calls this after clearing the type lists of the dust, leaf and grass classes.
// A direct caller has to see to that itself.
void GameState::CreateBaseEntityClasses() { CreateRootClasses(kEntityBases); }
