#include "ui/HudMarker.h"

#include <cmath>

#include "render/VuvCamera.h"
#include "view/CameraManager.h"

int HudMarker::DistanceAlpha(float distance) {
  if (!(distance > 20.0f)) return std::isnan(distance) ? 0 : 255;
  if (distance >= 84.0f) return 0;
  const int alpha = 255 - 4 * (static_cast<int>(std::trunc(distance)) - 20);
  return alpha > 0 ? alpha : 0;
}

bool HudMarker::Place(const VuvCamera& camera, const VekVector3& point, HudMarker& marker) {
  const VekVector3 p = camera.TransformCameraPointToProjectionSpace(camera.GetViewMatrix().ApplyTransform(point));
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !(p.z >= -1.0f && p.z <= 1.0f)) return false;
  const VekMatrix& world = camera.GetMatrix();
  const VekVector3 offset = point - world.GetTranslation();
  const float distance = Length(offset);
  if (!(distance > 0.0f) || DotProduct(offset * (1.0f / distance), -world.GetZAxis()) <= 0.0f) return false;
  const int alpha = DistanceAlpha(distance);
  if (alpha == 0) return false;
  marker.screenX = 0.5f + 0.5f * p.x;
  marker.screenY = 0.5f + 0.5f * p.y;
  marker.alpha = static_cast<uint8_t>(alpha);
  return true;
}

bool HudMarker::Place(int viewport, const VekVector3& point, HudMarker& marker) {
  return Place(CameraManager::Instance().GetViewCamera(viewport), point, marker);
}
