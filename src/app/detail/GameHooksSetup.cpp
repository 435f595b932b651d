#include "app/detail/GameHooksSetup.h"
#include "app/detail/FirstPersonHooksSetup.h"
#include "app/detail/LoadDisplayHooksSetup.h"
#include "app/detail/TestNetRecords.h"

#include "ai/AIUtil.h"
#include "ai/agents/UnitHoldAgent.h"
#include "ai/helpers/InterruptHelper.h"
#include "core/VuvCommandConsole.h"
#include "port/BXSystemInfo.h"
#include "render/VuvAutoSettings.h"
#include "render/pcVuvDeviceEnumerator.h"
#include "rules/StatsManager.h"
#include "core/VekError.h"
#include "ui/EndDisplay.h"
#include "ui/LoadDisplay.h"
#include "net/game/NetMatch.h"
#include "net/transport/NetSetup.h"
#include "rules/PlayerStats.h"
#include "rules/PlanetaryBonusManager.h"
#include "render/VuvCamera.h"
#include "render/SKRenderer.h"
#include "props/EntityHologram.h"
#include "collision/CollisionModel.h"
#include "render/VuvSceneObject.h"
#include "render/VuvDebug.h"
#include "entity/EntityGeometry.h"
#include "props/EntityProp.h"
#include "entity/EntitySoldier.h"
#include "view/FirstPerson.h"
#include "script/LuaScript.h"
#include "core/Thread.h"
#include "app/ShellLoop.h"
#include "app/FrameUpdate.h"
#include "ai/PlayerController.h"
#include "ai/SquadCommands.h"
#include "app/CommandLine.h"
#include "app/CommandLineSettings.h"
#include "app/LoadUtil.h"
#include "core/VekChunkFormat.h"
#include "core/VekHash.h"
#include "app/PlayerProfile.h"
#include "app/GameState.h"
#include "app/GuiManager.h"
#include "app/Skarnel.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "core/VekRandom.h"
#include "core/VekUnicode.h"
#include "effects/EffectHooks.h"
#include "effects/GodrayManager.h"
#include "effects/entities/GodrayClass.h"
#include "effects/ScreenFilterEffect.h"
#include "effects/ScreenTransition.h"
#include "entity/AnimationClock.h"
#include "entity/Controllable.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/GameObject.h"
#include "entity/MountedTurret.h"
#include "entity/PassengerSlot.h"
#include "entity/GameHooks.h"
#include "net/game/AtleastOnce.h"
#include "net/game/NetGame.h"
#include "net/game/NetPredict.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetSetup.h"
#include "rules/PlayerPrefs.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "rules/TriggerRegionManager.h"
#include "rules/VoiceOverManager.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/GameChat.h"
#include "sound/TriggerSoundRegion.h"
#include "sound/snd/SndEngine.h"
#include "sound/GameSound.h"
#include "sound/Music.h"
#include "ui/SpawnDisplay.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "ui/CaptureDisplay.h"
#include "ui/ChatMessageDisplay.h"
#include "ui/VuvMovie.h"
#include "ui/MapDisplay.h"
#include "ui/MessageDisplay.h"
#include "ui/PauseMenu.h"
#include "ui/QOSDisplay.h"
#include "ui/ScopeDisplay.h"
#include "ui/SquadCommandGroup.h"
#include "ui/StatusDisplay.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/UIHooks.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "script/LuaHelper.h"
#include "vehicle/EntityDroid.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityGorvak.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityWalker.h"
#include "vehicle/VehicleDelivery.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/DeathCamera.h"
#include "view/Trackable.h"
#include "view/rumble/RumbleRegionManager.h"
#include "world/SkyDome.h"
#include "world/entities/GrassPatchClass.h"
#include "world/entities/LeafPatchClass.h"
#include "view/input/InputHooks.h"
#include "view/input/RawControllerInputs.h"
#include "view/input/SKInputManager.h"
#include "world/ClientWorld.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"

#include "platform/PlatformAudio.h"
#include "platform/PlatformProcess.h"
#include "port/BXCoreAudio.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Voice chat's microphone, open while a participant captures.
std::unique_ptr<PlatformAudioCapture> gMicrophone;
// The file standing in for the microphone, or null.
const char* VoiceStandIn() {
  const char* file = std::getenv("KORVALEN_VOICE_CAPTURE");
  return file && *file ? file : nullptr;
}
// KORVALEN_VOICE_HEARD names a file that receives a copy of the voice this machine plays
// (interleaved stereo floats at 44100 Hz, the machine's byte order): the loopback test reads it.
std::FILE* VoiceHeardCopy() {
  static std::FILE* file = [] {
    const char* name = std::getenv("KORVALEN_VOICE_HEARD");
    return name && *name ? std::fopen(name, "wb") : nullptr;
  }();
  return file;
}

// Alone, local players are the first slots, one per view. In a network game this machine's
// players sit in the session's slots (a client's first player is rarely slot 0): the session
// maps them to their controllers; every other slot is played elsewhere.
int LocalJoystick(int player) {
  if (NetGameNetworkingEnabled()) return NetComm::GetJoystickIndex(player);
  return player >= 0 && player < Skarnel::mNumCameras ? player : -1;
}

// The unit a character is seen by: his remote unit, else his vehicle, else his own unit.
GameObject* SeenBody(const Character* c) {
  if (c == nullptr) return nullptr;
  if (c->GetRemote() != nullptr) return c->GetRemote();
  const Controllable* unit = c->GetVehicle() ? c->GetVehicle() : c->GetUnit();
  return unit ? const_cast<Controllable*>(unit)->GetGameObject() : nullptr;
}

