#include "app/PlayerProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/CommandLineSettings.h"
#include "app/GameState.h"
#include "app/detail/ProfileLayout.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "effects/ColorControl.h"
#include "effects/ParticleSystem.h"
#include "entity/Damageable.h"
#include "net/game/NetGame.h"
#include "render/VuvVideoConfig.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngine.h"
#include "ui/PauseMenu.h"
#include "ui/elements/LocalizeDB.h"
#include "view/input/SKInputManager.h"
#include "view/Tracker.h"

bool gMidgetTime = false;

PlayerProfile::tProfile PlayerProfile::mProfiles[PlayerProfile::kProfileCount];
int32_t PlayerProfile::mCurProfile = -1;
int32_t PlayerProfile::mNumMemoryProfiles = 0;

namespace {

constexpr uint32_t Hash16Of(const char16_t* text) {
  if (!text || !*text) return 0;
  uint32_t h = 0x811c9dc5u;
  for (; *text; ++text) {
    h ^= static_cast<uint16_t>(*text);
    h *= 16777619u;
  }
  return h;
}

// The highest speaker configuration the sound engine knows (7.1).
constexpr uint8_t kMaxSpeakerConfig = 7;

// Profile 0 under this name turns the small-soldier mode on.
constexpr uint32_t kMidgetNameHash = Hash16Of(u"Mokk");

// Copies at most 15 units of a name and clears the rest of the field.
void CopyName(uint16_t (&dst)[PlayerProfile::kNameUnits], const uint16_t* src) {
  std::memset(dst, 0, sizeof dst);
  if (!src) return;
  for (int i = 0; i < PlayerProfile::kNameUnits - 1 && src[i]; ++i) dst[i] = src[i];
}

// The live raw inputs of the pausing viewport's player slot.
RawControllerInputs* PausingViewportInputs() {
  return SKInputManager::GetPlayerJoystick(PauseMenu::mPausingViewport);
}

}  // namespace

// ---- tGameOpt

void PlayerProfile::tGameOpt::ResetToDefault() {
  flag0 = 1;
  rumble = 1;
  autoAim = 1;
  flags34[0] = flags34[1] = 0;
  heroes = 0;
  firstPerson = 1;
  metagameAllMaps = 0;
  difficulty = static_cast<uint8_t>(gCommandLine.PlayerPrefs.gDefaultDifficulty);
  teamDamage = 100;
  unlockables = 0;
  std::memset(cleared604, 0, sizeof cleared604);
}

bool PlayerProfile::tGameOpt::ResetBindings(int k) {
  if (k < 0 || k >= kBindingSets) return false;
  yFlip[k] = k == 2 ? 1 : 0;
  joystickSensitivity[k] = 5;
  mouseSensitivity[k] = 5.0f;
  if (const uint16_t* defaults = SKInputManager::GetDefaultBindingSet(k)) {
    std::memcpy(bindings[k], defaults, sizeof bindings[k]);
  }
  RawControllerInputs* live = PausingViewportInputs();
  static_assert(sizeof live->mBindings[0] == sizeof bindings[0], "one binding set each");
  std::memcpy(live->mBindings[k], bindings[k], sizeof bindings[k]);
  return true;
}

void PlayerProfile::tGameOpt::ApplySettings(int viewport) {
  if (!NetGameNetworkingEnabled()) Damageable::SetTeamDamageScale(teamDamage / 100.0f);
  for (int k = 0; k < kBindingSets; ++k) {
    if (joystickSensitivity[k] == 0) joystickSensitivity[k] = 5;
  }
  // A record whose viewport has no player slot on this platform has no controls to set.
  if (viewport < 0 || viewport >= SKInputManager::kSlotCount) return;
  RawControllerInputs* live = SKInputManager::GetPlayerJoystick(viewport);
  static_assert(sizeof live->mBindings == sizeof bindings, "three binding sets each");
  std::memcpy(live->mBindings, bindings, sizeof bindings);
  for (int k = 0; k < kBindingSets; ++k) {
    live->mPadSensitivity[k] =
        ConvertControllerScaleToRawScale(static_cast<char>(joystickSensitivity[k]));
    live->mFlipPitch[k] = yFlip[k] != 0;
    live->mMouseSensitivity[k] = std::exp2((mouseSensitivity[k] - 5.0f) / 5.0f);
  }
  SKInputManager::EnableRumble(viewport, rumble != 0);
  // The tracker's records are the players' slots: in a network game the viewport's player sits
  // in the session's slot, rarely slot 0.
  if (GameState::GetState() == GameState::kMissionHash) {
    Tracker::SetFirstPersonView(NetGame::GetLocalIndex(viewport), firstPerson != 0);
  }
}

