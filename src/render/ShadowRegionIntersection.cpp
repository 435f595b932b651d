// How far a small sphere lies inside a shadow region, so that lighting changes smoothly as an
// object crosses the region's surface: every shape answers 0.5 * (r - d) / r for the signed
// distance d of the point from its surface (negative inside), clamped to 0 and 1 where the
// sphere is wholly outside or wholly inside.

#include <algorithm>
#include <cmath>

#include "render/ReflectionRegion.h"

namespace {

float Ramp(float r, float signedDistance) { return 0.5f * (r - signedDistance) / r; }

// A box of half extents h centred at the origin of q's frame.
float _GetAABoxSphereIntersectionFactor(const VekVector3& h, const VekVector3& q, float r) {
  const VekVector3 a(std::fabs(q.x), std::fabs(q.y), std::fabs(q.z));
  const VekVector3 e(std::max(0.0f, a.x - h.x), std::max(0.0f, a.y - h.y), std::max(0.0f, a.z - h.z));
  const float s = SquaredLength(e);
  if (s >= r * r) return 0.0f;
  if (s > 0.0f) return Ramp(r, std::sqrt(s));
  // Inside: the distance to the nearest face.
  const float m = std::min({h.x - a.x, h.y - a.y, h.z - a.z});
  if (m >= r) return 1.0f;
  return Ramp(r, -m);
}

// A cylinder of radius size.x and half height size.y centred at the origin, axis along Y.
float _GetYCylinderSphereIntersectionFactor(const VekVector3& size, const VekVector3& q, float r) {
  const float R = size.x;
  const float H = size.y;
  const float y = std::fabs(q.y);
  const float rho2 = q.x * q.x + q.z * q.z;
  if (y >= H + r) return 0.0f;
  if (rho2 >= (R + r) * (R + r)) return 0.0f;
  if (R - r >= 0.0f && rho2 <= (R - r) * (R - r)) {
    if (H - r >= 0.0f && y <= H - r) return 1.0f;
    return Ramp(r, y - H);
  }
  const float rho = std::sqrt(rho2);
  if (H - r > 0.0f && y < H - r) return Ramp(r, rho - R);
  if (rho <= R) {
    if (y <= H) return Ramp(r, -std::min(H - y, R - rho));
    return Ramp(r, y - H);
  }
  if (y <= H) return Ramp(r, rho - R);
  // Beyond the rim: the distance to the edge circle.
  return Ramp(r, std::sqrt((rho - R) * (rho - R) + (y - H) * (y - H)));
}

}  // namespace

float ShadowRegion::_GetIntersectionFactor(const VekVector3& p, float r) const {
  const VekMatrix& m = m_mTransform;
  const VekVector3& t = m.GetTranslation();
  const VekVector3 size(m_vSize.x, m_vSize.y, m_vSize.z);
  switch (m_eShape) {
    case REGION_SPHERE: {
      const float w = m_vSize.w;
      const float d2 = SquaredLength(p - t);
      if (d2 >= (w + r) * (w + r)) return 0.0f;
      if (w - r > 0.0f && d2 <= (w - r) * (w - r)) return 1.0f;
      return (w + r - std::sqrt(d2)) / (2.0f * r);
    }
    case REGION_BOX:
      return _GetAABoxSphereIntersectionFactor(size, m.GetInverseFast().ApplyTransform(p), r);
    case REGION_CYLINDER:
      return _GetYCylinderSphereIntersectionFactor(size, m.GetInverseFast().ApplyTransform(p), r);
    case REGION_PLANE: {
      // The region lies on the negative side of the plane.
      const float e = DotProduct(p, m.GetZAxis()) - m_vSize.w;
      if (e >= r) return 0.0f;
      if (e <= -r) return 1.0f;
      return Ramp(r, e);
    }
    case REGION_AABOX:
      return _GetAABoxSphereIntersectionFactor(size, p - t, r);
    case REGION_CYLINDER_X:
      return _GetYCylinderSphereIntersectionFactor(size, VekVector3(p.z - t.z, p.x - t.x, p.y - t.y), r);
    case REGION_CYLINDER_Y:
      return _GetYCylinderSphereIntersectionFactor(size, p - t, r);
    case REGION_CYLINDER_Z:
      return _GetYCylinderSphereIntersectionFactor(size, VekVector3(p.y - t.y, p.z - t.z, p.x - t.x), r);
    default:
      return 0.0f;
  }
}
