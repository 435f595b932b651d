#include "effects/DecalManager.h"

#include <cmath>

#include "core/FixedLog.h"
#include "core/VekNotBuilt.h"

namespace {

// A decal whose half-size vector is shorter than this covers no ground worth drawing.
constexpr float kMinRadius = 0.001f;

constinit FixedLog<DecalManager::PointDecal, DecalManager::kMaxPointDecals> sPointDecals;

}  // namespace

void DecalManager::AddDirectionalDecal(uint32_t typeKey, const VekVector3& position, const VekVector3& direction,
                                       float size) {
  if (sAddObserver) sAddObserver(typeKey, position, direction, size);
  VEK_NOT_BUILT("DecalManager::AddDirectionalDecal");
}

void DecalManager::AddPointDecal(uint32_t typeKey, const VekVector3& position, float size) {
  VEK_NOT_BUILT("DecalManager::AddPointDecal");
  // The half size is (size, size, size); its length is the decal's radius. A negative or
  // not-a-number size covers nothing either.
  const float radius = std::sqrt(3.0f) * size;
  if (typeKey == 0 || !(radius >= kMinRadius)) return;
  sPointDecals.Add(PointDecal{typeKey, position, size});
}

std::span<const DecalManager::PointDecal> DecalManager::GetPointDecals() {
  return sPointDecals.Items();
}

void DecalManager::ClearPointDecals() { sPointDecals.Clear(); }
