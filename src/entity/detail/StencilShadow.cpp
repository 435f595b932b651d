/*
 * Gives the renderer a shadow volume's length and picks z-fail by the distance from the camera's
 * near plane to the caster.
 */
#include "entity/detail/StencilShadow.h"

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"

namespace entity_detail {

void SetStencilShadow(const VekVector3& centre, float radius, float length) {
  constexpr float kNearPlaneMargin = 1.33f;  // of the near plane's width
  VuvRenderer::SetStencilShadowLength(length);
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (!camera) return;
  float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
  camera->GetFrustum(nearDist, farDist, width, height);
  const VekMatrix& view = camera->GetMatrix();
  const VekVector3 nearCentre = view.GetTranslation() - view.GetZAxis() * nearDist;
  // Length 10, radius 2 and width 3 give 10 + 2 + 3.99 = 15.99; the test below squares it to
  // compare without a square root.
  const float within = length + radius + kNearPlaneMargin * width;
  VuvRenderer::SetStencilShadowZFail(SquaredLength(nearCentre - centre) < within * within);
}

}  // namespace entity_detail
