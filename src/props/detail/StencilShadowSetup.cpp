/*
 * Sizes an object's stencil shadow: a ray from the top of its sphere along the sunlight looks for
 * ground, and the larger of that distance and a minimum goes to entity_detail::SetStencilShadow.
 */
#include "props/detail/StencilShadowSetup.h"

#include <algorithm>

#include "collision/CollisionManager.h"
#include "core/VekVector3.h"
#include "entity/detail/StencilShadow.h"
#include "render/VuvLight.h"

namespace props_detail {

namespace {

constexpr int32_t kShadowRayMask = kCollisionStatic | kCollisionTerrain;
constexpr float kShadowRayLength = 50.0f;

}  // namespace

void SetupStencilShadow(const VekVector3& centre, float radius, const GameObject* ignore) {
  const VekVector3& sun = VuvLight::_vSunlightDir;
  // Distance along the sun that descends two radii: radius 3 and sun.y -0.6 give -6 / -0.6 = 10. A
  // level sun gives 0 instead of a division by zero.
  const float minimum = sun.y != 0.0f ? (2.0f * -radius) / sun.y : 0.0f;
  CollisionObject* hit = nullptr;
  const float fraction =
      CollisionManager::RayHit(centre + VekVector3{0.0f, radius, 0.0f}, sun, kShadowRayLength,
                               hit, nullptr, &ignore, 1, kShadowRayMask, false);
  const float length = std::max(fraction * kShadowRayLength, minimum);
  entity_detail::SetStencilShadow(centre, radius, length);
}

}  // namespace props_detail