// Where a unit's eyes are: each kind of unit keeps its own eye point. A unit of another kind
// is looked at a head's height over its origin.
bool UnitEyePoint(const Controllable& unit, VekVector3& eye) {
  if (const auto* soldier = dynamic_cast<const EntitySoldier*>(&unit)) {
    eye = soldier->GetEyePoint();
  } else if (const auto* flyer = dynamic_cast<const EntityFlyer*>(&unit)) {
    eye = flyer->GetEyePoint();
  } else if (const auto* hover = dynamic_cast<const EntityHover*>(&unit)) {
    eye = hover->GetEyePoint();
  } else if (const auto* walker = dynamic_cast<const EntityWalker*>(&unit)) {
    eye = walker->GetEyePoint();
  } else if (const auto* gorvak = dynamic_cast<const EntityGorvak*>(&unit)) {
    eye = gorvak->GetEyePoint();
  } else if (const auto* droid = dynamic_cast<const EntityDroid*>(&unit)) {
    eye = droid->GetEyePoint();
  } else if (const auto* turret = dynamic_cast<const MountedTurret*>(&unit)) {
    eye = turret->GetEyePoint();
  } else if (const auto* seat = dynamic_cast<const PassengerSlot*>(&unit)) {
    eye = seat->GetEyePoint();
  } else {
    const GameObject* body = const_cast<Controllable&>(unit).GetGameObject();
    if (body == nullptr) return false;
    eye = body->GetMatrix().GetTranslation() + VekVector3{0.0f, 1.5f, 0.0f};
  }
  return std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z);
}

// The AI camera: a step request ("ai.camup", "ai.camdown") switches it on; on, each request
// steps the camera's character index through the two sides (at most 101 steps) to the next
// character whose unit the AI debug filter shows; "ai.cam" -1 returns the view to its own
// player and switches it off.
Trackable* AICameraCandidate(int view) {
  int32_t& mode = AIUtil::gAICamMode;
  int32_t& side = AIUtil::gAICamTeam;
  int32_t& index = AIUtil::gAICamIndex;
  if ((AIUtil::gAICamUp || AIUtil::gAICamDown) && mode == 0) mode = 1;
  const auto count = [](int t) {
    const Team* team = TeamManager::GetTeam(t);
    return team ? team->GetCharacterCount() : 0;
  };
  const auto at = [](int t, int i) {
    const Team* team = TeamManager::GetTeam(t);
    return team ? team->GetCharacter(i) : nullptr;
  };
  const Character* c = nullptr;
  if (mode > 0) {
    for (const int direction : {1, -1}) {
      bool& request = direction > 0 ? AIUtil::gAICamUp : AIUtil::gAICamDown;
      if (!request) continue;
      for (int tries = 0; tries < 101; ++tries) {
        index += direction;
        if (direction > 0 && index >= count(side)) {
          side = side >= 2 ? 1 : side + 1;
          index = 0;
        } else if (direction < 0 && index < 0) {
          side = side <= 1 ? 2 : side - 1;
          index = count(side) - 1;
        }
        GameObject* body = SeenBody(at(side, index));
        if (body != nullptr && AIUtil::IsDebugOutputVisible(uint32_t(body->GetGameObjectType()))) {
          break;
        }
      }
      request = false;
    }
    if (index >= 0) c = at(side, index);
  } else if (mode < 0) {
    const SpawnManager* spawns = SpawnManager::Instance();
    c = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(view)) : nullptr;
    mode = 0;
  }
  if (c == nullptr) return nullptr;
  if (c->GetVehicle() != nullptr && c->GetVehicle()->GetTrackable() != nullptr) {
    return c->GetVehicle()->GetTrackable();
  }
  return c->GetUnit() ? c->GetUnit()->GetTrackable() : nullptr;
}

// The side of the player that local view 0 or 1 shows, -1 when that view has no player.
int LocalPlayerTeam(int view) {
  if (view < 0 || view >= Skarnel::mNumCameras) return -1;
  const SpawnManager* spawns = SpawnManager::Instance();
  const Character* player = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(view)) : nullptr;
  return player ? player->GetTeamIndex() : -1;
}

// The player's options the game reads: heroes, the experience's difficulty.
void InstallOptionHooks() {
  // A network game's heroes option; alone, the current profile's, unless the battle keeps to
  // historical or metagame rules.
  PlanetaryBonusManager::sHeroesEnabled = [] {
    if (NetGameNetworkingEnabled()) return netHeroesEnabled;
    const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    return profile != nullptr && profile->game.heroes != 0 && !Skarnel::mbHistoricalRules &&
           !Skarnel::mbMetagameRules;
  };
  // The difficulty of the first local player's preferences (the experience scales with it).
  PlayerStats::sDifficulty = [] {
    const PlayerPrefs::OnePrefs* prefs = PlayerPrefs::GetRecord(PlayerPrefs::FindByViewport(0));
    return prefs != nullptr ? std::clamp(prefs->difficulty, 1, 3) : 2;
  };
  // A human's running score on the host goes to his destination's record (a network player's
  // slot is his character's), from where the pings carry the kills to every machine.
  PlayerStats::sScoreHook = [](int player, PlayerStats::Score what, int value) {
    switch (what) {
      case PlayerStats::kScoreKills: NetComm::SetPLKills(player, value); break;
      case PlayerStats::kScoreDeaths: NetComm::SetPLDeaths(player, value); break;
      case PlayerStats::kScorePostPoints: NetComm::SetPLCommandPostPoints(player, value); break;
    }
  };
}

// The views the props and soldiers are drawn in: the camera of the view being drawn, and the
// cameras' views with their icon flags ("build" holograms show where the repair tool is out).
void InstallViewHooks() {
  EntitySoldier::sViewCameraHook = [](VekMatrix& camera, float& nearPlane) {
    const CameraManager& cameras = CameraManager::Instance();
    if (cameras.GetNumCameras() <= 0) return false;
    const VuvCamera& view = cameras.GetViewCamera(cameras.GetCameraIdForView(SKRenderer::GetCurrentViewport()));
    camera = view.GetMatrix();
    nearPlane = view.GetNear();
    return true;
  };
  EntityHologram::sCameraQuery = [](int camera, EntityHologram::ViewCamera& out) {
    const CameraManager& cameras = CameraManager::Instance();
    if (camera < 0 || camera >= std::min(cameras.GetNumCameras(), int(CameraManager::kMaxViews))) return false;
    out.renderView = cameras.GetRendererView(camera);
    out.flags = cameras.GetIconVisibility(camera);
    return true;
  };
  EntityHologram::sCameraIdForView = [](uint32_t view) {
    const CameraManager& cameras = CameraManager::Instance();
    return cameras.GetNumCameras() > 0 ? cameras.GetCameraIdForView(view) : -1;
  };
}