// ---- tSoundOpt

void PlayerProfile::tSoundOpt::ResetToDefault() {
  volumeB = 7;
  volumeA = 10;
  volumeC = 8;
  uint32_t speakers = Snd::Engine::GetSpeakerConfig();
  speakerConfig = static_cast<uint8_t>(speakers ? speakers : 3);
  mixerConfig = 1;
  effectsOn = 0;
  volumeD = 10;
  bassManagement = 0;
  std::memset(cleared628, 0, sizeof cleared628);
}

void PlayerProfile::tSoundOpt::ApplySettings() {
  // Each change of the mixer configuration closes and opens the whole engine again; a value
  // from a file beyond the three there are changes nothing.
  if (mixerConfig != giCoreAudioMixerConfig && mixerConfig <= 2) {
    giNextCoreAudioMixerConfig = mixerConfig;
    GameSoundEngine::ChangeMixConfig(mixerConfig, effectsOn != 0);
  }
  if (speakerConfig != 0 && speakerConfig != Snd::Engine::GetSpeakerConfig()) {
    Snd::Engine::SetSpeakerConfig(speakerConfig);
    // The engine may have settled on another configuration; an engine that reports none
    // leaves the player's choice in place.
    if (uint32_t taken = Snd::Engine::GetSpeakerConfig()) speakerConfig = static_cast<uint8_t>(taken);
  }
  GameSoundEngine::UpdateBusGains(volumeA * 0.1f, volumeB * 0.1f, volumeC * 0.1f, volumeD * 0.1f);
  Snd::Engine::SetBassManagement(bassManagement == 1);
}

// ---- tOnlineOpt

void PlayerProfile::tOnlineOpt::ResetToDefault() {
  *this = tOnlineOpt{};
  byte3 = 255;
  static constexpr uint8_t kBytes132[9] = {1, 0, 6, 8, 0, 20, 1, 0, 1};
  std::memcpy(bytes132, kBytes132, sizeof bytes132);
}

void PlayerProfile::tOnlineOpt::ApplySettings() { g_EnableVoice = bytes132[kVoiceChat] != 0; }

// ---- tPCOpt

void PlayerProfile::tPCOpt::ResetToDefault() {
  *this = tPCOpt{};
  joystickEnabled = 1;
  screenWidth = 1024;
  screenHeight = 768;
  for (uint32_t& v : renderOptions.values) v = 2;
  for (uint8_t& f : renderOptions.flags) f = 1;
  for (float& l : renderOptions.levels) l = 0.5f;
  std::strcpy(joinAddress, "127.0.0.1");
}

void PlayerProfile::tPCOpt::ApplyPreLoadSettings() const {
  VuvRenderer::pcSetRenderOptions(renderOptions);
  // The command line has no size switch here; the record's size counts outside the shell.
  uint32_t width = 0, height = 0, msType = 0, msQuality = 0;
  if (GameState::GetState() != GameState::kShellHash && screenWidth && screenHeight) {
    width = screenWidth;
    height = screenHeight;
    msType = multisampleType;
    msQuality = multisampleQuality;
  }
  if (width && !VuvVideoConfig::VidMode_Usable(width, height, msType, msQuality)) {
    msType = msQuality = 0;
    if (!VuvVideoConfig::VidMode_Usable(width, height, 0, 0)) width = height = 0;
  }
  if (!width) {
    VuvVideoConfig::Mode modes[50];
    int count = VuvVideoConfig::GetValidModes(modes, 50, 640, 480);
    for (int i = 0; i < count && !width; ++i) {
      if (modes[i].width == 800 && modes[i].height == 600) width = 800, height = 600;
    }
    for (int i = 0; i < count && !width; ++i) {
      if (modes[i].width == 640 && modes[i].height == 480) width = 640, height = 480;
    }
    if (!width && count > 0) width = modes[0].width, height = modes[0].height;
  }
  if (!width) return;
  VuvRenderer::pcSetDisplayMode(width, height, msType, msQuality,
                                windowed != 0 || gCommandLine.pcWindowed, vsync != 0);
}

