#include "world/FishParticleManager.h"

#include "core/VekNotBuilt.h"

namespace {

constinit FishParticleManager::FloatingFishRequest sRequests[FishParticleManager::kMaxRequests] = {};
constinit int sRequestCount = 0;

}  // namespace

void FishParticleManager::Create() { VEK_NOT_BUILT("FishParticleManager::Create"); }
void FishParticleManager::Destroy() { sRequestCount = 0; }

void FishParticleManager::SpawnFloatingFish(const VekVector3& centre, float radius, int count) {
  VEK_NOT_BUILT("FishParticleManager::SpawnFloatingFish");
  if (count < 1 || sRequestCount >= kMaxRequests) return;
  sRequests[sRequestCount++] = FloatingFishRequest{centre, radius, count};
}

std::span<const FishParticleManager::FloatingFishRequest> FishParticleManager::GetFloatingFishRequests() {
  return {sRequests, static_cast<size_t>(sRequestCount)};
}