// What the cameras ask of the game, the collision world and the spine.
// Effect instances exist only where a player sees them: never in a host's world.
void InstallEffectHooks() {
  EffectHooks::isNetworkPlay = NetGameNetworkingEnabled;
  EffectHooks::isClientWorld = NetGame::IsClientWorld;
  EffectHooks::addSinkRegion = TriggerRegionManager::AddSinkRegion;
  GodrayManager::sClassMaker = GodrayClass::MakeFromEffects;
}

// Where sounds may start: the spine's state and match, the network session and its worlds.
void InstallSoundHooks() {
  GameSoundHooks::isShell = [] { return GameState::GetState() == GameState::kShellHash; };
  GameSoundHooks::isGameOver = [] { return Skarnel::IsGameOver(); };
  GameSoundHooks::networkActive = NetGameNetworkingEnabled;
  GameSoundHooks::isDedicated = [] { return !netIsClient; };
  GameSoundHooks::networkEnabled = [] { return netEnabled; };
  GameSoundHooks::reloadSoundConfig = [] {
    // The sound configuration chunks of the core level only.
    static constexpr uint32_t kSoundChunks[] = {0x5E262256u, vek::chunk::MakeTag("snd_")};
    return LoadUtil::ReadDataFile("core.lvl", kSoundChunks, 2);
  };
  GameSoundHooks::inClientWorld = NetGame::IsClientWorld;
  GameSoundHooks::isLocalTurn = [] { return netIsLocalTurn; };
  GameSoundHooks::waterHeight = VuvWater::GetWaterHeight;
  GameSoundHooks::updateDelayedSounds = Lua_Callbacks::UpdateDelayedSounds;
  GameSoundHooks::initDelayedSounds = Lua_Callbacks::InitDelayedSounds;
  GameSoundHooks::profileSpeakerConfig = []() -> uint8_t* {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    return profile && profile->inUse ? &profile->sound.speakerConfig : nullptr;
  };
  // Voice chat: configuration messages go out only in network play, connected to the host
  // (the transport's first host destination), to a player who is playing; a participant's team
  // is its player's character's; the settings' voice switch.
  Chat::ConfigTransport::canSchedule = [](int player) {
    return NetGameNetworkingEnabled() && NetComm::IsConnected(NetComm::kHostBase) && NetGame::IsPlaying(player, true);
  };
  // Their resend delays are drawn from the network game's generator.
  Chat::ConfigTransport::netRandom = NetSetup::DrawRandom;
  PlayerChat::characterTeam = [](int slot) {
    const SpawnManager* spawns = SpawnManager::Instance();
    const Character* player = spawns ? spawns->FindPlayer(slot) : nullptr;
    return player ? player->GetTeamIndex() : -1;
  };
  // A file named by KORVALEN_VOICE_CAPTURE stands in for the microphone (raw 16-bit mono
  // samples at 8 kHz); whoever gives one talks, so his voice switch counts as on.
  PlayerChat::voiceEnabled = [] { return g_EnableVoice || VoiceStandIn() != nullptr; };
  PlayerChat::captureOpen = [](bool on) {
    // Opened afresh each time: a device that went away may be back.
    gMicrophone.reset();
    if (!on) return false;
    const char* file = VoiceStandIn();
    gMicrophone = file ? PlatformAudioCapture::OpenFile(file) : PlatformAudioCapture::OpenDevice();
    return gMicrophone != nullptr;
  };
  PlayerChat::captureRead = [](int16_t* out, uint32_t max) { return gMicrophone ? gMicrophone->Read(out, max) : -1; };
  PlayerChat::playVoice = [](const float* interleaved, uint32_t frames) {
    gGraph.AddAfterMix(interleaved, frames);
    if (std::FILE* copy = VoiceHeardCopy()) {
      std::fwrite(interleaved, sizeof(float) * 2, frames, copy);
      std::fflush(copy);
    }
  };
  PlayerChat::headsetConnected = [] {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile || !profile->inUse) return;
    profile->online.bytes132[2] = 0;
    profile->online.ApplySettings();
  };
}
// The free camera's collision view: what the view's line meets, and the shapes of what it hit.
float FreeCameraCollisionView(const VekVector3& origin, const VekVector3& direction, float length, bool drawModel,
                              bool drawSphere, VekVector3& normal, bool& hitObject) {
  CollisionObject* hit = nullptr;
  const float f = CollisionManager::RayHit(origin, direction, length, hit, &normal, nullptr, 0, 0, false);
  hitObject = hit != nullptr;
  if (hit == nullptr) return f;
  if (drawModel && hit->GetCollisionModel() != nullptr) {
    hit->GetCollisionModel()->Render(hit->GetMatrix(), hit->GetPose(), CollisionMask(0xFFFFFFFFu));
    VuvDebug::DrawAABB(VekBox(hit->GetAABBMin(), hit->GetAABBMax()), VuvColor::WHITE);
  }
  const Entity* entity = hit->GetEntity();
  const bool shaped = entity != nullptr && (entity->IsRtti(EntityProp::rttiHashEntityProp) ||
                                            entity->IsRtti(EntityGeometry::rttiHashEntityGeometry));
  const auto* scene = shaped ? dynamic_cast<const VuvSceneObject*>(entity) : nullptr;
  if (drawSphere && scene != nullptr) {
    VuvDebug::DrawSphere(scene->GetRenderPos(), scene->GetRenderRadius(), VuvColor(0, 255, 0, 128));
    if (const VekBox* box = scene->GetBBox()) {
      const VekMatrix& m = scene->GetBBoxMatrix();
      const auto corner = [&](int i) {
        return m.ApplyTransform(VekVector3{(i & 1) ? box->max.x : box->min.x, (i & 2) ? box->max.y : box->min.y,
                                           (i & 4) ? box->max.z : box->min.z});
      };
      // The 12 edges: corners that differ in one coordinate.
      for (int i = 0; i < 8; ++i) {
        for (const int bit : {1, 2, 4}) {
          if ((i & bit) == 0) VuvDebug::DrawLine3D(corner(i), corner(i | bit), VuvColor(0, 0, 255, 128));
        }
      }
    }
  }
  return f;
}

