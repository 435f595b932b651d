#pragma once
// DecalManager: marks laid on the ground (footprints, scorch marks); the effect manager
// "Decal". Until decals are built nothing is drawn and adding a decal logs once that it is
// missing. Point decals are kept as they were asked for (class key, centre, size), so the
// callers' requests can be seen before a renderer takes them; like the real manager's record
// pool the list is bounded and a full list refuses new decals rather than replacing old ones.

#include <cstdint>
#include <span>

#include "core/VekVector3.h"
#include "effects/EffectManagers.h"

class DecalManager final : public SKEffectManager<DecalManager> {
 public:
  DecalManager() : SKEffectManager(kManagerRows[kManagerDecal]) {}

  // A decal asked for at a point: the decal class's name key, the world centre and the half
  // size in metres along each world axis.
  struct PointDecal {
    uint32_t typeKey = 0;
    VekVector3 position;
    float size = 0.0f;
  };
  static constexpr int kMaxPointDecals = 256;

  // A decal of the type key at the world position, its long side along the direction, size in
  // metres.
  static void AddDirectionalDecal(uint32_t typeKey, const VekVector3& position,
                                  const VekVector3& direction, float size);
  // An axis-aligned decal of the type key centred at the world position, half size in metres.
  // A decal too small to see (a size below 0.001 / sqrt(3), negative or not a number), a key
  // of 0 or a full list adds nothing.
  static void AddPointDecal(uint32_t typeKey, const VekVector3& position, float size);

  // The point decals kept since the last ClearPointDecals, oldest first.
  static std::span<const PointDecal> GetPointDecals();
  // Forgets every point decal (the end of a game state, or a test).
  static void ClearPointDecals();

  // Sees every directional decal added (nothing is drawn yet); tests install one.
  using AddObserver = void (*)(uint32_t typeKey, const VekVector3& position, const VekVector3& direction,
                               float size);
  static inline AddObserver sAddObserver = nullptr;
};
