#include "world/FishParticleManager.h"

#include "core/FixedLog.h"
#include "core/VekNotBuilt.h"

namespace {

constinit FixedLog<FishParticleManager::FloatingFishRequest, FishParticleManager::kMaxRequests>
    sRequests;

}  // namespace

void FishParticleManager::Create() { VEK_NOT_BUILT("FishParticleManager::Create"); }
void FishParticleManager::Destroy() { sRequests.Clear(); }

void FishParticleManager::SpawnFloatingFish(const VekVector3& centre, float radius, int count) {
  VEK_NOT_BUILT("FishParticleManager::SpawnFloatingFish");
  if (count >= 1) sRequests.Add(FloatingFishRequest{centre, radius, count});
}

std::span<const FishParticleManager::FloatingFishRequest> FishParticleManager::GetFloatingFishRequests() {
  return sRequests.Items();
}