void InstallCameraHooks() {
  CameraHooks::isNetworkPlay = NetGameNetworkingEnabled;
  CameraHooks::isClientWorld = NetGame::IsClientWorld;
  CameraHooks::joystickIndex = LocalJoystick;
  CameraHooks::localIndex = NetGame::GetLocalIndex;
  CameraHooks::playerCount = [] { return int(Skarnel::mNumCameras); };
  CameraHooks::rayHit = [](const VekVector3& from, const VekVector3& to, const GameObject* ignore,
                           bool ordnanceOnly) {
    CollisionObject* hit = nullptr;
    return CollisionManager::RayHit(from, to, hit, nullptr, ignore ? &ignore : nullptr,
                                    ignore ? 1 : 0, 0x48, ordnanceOnly);
  };
  CameraHooks::collisionView = FreeCameraCollisionView;
  CameraHooks::objectMatrix = [](const GameObject* o) { return VekMatrix(o->GetMatrix()); };
  CameraHooks::objectVelocity = [](const GameObject* o) { return VekVector3(o->GetVelocity()); };
  CameraHooks::objectAlive = [](const GameObject* o) { return o->IsAlive(); };
  CameraHooks::systemDeltaTime = [] { return Skarnel::sSystemDeltaTime; };
  CameraHooks::missionDeltaTime = [] { return Skarnel::sDeltaTime; };
  CameraHooks::isGameOver = Skarnel::IsGameOver;
  CameraHooks::isScoped = ScopeDisplay::IsScoped;
  CameraHooks::centreSpeakerOption = [] { return gCommandLine.GameSoundEngine.gCentreSpeakerEnhancement; };
  CameraHooks::rumbleRegionsUpdate = RumbleRegionManager::Update;
  CameraHooks::checkForRumble = RumbleRegionManager::CheckForRumble;
  CameraHooks::triggerSounds = [](const GameObject* unit, const VekVector3& position) {
    const Controllable* controllable = unit->GetControllable();
    const Character* character = controllable ? controllable->GetCharacter() : nullptr;
    const Team* team = character ? TeamManager::GetTeam(character->GetTeamIndex()) : nullptr;
    if (team == nullptr) return;
    int count = 0, start = 0;
    float countdown = 0.0f;
    team->GetReinforcements(&count, &start, &countdown);
    const float ratio = start != 0 ? float(count) / float(start) : 0.0f;
    TriggerSoundRegion::Update(team->GetSideCode(), ratio, &position);
  };
  CameraHooks::isFrameLocked = [] { return gCommandLine.netFrameLock; };
  // Between two turns of a network game the views blend the cameras of both turns.
  CameraHooks::turnRatio = NetGame::GetTurnRatio;
  CameraHooks::isDemoMode = [] { return gDemoMode; };
  CameraHooks::startTransition = [](int index, int kind) {
    ScreenTransition::SetTransition(index, ScreenTransition::TransitionType(kind));
  };
  CameraHooks::demoCandidate = []() -> Trackable* {
    Trackable* candidate = nullptr;
    for (int i = 0; i < 5; ++i) {
      const Team* team = TeamManager::GetTeam(1 + int(VekRandom::_Global.GetUInt32() & 1u));
      const Character* c = team ? team->GetRandomLiveCharacter() : nullptr;
      if (c == nullptr) continue;
      Trackable* vehicle = c->GetVehicle() ? c->GetVehicle()->GetTrackable() : nullptr;
      if (vehicle != nullptr) return vehicle;
      if (c->GetUnit() && c->GetUnit()->GetTrackable()) candidate = c->GetUnit()->GetTrackable();
    }
    return candidate;
  };
  CameraHooks::aiCameraCandidate = AICameraCandidate;
  CameraHooks::flyHeights = [](float& minHeight, float& maxHeight) {
    minHeight = AIUtil::gMinFlyHeight;
    maxHeight = AIUtil::gMaxFlyHeight;
    return true;
  };
  CameraHooks::damageObject = [](GameObject* body, float amount, float& health, float& shield) {
    // On a network client the host decides damage: the console's does nothing there.
    if (NetGame::IsClient()) return false;
    if (amount != 0.0f) {
      DamageDesc desc;  // no owner, every multiplier 1.0
      desc.damage = amount;
      body->ApplyDamage(desc, ~0u);
    }
    health = body->GetCurHealth();
    shield = body->GetCurShield();
    return true;
  };
  DeathCamera::sOwnCharacter = [](const Trackable* object) -> const Character* {
    const Controllable* unit = object->GetControllable();
    return unit ? unit->GetCharacter() : nullptr;
  };
  // The killer's unit (his vehicle first), looked at in the eyes.
  DeathCamera::sKillerEyePoint = [](const Character* killer, VekVector3& eye) {
    const Controllable* unit = killer->GetVehicle() ? killer->GetVehicle() : killer->GetUnit();
    return unit != nullptr && UnitEyePoint(*unit, eye);
  };
}

