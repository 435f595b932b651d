// Lua_Callbacks: the sound table's options rows: voice chat, the mix configuration, the
// mixer's spatialisation, the speaker layout, effects, bass management and the volumes. What
// they change is kept in the sound block of the pausing viewport's profile; without a profile
// the engine still changes and nothing is stored.

#include <lua.hpp>

#include <algorithm>

#include "port/BXCoreAudio.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"

namespace {

using Option = Lua_Callbacks::SoundOption;

uint8_t* OptionByte(Option which) {
  const auto option = Lua_Callbacks::GetServices().pausingSoundOption;
  return option ? option(which) : nullptr;
}

// Writes the byte when there is a profile; true when there is.
bool Store(Option which, uint32_t value) {
  uint8_t* byte = OptionByte(which);
  if (!byte) return false;
  *byte = uint8_t(value);
  return true;
}

void Stored(bool apply) {
  if (const auto stored = Lua_Callbacks::GetServices().pausingSoundStored) stored(apply);
}

bool EffectsOn() {
  return Snd::Engine::smSoftwareEffectsEnabled || Snd::Engine::smHardwareEffectsAvailable;
}

// The mix options as the engine now has them: effects, mixer and speaker configuration.
void StoreMixOptions() {
  Store(Option::kEffectsOn, EffectsOn() ? 1 : 0);
  Store(Option::kMixer, giCoreAudioMixerConfig);
  if (Store(Option::kSpeakers, Snd::EngineBase::smSpeakerConfig)) Stored(true);
}

}  // namespace

