/*
 * Connects the names that scripts use for streams, voice-overs, music, volumes and output settings
 * to functions of Lua_Callbacks. It is a constant table with no code of its own: a row gives the
 * script's spelling on the left and the function that answers it on the right. The two sides
 * usually match but need not, so the right side must be read to learn what a name runs. All
 * behaviour, including argument checks and results, belongs to the functions pointed at.
 */
#pragma once
// The sound table of script functions: Lua names in registration order. Private to the
// function library.

#include "script/callbacks/LuaCallbacks.h"

namespace vek::script {

// Some functions serve more than one row, so check for other users before changing one.
// SoundNothing stands behind both ScriptCB_PreviousOutputMode and ScriptCB_PlayAuditionEffect, and
// a body added to it for one name would also run for the other. Keeping such a row, rather than
// deleting it, leaves the name in the table for scripts that call it. The row count must agree
// with Lua_Callbacks::kSoundRows: extra rows are a compile error, whereas missing ones go
// unreported and leave value-initialised elements at the end.
inline constexpr Lua_Callbacks::Row kSoundTable[Lua_Callbacks::kSoundRows] = {
    {"ScriptCB_SndBusFade", &Lua_Callbacks::ScriptCB_SndBusFade},
    {"ScriptCB_SndPlaySound", &Lua_Callbacks::ScriptCB_SndPlaySound},
    {"PlayAudioStream", &Lua_Callbacks::PlayAudioStream},
    {"PlayAudioStreamUsingProperties", &Lua_Callbacks::PlayAudioStreamUsingProperties},
    {"StopAudioStream", &Lua_Callbacks::StopAudioStream},
    {"OpenAudioStream", &Lua_Callbacks::OpenAudioStream},
    {"CloseAudioStream", &Lua_Callbacks::CloseAudioStream},
    {"AudioStreamComplete", &Lua_Callbacks::AudioStreamComplete},
    {"AudioStreamAppendSegments", &Lua_Callbacks::AudioStreamAppendSegments},
    {"SetPlanetaryBonusVoiceOver", &Lua_Callbacks::SetPlanetaryBonusVoiceOver},
    {"SetReservesVO", &Lua_Callbacks::SetReservesVO},
    {"SetBleedingVoiceOver", &Lua_Callbacks::SetBleedingVoiceOver},
    {"ScriptCB_SetBleedingRepeatTime", &Lua_Callbacks::ScriptCB_SetBleedingRepeatTime},
    {"SetLowReinforcementsVoiceOver", &Lua_Callbacks::SetLowReinforcementsVoiceOver},
    {"SetSoundEffect", &Lua_Callbacks::SetSoundEffect},
    {"SetAmbientMusic", &Lua_Callbacks::SetAmbientMusic},
    {"SetAttackingTeam", &Lua_Callbacks::SetAttackingTeam},
    {"SetVictoryMusic", &Lua_Callbacks::SetVictoryMusic},
    {"SetDefeatMusic", &Lua_Callbacks::SetDefeatMusic},
    {"SetOutOfBoundsVoiceOver", &Lua_Callbacks::SetOutOfBoundsVoiceOver},
    {"ScaleSoundParameter", &Lua_Callbacks::ScaleSoundParameter},
    {"ScriptCB_GetVolumes", &Lua_Callbacks::ScriptCB_GetVolumes},
    {"ScriptCB_SetVolumes", &Lua_Callbacks::ScriptCB_SetVolumes},
    {"ScriptCB_EffectsEnabled", &Lua_Callbacks::ScriptCB_EffectsEnabled},
    {"ScriptCB_ToggleEffects", &Lua_Callbacks::ScriptCB_ToggleEffects},
    {"ScriptCB_HWSupport", &Lua_Callbacks::ScriptCB_HWSupport},
    {"ScriptCB_GetOutputMode", &Lua_Callbacks::ScriptCB_GetOutputMode},
    {"ScriptCB_PreviousOutputMode", &Lua_Callbacks::SoundNothing},
    {"ScriptCB_NextOutputMode", &Lua_Callbacks::ScriptCB_NextOutputMode},
    {"ScriptCB_GetMixConfig", &Lua_Callbacks::ScriptCB_GetMixConfig},
    {"ScriptCB_GetCoreAudioMixConfig", &Lua_Callbacks::ScriptCB_GetCoreAudioMixConfig},
    {"ScriptCB_NextCoreAudioMixerConfig", &Lua_Callbacks::ScriptCB_NextCoreAudioMixerConfig},
    {"ScriptCB_PreviousMixConfig", &Lua_Callbacks::ScriptCB_NextMixConfig},
    {"ScriptCB_NextMixConfig", &Lua_Callbacks::ScriptCB_NextMixConfig},
    {"ScriptCB_GetEAXVersion", &Lua_Callbacks::ScriptCB_GetEAXVersion},
    {"ScriptCB_GetMixConfigChanged", &Lua_Callbacks::ScriptCB_GetMixConfigChanged},
    {"ScriptCB_SetBassManagement", &Lua_Callbacks::ScriptCB_SetBassManagement},
    {"ScriptCB_GetBassManagement", &Lua_Callbacks::ScriptCB_GetBassManagement},
    {"ScriptCB_PlayAuditionEffect", &Lua_Callbacks::SoundNothing},
    {"ScriptCB_SetShellMusic", &Lua_Callbacks::ScriptCB_SetShellMusic},
    {"ScriptCB_SetShellMusicInterval", &Lua_Callbacks::ScriptCB_SetShellMusicInterval},
    {"ScriptCB_IsShellMusicPlaying", &Lua_Callbacks::ScriptCB_IsShellMusicPlaying},
    {"ScriptCB_ShellPlayDelayedStream", &Lua_Callbacks::ScriptCB_ShellPlayDelayedStream},
    {"ScriptCB_SoundEnable", &Lua_Callbacks::ScriptCB_SoundEnable},
    {"ScriptCB_SoundDisable", &Lua_Callbacks::ScriptCB_SoundDisable},
    {"ScriptCB_VoiceEnable", &Lua_Callbacks::ScriptCB_VoiceEnable},
    {"ScriptCB_GetVoiceEnable", &Lua_Callbacks::ScriptCB_GetVoiceEnable},
};

}  // namespace vek::script