void PlayerProfile::tPCOpt::ApplyPostLoadSettings() const {
  VuvRenderer::pcSetRenderOptions(renderOptions);
  VuvRenderer::pcSetParticleBlur((VuvRenderer::pcGetDeviceCaps() & VuvRenderer::kCapsParticleBlur) &&
                                 renderOptions.flags[2]);
  uint32_t particleLevel = renderOptions.values[4];
  ParticleSystem::SetMaxDistanceBias(particleLevel == 1 ? 40.0f : particleLevel == 2 ? 80.0f : 0.0f);
  ColorControl::SetLevel(ColorControl::kContrast, renderOptions.levels[1]);
  ColorControl::SetLevel(ColorControl::kBrightness, renderOptions.levels[0]);
  ColorControl::ApplyLevels();
}

// ---- tProfile

void PlayerProfile::tProfile::ResetProfile() {
  *this = tProfile{};
  game.ResetToDefault();
  for (int k = 0; k < kBindingSets; ++k) game.ResetBindings(k);
  sound.ResetToDefault();
  online.ResetToDefault();
  pc.ResetToDefault();
}

void PlayerProfile::tProfile::InitProfile(const uint16_t* newName) {
  ResetProfile();
  inUse = 1;
  CopyName(name, newName);
  UpdateProfCRC();
  dirty = 1;
}

void PlayerProfile::tProfile::SanityCheck() {
  if (name[0] == 0) CopyName(name, LocalizeDB::Find(kDefaultNameKey, true));
  if (name[0] == 0) name[0] = 'A';
  name[kNameUnits - 1] = 0;
  online.accountText1[sizeof online.accountText1 - 1] = 0;
  online.accountText2[sizeof online.accountText2 - 1] = 0;
  online.accountText3[sizeof online.accountText3 - 1] = 0;
  pc.joinAddress[sizeof pc.joinAddress - 1] = 0;
  // The options screen's setters keep volumes and sensitivities in their ranges; a file holds
  // whatever was written into it, so its values are kept in the same ranges (a sensitivity that
  // is not a number, which the setter refuses, reads as the unscaled 5).
  for (uint8_t* volume : {&sound.volumeA, &sound.volumeB, &sound.volumeC, &sound.volumeD}) {
    *volume = uint8_t(std::min<int>(*volume, Lua_Callbacks::kMaxVolume));
  }
  for (float& sensitivity : game.mouseSensitivity) {
    sensitivity = std::isnan(sensitivity) ? 5.0f
                                          : std::clamp(sensitivity, Lua_Callbacks::kMinSensitivity,
                                                       Lua_Callbacks::kMaxSensitivity);
  }
  // The pad's control scale likewise reaches at most the top of the setter's range (0 stays,
  // read as the unscaled 5): a larger byte would turn the stick's scale to nearly nothing.
  for (uint8_t& scale : game.joystickSensitivity) {
    scale = uint8_t(std::min<int>(scale, int(Lua_Callbacks::kMaxSensitivity)));
  }
  // A binding names no key, a key or one of the controls' raw inputs; a higher value names no
  // raw input and would be passed over without a word: it is cleared, and said so.
  int refusedBindings = 0;
  for (auto& set : game.bindings) {
    for (uint16_t& binding : set) {
      if (RawControllerInputs::IsBinding(binding)) continue;
      binding = 0;
      ++refusedBindings;
    }
  }
  if (refusedBindings > 0) {
    VEK_WARN("profile: %d key bindings that name no key and no control were cleared",
             refusedBindings);
  }
  // Speaker configurations run from 1 to 7; another reads as 0, which keeps the engine's.
  if (sound.speakerConfig > kMaxSpeakerConfig) sound.speakerConfig = 0;
  // Friendly fire is a percentage of the damage an enemy's shot does, never more.
  game.teamDamage = uint8_t(std::min<int>(game.teamDamage, Lua_Callbacks::kFriendlyFireOn));
  // The display levels (brightness and contrast, then the near and far scene ranges) reach the
  // gamma ramps and the view's planes as parts of 0 to 1: a level that is no number reads as
  // the middle 0.5 of a new profile, the others are held to 0 to 1.
  for (float& level : pc.renderOptions.levels) {
    level = std::isnan(level) ? 0.5f : std::clamp(level, 0.0f, 1.0f);
  }
  UpdateProfCRC();
}

