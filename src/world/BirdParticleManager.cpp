#include "world/BirdParticleManager.h"

#include "core/VekNotBuilt.h"

void BirdParticleManager::Create() { VEK_NOT_BUILT("BirdParticleManager::Create"); }
void BirdParticleManager::Destroy() {}

void BirdParticleManager::SetPotentialScatterPoint(const VekVector3& position, int birds) {
  sOffers[sOfferCount % kMaxOffers] = ScatterOffer{position, birds};
  ++sOfferCount;
}
