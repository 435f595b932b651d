#include "sound/GameSoundEngine.h"

#include "core/VekNotBuilt.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSound.h"

namespace {
bool gNoSound = false;
bool gSoundIsOpen = false;
float gAccumulated = 0.0f;  // frame time gathered since the last engine update
}  // namespace

void GameSoundEngine::SetNoSound(bool noSound) { gNoSound = noSound; }

bool GameSoundEngine::Init(uint32_t, bool hardwareEffects) {
  if (gSoundIsOpen) return true;
  Snd::Globals::InstallSystemAllocator();
  gAccumulated = 0.0f;
  if (gNoSound) {
    gSoundIsOpen = Snd::Engine::Open(nullptr, Snd::Engine::kMixNoOutput, true, 100.0f, true, 48000,
                                     Snd::EngineBase::kVoiceCount, nullptr);
    return gSoundIsOpen;
  }
  gSoundIsOpen = Snd::Engine::Open(nullptr, Snd::Engine::kMixHardware, hardwareEffects,
                                   kSoftMixerBufferSizeMs, true, 44100,
                                   Snd::EngineBase::kVoiceCount, nullptr);
  return gSoundIsOpen;
}

bool GameSoundEngine::IsOpen() { return gSoundIsOpen && Snd::EngineBase::smOpened; }

void GameSoundEngine::Close() {
  Snd::Engine::Close();
  gSoundIsOpen = false;
}

void GameSoundEngine::Update(float dt) {
  if (!Snd::EngineBase::smOpened) return;
  // The engine runs at most 50 times a second and then catches up with all the time gathered.
  gAccumulated += dt;
  if (!(gAccumulated > 0.02f)) return;
  const float gathered = gAccumulated;
  gAccumulated = 0.0f;
  Snd::Engine::Update(gathered);
}

void GameSoundEngine::StopAll() {
  if (!Snd::EngineBase::smOpened) return;
  Snd::Sound::StopAll();
  Snd::Engine::Update(0.00001f);  // the stops take effect at once
  Snd::Engine::SetGlobalReverb(nullptr);
}

void GameSoundEngine::Destroy() {
  if (!Snd::EngineBase::smOpened) return;
  StopAll();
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

bool GameSoundEngine::ChangeMixConfig(uint32_t, bool) {
  VEK_NOT_BUILT("GameSoundEngine::ChangeMixConfig");
  return false;
}
void GameSoundEngine::UpdateBusGains(float, float, float, float) {
  VEK_NOT_BUILT("GameSoundEngine::UpdateBusGains");
}
void GameSoundEngine::Create() { VEK_NOT_BUILT("GameSoundEngine::Create"); }
void GameSoundEngine::InitializeBusGains() {}

uint32_t GameChat::GetCount() { return 0; }
PlayerChat* GameChat::GetByIndex(uint32_t) { return nullptr; }
PlayerChat* PlayerChat::FindByID(int) { return nullptr; }
void PlayerChat::SetTeam(int team, int, bool force) {
  if (force || team != mTeam) mTeam = team;
}
void GameChat::Update(float) {}
