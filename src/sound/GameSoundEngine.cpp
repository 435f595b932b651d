#include "sound/GameSoundEngine.h"

#include "core/VekNotBuilt.h"

bool GameSoundEngine::Init(uint32_t, bool noSound) {
  if (!noSound) VEK_NOT_BUILT("GameSoundEngine::Init");
  return true;
}
void GameSoundEngine::Update(float) {}
void GameSoundEngine::Destroy() {}
void GameSoundEngine::StopAll() {}
bool GameSoundEngine::ChangeMixConfig(uint32_t, bool) {
  VEK_NOT_BUILT("GameSoundEngine::ChangeMixConfig");
  return false;
}
void GameSoundEngine::UpdateBusGains(float, float, float, float) {
  VEK_NOT_BUILT("GameSoundEngine::UpdateBusGains");
}

uint32_t giCoreAudioMixerConfig = 1;
uint32_t giNextCoreAudioMixerConfig = 1;

void GameSound::SetupDeferred() {}
void GameSound::Play(const VekVector3*, const VekVector3*, bool, bool) const {
  VEK_NOT_BUILT("GameSound::Play");
}
void GameSound::InitDeferred() {}
void GameSoundEngine::Create() { VEK_NOT_BUILT("GameSoundEngine::Create"); }
void GameSoundEngine::InitializeBusGains() {}

uint32_t GameChat::GetCount() { return 0; }
PlayerChat* GameChat::GetByIndex(uint32_t) { return nullptr; }
void GameChat::Update(float) {}

namespace Snd {
Bus* Bus::smRootBus = nullptr;
Bus* Bus::FindByHashID(uint32_t) { return nullptr; }
void Bus::Fade(float, float, float) {}
void Bus::Update(float, bool) {}
bool EngineBase::smOpened = false;
void DSBuffer::ResetBuffers() {}
bool File::SystemOpen(uint32_t) {
  VEK_NOT_BUILT("Snd::File::SystemOpen");
  return true;
}
void File::SystemClose() {}
}  // namespace Snd
