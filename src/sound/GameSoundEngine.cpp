#include "sound/GameSoundEngine.h"

#include "core/VekNotBuilt.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndGlobals.h"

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
void GameSoundEngine::Destroy() {
  if (Snd::EngineBase::smOpened) Snd::EngineBase::DestroyAll();
}
void GameSoundEngine::StopAll() {}
bool GameSoundEngine::ChangeMixConfig(uint32_t, bool) {
  VEK_NOT_BUILT("GameSoundEngine::ChangeMixConfig");
  return false;
}
void GameSoundEngine::UpdateBusGains(float, float, float, float) {
  VEK_NOT_BUILT("GameSoundEngine::UpdateBusGains");
}

void GameSound::SetupDeferred() {}
void GameSound::Play(const VekVector3* position, const VekVector3* velocity, bool flag1,
                     bool flag2) const {
  PlayWithFlags(position, velocity, flag1, flag2, GetProperties().flags);
}
void GameSound::PlayWithFlags(const VekVector3* position, const VekVector3*, bool, bool,
                              uint8_t flags) const {
  VEK_NOT_BUILT("GameSound::Play");
  sLastPlayFlags = flags;
  if (sPlayObserver != nullptr) sPlayObserver(*this, position);
}
void GameSound::InitDeferred() {}
void GameSoundEngine::Create() { VEK_NOT_BUILT("GameSoundEngine::Create"); }
void GameSoundEngine::InitializeBusGains() {}

uint32_t GameChat::GetCount() { return 0; }
PlayerChat* GameChat::GetByIndex(uint32_t) { return nullptr; }
PlayerChat* PlayerChat::FindByID(int) { return nullptr; }
void PlayerChat::SetTeam(int team, int, bool force) {
  if (force || team != mTeam) mTeam = team;
}
void GameChat::Update(float) {}
