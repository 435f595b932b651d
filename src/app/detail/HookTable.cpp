/*
 * Keeps a table of the program's hooks and compares what is installed now with what each row says
 * about a null hook. A row pairs a hook's printable name with a small test that reads the live
 * hook and a reason that also serves as its rule. UnsetHooks walks the table for hooks that are
 * due but null, and SetThoughNull walks it for the reverse, hooks that are set while their row
 * says null. Both take missionSetUp, because some rows change their answer once a mission is set
 * up. WarnUnsetHooks turns the two lists into warnings in builds with assertions on; its mission
 * check stays silent until MarkProgramStarted has run, so that call has to come first.
 */
#include "app/detail/HookTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/VekError.h"

#include "app/AppScriptServices.h"
#include "app/CommandLine.h"
#include "app/DownloadableContent.h"
#include "app/FrameUpdate.h"
#include "app/GameStateSetup.h"
#include "app/SaveFile.h"
#include "app/SaveFsm.h"

#include "ai/AIUtil.h"
#include "ai/ControllerManager.h"
#include "ai/PlayerController.h"
#include "ai/SquadCommands.h"
#include "ai/agents/UnitHoldAgent.h"
#include "ai/helpers/InterruptHelper.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "collision/TerrainHooks.h"
#include "core/Thread.h"
#include "core/GameMemory.h"
#include "core/VekCompression.h"
#include "core/VekFile.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvWarning.h"
#include "effects/ColorControl.h"
#include "effects/DecalManager.h"
#include "effects/EffectHooks.h"
#include "effects/GodrayManager.h"
#include "effects/LensFlare.h"
#include "effects/LightBeam.h"
#include "effects/LightningBoltEffectObject.h"
#include "effects/LightningEffect.h"
#include "effects/ParticleEmitterObject.h"
#include "effects/SKEffect.h"
#include "effects/ScreenQuad.h"
#include "effects/ShieldEffect.h"
#include "effects/SunFlare.h"
#include "effects/WaterEffect.h"
#include "effects/WeatherEffect.h"
#include "entity/AnimationClock.h"
#include "entity/ChunkClusterManager.h"
#include "entity/EntitySoldier.h"
#include "entity/GameHooks.h"
#include "entity/NetRecordHooks.h"
#include "net/game/NetEvents.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetLobbyMessages.h"
#include "net/game/NetMatch.h"
#include "net/game/NetUpdate.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetSetup.h"
#include "net/transport/NetSocket.h"
#include "platform/PlatformMovie.h"
#include "port/BXMouse.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXRes.h"
#include "props/EntityHologram.h"
#include "props/EntityMine.h"
#include "props/PropNetwork.h"
#include "render/InterfaceScreenArea.h"
#include "render/RenderSubmitObserver.h"
#include "render/SKRenderer.h"
#include "render/VuvAutoSettings.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/VuvShadowProxy.h"
#include "render/pcVuvDeviceEnumerator.h"
#include "rules/Character.h"
#include "rules/CharacterRoster.h"
#include "rules/CommandPost.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "rules/StatsManager.h"
#include "rules/VehicleSpawn.h"
#include "rules/VoiceOverManager.h"
#include "script/LuaHelper.h"
#include "script/LuaMemoryBacking.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/NetScreenDriver.h"
#include "sound/ChatMessages.h"
#include "sound/GameChat.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "sound/snd/SndGlobals.h"
#include "ui/EndDisplay.h"
#include "ui/HudFrame.h"
#include "ui/LoadDisplay.h"
#include "ui/MessageDisplay.h"
#include "ui/QOSDisplay.h"
#include "ui/SpawnDisplay.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/UIHooks.h"
#include "view/CameraHooks.h"
#include "view/DeathCamera.h"
#include "view/FirstPersonHooks.h"
#include "view/input/InputHooks.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvInputManager.h"
#include "weapon/CableRibbon.h"
#include "weapon/ExplosionClass.h"
#include "weapon/OrdnanceGrapplingHook.h"
#include "weapon/OrdnanceTowCable.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponDisguise.h"
#include "weapon/WeaponDispenser.h"
#include "world/ClientWorld.h"
#include "world/SkyDome.h"
#include "world/SkyStars.h"
#include "world/TerrainRenderable.h"
#include "world/entities/PatchRenderable.h"
#include "world/pcVuvWater.h"

