#pragma once
// BirdParticleManager: the birds. Placeholder until the birds are built: set-up logs once that
// it is missing; the scatter points that leaf patches offer are only recorded.

#include <cstdint>

#include "core/VekVector3.h"

class BirdParticleManager {
 public:
  static void Create();
  static void Destroy();
  // A drawn leaf patch offers its position as a place birds may scatter from.
  static void SetPotentialScatterPoint(const VekVector3& position, int birds);

  struct ScatterOffer {
    VekVector3 position;
    int birds;
  };
  // The offers since the last ClearScatterOffers (the last 16 kept).
  static int GetScatterOfferCount() { return sOfferCount; }
  static const ScatterOffer& GetScatterOffer(int i) { return sOffers[i % kMaxOffers]; }
  static void ClearScatterOffers() { sOfferCount = 0; }

 private:
  static constexpr int kMaxOffers = 16;
  static inline ScatterOffer sOffers[kMaxOffers] = {};
  static inline int sOfferCount = 0;
};
