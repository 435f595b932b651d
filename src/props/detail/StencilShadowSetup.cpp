#include "props/detail/StencilShadowSetup.h"

#include <algorithm>

#include "collision/CollisionManager.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"

namespace props_detail {

namespace {

constexpr int32_t kShadowRayMask = kCollisionStatic | kCollisionTerrain;
constexpr float kShadowRayLength = 50.0f;

}  // namespace

void SetupStencilShadow(const VekVector3& centre, float radius, const GameObject* ignore) {
  const VekVector3& sun = VuvLight::_vSunlightDir;
  const float minimum = sun.y != 0.0f ? (2.0f * -radius) / sun.y : 0.0f;
  CollisionObject* hit = nullptr;
  const float fraction =
      CollisionManager::RayHit(centre + VekVector3{0.0f, radius, 0.0f}, sun, kShadowRayLength,
                               hit, nullptr, &ignore, 1, kShadowRayMask, false);
  const float length = std::max(fraction * kShadowRayLength, minimum);
  VuvRenderer::SetStencilShadowLength(length);
  if (const VuvCamera* camera = VuvRenderer::GetCamera()) {
    float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
    camera->GetFrustum(nearDist, farDist, width, height);
    const VekMatrix& m = camera->GetMatrix();
    const VekVector3 eye = m.GetTranslation() - m.GetZAxis() * nearDist;
    const float reach = 1.33f * width + length + radius;
    VuvRenderer::SetStencilShadowZFail(SquaredLength(eye - centre) < reach * reach);
  }
}

}  // namespace props_detail