uint32_t PlayerProfile::tProfile::ComputeCRC() const {
  uint8_t image[kRecordSize];
  profile_layout::WriteImage(*this, image);
  image[profile_layout::kDirtyOffset] = 0;
  return CalcCRC(image, profile_layout::kCrcOffset, 0);
}

void PlayerProfile::tProfile::UpdateProfCRC() {
  const uint32_t oldCrc = crc;
  const uint8_t oldDirty = dirty;
  dirty = 0;
  crc = ComputeCRC();
  dirty = crc != oldCrc ? 1 : oldDirty;
}

void PlayerProfile::tProfile::SetTrueProfileName(const uint16_t* newName) { CopyName(name, newName); }

const uint16_t* PlayerProfile::tProfile::GetName() const {
  // The online service's login name would be shown in an online game; the matchmaking
  // service gives none on this platform.
  return name;
}

bool PlayerProfile::tProfile::GetUnlockableState(int i) const {
  return i >= 0 && i < 32 && (game.unlockables >> i & 1u) != 0;
}

void PlayerProfile::tProfile::SetUnlockableState(int i, bool on) {
  if (i < 0 || i >= 32 || GetUnlockableState(i) == on) return;
  if (on) {
    game.unlockables |= 1u << i;
  } else {
    game.unlockables &= ~(1u << i);
  }
  UpdateProfCRC();
}

void PlayerProfile::tProfile::NoteBindingChange() {
  const RawControllerInputs* live = PausingViewportInputs();
  bool changed = false;
  for (int k = 0; k < kBindingSets; ++k) {
    const uint8_t flip = live->mFlipPitch[k] ? 1 : 0;
    if (flip != game.yFlip[k]) {
      game.yFlip[k] = flip;
      changed = true;
    }
  }
  if (changed) UpdateProfCRC();
}

void PlayerProfile::tProfile::ApplySettings() {
  for (int viewport = 0; viewport < kProfileCount; ++viewport) {
    if (&mProfiles[viewport] == this) game.ApplySettings(viewport);
  }
  ApplySoundSettings();
  online.ApplySettings();
  pc.ApplyPostLoadSettings();
}

void PlayerProfile::tProfile::ApplySoundSettings() {
  // A record nobody has logged in with holds zeros, not a player's choices: applied, they would
  // mute the buses and reopen the engine with 3D rendering off (and the next profile's would
  // reopen it again).
  if (inUse) sound.ApplySettings();
}

// ---- PlayerProfile

PlayerProfile::tProfile* PlayerProfile::GetProfile(int i) {
  return i >= 0 && i < kProfileCount ? &mProfiles[i] : nullptr;
}

PlayerProfile::tProfile* PlayerProfile::GetCurProfile() { return GetProfile(mCurProfile); }

bool PlayerProfile::SetCurProfile(int i) {
  if (i < -1 || i >= kProfileCount) return false;
  mCurProfile = i;
  if (i == -1) return true;
  tProfile& profile = mProfiles[i];
  const bool intact = profile.crc == profile.ComputeCRC();
  profile.ApplySettings();
  gMidgetTime = i == 0 && Hash16(profile.GetName()) == kMidgetNameHash;
  return intact;
}

int PlayerProfile::FindByName(const uint16_t* name) {
  if (!name) return -1;
  for (int i = 0; i < kProfileCount; ++i) {
    int u = 0;
    while (u < kNameUnits && mProfiles[i].name[u] == name[u] && name[u] != 0) ++u;
    if (u == kNameUnits || mProfiles[i].name[u] == name[u]) return i;
  }
  return -1;
}

void PlayerProfile::ResetAllProfiles() {
  for (tProfile& profile : mProfiles) profile.ResetProfile();
  mCurProfile = 0;
  mNumMemoryProfiles = 0;
}
