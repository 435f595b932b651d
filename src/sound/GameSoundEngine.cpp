#include "sound/GameSoundEngine.h"

#include "core/VekNotBuilt.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSound.h"

namespace {
bool gNoSound = false;
}  // namespace

void GameSoundEngine::SetNoSound(bool noSound) { gNoSound = noSound; }

bool GameSoundEngine::Init(uint32_t, bool hardwareEffects) {
  if (!gNoSound) VEK_NOT_BUILT("GameSoundEngine::Init");
  Snd::Globals::InstallSystemAllocator();
  return Snd::Engine::Open(!gNoSound, hardwareEffects);
}
void GameSoundEngine::Update(float dt) { Snd::Engine::Update(dt); }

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