// What the input layer, the cameras and the game ask of the player's input.
void InstallInputHooks() {
  CameraHooks::freeCameraInputs = [](int view, FreeCameraInputs& out) {
    if (view < 0 || view >= SKInputManager::kSlotCount) return false;
    const ProcessedInputs& move = *SKInputManager::GetPlayerInputs(view);
    const GUIInputs& gui = *SKInputManager::GetPlayerGuiInputs(view);
    const RawControllerInputs& raw = *SKInputManager::GetPlayerJoystick(view);
    out.strafe = move.axes[0];
    out.throttle = move.axes[1];
    out.mouseX = raw.mCurrent[64];
    out.mouseY = raw.mCurrent[65];
    out.up = gui.processed[GUIInputs::kHeld1];
    out.down = gui.processed[GUIInputs::kHeld2];
    for (int i = 0; i < 4; ++i) out.speed[i] = gui.processed[GUIInputs::kCameraMoveFaster + i];
    return true;
  };
  GameHooks::isMouseMode = NetGame::IsMouseMode;
  InputHooks::showChatLine = [](bool on, int chatMode) { ChatMessageDisplay::Show(on, chatMode); };
  InputHooks::setChatLine = [](const uint16_t* text, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    ChatMessageDisplay::AddMessage(text, VuvColor(r, g, b, a));
  };
  InputHooks::isPaused = PauseMenu::IsShowing;
  InputHooks::isGameOver = Skarnel::IsGameOver;
  InputHooks::isAttractMode = [] { return gAttractMode; };
  // The game's rumble requests go to the input manager's front end, by player.
  GameHooks::rumble = [](int player, const float (&v)[6]) {
    SKInputManager::SetConstantRumble(player, v[0], v[1], v[2], v[3], v[4], v[5]);
  };
  GameHooks::rumbleFade = [](int player, const float (&v)[6]) {
    SKInputManager::SetRumble(player, v[0], v[1], v[2], v[3], v[4], v[5]);
  };
  GameHooks::rumbleAndDecay = [](int player, const float (&v)[8]) {
    SKInputManager::SetRumbleAndDecay(player, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  };
  GameHooks::rumbleEnvelope = [](int player, const float (&v)[8]) {
    SKInputManager::SetRumble(player, RumbleDesc{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
  };
  GameHooks::stopIntermittentRumble = SKInputManager::StopIntermittentRumble;
  // The interface scripts mark a slider or list box being dragged by the mouse with a table
  // in one of two globals.
  InputHooks::isMouseDragging = [] {
    lua_State* L = GuiManager::sState;
    if (!L) return false;
    bool dragging = false;
    for (const char* name : {"gMouseListBoxSlider", "gMouseOverHorz"}) {
      lua_getglobal(L, name);
      dragging = lua_istable(L, -1);
      lua_pop(L, 1);
      if (dragging) break;
    }
    return dragging;
  };
  SKInputManager::sReadAllControllers = [] { return GuiManager::mReadAllControllers; };
  // The player controller hands the kind of unit its player drives to his slot's raw inputs,
  // whose bindings of that mode apply from the next read; not while his pause menu is open.
  PlayerController::Hooks controller = PlayerController::GetHooks();
  controller.setInputScheme = [](int joystick, int scheme) {
    if (joystick < 0 || joystick >= SKInputManager::kSlotCount) return;
    if (scheme < 0 || scheme >= RawControllerInputs::kModeCount) return;
    SKInputManager::GetPlayerJoystick(joystick)->mInputMode = scheme;
  };
  controller.isPauseMenuOpen = [](int) { return PauseMenu::IsShowing(); };
  // Alone, the current profile's auto-aim option aims for the player (a network game has its
  // session's option instead).
  controller.profileAutoAim = [] {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    return profile != nullptr && profile->game.autoAim != 0;
  };
  PlayerController::SetHooks(controller);
}

}  // namespace

// The sky's entity grid: classes by name hash, built as unnamed world instances.
static SkyEntityHooks gSkyEntityHooks{
    [](uint32_t classHash) { return EntityClass::Find(classHash) != nullptr; },
    [](uint32_t classHash, const VekMatrix& matrix) {
      if (EntityClass* entityClass = EntityClass::Find(classHash)) {
        EntityDesc desc;
        desc.matrix = matrix;
        entityClass->Build(desc);
      }
    },
    // Scattered props take grass and leaf types only.
    [](uint32_t classHash) -> PropPatchType* {
      EntityClass* entityClass = EntityClass::Find(classHash);
      if (entityClass == nullptr) return nullptr;
      if (entityClass->IsRtti(GrassPatchClass::rttiHashGrassPatchClass)) return static_cast<GrassPatchClass*>(entityClass);
      if (entityClass->IsRtti(LeafPatchClass::rttiHashLeafPatchClass)) return static_cast<LeafPatchClass*>(entityClass);
      return nullptr;
    }};

// The in-game screens' questions to the mission loop and the screen manager.
void InstallInterfaceHooks() {
  UIHooks::pauseSimulation = Skarnel::Pause;
  UIHooks::resumeSimulation = Skarnel::Resume;
  UIHooks::isSimulationPaused = [] { return Skarnel::sPauseMode; };
  UIHooks::isGameOver = Skarnel::IsGameOver;
  UIHooks::setFreeMode = Skarnel::SetFreeMode;
  UIHooks::missionTime = Skarnel::GetMissionTime;
  UIHooks::recordResult = [](bool team1Won) {
    Skarnel::mTeam1WonLastGame = team1Won;
    Skarnel::mLastGameResultsValid = true;
  };
  UIHooks::canSwitchSides = [] { return Skarnel::mbCanSwitchSides; };
  UIHooks::metagameRules = [] { return Skarnel::mbMetagameRules; };
  UIHooks::attractMode = [] { return gAttractMode; };
  UIHooks::pushScreen = [](int viewport, const char* name, int argument) {
    if (viewport >= 0 && viewport < GuiManager::kInstanceCount) {
      GuiManager::Get(viewport).PushScreen(name, argument, argument);
    }
  };
  UIHooks::popScreen = [](int viewport) {
    if (viewport >= 0 && viewport < GuiManager::kInstanceCount) GuiManager::Get(viewport).PopScreen(nullptr);
  };
  UIHooks::skipScreenInputs = [](int viewport, int frames) {
    if (viewport >= 0 && viewport < GuiManager::kInstanceCount) GuiManager::Get(viewport).SetIgnoreInputs(frames);
  };
  UIHooks::currentScreen = [](int viewport) {
    return viewport >= 0 && viewport < GuiManager::kInstanceCount
               ? GuiManager::Get(viewport).GetCurrentScreenName()
               : "";
  };
  UIHooks::hasScreen = [](const char* name) {
    lua_State* L = GuiManager::sState;
    if (L == nullptr || name == nullptr) return false;
    lua_getglobal(L, name);
    const bool table = lua_istable(L, -1);
    lua_pop(L, 1);
    return table;
  };
  UIHooks::callScript = [](const char* function, float value) {
    if (GuiManager::sState) LuaHelper::CallGlobalProc(GuiManager::sState, function, value);
  };
}

void InstallGameHooks() {
  InstallCameraHooks();
  InstallFirstPersonHooks();
  InstallLoadDisplayHooks();
  InstallInterfaceHooks();
  InstallSoundHooks();
  SkyEntityHooks::sInstalled = &gSkyEntityHooks;
  InstallInputHooks();
  InstallEffectHooks();
  InstallOptionHooks();
  InstallViewHooks();
  VuvTerrain::InstallCollisionHooks();
  VuvTerrain::InstallRenderHook();
  VehicleDelivery::Install();
  VuvInterfaceScreen::InstallRenderHooks();
  VuvMovie::InstallRenderHook();  // after the interface's: it adds the movie to them
  NetGame::InstallGameHooks();
  app_detail::InstallTestNetRecordHook();
  // The host world of a network game runs on its turns: its time is theirs, the same on every
  // machine that simulates it (a replica host keeps in step with the primary's), where this
  // machine's clock would time its AI's choices by when its own load ended.
  GameHooks::missionTime = [] {
    if (NetGameNetworkingEnabled() && !NetGame::IsClientWorld()) {
      return float(NetGame::GetTurnNumber()) * netSecondsPerTurn;
    }
    return Skarnel::GetMissionTime();
  };
  GameHooks::isGameOver = Skarnel::IsGameOver;
  GameHooks::isInvincible = [] { return Skarnel::gInvincible; };
  GameHooks::isUnlimitedAmmo = [] { return Skarnel::gUnlimitedAmmo; };
  // The session's protection: the command line's "/spawn" on a host, the host's own setting
  // once his launch message has reached a client or a replica host.
  GameHooks::spawnInvincibility = [] { return gSpawnInvicibility; };
  // An empty profile slot holds no option: its zeros would turn friendly fire off, and the
  // session's rule holds instead.
  GameHooks::profileTeamDamage = [] {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(0);
    return profile && profile->inUse ? static_cast<int>(profile->game.teamDamage) : -1;
  };
  GameHooks::isSmallSoldierMode = [] { return gMidgetTime; };
  GameHooks::isSpawnScreenShown = [] {
    const SpawnDisplay* screen = SpawnDisplay::Instance(0);
    return screen != nullptr && screen->IsShown();
  };
  GameHooks::joystickIndex = LocalJoystick;
  // A controller's view is its index: the flash goes over that view in the game's red through
  // the "white" mask, without fade-in.
  GameHooks::hitFlash = [](int joystick, float duration, float fadeOut, int alpha) {
    VuvColor colour = VuvColor::VUV;
    colour.a = static_cast<uint8_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
    ScreenFilterEffect::TimedFilter(joystick, duration, 0.0f, fadeOut, colour, VekHash("white").Get());
  };
  NetGame::sJoystickIndexHook = LocalJoystick;
  NetGame::FrameHooks frame;
  frame.localInputs = [](int controller) -> const ProcessedInputs* {
    return SKInputManager::GetPlayerInputs(controller);
  };
  // Each local player's own menu and camera: a split screen's other player plays on.
  frame.isMoveBlocked = [](int controller) {
    return PauseMenu::IsPaused(controller) || CameraManager::Instance().IsFreeLook(controller);
  };
  frame.quitRequested = [] { return Skarnel::sQuitRequested; };
  frame.requestQuit = [] { Skarnel::sQuitRequested = true; };
  frame.isGameOver = Skarnel::IsGameOver;
  frame.setTurnDelta = [](float seconds) { Skarnel::sDeltaTime = seconds; };
  frame.showCapture = [](int controller, const CaptureDisplayRecord& record) {
    if (CaptureDisplay* display = CaptureDisplay::Instance(controller)) {
      display->ApplyRecord(int(record.kind), int(record.team), int(record.contesting), record.ratio);
    }
  };
  frame.spawnCountdown = SpawnDisplay::NetCountdown;
  frame.showSpawnCountdown = [](uint32_t turn, float seconds) {
    if (SpawnDisplay* screen = SpawnDisplay::Instance(0)) screen->SetCountdown(turn, seconds);
  };
  frame.profileFirstPerson = [] {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    return profile ? static_cast<int>(profile->game.firstPerson != 0) : -1;
  };
  frame.profileSensitivity = [] {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    const int setting = profile ? int(profile->game.joystickSensitivity[0]) : 5;
    return setting == 0 || setting > 10 ? 5 : setting;  // 0 reads as 5
  };
  frame.stopAllRumble = SKInputManager::StopAllRumble;
  NetGame::sFrameHooks = frame;
  // A network error's box, over the current screen (the mission's interface has one, as the
  // shell's does); its close marks the error as seen.
  NetSetup::SetErrorBoxHook([](const char* key, int level) {
    const uint16_t* text = LocalizeDB::Find(VekHash(key), false);
    return GuiManager::Get(GuiManager::mCurViewport).OpenError(level, text, nullptr, NetSetup::ErrorBoxClosed);
  });
  CameraHooks::isLastLocalTurn = [] { return netIsLastLocalTurn; };
  GameHooks::localize = [](uint32_t key) { return LocalizeDB::Find(key, true); };
  GameHooks::localizeOrMarker = [](uint32_t key) { return LocalizeDB::Find(key, false); };
  GameHooks::worldFileName = LoadUtil::GetWorldFileName;
  GameHooks::mapChangeTeams = MapDisplay::ChangeTeams;
  GameHooks::mapAddTarget = MapDisplay::AddTargetAll;
  GameHooks::mapRemoveTarget = MapDisplay::RemoveTargetAll;
  GameHooks::mapAddPost = MapDisplay::AddPostAll;
  GameHooks::mapRemovePost = MapDisplay::RemovePostAll;
  GameHooks::netCheck = [](int kind, uint32_t player, float value, float tolerance) {
    switch (kind) {
      case 0: NetPredict::CheckPosition(player, value); break;
      case 1: NetPredict::CheckVelocity(player, value); break;
      case 2: NetPredict::CheckDirection(player, value); break;
      default: NetPredict::CheckValue(player, value, tolerance); break;
    }
  };
  GameHooks::profileFirstPerson = [](const char* name) {
    uint16_t wide[PlayerPrefs::kProfileNameSize];
    VekUnicode::ustrncnv(wide, name, PlayerPrefs::kProfileNameSize - 1);
    const PlayerProfile::tProfile* profile =
        PlayerProfile::GetProfile(PlayerProfile::FindByName(wide));
    return profile ? static_cast<int>(profile->game.firstPerson != 0) : -1;
  };
  GameHooks::isInsideAnyCamera = CameraManager::IsInsideAnyCamera;
  GameHooks::isToolTipAlive = ToolTipsDisplay::IsToolTipAlive;
  GameHooks::updateToolTipStatus = ToolTipsDisplay::UpdateToolTipStatus;
  GameHooks::closeToolTip = ToolTipsDisplay::CloseCurrentTipNow;
  GameHooks::weaponToolTip = ToolTipsDisplay::WeaponToolTip;
  // A controller's view is its index: a player who spawns leaves that view's pause menu.
  GameHooks::closePauseMenu = [](int joystick) {
    if (joystick < PauseMenu::kViews) PauseMenu::Instance(joystick)._SetPaused(false);
  };
  GameHooks::scopeZoomChanged = [](int joystick) {
    if (ScopeDisplay* scope = ScopeDisplay::Instance(joystick)) scope->ClearZooming();
  };
  // The tool tips' seen flags and mode live in the profile of view 0's player.
  ToolTipsDisplay::sProfileHook = [](ToolTipsDisplay::ProfileBytes& out) {
    const PlayerPrefs::OnePrefs* prefs = PlayerPrefs::GetRecord(PlayerPrefs::FindByViewport(0));
    if (prefs == nullptr || !prefs->hasProfile) return false;
    uint16_t wide[PlayerPrefs::kProfileNameSize];
    VekUnicode::ustrncnv(wide, prefs->profileName, PlayerPrefs::kProfileNameSize - 1);
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PlayerProfile::FindByName(wide));
    if (profile == nullptr) return false;
    out.seen = profile->online.toolTipsSeen;
    out.always = &profile->online.toolTipsOn;
    out.never = &profile->online.toolTipsAutomatic;
    out.record = profile;
    out.changed = [](void* record) { static_cast<PlayerProfile::tProfile*>(record)->UpdateProfCRC(); };
    return true;
  };
  // The quality icon shows only for a profile whose connection-quality option is on.
  QOSDisplay::sQualityOption = [] {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    return profile != nullptr && profile->online.bytes132[PlayerProfile::tOnlineOpt::kConnectionQuality] != 0;
  };
  GameHooks::setStatusRepairTool = StatusDisplay::SetRepairTool;
  GameHooks::damageArrow = StatusDisplay::ShowDamageDirection;
  // Kills and deaths become game messages; the lines reach the views' message displays.
  Character::sMessageHook = [](int kind, const Character* victim, const Character* killer, const EntityClass* entity,
                               const WeaponClass* weapon, int killerTeam) {
    SpawnManager* spawns = SpawnManager::Instance();
    NetGame::CreateEvent_Message(static_cast<NetGame::MessageType>(kind), victim, killer,
                                 const_cast<EntityClass*>(entity), const_cast<WeaponClass*>(weapon),
                                 spawns ? spawns->GetTeamPtr(killerTeam) : nullptr, nullptr);
  };
  // Posts captured and lost become game messages too (their voice-overs the post plays itself).
  CommandPost::sMessageHook = [](int type, int playerIndex, int team, const CommandPost* post) {
    SpawnManager* spawns = SpawnManager::Instance();
    if (spawns == nullptr) return;
    NetGame::CreateEvent_Message(static_cast<NetGame::MessageType>(type), spawns->FindPlayer(playerIndex), nullptr,
                                 nullptr, nullptr, spawns->GetTeamPtr(team), const_cast<CommandPost*>(post));
  };
  NetGame::sMessageLineHook = [](int view, const uint16_t* text, VuvColor colour) {
    if (MessageDisplay* display = MessageDisplay::Instance(view, 0)) display->AddMessage(text, colour);
  };
  // A spawn chosen on a network client goes to the host with the next move packet.
  SpawnDisplay::sNetSelectSpawn = [](int viewport, int team, int slot, CommandPost* post) {
    NetGame::SelectSpawn(viewport, team, slot, post);
  };
  // And a withdrawn one goes as the request's cancellation.
  SpawnDisplay::sNetCancelSpawn = NetGame::CancelSpawn;
  // Chat lines go to the first view's chat display.
  NetGame::sChatLineHook = [](const uint16_t* text, VuvColor colour) {
    if (MessageDisplay* display = MessageDisplay::Instance(0, 1)) display->AddMessage(text, colour);
  };
  // The character of a local view: none for a view this machine does not show (the index is a
  // view's, taken as unsigned: a negative one is none either).
  GameHooks::localCharacter = [](int viewport) -> Character* {
    if (viewport < 0 || viewport >= Skarnel::mNumCameras) return nullptr;
    SpawnManager* spawns = SpawnManager::Instance();
    return spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(viewport)) : nullptr;
  };
  SquadCommands::Hooks squad;
  squad.showOrder = [](int joystick, int context, int arrow) {
    if (SquadCommandGroup* group = StatusDisplay::GetSquadGroup(joystick))
      group->SetCommand(context, arrow);
  };
  SquadCommands::SetHooks(squad);
  CollisionManager::sObjectListedHook = TeamManager::AddObject;
  CollisionManager::sObjectUnlistedHook = TeamManager::RemoveObject;
  CollisionObject::sGameContactHook = Controllable::OnContact;
  AnimationClock::deltaTime = [] { return Skarnel::sDeltaTime; };
  AnimationClock::clientDeltaTime = [] { return Skarnel::sClientDeltaTime; };
  AnimationClock::turnNumber = NetGame::GetTurnNumber;
  AnimationClock::frameLock = [] { return gCommandLine.netFrameLock; };
  AIUtil::Hooks ai;
  ai.cameraDistanceSquared = [](const VekVector3& point) {
    const CameraManager& cameras = CameraManager::Instance();
    if (cameras.GetActiveCameraCount() == 0) return 3.4028235e38f;
    return SquaredLength(point - cameras.GetActiveCameraMatrix(0).GetTranslation());
  };
  // A network game's: the first local player's preference record; else the first local
  // profile's options. An empty profile slot holds none, and the preferences' default holds as
  // for a new profile.
  ai.difficulty = [] {
    if (NetGameNetworkingEnabled()) {
      const PlayerPrefs::OnePrefs* prefs = PlayerPrefs::GetRecord(PlayerPrefs::FindByViewport(0));
      return prefs != nullptr ? prefs->difficulty : int(gCommandLine.PlayerPrefs.gDefaultDifficulty);
    }
    const PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(0);
    if (profile == nullptr || !profile->inUse) return int(gCommandLine.PlayerPrefs.gDefaultDifficulty);
    return int(profile->game.difficulty);
  };
  ai.insideAnyCamera = CameraManager::IsInsideAnyCamera;
  ai.localPlayerTeam = LocalPlayerTeam;
  AIUtil::SetHooks(ai);
  VoiceOverManager::sLocalPlayerTeam = LocalPlayerTeam;
  VoiceOverManager::sMusicPlay = Music::PlayNamed;
  VoiceOverManager::sMusicStop = Music::StopNamed;
  // The end screen waits while the match's music still plays.
  EndDisplay::sMusicPlaying = [](uint32_t name) {
    const Music* music = Music::FindByHash(name);
    return music != nullptr && (music->GetState() == Music::kStarting || music->GetState() == Music::kPlaying);
  };
  // Decoration enters and leaves the client world through the network game's switch.
  ClientWorld::sEnter = NetGame::EnterClient;
  ClientWorld::sLeave = NetGame::LeaveClient;
  // The interrupt helper asks the game's rules.
  InterruptHelper::SetQuestions(InterruptHelper::RuleQuestions());
  // A random walk takes a new goal when its unit bumped into something: the path follower
  // keeps the side it steers round the obstacle until the unit is clear.
  UnitRandomAgent::sBumped = [](const Controllable* unit) {
    return unit != nullptr && unit->aiPushSide != 0;
  };
  // The online statistics' paths run outside a local-network session.
  StatsManager::sIsLAN = NetComm::IsLAN;
}