int Lua_Callbacks::ScriptCB_VoiceEnable(lua_State* L) {
  const bool on = LuaHelper::GetBool(L, 1);
  g_EnableVoice = on;
  if (Store(Option::kVoiceChat, on ? 1 : 0)) Stored(false);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetVoiceEnable(lua_State* L) {
  LuaHelper::PushBool(L, g_EnableVoice);
  return 1;
}

uint32_t Lua_Callbacks::NextMixConfig(uint32_t current, uint32_t speakerConfig) {
  switch (current) {
    case Snd::Engine::kMixHardware:
      return speakerConfig < 5 ? Snd::Engine::kMixSoftware : Snd::Engine::kMixSoftwareBuffers;
    case Snd::Engine::kMixSoftware:
    case Snd::Engine::kMixSoftwareBuffers:
      return Snd::Engine::kMixHardware;
    default:
      return current;
  }
}

// "ScriptCB_NextMixConfig" and "ScriptCB_PreviousMixConfig": a configuration that cannot take
// effects is tried again without them.
int Lua_Callbacks::ScriptCB_NextMixConfig(lua_State*) {
  if (!IsSoundEnabled()) return 0;
  const uint32_t next = NextMixConfig(Snd::Engine::GetMixConfig(), Snd::EngineBase::smSpeakerConfig);
  if (!GameSoundEngine::ChangeMixConfig(next, EffectsOn())) GameSoundEngine::ChangeMixConfig(next, false);
  StoreMixOptions();
  return 0;
}

int Lua_Callbacks::ScriptCB_GetCoreAudioMixConfig(lua_State* L) {
  lua_pushnumber(L, double(giCoreAudioMixerConfig));
  return 1;
}

int Lua_Callbacks::ScriptCB_NextCoreAudioMixerConfig(lua_State*) {
  giNextCoreAudioMixerConfig = (giCoreAudioMixerConfig + 1) % 3;
  GameSoundEngine::ChangeMixConfig(Snd::Engine::kMixHardware, EffectsOn());
  Store(Option::kEffectsOn, EffectsOn() ? 1 : 0);
  if (Store(Option::kMixer, giCoreAudioMixerConfig)) Stored(true);
  return 0;
}

Lua_Callbacks::OutputMode Lua_Callbacks::NextOutputMode(uint32_t speakerConfig, uint32_t deviceChannels) {
  uint32_t channels = 0;
  switch (speakerConfig) {
    case 3: channels = 2; break;
    case 5: channels = 4; break;
    case 6: channels = 6; break;
    default: return {speakerConfig, 0};  // no defined starting count: kept
  }
  if (channels == 2) {
    channels = deviceChannels >= 4 ? 4 : 2;
  } else if (channels == 4) {
    channels = deviceChannels >= 6 ? 6 : 2;
  } else {
    channels = 2;
  }
  return {channels == 2 ? 3u : channels == 4 ? 5u : 6u, channels};
}

int Lua_Callbacks::ScriptCB_NextOutputMode(lua_State*) {
  const OutputMode next = NextOutputMode(Snd::EngineBase::smSpeakerConfig, Snd::Engine::GetDeviceChannels());
  if (next.channels == 0) return 0;
  guiDesiredChannelCount = next.channels;
  Snd::Engine::SetSpeakerConfig(next.speakerConfig, true);
  GameSoundEngine::ChangeMixConfig(Snd::Engine::kMixHardware, EffectsOn());
  return 0;
}

int Lua_Callbacks::ScriptCB_HWSupport(lua_State* L) {
  LuaHelper::PushBool(L, GameSoundEngine::HwEffectsSupported());
  LuaHelper::PushBool(L, GameSoundEngine::HwMixingSupported());
  return 2;
}

int Lua_Callbacks::ScriptCB_ToggleEffects(lua_State*) {
  GameSoundEngine::ChangeMixConfig(Snd::Engine::GetMixConfig(), !EffectsOn());
  StoreMixOptions();
  return 0;
}

int Lua_Callbacks::ScriptCB_EffectsEnabled(lua_State* L) {
  LuaHelper::PushBool(L, EffectsOn());
  return 1;
}

int Lua_Callbacks::ScriptCB_GetEAXVersion(lua_State* L) {
  if (!IsSoundEnabled()) return 0;
  const bool hardware = Snd::Engine::smHardwareEffectsAvailable &&
                        Snd::Engine::GetMixConfig() == Snd::Engine::kMixHardware;
  lua_pushnumber(L, hardware ? double(Snd::Engine::GetEAXVersion()) : 0.0);
  return 1;
}

int Lua_Callbacks::ScriptCB_SetBassManagement(lua_State* L) {
  Snd::Engine::SetBassManagement(LuaHelper::GetBool(L, 1));
  if (Store(Option::kBassManagement, Snd::Engine::GetBassManagement() ? 1 : 0)) Stored(false);
  return 0;
}

// Levels are clamped to 0..10: the engine applies them as level x 0.1, and a larger level
// would raise a bus above its configured gain.
int Lua_Callbacks::ScriptCB_SetVolumes(lua_State* L) {
  if (lua_gettop(L) != 4) return 0;
  for (int i = 1; i <= 3; ++i) {
    if (lua_type(L, i) != LUA_TNUMBER) return 0;
  }
  static constexpr Option kOrder[4] = {Option::kMusic, Option::kEffects, Option::kVoiceOver, Option::kMaster};
  uint8_t levels[4];
  for (int i = 0; i < 4; ++i) {
    levels[i] = uint8_t(std::clamp(ToInteger(lua_tonumber(L, i + 1)), 0, kMaxVolume));
  }
  if (!OptionByte(Option::kMusic)) return 0;
  for (int i = 0; i < 4; ++i) Store(kOrder[i], levels[i]);
  Stored(true);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetVolumes(lua_State* L) {
  static constexpr Option kOrder[3] = {Option::kMusic, Option::kEffects, Option::kVoiceOver};
  for (Option which : kOrder) {
    const uint8_t* byte = OptionByte(which);
    lua_pushnumber(L, byte ? double(*byte) : 0.0);
  }
  lua_pushnumber(L, double(kMaxVolume));
  const uint8_t* master = OptionByte(Option::kMaster);
  lua_pushnumber(L, master ? double(*master) : 0.0);
  return 5;
}

int Lua_Callbacks::ScriptCB_ResetSoundToDefault(lua_State*) {
  if (const auto reset = GetServices().resetPausingSound) reset();
  return 0;
}
