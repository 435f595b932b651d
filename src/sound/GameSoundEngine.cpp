#include "sound/GameSoundEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/PerformanceTimer.h"
#include "sound/FoleyFX.h"
#include "sound/GameChat.h"
#include "sound/Music.h"
#include "sound/SoundSpaceRegionFactory.h"
#include "sound/TriggerSoundRegion.h"
#include "sound/VehicleEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSpace.h"
#include "sound/snd/SndStream.h"
#include "sound/snd/SndSound.h"
#include "sound/snd/SndSoundLayered.h"
#include "sound/snd/SndSoundParameterized.h"
#include "sound/snd/SndSoundStream.h"

namespace {
// The engine's and the music's update, on the developer's timer lines.
PerformanceTimer gSoundTimer("Sound", 0, 10.0f);
bool gNoSound = false;
bool gSoundIsOpen = false;
bool gHwMixingSupported = true;
bool gHwEffectsSupported = true;
bool gMixConfigChanged = false;
bool gDisableStartupMusic = false;
float gAccumulated = 0.0f;  // frame time gathered since the last engine update
float gSoftMixerBufferSizeMs = GameSoundEngine::kSoftMixerBufferSizeMs;
uint32_t gMaxVoices = Snd::EngineBase::kVoiceCount;
uint32_t gDefaultSpeakerConfig = 0;   // the engine's at its first open
unsigned long gWindowsSpeakerConfig = 0;  // the device's speaker code, captured once
float gBusGainsDefault[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
float gBusGainsUser[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

// The named buses: their default slot, and which user factor scales them (a, b or c).
struct NamedBus {
  uint32_t id;
  uint32_t slot;
  uint32_t factor;  // index into (a, b, c)
};
constexpr NamedBus kNamedBuses[] = {
    {0x3B13AA4Bu, 2, 2}, {0xECEB308Au, 1, 0}, {0x9F9C4FD4u /* "Music" */, 0, 1},
    {0xAEBBAD4Du, 3, 0}, {0x82C7F467u, 4, 0},
};
}  // namespace

void GameSoundEngine::SetNoSound(bool noSound) { gNoSound = noSound; }

bool GameSoundEngine::Init(uint32_t mode, bool hardwareEffects) {
  if (gSoundIsOpen) return true;
  Snd::Globals::InstallSystemAllocator();
  gAccumulated = 0.0f;
  if (gNoSound) {
    gSoundIsOpen = Snd::Engine::Open(nullptr, Snd::Engine::kMixNoOutput, true, 100.0f, true, 48000,
                                     Snd::EngineBase::kVoiceCount, nullptr);
    return gSoundIsOpen;
  }
  uint8_t* profileSpeakers = GameSoundHooks::profileSpeakerConfig ? GameSoundHooks::profileSpeakerConfig() : nullptr;
  // Software mixing may stand in for missing hardware voices with up to four speakers.
  const bool softwareFallback = !profileSpeakers || (*profileSpeakers >= 1 && *profileSpeakers <= 4);
  gSoundIsOpen = Snd::Engine::Open(nullptr, Snd::Engine::kMixHardware, hardwareEffects,
                                   gSoftMixerBufferSizeMs, softwareFallback, 44100, gMaxVoices,
                                   gWindowsSpeakerConfig == 0 ? &gWindowsSpeakerConfig : nullptr);
  if (mode == 2 && Snd::Engine::GetMixConfig() != Snd::Engine::kMixHardware) {
    gHwMixingSupported = false;
    if (hardwareEffects) gHwEffectsSupported = false;
  }
  if (gDefaultSpeakerConfig == 0) {
    gDefaultSpeakerConfig = Snd::Engine::GetSpeakerConfig();
    if (profileSpeakers) *profileSpeakers = uint8_t(gDefaultSpeakerConfig);
  }
  if (profileSpeakers) {
    Snd::Engine::SetSpeakerConfig(*profileSpeakers, false);
    *profileSpeakers = uint8_t(Snd::Engine::GetSpeakerConfig());
  }
  return gSoundIsOpen;
}

bool GameSoundEngine::IsOpen() { return gSoundIsOpen && Snd::EngineBase::smOpened; }

void GameSoundEngine::Close() {
  Snd::Engine::Close();
  gSoundIsOpen = false;
}

void GameSoundEngine::SetOutputOptions(float bufferMs, uint32_t maxVoices) {
  gSoftMixerBufferSizeMs = std::isfinite(bufferMs) ? std::clamp(bufferMs, 20.0f, 1000.0f) : kSoftMixerBufferSizeMs;
  gMaxVoices = std::clamp(maxVoices, 8u, Snd::EngineBase::kVoiceCount);
}

void GameSoundEngine::Update(float dt) {
  if (!Snd::EngineBase::smOpened) return;
  const bool network = GameSoundHooks::networkActive && GameSoundHooks::networkActive();
  if (network && GameSoundHooks::isDedicated && GameSoundHooks::isDedicated()) return;
  // The engine runs at most 50 times a second and then catches up with all the time gathered.
  // The music's fades and timers count the same time as the buses they fade, or a fade-out
  // would hold its slot for twice its time at 60 frames a second.
  gAccumulated += dt;
  if (gAccumulated > 0.02f) {
    const float gathered = gAccumulated;
    gAccumulated = 0.0f;
    const PerformanceTimer::Scope timed(gSoundTimer);
    Snd::Engine::Update(gathered);
    Music::UpdateAll(gathered);
  }
  // The scripts' delayed sounds count every frame's time.
  if (GameSoundHooks::updateDelayedSounds) GameSoundHooks::updateDelayedSounds(dt);
}

void GameSoundEngine::StopAll() {
  if (!Snd::EngineBase::smOpened) return;
  // The update below runs the streams' renderers once more: what they follow may have gone
  // with the state (its heap is freed before the engine stops).
  Snd::SoundStream::StopFollowingAll();
  for (uint32_t i = 0; i < Snd::EngineBase::kStreamCount; ++i) {
    Snd::Stream* slot = Snd::EngineBase::GetStream(i);
    if (slot->transport.GetPlayState() != Snd::SourceTransport::kPlaying) continue;
    slot->bus.Stop(slot->transport);
    slot->transport.RequestPlayState(Snd::SourceTransport::kStopped);
  }
  Snd::Sound::StopAll();
  Snd::SoundLayered::FireForgetLayer::StopAll();
  Music::StopAll();
  Snd::Engine::Update(0.00001f);  // the stops take effect at once
  // The reverb falls silent with the sounds: a room that sends nothing.
  static Snd::I3DL2ReverbPreset silent;
  silent.reverb = Snd::I3DL2Reverb{};
  silent.reverb.params[Snd::I3DL2Reverb::kRoom] = 0.0f;
  silent.reverb.flags |= 1u << Snd::I3DL2Reverb::kRoom;
  Snd::Engine::SetGlobalReverb(&silent);
}

void GameSoundEngine::Destroy() {
  // Voice chat lives as long as the game-side engine.
  GameChat::Destroy();
  if (GameSoundHooks::initDelayedSounds) GameSoundHooks::initDelayedSounds();
  // Music items are made by every level load, sound or not: they go with the state.
  Music::DestroyAll();
  Music::sInactiveTime = Music::sMinInactiveTime = 0.0f;
  Music::sMusicPlaying = 0;
  // So are the space boxes, the trigger regions and the foley data, groups (and the regions
  // naming them) before the records they list. (The placed sounds, game objects, went first.)
  SoundSpaceRegion::DestroyAll();
  TriggerSoundRegion::DestroyAll();
  FoleyFXGroup::DestroyAll();
  FoleyFX::DestroyAll();
  // Engines still standing lose their loops; every class's boost records go. The layered and
  // parameterized sounds leave their lists with or without an engine: their owners go with the
  // state's heap.
  VehicleEngine::DeactivateAll();
  VehicleEngineClass::Boost::DestroyAll();
  Snd::SoundParameterized::RemoveAll();
  Snd::SoundLayered::RemoveAll();
  if (!Snd::EngineBase::smOpened) return;
  StopAll();
  for (uint32_t i = 0; i < Snd::EngineBase::kStreamCount; ++i) {
    Snd::Stream* slot = Snd::EngineBase::GetStream(i);
    slot->bus.SetBus(nullptr);
    if (slot->HasHeader()) slot->Close();
    if (slot->IsLocked()) slot->Lock(false);
  }
  Snd::Sound::RemoveAll();
  for (Snd::Listener& l : Snd::EngineBase::smListeners) l.SetSpace(nullptr);
  Snd::Engine::Update(0.1f);
  for (Snd::Listener& l : Snd::EngineBase::smListeners) {
    if (!l.IsInUse()) continue;
    l.SetInUse(false);
    l.flags |= Snd::ListenerBase::kSpaceChanged | Snd::ListenerBase::kReverbChanged;
    l.SetSpace(nullptr);
    l.SetI3DL2ReverbPreset(nullptr);
  }
  Snd::EngineBase::DestroyAll();
}

bool GameSoundEngine::ChangeMixConfig(uint32_t, bool hardwareEffects) {
  // Only the shell reopens the engine: a mission's sounds would lose their voices.
  if (!GameSoundHooks::isShell || !GameSoundHooks::isShell()) return false;
  if (!gHwMixingSupported) {
    // Without hardware voices only a profile set for no speakers or for more than four may
    // reopen: such a device keeps its own buffers where stereo ones fall back to software.
    const uint8_t* speakers = GameSoundHooks::profileSpeakerConfig ? GameSoundHooks::profileSpeakerConfig() : nullptr;
    if (!speakers || (*speakers >= 1 && *speakers <= 4)) return false;
  }
  if (hardwareEffects && !gHwEffectsSupported) return false;
  if (gSoundIsOpen) {
    Destroy();
    Close();
    gMixConfigChanged = false;
  }
  if (!Init(2, hardwareEffects)) return false;
  Snd::Listener& first = Snd::EngineBase::smListeners[0];
  if (!first.IsInUse()) first.SetInUse(true);
  // Only the sound configuration of the core level is read again.
  if (GameSoundHooks::reloadSoundConfig) GameSoundHooks::reloadSoundConfig();
  gMixConfigChanged = true;
  GameChat::Create(false);
  return true;
}

bool GameSoundEngine::MixConfigChanged() {
  const bool changed = gMixConfigChanged;
  gMixConfigChanged = false;
  return changed;
}

bool GameSoundEngine::HwEffectsSupported() { return gHwEffectsSupported; }
bool GameSoundEngine::HwMixingSupported() { return gHwMixingSupported; }

void GameSoundEngine::DisableStartupMusic() { gDisableStartupMusic = true; }

void GameSoundEngine::UpdateBusGains(float a, float b, float c, float d) {
  gBusGainsUser[1] = a;
  gBusGainsUser[0] = b;
  gBusGainsUser[2] = c;
  gBusGainsUser[5] = d;
  const float factors[3] = {a, b, c};
  for (const NamedBus& n : kNamedBuses) {
    if (Snd::Bus* bus = Snd::Bus::FindByHashID(n.id)) {
      bus->SetGain(factors[n.factor] * gBusGainsDefault[n.slot], false);
    }
  }
  if (Snd::Bus::smRootBus) Snd::Bus::smRootBus->SetGain(d, false);
}

void GameSoundEngine::InitializeBusGains() {
  for (const NamedBus& n : kNamedBuses) {
    if (const Snd::Bus* bus = Snd::Bus::FindByHashID(n.id)) gBusGainsDefault[n.slot] = bus->GetGain();
  }
  if (gDisableStartupMusic) {
    // The music stays silent until the next state rebuilds the configuration. Only the
    // configured gain is cleared: the user's own music volume would silence every later state.
    gBusGainsDefault[0] = 0.0f;
    gDisableStartupMusic = false;
  }
  UpdateBusGains(gBusGainsUser[1], gBusGainsUser[0], gBusGainsUser[2], gBusGainsUser[5]);
}

void GameSoundEngine::Create() {
  // Voice chat lives as long as the game-side engine: made at each state's start.
  GameChat::Create(false);
}

void GameSoundEngine::ResetForTest() {
  gHwMixingSupported = gHwEffectsSupported = true;
  gMixConfigChanged = gDisableStartupMusic = false;
  gAccumulated = 0.0f;
  gSoftMixerBufferSizeMs = kSoftMixerBufferSizeMs;
  gMaxVoices = Snd::EngineBase::kVoiceCount;
  gDefaultSpeakerConfig = 0;
  gWindowsSpeakerConfig = 0;
  std::fill(std::begin(gBusGainsDefault), std::end(gBusGainsDefault), 1.0f);
  std::fill(std::begin(gBusGainsUser), std::end(gBusGainsUser), 1.0f);
}
