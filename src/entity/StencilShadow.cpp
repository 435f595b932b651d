/*
 * Sizes an object's shadow volume and chooses how it is drawn. CastSunStencilShadow measures the
 * length with a ray along the sunlight, then SetStencilShadow hands it to the renderer and tests
 * it against the current camera.
 */
#include "entity/StencilShadow.h"

#include <algorithm>

#include "collision/CollisionManager.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"

namespace entity_detail {

void SetStencilShadow(const VekVector3& centre, float radius, float length) {
  constexpr float kNearPlaneMargin = 1.33f;  // of the near plane's width
  VuvRenderer::SetStencilShadowLength(length);
  const VuvCamera* camera = VuvRenderer::GetCamera();
  // Without a camera the new length stands, but the z-fail setting keeps its previous value.
  if (!camera) return;
  float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
  camera->GetFrustum(nearDist, farDist, width, height);
  const VekMatrix& view = camera->GetMatrix();
  const VekVector3 nearCentre = view.GetTranslation() - view.GetZAxis() * nearDist;
  const float within = length + radius + kNearPlaneMargin * width;
  VuvRenderer::SetStencilShadowZFail(SquaredLength(nearCentre - centre) < within * within);
}

float CastSunStencilShadow(const VekVector3& centre, float radius, const GameObject* ignore) {
  constexpr int32_t kShadowRayMask = kCollisionStatic | kCollisionTerrain;
  constexpr float kShadowRayLength = 50.0f;
  const VekVector3& sun = VuvLight::_vSunlightDir;
  // The distance along the sunlight that descends 2 * radius, from the sphere's top to its bottom
  // level: radius 2 and sun.y -0.5 give 8. A horizontal sun would divide by zero, so it sets no
  // minimum.
  const float minimum = sun.y != 0.0f ? (2.0f * -radius) / sun.y : 0.0f;
  CollisionObject* hit = nullptr;
  const float fraction =
      CollisionManager::RayHit(centre + VekVector3{0.0f, radius, 0.0f}, sun, kShadowRayLength,
                               hit, nullptr, &ignore, 1, kShadowRayMask, false);
  const float length = std::max(fraction * kShadowRayLength, minimum);
  SetStencilShadow(centre, radius, length);
  return length;
}

}  // namespace entity_detail
