// CollisionPrimitive against the terrain: one height probe below the primitive's lowest point.

#include <cmath>

#include "collision/CollisionPrimitive.h"
#include "collision/CollisionUtil.h"
#include "collision/TerrainHooks.h"

namespace {

// Half extent e signed so that the box's point along this axis is its lowest.
float LowSide(const VekVector3& axis, float e) {
  if (axis.y < -CollisionUtil::kTolerance) return e;
  if (axis.y > CollisionUtil::kTolerance) return -e;
  return 0.0f;
}

}  // namespace

bool CollisionPrimitive::CollideTerrain(const VekMatrix& myMatrix, VekVector3& normal,
                                        float& depth, VekVector3& point) const {
  if (mKind == kNoShape) return false;
  const VekVector3& T = myMatrix.GetTranslation();
  const VekVector3& X = myMatrix.GetXAxis();
  const VekVector3& Y = myMatrix.GetYAxis();
  const VekVector3& Z = myMatrix.GetZAxis();
  const float halfHeight = mHeight * 0.5f;
  float reach;  // how far the primitive reaches below its centre
  VekVector3 dir(0.0f, 0.0f, 0.0f);
  VekVector3 p;

  auto depthAt = [&](const VekVector3& q) {
    return reach + (TerrainHooks::HoleHeight(q.x, q.z) - T.y);
  };

  switch (mKind) {
    case kSphere:
      reach = mRadius;
      p = T - VekVector3(0.0f, mRadius, 0.0f);
      depth = depthAt(p);
      break;
    case kBox:
      p = T + X * LowSide(X, mExtentX) + Y * LowSide(Y, mHeight) + Z * LowSide(Z, mExtentZ);
      reach = T.y - p.y;
      depth = depthAt(p);
      break;
    case kCylinder: {
      const float r = mRadius;
      reach = Length(VekVector3(r * X.y, halfHeight * Y.y, r * Z.y));
      VekVector3 u = Y;
      if (u.y > 0.0f) u = -u;  // down or level
      const VekVector3 capCentre = T + u * halfHeight;
      dir = CrossProduct(CrossProduct(u, VekVector3(0.0f, -1.0f, 0.0f)), u);
      if (SquaredLength(dir) > 0.01f) dir = Normalize(dir);
      // The lowest point of the lower cap's rim; then the same rim point of the upper cap;
      // then the opposite rim point of the lower cap, taken as it comes.
      const VekVector3 first = capCentre + dir * r;
      p = first;
      depth = depthAt(p);
      if (!(depth >= 0.0f && depth <= 4.0f * reach)) {
        p = first - u * mHeight;
        depth = depthAt(p);
        if (!(depth >= 0.0f && depth <= 4.0f * reach)) {
          p = first - dir * (2.0f * r);
          depth = depthAt(p);
        }
      }
      break;
    }
    default:  // upright cylinder, bubble
      reach = halfHeight;
      p = T - VekVector3(0.0f, halfHeight, 0.0f);
      depth = depthAt(p);
      break;
  }

  if (depth < 0.0f || depth > 2.0f * reach) return false;
  normal = TerrainHooks::Normal(p.x, p.z);
  if (mKind == kCylinder && 1.0f - std::fabs(DotProduct(Y, normal)) < CollisionUtil::kTolerance) {
    p -= dir * mRadius;  // standing along the normal: the contact is the cap's centre
  }
  depth *= normal.y;
  point = p;
  return true;
}