namespace app_detail {

namespace {

// Null stands for "no excuse": a row with this value must be installed from start-up on, and
// UnsetHooks lists it in either phase if it is not. Because it is a null pointer and not a text,
// Begins has to test for null before it reads the reason, and SetThoughNull passes over such rows
// whether they are set or not. Giving this constant a text would still let UnsetHooks match it,
// but a text starting with "null: " or "null until " would make SetThoughNull report installed
// start hooks.
constexpr const char* kAtStart = nullptr;
// Test seams. An observer sees what is done and answers nothing (its hook returns void, which
// the tests' scan of the declarations holds); the program's own test modes may install one. A
// replacement stands in for the real behaviour, which null keeps, and the program leaves it null.
constexpr const char* kObserver = "an observer: it sees what is done and returns nothing";
// The wording is read by code as well as by people: SetThoughNull looks for the leading "null: ",
// so a hook with this reason is reported whenever it is found installed, before a mission and
// after. kObserver starts with "an observer" instead, so an observer may be set or null without
// either list naming it. Rewording the start of one of these texts therefore changes which rows
// are checked; the words after the prefix are free.
constexpr const char* kReplacement = "null: the default its header names (a replacement for tests)";
// No online service exists here: null means no online identity, and the leaderboard rows answer
// as for a player who is not logged in.
constexpr const char* kNoOnlineService = "null: no online service, so no online identity";
// Set for the time of what answers them, so null at start and between: an operation that
// waits for its reply (a save, a load's progress), a network session (its compression
// allocator, its LAN discovery).
constexpr const char* kWhileOperating = "null until an operation that waits for it runs, and after";
// The leading "null until " makes this a rule for one phase only. With missionSetUp false, an
// installed hook of this kind is reported by SetThoughNull; with it true, the row is no longer
// checked, since a network session may by then have installed the hook. UnsetHooks does not ask
// for these hooks in either phase, so a mission without a network session gives no warning about
// them.
constexpr const char* kWhileNetworked = "null until a network session runs, which installs it, and after";

// One row per hook: the name to print, a lambda that tells whether the hook is set, and the reason
// it may be null. The lambda reads the hook each time it is called, so the table needs no update
// when hooks come and go. Where the test calls a Has function, the row leans on the owning module
// to answer for it. The SkyEntityHooks rows test sInstalled before the member, because the whole
// set is reached through a pointer that may be null. The name is a plain string the compiler does
// not tie to the lambda, so a rename must change both.
const HookEntry kEntries[] = {
    {"AIUtil::Hooks::cameraDistanceSquared", [] { return AIUtil::GetHooks().cameraDistanceSquared != nullptr; }, kAtStart},
    {"AIUtil::Hooks::difficulty", [] { return AIUtil::GetHooks().difficulty != nullptr; }, kAtStart},
    {"AIUtil::Hooks::insideAnyCamera", [] { return AIUtil::GetHooks().insideAnyCamera != nullptr; }, kAtStart},
    {"AIUtil::Hooks::localPlayerTeam", [] { return AIUtil::GetHooks().localPlayerTeam != nullptr; }, kAtStart},
    {"AnimationClock::clientDeltaTime", [] { return AnimationClock::clientDeltaTime != nullptr; }, kAtStart},
    {"AnimationClock::deltaTime", [] { return AnimationClock::deltaTime != nullptr; }, kAtStart},
    {"AnimationClock::frameLock", [] { return AnimationClock::frameLock != nullptr; }, kAtStart},
    {"AnimationClock::turnNumber", [] { return AnimationClock::turnNumber != nullptr; }, kAtStart},
    {"AppScriptServices.cpp::sOpDone", [] { return AppScriptServices::OperationPending(); }, kWhileOperating},
    {"BXIDirect3DDevice::sDrawHook", [] { return BXIDirect3DDevice::HasDrawHook(); }, kObserver},
    {"BXMouseSystem::setRelative", [] { return BXMouse::GetSystem().setRelative != nullptr; }, kAtStart},
    {"BXMouseSystem::showCursor", [] { return BXMouse::GetSystem().showCursor != nullptr; }, kAtStart},
    {"BXMouseSystem::warp", [] { return BXMouse::GetSystem().warp != nullptr; }, kAtStart},
    {"BXMouseSystem::windowFrame", [] { return BXMouse::GetSystem().windowFrame != nullptr; }, kAtStart},
    {"BXRes.cpp::sSource", [] { return BXRes::HasModeSource(); }, kReplacement},
    {"CableRibbon::sSubmit", [] { return CableRibbon::sSubmit != nullptr; }, kAtStart},
    {"CameraHooks::aiCameraCandidate", [] { return CameraHooks::aiCameraCandidate != nullptr; }, kAtStart},
    {"CameraHooks::centreSpeakerOption", [] { return CameraHooks::centreSpeakerOption != nullptr; }, kAtStart},
    {"CameraHooks::checkForRumble", [] { return CameraHooks::checkForRumble != nullptr; }, kAtStart},
    {"CameraHooks::collisionView", [] { return CameraHooks::collisionView != nullptr; }, kAtStart},
    {"CameraHooks::damageObject", [] { return CameraHooks::damageObject != nullptr; }, kAtStart},
    {"CameraHooks::demoCandidate", [] { return CameraHooks::demoCandidate != nullptr; }, kAtStart},
    {"CameraHooks::flyHeights", [] { return CameraHooks::flyHeights != nullptr; }, kAtStart},
    {"CameraHooks::freeCameraInputs", [] { return CameraHooks::freeCameraInputs != nullptr; }, kAtStart},
    {"CameraHooks::isClientWorld", [] { return CameraHooks::isClientWorld != nullptr; }, kAtStart},
    {"CameraHooks::isDemoMode", [] { return CameraHooks::isDemoMode != nullptr; }, kAtStart},
    {"CameraHooks::isFrameLocked", [] { return CameraHooks::isFrameLocked != nullptr; }, kAtStart},
    {"CameraHooks::isGameOver", [] { return CameraHooks::isGameOver != nullptr; }, kAtStart},
    {"CameraHooks::isLastLocalTurn", [] { return CameraHooks::isLastLocalTurn != nullptr; }, kAtStart},
    {"CameraHooks::isNetworkPlay", [] { return CameraHooks::isNetworkPlay != nullptr; }, kAtStart},
    {"CameraHooks::isScoped", [] { return CameraHooks::isScoped != nullptr; }, kAtStart},
    {"CameraHooks::joystickIndex", [] { return CameraHooks::joystickIndex != nullptr; }, kAtStart},
    {"CameraHooks::localIndex", [] { return CameraHooks::localIndex != nullptr; }, kAtStart},
    {"CameraHooks::missionDeltaTime", [] { return CameraHooks::missionDeltaTime != nullptr; }, kAtStart},
    {"CameraHooks::objectAlive", [] { return CameraHooks::objectAlive != nullptr; }, kAtStart},
    {"CameraHooks::objectMatrix", [] { return CameraHooks::objectMatrix != nullptr; }, kAtStart},
    {"CameraHooks::objectVelocity", [] { return CameraHooks::objectVelocity != nullptr; }, kAtStart},
    {"CameraHooks::playerCount", [] { return CameraHooks::playerCount != nullptr; }, kAtStart},
    {"CameraHooks::rayHit", [] { return CameraHooks::rayHit != nullptr; }, kAtStart},
    {"CameraHooks::rumbleRegionsUpdate", [] { return CameraHooks::rumbleRegionsUpdate != nullptr; }, kAtStart},
    {"CameraHooks::startTransition", [] { return CameraHooks::startTransition != nullptr; }, kAtStart},
    {"CameraHooks::systemDeltaTime", [] { return CameraHooks::systemDeltaTime != nullptr; }, kAtStart},
    {"CameraHooks::triggerSounds", [] { return CameraHooks::triggerSounds != nullptr; }, kAtStart},
    {"CameraHooks::turnRatio", [] { return CameraHooks::turnRatio != nullptr; }, kAtStart},
    {"Character::sMessageHook", [] { return Character::sMessageHook != nullptr; }, kAtStart},
    {"CharacterRoster::character", [] { return CharacterRoster::character != nullptr; }, kAtMission},
    {"CharacterRoster::controlled", [] { return CharacterRoster::controlled != nullptr; }, kAtMission},
    {"CharacterRoster::count", [] { return CharacterRoster::count != nullptr; }, kAtMission},
    {"CharacterRoster::human", [] { return CharacterRoster::human != nullptr; }, kAtMission},
    {"CharacterRoster::indexOf", [] { return CharacterRoster::indexOf != nullptr; }, kAtMission},
    {"CharacterRoster::team", [] { return CharacterRoster::team != nullptr; }, kAtMission},
    {"CharacterRoster::unit", [] { return CharacterRoster::unit != nullptr; }, kAtMission},
    {"Chat::ConfigTransport::canSchedule", [] { return Chat::ConfigTransport::canSchedule != nullptr; }, kAtStart},
    {"Chat::ConfigTransport::netRandom", [] { return Chat::ConfigTransport::netRandom != nullptr; }, kAtStart},
    {"ChunkClusterManager::NetHooks::correctCluster", [] { return ChunkClusterManager::sNetHooks.correctCluster != nullptr; }, kAtMission},
    {"ChunkClusterManager::NetHooks::createCluster", [] { return ChunkClusterManager::sNetHooks.createCluster != nullptr; }, kAtMission},
    {"ClientWorld::sEnter", [] { return ClientWorld::sEnter != nullptr; }, kAtStart},
    {"ClientWorld::sLeave", [] { return ClientWorld::sLeave != nullptr; }, kAtStart},
    {"CollisionManager::sNetworkHostHook", [] { return CollisionManager::sNetworkHostHook != nullptr; }, kAtStart},
    {"CollisionManager::sObjectListedHook", [] { return CollisionManager::sObjectListedHook != nullptr; }, kAtStart},
    {"CollisionManager::sObjectUnlistedHook", [] { return CollisionManager::sObjectUnlistedHook != nullptr; }, kAtStart},
    {"CollisionManager::sSkippedOnClientHook", [] { return CollisionManager::sSkippedOnClientHook != nullptr; }, kAtStart},
    {"CollisionObject::sGameContactHook", [] { return CollisionObject::sGameContactHook != nullptr; }, kAtStart},
    {"ColorControl::GammaSink::get", [] { return ColorControl::GetGammaSink().get != nullptr; }, kAtStart},
    {"ColorControl::GammaSink::set", [] { return ColorControl::GetGammaSink().set != nullptr; }, kAtStart},
    {"CommandLineLaunchQueries::launcherName", [] { return GetCommandLineLaunchQueries().launcherName != nullptr; }, kAtStart},
    {"CommandLineLaunchQueries::matchmakingCommand", [] { return GetCommandLineLaunchQueries().matchmakingCommand != nullptr; }, "null: no matchmaking kit is built in, so a launch from it reads no command (CommandLine.cpp)"},
    {"CommandPost::sChangeTeamHook", [] { return CommandPost::sChangeTeamHook != nullptr; }, kAtStart},
    {"CommandPost::sMessageHook", [] { return CommandPost::sMessageHook != nullptr; }, kAtStart},
    {"ControllerManager::PerceptionHooks::audience", [] { return ControllerManager::GetPerceptionHooks().audience != nullptr; }, kAtMission},
    {"ControllerManager::PerceptionHooks::newCycle", [] { return ControllerManager::GetPerceptionHooks().newCycle != nullptr; }, kAtMission},
    {"ControllerManager::PerceptionHooks::perceive", [] { return ControllerManager::GetPerceptionHooks().perceive != nullptr; }, kAtMission},
    {"ControllerManager::PerceptionHooks::rayTests", [] { return ControllerManager::GetPerceptionHooks().rayTests != nullptr; }, kAtMission},
    {"DeathCamera::sKillerEyePoint", [] { return DeathCamera::sKillerEyePoint != nullptr; }, kAtStart},
    {"DeathCamera::sOwnCharacter", [] { return DeathCamera::sOwnCharacter != nullptr; }, kAtStart},
    {"DecalManager::sAddObserver", [] { return DecalManager::sAddObserver != nullptr; }, kObserver},
    {"DecalManager::sPointObserver", [] { return DecalManager::sPointObserver != nullptr; }, kObserver},
    {"DecalManager::sStripObserver", [] { return DecalManager::sStripObserver != nullptr; }, kObserver},
    {"DownloadableContent.cpp::sRunner", [] { return DownloadableContent::HasRegistrationRunner(); }, kReplacement},
    {"EffectHooks::addSinkRegion", [] { return EffectHooks::addSinkRegion != nullptr; }, kAtStart},
    {"EffectHooks::isClientWorld", [] { return EffectHooks::isClientWorld != nullptr; }, kAtStart},
    {"EffectHooks::isNetworkPlay", [] { return EffectHooks::isNetworkPlay != nullptr; }, kAtStart},
    {"EndDisplay::sMusicPlaying", [] { return EndDisplay::sMusicPlaying != nullptr; }, kAtStart},
    {"EntityHologram::sCameraIdForView", [] { return EntityHologram::sCameraIdForView != nullptr; }, kAtStart},
    {"EntityHologram::sCameraQuery", [] { return EntityHologram::sCameraQuery != nullptr; }, kAtStart},
    {"EntityMine::sMineDisplayHook", [] { return EntityMine::sMineDisplayHook != nullptr; }, kAtMission},
    {"EntitySoldier::sViewCameraHook", [] { return EntitySoldier::sViewCameraHook != nullptr; }, kAtStart},
    {"ExplosionClass::sCreateObserver", [] { return ExplosionClass::sCreateObserver != nullptr; }, kObserver},
    {"FirstPersonHooks::clearFired", [] { return FirstPersonHooks::clearFired != nullptr; }, kAtStart},
    {"FirstPersonHooks::clientDeltaTime", [] { return FirstPersonHooks::clientDeltaTime != nullptr; }, kAtStart},
    {"FirstPersonHooks::cockpitShowsUnit", [] { return FirstPersonHooks::cockpitShowsUnit != nullptr; }, kAtStart},
    {"FirstPersonHooks::describeUnit", [] { return FirstPersonHooks::describeUnit != nullptr; }, kAtStart},
    {"FirstPersonHooks::firstPersonEnabled", [] { return FirstPersonHooks::firstPersonEnabled != nullptr; }, kAtStart},
    {"FirstPersonHooks::hideHands", [] { return FirstPersonHooks::hideHands != nullptr; }, kAtStart},
    {"FirstPersonHooks::readDataFile", [] { return FirstPersonHooks::readDataFile != nullptr; }, kAtStart},
    {"FirstPersonHooks::renderWeapon", [] { return FirstPersonHooks::renderWeapon != nullptr; }, kAtStart},
    {"FirstPersonHooks::startTransition", [] { return FirstPersonHooks::startTransition != nullptr; }, kAtStart},
    {"FirstPersonHooks::unitObject", [] { return FirstPersonHooks::unitObject != nullptr; }, kAtStart},
    {"FirstPersonHooks::viewLeftUnit", [] { return FirstPersonHooks::viewLeftUnit != nullptr; }, kAtStart},
    {"FogCloudEffect::sCloudObserver", [] { return FogCloudEffect::sCloudObserver != nullptr; }, kObserver},
    {"FrameUpdate.cpp::gChat", [] { return FrameUpdate::HasChatHook(); }, kAtStart},
    {"FrameUpdate.cpp::gNet", [] { return FrameUpdate::HasNetHook(); }, kAtStart},
    {"GameHooks::canExitVehicle", [] { return GameHooks::canExitVehicle != nullptr; }, kAtStart},
    {"GameHooks::damageArrow", [] { return GameHooks::damageArrow != nullptr; }, kAtStart},
    {"GameHooks::enterVehicleTurn", [] { return GameHooks::enterVehicleTurn != nullptr; }, kAtStart},
    {"GameHooks::hitFlash", [] { return GameHooks::hitFlash != nullptr; }, kAtStart},
    {"GameHooks::inNetGame", [] { return GameHooks::inNetGame != nullptr; }, kAtStart},
    {"GameHooks::isClientWorld", [] { return GameHooks::isClientWorld != nullptr; }, kAtStart},
    {"GameHooks::isCockpitCam", [] { return GameHooks::isCockpitCam != nullptr; }, kAtStart},
    {"GameHooks::isGameOver", [] { return GameHooks::isGameOver != nullptr; }, kAtStart},
    {"GameHooks::isInsideAnyCamera", [] { return GameHooks::isInsideAnyCamera != nullptr; }, kAtStart},
    {"GameHooks::isInvincible", [] { return GameHooks::isInvincible != nullptr; }, kAtStart},
    {"GameHooks::isLocalTurn", [] { return GameHooks::isLocalTurn != nullptr; }, kAtStart},
    {"GameHooks::isMouseMode", [] { return GameHooks::isMouseMode != nullptr; }, kAtStart},
    {"GameHooks::isNearLocalPlayer", [] { return GameHooks::isNearLocalPlayer != nullptr; }, kAtStart},
    {"GameHooks::isNetAutoAim", [] { return GameHooks::isNetAutoAim != nullptr; }, kAtStart},
    {"GameHooks::isNetworkPlay", [] { return GameHooks::isNetworkPlay != nullptr; }, kAtStart},
    {"GameHooks::isSkipped", [] { return GameHooks::isSkipped != nullptr; }, kAtStart},
    {"GameHooks::isSmallSoldierMode", [] { return GameHooks::isSmallSoldierMode != nullptr; }, kAtStart},
    {"GameHooks::isSpawnScreenShown", [] { return GameHooks::isSpawnScreenShown != nullptr; }, kAtStart},
    {"GameHooks::isToolTipAlive", [] { return GameHooks::isToolTipAlive != nullptr; }, kAtStart},
    {"GameHooks::isUnlimitedAmmo", [] { return GameHooks::isUnlimitedAmmo != nullptr; }, kAtStart},
    {"GameHooks::joystickIndex", [] { return GameHooks::joystickIndex != nullptr; }, kAtStart},
    {"GameHooks::localCharacter", [] { return GameHooks::localCharacter != nullptr; }, kAtStart},
    {"GameHooks::localize", [] { return GameHooks::localize != nullptr; }, kAtStart},
    {"GameHooks::localizeOrMarker", [] { return GameHooks::localizeOrMarker != nullptr; }, kAtStart},
    {"GameHooks::mapAddPost", [] { return GameHooks::mapAddPost != nullptr; }, kAtStart},
    {"GameHooks::mapAddTarget", [] { return GameHooks::mapAddTarget != nullptr; }, kAtStart},
    {"GameHooks::mapChangeTeams", [] { return GameHooks::mapChangeTeams != nullptr; }, kAtStart},
    {"GameHooks::mapRemovePost", [] { return GameHooks::mapRemovePost != nullptr; }, kAtStart},
    {"GameHooks::mapRemoveTarget", [] { return GameHooks::mapRemoveTarget != nullptr; }, kAtStart},
    {"GameHooks::missionTime", [] { return GameHooks::missionTime != nullptr; }, kAtStart},
    {"GameHooks::netCreated", [] { return GameHooks::netCreated != nullptr; }, kAtStart},
    {"GameHooks::netDestroyed", [] { return GameHooks::netDestroyed != nullptr; }, kAtStart},
    {"GameHooks::netUnlink", [] { return GameHooks::netUnlink != nullptr; }, kAtStart},
    {"GameHooks::netTime", [] { return GameHooks::netTime != nullptr; }, kAtStart},
    {"GameHooks::numLocalPlayers", [] { return GameHooks::numLocalPlayers != nullptr; }, kAtStart},
    {"GameHooks::playerInputs", [] { return GameHooks::playerInputs != nullptr; }, kAtStart},
    {"GameHooks::profileFirstPerson", [] { return GameHooks::profileFirstPerson != nullptr; }, kAtStart},
    {"GameHooks::netCheck", [] { return GameHooks::netCheck != nullptr; }, kAtStart},
    {"GameHooks::profileTeamDamage", [] { return GameHooks::profileTeamDamage != nullptr; }, kAtStart},
    {"GameHooks::rumble", [] { return GameHooks::rumble != nullptr; }, kAtStart},
    {"GameHooks::rumbleAndDecay", [] { return GameHooks::rumbleAndDecay != nullptr; }, kAtStart},
    {"GameHooks::rumbleEnvelope", [] { return GameHooks::rumbleEnvelope != nullptr; }, kAtStart},
    {"GameHooks::rumbleFade", [] { return GameHooks::rumbleFade != nullptr; }, kAtStart},
    {"GameHooks::scopeZoomChanged", [] { return GameHooks::scopeZoomChanged != nullptr; }, kAtStart},
    {"GameHooks::sessionTeamDamage", [] { return GameHooks::sessionTeamDamage != nullptr; }, kAtStart},
    {"GameHooks::setStatusRepairTool", [] { return GameHooks::setStatusRepairTool != nullptr; }, kAtStart},
    {"GameHooks::spawnInvincibility", [] { return GameHooks::spawnInvincibility != nullptr; }, kAtStart},
    {"GameHooks::stopIntermittentRumble", [] { return GameHooks::stopIntermittentRumble != nullptr; }, kAtStart},
    {"GameHooks::turnNumber", [] { return GameHooks::turnNumber != nullptr; }, kAtStart},
    {"GameHooks::turnRatio", [] { return GameHooks::turnRatio != nullptr; }, kAtStart},
    {"GameHooks::updateToolTipStatus", [] { return GameHooks::updateToolTipStatus != nullptr; }, kAtStart},
    {"GameHooks::closeToolTip", [] { return GameHooks::closeToolTip != nullptr; }, kAtStart},
    {"GameHooks::closePauseMenu", [] { return GameHooks::closePauseMenu != nullptr; }, kAtStart},
    {"GameHooks::weaponToolTip", [] { return GameHooks::weaponToolTip != nullptr; }, kAtStart},
    {"GameHooks::worldFileName", [] { return GameHooks::worldFileName != nullptr; }, kAtStart},
    {"GameMemoryState::luaPoolBuilder", [] { return GameMemory::HasLuaPoolBuilder(); }, kAtMission},
    {"GameSound::sPlayObserver", [] { return GameSound::sPlayObserver != nullptr; }, kObserver},
    {"GameSoundControllable::sPitchObserver", [] { return GameSoundControllable::sPitchObserver != nullptr; }, kObserver},
    {"GameSoundControllable::sPlayObserver", [] { return GameSoundControllable::sPlayObserver != nullptr; }, kObserver},
    {"GameSoundHooks::inClientWorld", [] { return GameSoundHooks::inClientWorld != nullptr; }, kAtStart},
    {"GameSoundHooks::initDelayedSounds", [] { return GameSoundHooks::initDelayedSounds != nullptr; }, kAtStart},
    {"GameSoundHooks::isDedicated", [] { return GameSoundHooks::isDedicated != nullptr; }, kAtStart},
    {"GameSoundHooks::isGameOver", [] { return GameSoundHooks::isGameOver != nullptr; }, kAtStart},
    {"GameSoundHooks::isLocalTurn", [] { return GameSoundHooks::isLocalTurn != nullptr; }, kAtStart},
    {"GameSoundHooks::isShell", [] { return GameSoundHooks::isShell != nullptr; }, kAtStart},
    {"GameSoundHooks::networkActive", [] { return GameSoundHooks::networkActive != nullptr; }, kAtStart},
    {"GameSoundHooks::networkEnabled", [] { return GameSoundHooks::networkEnabled != nullptr; }, kAtStart},
    {"GameSoundHooks::profileSpeakerConfig", [] { return GameSoundHooks::profileSpeakerConfig != nullptr; }, kAtStart},
    {"GameSoundHooks::reloadSoundConfig", [] { return GameSoundHooks::reloadSoundConfig != nullptr; }, kAtStart},
    {"GameSoundHooks::updateDelayedSounds", [] { return GameSoundHooks::updateDelayedSounds != nullptr; }, kAtStart},
    {"GameSoundHooks::waterHeight", [] { return GameSoundHooks::waterHeight != nullptr; }, kAtStart},
    {"GameStateSetup.cpp::gLevelReader", [] { return GameStateSetup::HasLevelReader(); }, kReplacement},
    {"GameStateSetup.cpp::gObserver", [] { return GameStateSetup::HasObserver(); }, kObserver},
    {"GameStateSetup.cpp::gWallClock", [] { return GameStateSetup::HasWallClock(); }, "null: the clock seeds the game unless the command line gives a seed time (GameMain.cpp)"},
    {"GodrayManager::sClassMaker", [] { return GodrayManager::sClassMaker != nullptr; }, kAtStart},
    {"GodrayManager::sDrawObserver", [] { return GodrayManager::sDrawObserver != nullptr; }, kObserver},
    {"HudFrame::sStepObserver", [] { return HudFrame::sStepObserver != nullptr; }, kObserver},
    {"InputHooks::isAttractMode", [] { return InputHooks::isAttractMode != nullptr; }, kAtStart},
    {"InputHooks::isGameOver", [] { return InputHooks::isGameOver != nullptr; }, kAtStart},
    {"InputHooks::isMouseDragging", [] { return InputHooks::isMouseDragging != nullptr; }, kAtStart},
    {"InputHooks::isPaused", [] { return InputHooks::isPaused != nullptr; }, kAtStart},
    {"InputHooks::setChatLine", [] { return InputHooks::setChatLine != nullptr; }, kAtStart},
    {"InputHooks::showChatLine", [] { return InputHooks::showChatLine != nullptr; }, kAtStart},
    {"InterruptHelper::QuestionHooks::canFaceDisturbance", [] { return InterruptHelper::GetQuestions().canFaceDisturbance != nullptr; }, kAtStart},
    {"InterruptHelper::QuestionHooks::combatRange", [] { return InterruptHelper::GetQuestions().combatRange != nullptr; }, kAtStart},
    {"InterruptHelper::QuestionHooks::engageInCombat", [] { return InterruptHelper::GetQuestions().engageInCombat != nullptr; }, kAtStart},
    {"InterruptHelper::QuestionHooks::flyerStartsAirborne", [] { return InterruptHelper::GetQuestions().flyerStartsAirborne != nullptr; }, kAtStart},
    {"InterruptHelper::QuestionHooks::groupSize", [] { return InterruptHelper::GetQuestions().groupSize != nullptr; }, kAtStart},
    {"InterruptHelper::QuestionHooks::hasWeapon", [] { return InterruptHelper::GetQuestions().hasWeapon != nullptr; }, kAtStart},
    {"InterruptHelper::QuestionHooks::inDangerRegion", [] { return InterruptHelper::GetQuestions().inDangerRegion != nullptr; }, kAtStart},
    {"InterruptHelper::QuestionHooks::maxVisibleDist", [] { return InterruptHelper::GetQuestions().maxVisibleDist != nullptr; }, kAtStart},
    {"InterruptHelper::QuestionHooks::reacts", [] { return InterruptHelper::GetQuestions().reacts != nullptr; }, kAtStart},
    {"LensFlareEffect::sBatchObserver", [] { return LensFlareEffect::sBatchObserver != nullptr; }, kObserver},
    {"LightBeamEffect::sOutcomeObserver", [] { return LightBeamEffect::sOutcomeObserver != nullptr; }, kObserver},
    {"LightBeamEffect::sRenderObserver", [] { return LightBeamEffect::sRenderObserver != nullptr; }, kObserver},
    {"LightningBoltEffectObject::sLineObserver", [] { return LightningBoltEffectObject::sLineObserver != nullptr; }, kObserver},
    {"LightningEffect::sDraw", [] { return LightningEffect::sDraw != nullptr; }, kReplacement},
    {"LoadDisplay::Hooks::frameDrawn", [] { return LoadDisplay::Hooks::frameDrawn != nullptr; }, kObserver},
    {"LoadDisplay::Hooks::isShell", [] { return LoadDisplay::Hooks::isShell != nullptr; }, kAtStart},
    {"LoadDisplay::Hooks::levelFilePath", [] { return LoadDisplay::Hooks::levelFilePath != nullptr; }, kAtStart},
    {"LoadDisplay::Hooks::missionScript", [] { return LoadDisplay::Hooks::missionScript != nullptr; }, kAtStart},
    {"LoadDisplay::Hooks::quadDrawn", [] { return LoadDisplay::Hooks::quadDrawn != nullptr; }, kObserver},
    {"LoadDisplay::Hooks::screenAspect", [] { return LoadDisplay::Hooks::screenAspect != nullptr; }, kReplacement},
    {"LuaScript::Hooks::inShell", [] { return LuaScript::GetHooks().inShell != nullptr; }, kAtStart},
    {"LuaScript::Hooks::loadingFrame", [] { return LuaScript::GetHooks().loadingFrame != nullptr; }, kAtStart},
    {"LuaScript::Hooks::setCamPath", [] { return LuaScript::GetHooks().setCamPath != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::activateBonus", [] { return Lua_Callbacks::GetServices().activateBonus != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::addBleedThreshold", [] { return Lua_Callbacks::GetServices().addBleedThreshold != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::addCameraShot", [] { return Lua_Callbacks::GetServices().addCameraShot != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::addDeathRegion", [] { return Lua_Callbacks::GetServices().addDeathRegion != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::addMissionObjective", [] { return Lua_Callbacks::GetServices().addMissionObjective != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::addUnitClass", [] { return Lua_Callbacks::GetServices().addUnitClass != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::analogFunction", [] { return Lua_Callbacks::GetServices().analogFunction != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::answerSavePrompt", [] { return Lua_Callbacks::GetServices().answerSavePrompt != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::autoNetReinforcements", [] { return Lua_Callbacks::GetServices().autoNetReinforcements != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::buttonFunction", [] { return Lua_Callbacks::GetServices().buttonFunction != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::cameraCount", [] { return Lua_Callbacks::GetServices().cameraCount != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::copyProfile", [] { return Lua_Callbacks::GetServices().copyProfile != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::currentProfile", [] { return Lua_Callbacks::GetServices().currentProfile != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::currentProfileStored", [] { return Lua_Callbacks::GetServices().currentProfileStored != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::currentState", [] { return Lua_Callbacks::GetServices().currentState != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::dataFileExists", [] { return Lua_Callbacks::GetServices().dataFileExists != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::dataFileFullName", [] { return Lua_Callbacks::GetServices().dataFileFullName != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::demoBuild", [] { return Lua_Callbacks::GetServices().demoBuild != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::difficultyPreference", [] { return Lua_Callbacks::GetServices().difficultyPreference != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::fileBlock", [] { return Lua_Callbacks::GetServices().fileBlock != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiCloseError", [] { return Lua_Callbacks::GetServices().guiCloseError != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiClosePopup", [] { return Lua_Callbacks::GetServices().guiClosePopup != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiController", [] { return Lua_Callbacks::GetServices().guiController != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiErrorLevel", [] { return Lua_Callbacks::GetServices().guiErrorLevel != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiIsErrorBoxOpen", [] { return Lua_Callbacks::GetServices().guiIsErrorBoxOpen != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiIsPopupOpen", [] { return Lua_Callbacks::GetServices().guiIsPopupOpen != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiMousePosition", [] { return Lua_Callbacks::GetServices().guiMousePosition != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiOpenError", [] { return Lua_Callbacks::GetServices().guiOpenError != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiOpenPopup", [] { return Lua_Callbacks::GetServices().guiOpenPopup != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiPopScreen", [] { return Lua_Callbacks::GetServices().guiPopScreen != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiPushScreen", [] { return Lua_Callbacks::GetServices().guiPushScreen != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiSetIgnoreInputs", [] { return Lua_Callbacks::GetServices().guiSetIgnoreInputs != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiSetScreen", [] { return Lua_Callbacks::GetServices().guiSetScreen != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::guiViewport", [] { return Lua_Callbacks::GetServices().guiViewport != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::handleNetError", [] { return Lua_Callbacks::GetServices().handleNetError != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::isUniqueSaveName", [] { return Lua_Callbacks::GetServices().isUniqueSaveName != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::joystickYFlip", [] { return Lua_Callbacks::GetServices().joystickYFlip != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::lastGameWasSplit", [] { return Lua_Callbacks::GetServices().lastGameWasSplit != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::launchedByMatchmaking", [] { return Lua_Callbacks::GetServices().launchedByMatchmaking != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::markMemoryCard", [] { return Lua_Callbacks::GetServices().markMemoryCard != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::markProfile", [] { return Lua_Callbacks::GetServices().markProfile != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::matchmakingPlayers", [] { return Lua_Callbacks::GetServices().matchmakingPlayers != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::memoryCardMark", [] { return Lua_Callbacks::GetServices().memoryCardMark != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::memoryMode", [] { return Lua_Callbacks::GetServices().memoryMode != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::memoryProfiles", [] { return Lua_Callbacks::GetServices().memoryProfiles != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::missionHash", [] { return Lua_Callbacks::GetServices().missionHash != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::missionTime", [] { return Lua_Callbacks::GetServices().missionTime != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::movie", [] { return Lua_Callbacks::GetServices().movie != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::movieFullName", [] { return Lua_Callbacks::GetServices().movieFullName != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::newProfile", [] { return Lua_Callbacks::GetServices().newProfile != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::nextSaveFile", [] { return Lua_Callbacks::GetServices().nextSaveFile != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::okToExitMemoryMode", [] { return Lua_Callbacks::GetServices().okToExitMemoryMode != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::onlineIdentity", [] { return Lua_Callbacks::GetServices().onlineIdentity != nullptr; }, kNoOnlineService},
    {"Lua_Callbacks::Services::pausingBindingsChanged", [] { return Lua_Callbacks::GetServices().pausingBindingsChanged != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::pausingControlScale", [] { return Lua_Callbacks::GetServices().pausingControlScale != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::pausingGameOption", [] { return Lua_Callbacks::GetServices().pausingGameOption != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::pausingProfileStored", [] { return Lua_Callbacks::GetServices().pausingProfileStored != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::pausingSoundOption", [] { return Lua_Callbacks::GetServices().pausingSoundOption != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::pausingSoundStored", [] { return Lua_Callbacks::GetServices().pausingSoundStored != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::pausingToolTipsSeen", [] { return Lua_Callbacks::GetServices().pausingToolTipsSeen != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::playerSuicide", [] { return Lua_Callbacks::GetServices().playerSuicide != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileAllMaps", [] { return Lua_Callbacks::GetServices().profileAllMaps != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileBindings", [] { return Lua_Callbacks::GetServices().profileBindings != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileBindingsChanged", [] { return Lua_Callbacks::GetServices().profileBindingsChanged != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileDifficulty", [] { return Lua_Callbacks::GetServices().profileDifficulty != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileDirty", [] { return Lua_Callbacks::GetServices().profileDirty != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileJoinAddress", [] { return Lua_Callbacks::GetServices().profileJoinAddress != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileJoySensitivity", [] { return Lua_Callbacks::GetServices().profileJoySensitivity != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileJoystickEnabled", [] { return Lua_Callbacks::GetServices().profileJoystickEnabled != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileLoginMemory", [] { return Lua_Callbacks::GetServices().profileLoginMemory != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileMouseSensitivity", [] { return Lua_Callbacks::GetServices().profileMouseSensitivity != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileName", [] { return Lua_Callbacks::GetServices().profileName != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileOnlineOpts", [] { return Lua_Callbacks::GetServices().profileOnlineOpts != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileUnlockables", [] { return Lua_Callbacks::GetServices().profileUnlockables != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::profileVideoOptions", [] { return Lua_Callbacks::GetServices().profileVideoOptions != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::raiseSPProgress", [] { return Lua_Callbacks::GetServices().raiseSPProgress != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::readDataFile", [] { return Lua_Callbacks::GetServices().readDataFile != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::readDataFileInGame", [] { return Lua_Callbacks::GetServices().readDataFileInGame != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::refreshProfileCRC", [] { return Lua_Callbacks::GetServices().refreshProfileCRC != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::reloadMarkedProfile", [] { return Lua_Callbacks::GetServices().reloadMarkedProfile != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::requestQuit", [] { return Lua_Callbacks::GetServices().requestQuit != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::requestState", [] { return Lua_Callbacks::GetServices().requestState != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::resetAllProfiles", [] { return Lua_Callbacks::GetServices().resetAllProfiles != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::resetPausingControls", [] { return Lua_Callbacks::GetServices().resetPausingControls != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::resetPausingGameOptions", [] { return Lua_Callbacks::GetServices().resetPausingGameOptions != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::resetPausingSound", [] { return Lua_Callbacks::GetServices().resetPausingSound != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::resetProfileBindings", [] { return Lua_Callbacks::GetServices().resetProfileBindings != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::resetSaveFiles", [] { return Lua_Callbacks::GetServices().resetSaveFiles != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::ruleFlag", [] { return Lua_Callbacks::GetServices().ruleFlag != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::sanityCheckProfile", [] { return Lua_Callbacks::GetServices().sanityCheckProfile != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::selectProfile", [] { return Lua_Callbacks::GetServices().selectProfile != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setAIValue", [] { return Lua_Callbacks::GetServices().setAIValue != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setAddOnMap", [] { return Lua_Callbacks::GetServices().setAddOnMap != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setAnalogFunction", [] { return Lua_Callbacks::GetServices().setAnalogFunction != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setBirdFlockMinHeight", [] { return Lua_Callbacks::GetServices().setBirdFlockMinHeight != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setBirdType", [] { return Lua_Callbacks::GetServices().setBirdType != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setButtonFunction", [] { return Lua_Callbacks::GetServices().setButtonFunction != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setCameraCount", [] { return Lua_Callbacks::GetServices().setCameraCount != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setCameraPosition", [] { return Lua_Callbacks::GetServices().setCameraPosition != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setCameraRotation", [] { return Lua_Callbacks::GetServices().setCameraRotation != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setCarrierClass", [] { return Lua_Callbacks::GetServices().setCarrierClass != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setFishType", [] { return Lua_Callbacks::GetServices().setFishType != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setFormationRadius", [] { return Lua_Callbacks::GetServices().setFormationRadius != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setHeroClass", [] { return Lua_Callbacks::GetServices().setHeroClass != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setHistorical", [] { return Lua_Callbacks::GetServices().setHistorical != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setJoystickYFlip", [] { return Lua_Callbacks::GetServices().setJoystickYFlip != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setMemoryMode", [] { return Lua_Callbacks::GetServices().setMemoryMode != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setMemoryProfiles", [] { return Lua_Callbacks::GetServices().setMemoryProfiles != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setNextMission", [] { return Lua_Callbacks::GetServices().setNextMission != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setNumBirdTypes", [] { return Lua_Callbacks::GetServices().setNumBirdTypes != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setNumFishTypes", [] { return Lua_Callbacks::GetServices().setNumFishTypes != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setProfileAllMaps", [] { return Lua_Callbacks::GetServices().setProfileAllMaps != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setProfileDifficulty", [] { return Lua_Callbacks::GetServices().setProfileDifficulty != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setProfileJoinAddress", [] { return Lua_Callbacks::GetServices().setProfileJoinAddress != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setProfileLoginMemory", [] { return Lua_Callbacks::GetServices().setProfileLoginMemory != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setProfileName", [] { return Lua_Callbacks::GetServices().setProfileName != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setProfileOnlineOpts", [] { return Lua_Callbacks::GetServices().setProfileOnlineOpts != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setProfileVideoOptions", [] { return Lua_Callbacks::GetServices().setProfileVideoOptions != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setReadAllControllers", [] { return Lua_Callbacks::GetServices().setReadAllControllers != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setReinforcementCount", [] { return Lua_Callbacks::GetServices().setReinforcementCount != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setRuleFlag", [] { return Lua_Callbacks::GetServices().setRuleFlag != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setSkillLevel", [] { return Lua_Callbacks::GetServices().setSkillLevel != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setSpawnDelay", [] { return Lua_Callbacks::GetServices().setSpawnDelay != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setTeamAggressiveness", [] { return Lua_Callbacks::GetServices().setTeamAggressiveness != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setTeamIcon", [] { return Lua_Callbacks::GetServices().setTeamIcon != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setTeamName", [] { return Lua_Callbacks::GetServices().setTeamName != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setTeamRelation", [] { return Lua_Callbacks::GetServices().setTeamRelation != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::setUnitCount", [] { return Lua_Callbacks::GetServices().setUnitCount != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::shouldShowLegal", [] { return Lua_Callbacks::GetServices().shouldShowLegal != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::skillLevel", [] { return Lua_Callbacks::GetServices().skillLevel != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::spProgress", [] { return Lua_Callbacks::GetServices().spProgress != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::splitMetagameName", [] { return Lua_Callbacks::GetServices().splitMetagameName != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::startAttractDemo", [] { return Lua_Callbacks::GetServices().startAttractDemo != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::startInitialMemcardCheck", [] { return Lua_Callbacks::GetServices().startInitialMemcardCheck != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::startMetagameOp", [] { return Lua_Callbacks::GetServices().startMetagameOp != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::startPreOp", [] { return Lua_Callbacks::GetServices().startPreOp != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::startProfileOp", [] { return Lua_Callbacks::GetServices().startProfileOp != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::statsMissing", [] { return Lua_Callbacks::GetServices().statsMissing != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::swapProfiles", [] { return Lua_Callbacks::GetServices().swapProfiles != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::teamPreference", [] { return Lua_Callbacks::GetServices().teamPreference != nullptr; }, kAtStart},
    {"Lua_Callbacks::Services::viewportController", [] { return Lua_Callbacks::GetServices().viewportController != nullptr; }, kAtStart},
    {"LuaHelperMemory.cpp::sAddOnLevelMemory", [] { return LuaHelper::HasAddOnLevelMemoryQuery(); }, "null until an add-on is registered, which installs it (AddOnRegistration.cpp)"},
    {"LuaMemoryBacking::heapAllocate", [] { return LuaHelper::GetMemoryBacking().heapAllocate != nullptr; }, kAtStart},
    {"LuaMemoryBacking::heapFree", [] { return LuaHelper::GetMemoryBacking().heapFree != nullptr; }, kAtStart},
    {"LuaMemoryBacking::heapFreeBytes", [] { return LuaHelper::GetMemoryBacking().heapFreeBytes != nullptr; }, kAtStart},
    {"LuaMemoryBacking::poolAllocate", [] { return LuaHelper::GetMemoryBacking().poolAllocate != nullptr; }, kAtStart},
    {"LuaMemoryBacking::poolCreate", [] { return LuaHelper::GetMemoryBacking().poolCreate != nullptr; }, kAtStart},
    {"LuaMemoryBacking::poolDestroy", [] { return LuaHelper::GetMemoryBacking().poolDestroy != nullptr; }, kAtStart},
    {"LuaMemoryBacking::poolFree", [] { return LuaHelper::GetMemoryBacking().poolFree != nullptr; }, kAtStart},
    {"LuaMemoryBacking::poolInUse", [] { return LuaHelper::GetMemoryBacking().poolInUse != nullptr; }, kAtStart},
    {"LuaMemoryBacking::poolOwns", [] { return LuaHelper::GetMemoryBacking().poolOwns != nullptr; }, kAtStart},
    {"LuaMemoryBacking::tempAllocate", [] { return LuaHelper::GetMemoryBacking().tempAllocate != nullptr; }, kAtStart},
    {"LuaMemoryBacking::tempFree", [] { return LuaHelper::GetMemoryBacking().tempFree != nullptr; }, kAtStart},
    {"MessageDisplay::sLineObserver", [] { return MessageDisplay::sLineObserver != nullptr; }, kObserver},
    {"MissionPlayList.cpp::sNextMissionHook", [] { return MissionPlayList::HasNextMissionHook(); }, kAtMission},
    {"MissionPlayList.cpp::sPushHook", [] { return MissionPlayList::HasPushHook(); }, kAtMission},
    {"MissionPlayList::sTeamHook", [] { return MissionPlayList::HasTeamHook(); }, kAtStart},
    {"NetComm::SessionHooks::getKey", [] { return NetComm::sSessionHooks.getKey != nullptr; }, kAtMission},
    {"NetComm::SessionHooks::getMyGuest", [] { return NetComm::sSessionHooks.getMyGuest != nullptr; }, kAtMission},
    {"NetComm::SessionHooks::viewCount", [] { return NetComm::sSessionHooks.viewCount != nullptr; }, kAtMission},
    {"NetComm::SessionHooks::launchedToJoin", [] { return NetComm::sSessionHooks.launchedToJoin != nullptr; }, kAtMission},
    {"NetEvents::Hooks::postVoiceOver", [] { return NetEvents::sHooks.postVoiceOver != nullptr; }, kReplacement},
    {"NetGame::FrameHooks::isGameOver", [] { return NetGame::sFrameHooks.isGameOver != nullptr; }, kAtStart},
    {"NetGame::FrameHooks::isMoveBlocked", [] { return NetGame::sFrameHooks.isMoveBlocked != nullptr; }, kAtStart},
    {"NetGame::FrameHooks::localInputs", [] { return NetGame::sFrameHooks.localInputs != nullptr; }, kAtStart},
    {"NetGame::FrameHooks::profileFirstPerson", [] { return NetGame::sFrameHooks.profileFirstPerson != nullptr; }, kAtStart},
    {"NetGame::FrameHooks::profileSensitivity", [] { return NetGame::sFrameHooks.profileSensitivity != nullptr; }, kAtStart},
    {"NetGame::FrameHooks::quitRequested", [] { return NetGame::sFrameHooks.quitRequested != nullptr; }, kAtStart},
    {"NetGame::FrameHooks::requestQuit", [] { return NetGame::sFrameHooks.requestQuit != nullptr; }, kAtStart},
    {"NetGame::FrameHooks::setTurnDelta", [] { return NetGame::sFrameHooks.setTurnDelta != nullptr; }, kAtStart},
    {"NetGame::FrameHooks::showCapture", [] { return NetGame::sFrameHooks.showCapture != nullptr; }, kAtStart},
    {"NetGame::FrameHooks::showSpawnCountdown", [] { return NetGame::sFrameHooks.showSpawnCountdown != nullptr; }, kAtStart},
    {"NetGame::FrameHooks::spawnCountdown", [] { return NetGame::sFrameHooks.spawnCountdown != nullptr; }, kAtStart},
    {"NetGame::FrameHooks::stopAllRumble", [] { return NetGame::sFrameHooks.stopAllRumble != nullptr; }, kAtStart},
    {"NetGame::sChatLineHook", [] { return NetGame::sChatLineHook != nullptr; }, kAtStart},
    {"NetGame::sJoystickIndexHook", [] { return NetGame::sJoystickIndexHook != nullptr; }, kAtStart},
    {"NetGame::sMessageLineHook", [] { return NetGame::sMessageLineHook != nullptr; }, kAtStart},
    {"NetGame::sSleepHook", [] { return NetGame::sSleepHook != nullptr; }, kAtStart},
    {"NetLobby::sFindGameFactory", [] { return NetLobby::sFindGameFactory != nullptr; }, kReplacement},
    {"NetLobby::sJoinGameFactory", [] { return NetLobby::sJoinGameFactory != nullptr; }, kReplacement},
    {"NetLobby::sWaitHook", [] { return NetLobby::sWaitHook != nullptr; }, kAtStart},
    {"NetLobbyHooks::hasMission", [] { return gNetLobbyHooks.hasMission != nullptr; }, kAtMission},
    {"NetLobbyHooks::isMissionDownloaded", [] { return gNetLobbyHooks.isMissionDownloaded != nullptr; }, kAtMission},
    {"NetLobbyHooks::loadMetagameVoteTallies", [] { return gNetLobbyHooks.loadMetagameVoteTallies != nullptr; }, kAtMission},
    {"NetLobbyHooks::metagameEra", [] { return gNetLobbyHooks.metagameEra != nullptr; }, kAtMission},
    {"NetLobbyHooks::metagameRules", [] { return gNetLobbyHooks.metagameRules != nullptr; }, kAtMission},
    {"NetLobbyHooks::missionName", [] { return gNetLobbyHooks.missionName != nullptr; }, kAtMission},
    {"NetLobbyHooks::numCameras", [] { return gNetLobbyHooks.numCameras != nullptr; }, kAtMission},
    {"NetLobbyHooks::profileTurnRate", [] { return gNetLobbyHooks.profileTurnRate != nullptr; }, "null: the session's turn rate (profiles hold none)"},
    {"NetLobbyHooks::readMetagameState", [] { return gNetLobbyHooks.readMetagameState != nullptr; }, kAtMission},
    {"NetLobbyHooks::readMetagameVotes", [] { return gNetLobbyHooks.readMetagameVotes != nullptr; }, kAtMission},
    {"NetLobbyHooks::setMetagameRules", [] { return gNetLobbyHooks.setMetagameRules != nullptr; }, kAtMission},
    {"NetLobbyHooks::setNextMission", [] { return gNetLobbyHooks.setNextMission != nullptr; }, kAtMission},
    {"NetLobbyHooks::setNumCameras", [] { return gNetLobbyHooks.setNumCameras != nullptr; }, kAtMission},
    {"NetLobbyHooks::writeMetagameState", [] { return gNetLobbyHooks.writeMetagameState != nullptr; }, kAtMission},
    {"NetLobbyHooks::writeMetagameVotes", [] { return gNetLobbyHooks.writeMetagameVotes != nullptr; }, kAtMission},
    {"NetMatch::sProfileValueHook", [] { return NetMatch::sProfileValueHook != nullptr; }, kReplacement},
    {"NetMatch::sReinforcementsHook", [] { return NetMatch::sReinforcementsHook != nullptr; }, kAtStart},
    {"NetRecordHooks::checkReadAlign", [] { return NetRecordHooks::checkReadAlign != nullptr; }, kAtStart},
    {"NetRecordHooks::clientObject", [] { return NetRecordHooks::clientObject != nullptr; }, kAtStart},
    {"NetRecordHooks::curDst", [] { return NetRecordHooks::curDst != nullptr; }, kAtStart},
    {"NetRecordHooks::endLod", [] { return NetRecordHooks::endLod != nullptr; }, kAtStart},
    {"NetRecordHooks::fullState", [] { return NetRecordHooks::fullState != nullptr; }, kAtStart},
    {"NetRecordHooks::isLastLocalTurn", [] { return NetRecordHooks::isLastLocalTurn != nullptr; }, kAtStart},
    {"NetRecordHooks::isLocalTo", [] { return NetRecordHooks::isLocalTo != nullptr; }, kAtStart},
    {"NetRecordHooks::markWriteAlign", [] { return NetRecordHooks::markWriteAlign != nullptr; }, kAtStart},
    {"NetRecordHooks::objectSlot", [] { return NetRecordHooks::objectSlot != nullptr; }, kAtStart},
    {"NetRecordHooks::readLodHeader", [] { return NetRecordHooks::readLodHeader != nullptr; }, kAtStart},
    {"NetRecordHooks::setSmoothMatrix", [] { return NetRecordHooks::setSmoothMatrix != nullptr; }, kAtStart},
    {"NetRecordHooks::setSmoothMotion", [] { return NetRecordHooks::setSmoothMotion != nullptr; }, kAtStart},
    {"NetRecordHooks::smoothedMatrix", [] { return NetRecordHooks::smoothedMatrix != nullptr; }, kAtStart},
    {"NetRecordHooks::soldierLevel", [] { return NetRecordHooks::soldierLevel != nullptr; }, kAtStart},
    {"NetRecordHooks::tellRefusal", [] { return NetRecordHooks::tellRefusal != nullptr; }, kAtStart},
    {"NetRecordHooks::writeLodHeader", [] { return NetRecordHooks::writeLodHeader != nullptr; }, kAtStart},
    {"NetScreenDriver::Hooks::cableErrorOnEnter", [] { return NetScreenDriver::sHooks.cableErrorOnEnter != nullptr; }, kAtStart},
    {"NetScreenDriver::Hooks::focusName", [] { return NetScreenDriver::sHooks.focusName != nullptr; }, kAtStart},
    {"NetScreenDriver::Hooks::inShell", [] { return NetScreenDriver::sHooks.inShell != nullptr; }, kAtStart},
    {"NetScreenDriver::Hooks::popupOpen", [] { return NetScreenDriver::sHooks.popupOpen != nullptr; }, kAtStart},
    {"NetScreenDriver::Hooks::screenName", [] { return NetScreenDriver::sHooks.screenName != nullptr; }, kAtStart},
    {"NetSocket::sLookUpHook", [] { return NetSocket::sLookUpHook != nullptr; }, kReplacement},
    {"NetSetup.cpp::gErrorBoxHook", [] { return NetSetup::HasErrorBoxHook(); }, kAtStart},
    {"NetSetup.cpp::gLanHook", [] { return NetSetupP::HasLanHook(); }, kWhileNetworked},
    {"NetSetup.cpp::gQuitHook", [] { return NetSetup::HasQuitHook(); }, kAtMission},
    {"NetUpdate::sRecordHook", [] { return NetUpdate::sRecordHook != nullptr; }, kObserver},
    {"NetUpdate::sRecordsReadHook", [] { return NetUpdate::sRecordsReadHook != nullptr; }, kObserver},
    {"OrdnanceGrapplingHook::SoldierCalls::setGrapplingHook", [] { return OrdnanceGrapplingHook::sSoldier.setGrapplingHook != nullptr; }, "null until a soldier is made, whose construction installs it (EntitySoldier.cpp)"},
    {"OrdnanceGrapplingHook::SoldierCalls::setPosition", [] { return OrdnanceGrapplingHook::sSoldier.setPosition != nullptr; }, "null until a soldier is made, whose construction installs it (EntitySoldier.cpp)"},
    {"OrdnanceGrapplingHook::SoldierCalls::setStateTime", [] { return OrdnanceGrapplingHook::sSoldier.setStateTime != nullptr; }, "null until a soldier is made, whose construction installs it (EntitySoldier.cpp)"},
    {"OrdnanceTowCable::sConnectEvent", [] { return OrdnanceTowCable::sConnectEvent != nullptr; }, kAtStart},
    {"OrdnanceTowCable::sDestroyEvent", [] { return OrdnanceTowCable::sDestroyEvent != nullptr; }, kAtStart},
    {"ParticleEmitterObject::sRenderObserver", [] { return ParticleEmitterObject::sRenderObserver != nullptr; }, kObserver},
    {"PatchRenderable::sDraw", [] { return PatchRenderable::sDraw != nullptr; }, kReplacement},
    {"pcVuvDeviceEnumerator::ConfirmDeviceCallback", [] { return pcVuvDeviceEnumerator::ConfirmDeviceCallback != nullptr; }, "null: every device the enumeration finds is accepted (pcVuvDeviceEnumerator.cpp)"},
    {"pcVuvWater::sDraw", [] { return pcVuvWater::sDraw != nullptr; }, kReplacement},
    {"PlanetaryBonusManager::sHeroesEnabled", [] { return PlanetaryBonusManager::sHeroesEnabled != nullptr; }, kAtStart},
    {"PlatformMovie.cpp::gClock", [] { return BinkHasClock(); }, kReplacement},
    {"PlatformMovie.cpp::gOpenHook", [] { return BinkHasIO(); }, "null until a movie player is made, which installs it (VuvMoviePlayer.cpp)"},
    {"PlayerChat::captureOpen", [] { return PlayerChat::captureOpen != nullptr; }, kAtStart},
    {"PlayerChat::captureRead", [] { return PlayerChat::captureRead != nullptr; }, kAtStart},
    {"PlayerChat::characterTeam", [] { return PlayerChat::characterTeam != nullptr; }, kAtStart},
    {"PlayerChat::headsetConnected", [] { return PlayerChat::headsetConnected != nullptr; }, kAtStart},
    {"PlayerChat::playVoice", [] { return PlayerChat::playVoice != nullptr; }, kAtStart},
    {"PlayerChat::voiceEnabled", [] { return PlayerChat::voiceEnabled != nullptr; }, kAtStart},
    {"PlayerController::Hooks::isPauseMenuOpen", [] { return PlayerController::GetHooks().isPauseMenuOpen != nullptr; }, kAtStart},
    {"PlayerController::Hooks::profileAutoAim", [] { return PlayerController::GetHooks().profileAutoAim != nullptr; }, kAtStart},
    {"PlayerController::Hooks::setInputScheme", [] { return PlayerController::GetHooks().setInputScheme != nullptr; }, kAtStart},
    {"PlayerStats::sDifficulty", [] { return PlayerStats::sDifficulty != nullptr; }, kAtStart},
    {"PlayerStats::sScoreHook", [] { return PlayerStats::sScoreHook != nullptr; }, kAtStart},
    {"PrecipitationEffect::sCellObserver", [] { return PrecipitationEffect::sCellObserver != nullptr; }, kObserver},
    {"PrecipitationEffect::sGroundEffectObserver", [] { return PrecipitationEffect::sGroundEffectObserver != nullptr; }, kObserver},
    {"PropNetwork::isNetworkClient", [] { return PropNetwork::isNetworkClient != nullptr; }, kAtStart},
    {"QOSDisplay::sQualityOption", [] { return QOSDisplay::sQualityOption != nullptr; }, kAtStart},
    {"RenderInterfaceHooks::placeHotSpots", [] { return RenderInterfaceHooks::Get().placeHotSpots != nullptr; }, kAtStart},
    {"RenderInterfaceHooks::renderCursor", [] { return RenderInterfaceHooks::Get().renderCursor != nullptr; }, kAtStart},
    {"RenderInterfaceHooks::renderMovie", [] { return RenderInterfaceHooks::Get().renderMovie != nullptr; }, kAtStart},
    {"RenderInterfaceHooks::renderScreen", [] { return RenderInterfaceHooks::Get().renderScreen != nullptr; }, kAtStart},
    {"RenderSubmitObserver::sObserver", [] { return RenderSubmitObserver::sObserver != nullptr; }, kObserver},
    {"SaveFile.cpp::sLocalTime", [] { return SaveFile::HasLocalTimeSource(); }, kReplacement},
    {"SaveFsm.cpp::sPopupHandler", [] { return SaveFsm::HasPopupHandler(); }, kReplacement},
    {"SKInputManager::sReadAllControllers", [] { return SKInputManager::sReadAllControllers != nullptr; }, kAtStart},
    {"SKRenderer::sTerrainHook", [] { return SKRenderer::sTerrainHook != nullptr; }, kAtStart},
    {"ScreenQuad::sCopyObserver", [] { return ScreenQuad::sCopyObserver != nullptr; }, kObserver},
    {"ScreenQuad::sQuadObserver", [] { return ScreenQuad::sQuadObserver != nullptr; }, kObserver},
    {"SetupData::createDevice", [] { return VuvRenderer::pcHasCreateDeviceFunction(); }, kReplacement},
    {"SKEffect::sUpdateObserver", [] { return SKEffect::sUpdateObserver != nullptr; }, kObserver},
    {"SKRenderer::sReflectionStandIn", [] { return SKRenderer::sReflectionStandIn != nullptr; }, kReplacement},
    {"ShieldEffect::sDrawObserver", [] { return ShieldEffect::sDrawObserver != nullptr; }, kObserver},
    {"SkyDome::sRenderTerrain", [] { return SkyDome::sRenderTerrain != nullptr; }, kAtStart},
    {"SkyDome::sRenderWater", [] { return SkyDome::sRenderWater != nullptr; }, kAtStart},
    {"SkyEntityHooks::build", [] { return SkyEntityHooks::sInstalled != nullptr && SkyEntityHooks::sInstalled->build != nullptr; }, kAtStart},
    {"SkyEntityHooks::hasClass", [] { return SkyEntityHooks::sInstalled != nullptr && SkyEntityHooks::sInstalled->hasClass != nullptr; }, kAtStart},
    {"SkyEntityHooks::patchType", [] { return SkyEntityHooks::sInstalled != nullptr && SkyEntityHooks::sInstalled->patchType != nullptr; }, kAtStart},
    {"SkyStars::sDraw", [] { return SkyStars::sDraw != nullptr; }, kReplacement},
    {"Snd::Globals::smAlloc", [] { return Snd::Globals::smAlloc != nullptr; }, kAtStart},
    {"Snd::Globals::smAllocPerm", [] { return Snd::Globals::smAllocPerm != nullptr; }, kAtStart},
    {"Snd::Globals::smFree", [] { return Snd::Globals::smFree != nullptr; }, kAtStart},
    {"Snd::Globals::smFreePerm", [] { return Snd::Globals::smFreePerm != nullptr; }, kAtStart},
    {"Snd::Globals::smTempAlloc", [] { return Snd::Globals::smTempAlloc != nullptr; }, kAtStart},
    {"Snd::Globals::smTempFree", [] { return Snd::Globals::smTempFree != nullptr; }, kAtStart},
    {"Snd::Globals::smWarningFunction", [] { return Snd::Globals::smWarningFunction != nullptr; }, kAtStart},
    {"SpawnDisplay::sNetCancelSpawn", [] { return SpawnDisplay::sNetCancelSpawn != nullptr; }, kAtStart},
    {"SpawnDisplay::sNetSelectSpawn", [] { return SpawnDisplay::sNetSelectSpawn != nullptr; }, kAtStart},
    {"SpawnManager::Session::isPlaying", [] { return SpawnManager::sSession.isPlaying != nullptr; }, kAtMission},
    {"SpawnManager::Session::playerName", [] { return SpawnManager::sSession.playerName != nullptr; }, kAtMission},
    {"SpawnManager::Session::startTeam", [] { return SpawnManager::sSession.startTeam != nullptr; }, kAtMission},
    {"SquadCommands::Hooks::showOrder", [] { return SquadCommands::GetHooks().showOrder != nullptr; }, kAtStart},
    {"SquadCommands::sShoutObserver", [] { return SquadCommands::sShoutObserver != nullptr; }, kObserver},
    {"StatsManager::sIsLAN", [] { return StatsManager::sIsLAN != nullptr; }, kAtStart},
    {"SunFlareEffect::sDrawObserver", [] { return SunFlareEffect::sDrawObserver != nullptr; }, kObserver},
    {"TerrainHooks::holeHeight", [] { return TerrainHooks::holeHeight != nullptr; }, kAtStart},
    {"TerrainHooks::isEnabled", [] { return TerrainHooks::isEnabled != nullptr; }, kAtStart},
    {"TerrainHooks::normal", [] { return TerrainHooks::normal != nullptr; }, kAtStart},
    {"TerrainRenderable::sDraw", [] { return TerrainRenderable::sDraw != nullptr; }, kReplacement},
    {"Thread::Hooks::frameUpdate", [] { return Thread::GetHooks().frameUpdate != nullptr; }, kAtStart},
    {"Thread::Hooks::isNetworkClient", [] { return Thread::GetHooks().isNetworkClient != nullptr; }, kAtStart},
    {"Thread::Hooks::isNetworkEnabled", [] { return Thread::GetHooks().isNetworkEnabled != nullptr; }, kAtStart},
    {"ToolTipsDisplay::sProfileHook", [] { return ToolTipsDisplay::sProfileHook != nullptr; }, kAtStart},
    {"UIHooks::attractMode", [] { return UIHooks::attractMode != nullptr; }, kAtStart},
    {"UIHooks::callScript", [] { return UIHooks::callScript != nullptr; }, kAtStart},
    {"UIHooks::canSwitchSides", [] { return UIHooks::canSwitchSides != nullptr; }, kAtStart},
    {"UIHooks::currentScreen", [] { return UIHooks::currentScreen != nullptr; }, kAtStart},
    {"UIHooks::hasScreen", [] { return UIHooks::hasScreen != nullptr; }, kAtStart},
    {"UIHooks::isGameOver", [] { return UIHooks::isGameOver != nullptr; }, kAtStart},
    {"UIHooks::isSimulationPaused", [] { return UIHooks::isSimulationPaused != nullptr; }, kAtStart},
    {"UIHooks::metagameRules", [] { return UIHooks::metagameRules != nullptr; }, kAtStart},
    {"UIHooks::missionTime", [] { return UIHooks::missionTime != nullptr; }, kAtStart},
    {"UIHooks::pauseSimulation", [] { return UIHooks::pauseSimulation != nullptr; }, kAtStart},
    {"UIHooks::popScreen", [] { return UIHooks::popScreen != nullptr; }, kAtStart},
    {"UIHooks::pushScreen", [] { return UIHooks::pushScreen != nullptr; }, kAtStart},
    {"UIHooks::recordResult", [] { return UIHooks::recordResult != nullptr; }, kAtStart},
    {"UIHooks::resumeSimulation", [] { return UIHooks::resumeSimulation != nullptr; }, kAtStart},
    {"UIHooks::setFreeMode", [] { return UIHooks::setFreeMode != nullptr; }, kAtStart},
    {"UIHooks::skipScreenInputs", [] { return UIHooks::skipScreenInputs != nullptr; }, kAtStart},
    {"UnitRandomAgent::sBumped", [] { return UnitRandomAgent::sBumped != nullptr; }, kAtStart},
    {"VuvCommandConsole::sHardwareQuery", [] { return VuvCommandConsole::GetHardwareQuery() != nullptr; }, kAtStart},
    {"VehicleSpawn::Delivery::attachCargo", [] { return VehicleSpawn::sDelivery.attachCargo != nullptr; }, kAtStart},
    {"VehicleSpawn::Delivery::carrierPoolFull", [] { return VehicleSpawn::sDelivery.carrierPoolFull != nullptr; }, kAtStart},
    {"VehicleSpawn::Delivery::detachCargo", [] { return VehicleSpawn::sDelivery.detachCargo != nullptr; }, kAtStart},
    {"VehicleSpawn::Delivery::flightState", [] { return VehicleSpawn::sDelivery.flightState != nullptr; }, kAtStart},
    {"VehicleSpawn::Delivery::initAsFlying", [] { return VehicleSpawn::sDelivery.initAsFlying != nullptr; }, kAtStart},
    {"VehicleSpawn::Delivery::isFlyerClass", [] { return VehicleSpawn::sDelivery.isFlyerClass != nullptr; }, kAtStart},
    {"VehicleSpawn::Delivery::land", [] { return VehicleSpawn::sDelivery.land != nullptr; }, kAtStart},
    {"VehicleSpawn::Delivery::landing", [] { return VehicleSpawn::sDelivery.landing != nullptr; }, kAtStart},
    {"VehicleSpawn::Delivery::takeOff", [] { return VehicleSpawn::sDelivery.takeOff != nullptr; }, kAtStart},
    {"VekCompression.cpp::sAlloc", [] { return VekCompression::HasAllocHook(); }, kWhileNetworked},
    {"VekCompression.cpp::sFree", [] { return VekCompression::HasFreeHook(); }, kWhileNetworked},
    {"VekError.cpp::sAssertHook", [] { return VekHasAssertHook(); }, kReplacement},
    {"VekFile.cpp::sBlockCallback", [] { return VekFile::HasBlockCallback(); }, kWhileOperating},
    {"VoiceOverManager::sLocalPlayerTeam", [] { return VoiceOverManager::sLocalPlayerTeam != nullptr; }, kAtStart},
    {"VoiceOverManager::sMusicPlay", [] { return VoiceOverManager::sMusicPlay != nullptr; }, kAtStart},
    {"VoiceOverManager::sMusicStop", [] { return VoiceOverManager::sMusicStop != nullptr; }, kAtStart},
    {"VoiceOverManager::sVoiceOverPlayed", [] { return VoiceOverManager::sVoiceOverPlayed != nullptr; }, kObserver},
    {"VuvAutoSettings.cpp::gClock", [] { return VuvAutoSettings::HasClockFunction(); }, kReplacement},
    {"VuvInputManager.cpp::sFactory", [] { return VuvInputManager::HasInterfaceFactory(); }, kReplacement},
    {"VuvModel::sPoseObserver", [] { return VuvModel::sPoseObserver != nullptr; }, kObserver},
    {"VuvModel::sRenderObserver", [] { return VuvModel::sRenderObserver != nullptr; }, kObserver},
    {"VuvShadowProxy::s_terrainRayHit", [] { return VuvShadowProxy::s_terrainRayHit != nullptr; }, kAtStart},
    {"WarningState::consoleSink", [] { return VuvWarning::HasConsoleSink(); }, "null: no on-screen console is built; warnings go to the log and standard error (VuvWarning.h)"},
    {"WarningState::externalSink", [] { return VuvWarning::HasExternalSink(); }, kReplacement},
    {"WaterEffect::sAddObserver", [] { return WaterEffect::sAddObserver != nullptr; }, kObserver},
    {"WeaponCannon::sCreateOrdnanceEvent", [] { return WeaponCannon::sCreateOrdnanceEvent != nullptr; }, kAtStart},
    {"WeaponCannon::sIsLocalTurn", [] { return WeaponCannon::sIsLocalTurn != nullptr; }, kAtStart},
    {"WeaponDisguise::sAddSpied", [] { return WeaponDisguise::sAddSpied != nullptr; }, kAtMission},
    {"WeaponDisguise::sCanPotentiallySee", [] { return WeaponDisguise::sCanPotentiallySee != nullptr; }, kAtMission},
    {"WeaponDisguise::sCanSee", [] { return WeaponDisguise::sCanSee != nullptr; }, kAtMission},
    {"WeaponDisguise::sResetSpied", [] { return WeaponDisguise::sResetSpied != nullptr; }, kAtMission},
    {"WeaponDispenser::sDroidRepairOrder", [] { return WeaponDispenser::sDroidRepairOrder != nullptr; }, kAtMission},
};

}  // namespace

// Gives a view of the static table, not a copy: it stays valid for the life of the program, cannot
// be used to change rows, and takes its length from the array, so a new row shows up without a
// count to update. Nothing is evaluated here. A caller that wants a hook's state calls the row's
// installed() itself and gets the answer for that moment, and one that wants the reason must allow
// for a null whenNull, which marks the rows due at start.
std::span<const HookEntry> HookEntries() { return kEntries; }

// Lists the hooks that should be installed in the given phase but are null. With missionSetUp
// false only the kAtStart rows count; with it true the kAtMission rows are added to them. For
// example, if GameHooks::missionTime and CharacterRoster::count are both null, the call with false
// returns only the first name, and the call with true returns both, CharacterRoster::count first
// as it stands earlier in the table. The caller tells the phase; nothing here finds out whether a
// mission really is set up, so a true passed too early lists mission hooks that are not yet due.
std::vector<std::string> UnsetHooks(bool missionSetUp) {
  // Holds copies of the names, so the caller owns the result and can keep it without regard to the
  // table.
  std::vector<std::string> unset;
  // Walks the whole table without stopping at the first find, so one call shows every gap, and the
  // names come out in table order. The rows need not be sorted for this to work; a row moved
  // elsewhere only moves its name in the result.
  for (const HookEntry& e : kEntries) {
    // Compares pointers, not words: a row counts as a mission row only if it uses the kAtMission
    // constant itself, and a literal typed into the row with the same text is not sure to match.
    // Rows with any other reason are not due in either phase. Traced for a kAtMission row: with
    // missionSetUp false both sides of the "or" are false, and with it true the right side holds.
    // For a kAtStart row the left side already holds, so missionSetUp does not matter.
    const bool due = e.whenNull == kAtStart || (missionSetUp && e.whenNull == kAtMission);
    // The hook is read only when its row is due, so the tests of observers, replacements and the
    // other excused rows are not run here. The state is that of this moment: a hook installed
    // later in start-up is still listed if the check comes before its installer, which is why the
    // check belongs after the installers have run.
    if (due && !e.installed()) unset.emplace_back(e.name);
  }
  // Empty means that each hook due in this phase is installed. It says nothing about hooks that
  // are set against their row's reason; SetThoughNull answers that.
  return unset;
}

namespace {

// Tells whether a reason starts with the given words, which is how the texts in the table act as
// rules. A null text, the value of kAtStart, begins with nothing and gives false. A text shorter
// than the prefix also gives false, because its end differs from the prefix's next character and
// the comparison stops there. Case and spacing count: "null until a mission" does not begin with
// "null: ", since the two part at the fifth character, a space against a colon. The prefix itself
// must not be null.
bool Begins(const char* text, const char* prefix) {
  // The null test has to stand first, as strncmp may not be given a null pointer and the "and"
  // keeps it from being called. The length is that of the prefix without its terminator, 6 for
  // "null: " and 11 for "null until ", so whatever follows the prefix in the text is ignored.
  // Counting the terminator as well would demand that the whole text equal the prefix, and no
  // longer reason would match.
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// The counterpart of UnsetHooks: lists hooks that are installed although their row says they
// should be null in this phase. It catches, for instance, a test replacement left in place or a
// hook that has gained an installer while its row still gives the old reason. Start rows and
// observer rows are not judged here, the first because their reason is null and the second because
// their text has neither prefix. While a hook's state holds still it cannot appear in both lists,
// since one asks for it to be null and the other for it to be set.
std::vector<std::string> SetThoughNull(bool missionSetUp) {
  // Copies again, in table order, so the two lists can be read side by side and outlive any later
  // change to the hooks.
  std::vector<std::string> set;
  // Goes over the same rows as UnsetHooks, but picks them by the start of their text and not by
  // which constant they use. A row with a reason written out in place, such as the one for
  // pcVuvDeviceEnumerator::ConfirmDeviceCallback, is therefore checked just like one that uses
  // kReplacement.
  for (const HookEntry& e : kEntries) {
    // True when the row's text says the hook is null in this phase. "null: " is a standing rule
    // and holds with or without a mission; "null until " holds only before one, because afterwards
    // the awaited event may have happened. Traced: BXRes.cpp::sSource, with kReplacement, gives
    // true in both phases. VekCompression.cpp::sAlloc, with kWhileNetworked, gives true for
    // missionSetUp false and false for true. GameSound::sPlayObserver, with kObserver, gives false
    // in both. A new reason needs one of these two exact openings, with colon or "until" and the
    // space, or it is left unchecked.
    const bool null = Begins(e.whenNull, "null: ") || (!missionSetUp && Begins(e.whenNull, "null until "));
    // Only the rows whose text claims null have their hook read. For a "null until " row the
    // meaning rests on when the call is made: if the awaited event, such as the making of a
    // soldier, comes before a call with missionSetUp false, the hook is listed although it was
    // installed as its row describes. The start check therefore has to run before such events.
    if (null && e.installed()) set.emplace_back(e.name);
  }
  // Empty means that no installed hook contradicts a row that claims null in this phase. Observers
  // that are set do not show up here, so an empty list does not mean that none is attached.
  return set;
}

namespace {
// Remembers that the program's own start has run. It begins false, is set by MarkProgramStarted
// and is not cleared again in this file, so it holds for the rest of the process and covers later
// missions too. WarnUnsetHooks reads it, and only for the mission check. It is a plain bool with
// no locking, so set it before starting any thread that may run that check.
bool gProgramStarted = false;

}  // namespace

// Allows the mission check to speak. Call it from the program's start, before the first
// WarnUnsetHooks(true); without it that call returns at once and hooks that were not installed go
// unmentioned. The start check, WarnUnsetHooks(false), does not depend on it and may come before
// or after. Calling it again changes nothing, and since there is no way back, a process that has
// called it once gets the mission check for each mission from then on.
void MarkProgramStarted() { gProgramStarted = true; }

// Prints one warning for each hook whose state disagrees with its row, first those that are due
// but null, then those that are set though their row says null. It only reports: it installs
// nothing, clears nothing and gives the caller no result, so code that must act on a gap has to
// call UnsetHooks or SetThoughNull itself. With NDEBUG defined the body is empty apart from the
// use of the parameter, which keeps the compiler from calling it unused, so nothing may rely on
// this call for an effect in such builds.
void WarnUnsetHooks(bool missionSetUp) {
#ifndef NDEBUG
  // A mission can be set up in a process that has not gone through the program's start, and there
  // the start hooks may rightly be null. As a mission check also covers the kAtStart rows, it
  // would then print a line for each of them. The four cases: false is checked with the mark or
  // without it, true without the mark returns here, and true with the mark goes on. The test
  // stands before both loops, so it silences the two lists together.
  if (missionSetUp && !gProgramStarted) return;
  // One line each: a long list would pass the warning's line length.
  for (const std::string& name : UnsetHooks(missionSetUp)) VEK_WARN("hooks: not installed: %s", name.c_str());
  // The second pass takes the same missionSetUp as the first, so both judge the hooks by the same
  // phase; with different values a hook could be demanded by one and refused by the other. The
  // list is built once, before the first warning of this loop, and the loop keeps it alive until
  // it ends, so a hook that changes while the warnings are printed does not alter which names
  // follow.
  for (const std::string& name : SetThoughNull(missionSetUp)) {
    // The remedy depends on which side is wrong. If the hook is meant to be set, the row's reason
    // in kEntries is out of date and needs kAtStart, kAtMission or another reason; if the row is
    // right, something installed the hook that should not have, or did not put null back. The name
    // is passed as a C string that lives as long as this turn of the loop, so it must be used
    // during the call and not kept.
    VEK_WARN("hooks: installed though their rows say null: %s", name.c_str());
  }
#else
  (void)missionSetUp;
#endif
}

}  // namespace app_detail
