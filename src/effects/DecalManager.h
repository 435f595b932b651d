#pragma once
// DecalManager: marks laid on the ground (footprints, scorch marks). Placeholder until decals
// are built: adding a decal logs once that it is missing; tests may watch what is added.

#include <cstdint>

#include "core/VekVector3.h"

class DecalManager {
 public:
  // A decal of the type key at the world position, its long side along the direction, size in
  // metres.
  static void AddDirectionalDecal(uint32_t typeKey, const VekVector3& position,
                                  const VekVector3& direction, float size);

  // Sees every decal added (nothing is drawn yet); tests install one.
  using AddObserver = void (*)(uint32_t typeKey, const VekVector3& position, const VekVector3& direction,
                               float size);
  static inline AddObserver sAddObserver = nullptr;
};
