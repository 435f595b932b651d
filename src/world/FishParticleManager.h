#pragma once
// FishParticleManager: the fish. Placeholder until the terrain is built: set-up logs once that it
// is missing, and no fish swims or floats. Requests for floating fish are kept (centre, spread
// radius, count), so the callers can be seen asking before the fish are built; the list is
// bounded and a full list refuses new requests.

#include <span>

#include "core/VekVector3.h"

class FishParticleManager {
 public:
  static void Create();
  static void Destroy();

  // Up to count fish floating belly-up within radius of the centre, as after an explosion in
  // water. A count below 1 asks for nothing.
  static void SpawnFloatingFish(const VekVector3& centre, float radius, int count);

  // A request kept by the placeholder.
  struct FloatingFishRequest {
    VekVector3 centre;
    float radius = 0.0f;
    int count = 0;
  };
  static constexpr int kMaxRequests = 64;
  // The requests since the last Destroy, oldest first.
  static std::span<const FloatingFishRequest> GetFloatingFishRequests();
};