namespace {

// What the console's "hardware" prints: the display adapter the renderer found (0 where the
// port layer does not tell), and the processor clock the automatic settings measured, else the
// one the system reports.
void QueryHardware(VuvCommandConsole::HardwareInfo* info) {
  const auto& adapters = pcVuvDeviceEnumerator::GetAdapters();
  if (!adapters.empty()) {
    info->vendorId = adapters.front().vendorId;
    info->deviceId = adapters.front().deviceId;
  }
  if (VuvAutoSettings::GetProcessorSpeed() > 0) {
    info->processorMhz = VuvAutoSettings::GetProcessorSpeed();
    info->athlon = VuvAutoSettings::IsAthlonProcessor();
    info->athlonMhz = VuvAutoSettings::GetEffectiveProcessorSpeed();
  } else {
    info->processorMhz = int(std::min<uint32_t>(BXSystemInfo::GetCPUClockSpeed(), INT32_MAX));
  }
}

}  // namespace

void InstallProgramHooks() {
  // The scheduler asks the network game and runs the network pump between its lists.
  Thread::Hooks hooks;
  hooks.isNetworkEnabled = NetGameNetworkingEnabled;
  // A machine that shows a client world runs that world's local-turn list in its predicted
  // local turns: the shots, grenades and other turn tasks the client world activates live
  // there, and left unrun they never end and keep the blocks of pools both worlds share.
  hooks.isNetworkClient = [] { return netIsClient; };
  hooks.frameUpdate = FrameUpdate::Update;
  Thread::SetHooks(hooks);
  InstallGameHooks();

  // Scripts ask whether the shell runs; the "globals" script's camera paths go to the
  // first-person camera (both lists name the paths in one order).
  static_assert(int(LuaScript::kCamPathCount) == int(FirstPerson::kPathCount));
  static_assert(int(LuaScript::kLand) == int(FirstPerson::kLand));
  LuaScript::Hooks scriptHooks;
  scriptHooks.inShell = [] { return GameState::GetState() == GameState::kShellHash; };
  scriptHooks.setCamPath = [](LuaScript::CamPath path, const CamPathInfo& info) {
    FirstPerson::SetPath(FirstPerson::Path(path), &info);
  };
  // A long script load keeps the loading screen moving.
  scriptHooks.loadingFrame = [] {
    if (LoadDisplay* display = LoadDisplay::GetInstance()) display->Update();
  };
  LuaScript::SetHooks(scriptHooks);
  // A session's answer to a browser tells the sides' reinforcements of the running mission.
  NetMatch::sReinforcementsHook = [](int team) {
    const Team* side = GameState::GetState() == GameState::kMissionHash ? TeamManager::GetTeam(team) : nullptr;
    if (side == nullptr) return 300;
    int count = 0, start = 0;
    float countdown = 0.0f;
    side->GetReinforcements(&count, &start, &countdown);
    return count;
  };
  ShellLoop::InstallScriptHooks();
  VuvCommandConsole::SetHardwareQuery(QueryHardware);
  // The command line asks which program started this one (a launch from the matchmaking
  // client names it).
  CommandLineLaunchQueries launch;
  launch.launcherName = [] {
    static std::string name;
    name = PlatformProcess::ParentName();
    return name.c_str();
  };
  SetCommandLineLaunchQueries(launch);
}
