// CollisionPrimitive against collision meshes: the candidate gathering and the step that turns
// the closest candidate polygon into one contact. Everything between InitMeshCollision and the
// normal CollideMesh returns is in mesh space.

#include <algorithm>
#include <cmath>

#include "collision/CollisionMesh.h"
#include "collision/CollisionPrimitive.h"
#include "collision/CollisionUtil.h"

namespace {

}  // namespace

// Sets up the state that CollideMesh and MoveMeshTestPos work on, so it has to run before either:
// the primitive's centre and axes in mesh space and the candidate polygons. False means that the
// shape has no mesh test or that no candidate was found.
bool CollisionPrimitive::InitMeshCollision(const VekMatrix& myMatrix, const CollisionMesh& mesh,
                                           const VekMatrix& meshMatrix,
                                           const CollisionMeshMover& object) const {
  if (mKind != kSphere && mKind != kBox && mKind != kAACylinder && mKind != kCylinder) {
    return false;
  }

  sRadius = mBound;
  sWorld2Collision = meshMatrix.GetInverseFast();
  sLocalPos = sWorld2Collision.ApplyTransform(myMatrix.GetTranslation());
  sPrimitiveInCollision = VekMatrix(sWorld2Collision.ApplyRotation(myMatrix.GetXAxis()),
                                    sWorld2Collision.ApplyRotation(myMatrix.GetYAxis()),
                                    sWorld2Collision.ApplyRotation(myMatrix.GetZAxis()), sLocalPos);

  // With the flag set no new query is made: sTriList keeps what earlier calls left in it, and the
  // append below puts back the polygons that CollideMesh saved.
  if (!CollisionMeshMover::sCollidingWithMesh) {
    // The query box: the object's world box turned into mesh space, boxed again.
    const VekVector3& lo = object.boundsMin;
    const VekVector3& hi = object.boundsMax;
    VekVector3 queryMin, queryMax;
    // The bits of corner pick low or high per axis: corner 5 is binary 101 and takes hi.x, lo.y,
    // hi.z. A rotation can bring any corner to the outside, so all eight are boxed.
    for (int corner = 0; corner < 8; ++corner) {
      const VekVector3 c((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y,
                         (corner & 4) ? hi.z : lo.z);
      const VekVector3 p = sWorld2Collision.ApplyTransform(c);
      if (corner == 0) {
        queryMin = p;
        queryMax = p;
        continue;
      }
      for (int a = 0; a < 3; ++a) {
        queryMin[a] = std::min(queryMin[a], p[a]);
        queryMax[a] = std::max(queryMax[a], p[a]);
      }
    }
    sTriList->Clear();
    sCollTriList->Clear();
    const VekVector3 centre = sWorld2Collision.ApplyTransform(object.centre);
    mesh.GetTriHits(centre, object.radius, queryMin, queryMax, *sTriList, object.soldier);
  }

  // Polygons that produced a contact for an earlier body are offered to this one too.
  sTriList->AppendAll(*sCollTriList);
  // Emptied once appended, so that the next call does not add the same polygons again.
  sCollTriList->Clear();
  return !sTriList->IsEmpty();
}

// Scans the whole list and returns the index of the chosen polygon, or -1 when none qualifies.
// meshPoint is written only for an accepted polygon, primitivePoint only by the cylinder branch.
int CollisionPrimitive::GetClosestPoint(const VekVector3& position, float radius,
                                        const TriList& list, VekVector3& meshPoint,
                                        VekVector3& primitivePoint, const VekMatrix&,
                                        const VekMatrix&) const {
  // A flat box has no unit space: it meets no polygon.
  if (mKind == kBox && !(mExtentX > 0.0f && mHeight > 0.0f && mExtentZ > 0.0f)) return -1;
  const VekVector3& P = position;
  float R = mKind == kBox ? 1.0f : radius;
  const VekVector3& X = sPrimitiveInCollision.GetXAxis();
  const VekVector3& Y = sPrimitiveInCollision.GetYAxis();
  const VekVector3& Z = sPrimitiveInCollision.GetZAxis();
  const float r = mRadius;
  // A cylinder's mHeight is a full height and is halved here, while the box branches use mHeight
  // itself as a half extent.
  const float hh = mHeight * 0.5f;
  int best = -1;

  VekVector3 unitSpace[CollisionMesh::kMaxPolygonVertices];
  for (int i = 0; i < list.GetPolygonCount(); ++i) {
    const int m = std::min(list.GetPolygonVertexCount(i), CollisionMesh::kMaxPolygonVertices);
    const VekVector3* vertices = list.GetPolygonVertices(i);

    if (m < 3) continue;  // no polygon: nothing to meet
    const VekVector3* polygon = vertices;
    if (mKind == kBox) {
      // The box's unit space about P: the box becomes a cube of half size 1, radius 1 the
      // ellipsoid inscribed in it.
      for (int k = 0; k < m; ++k) {
        const VekVector3 d = vertices[k] - P;
        // With mExtentX 2, a vertex 3 along X lands at 1.5. The extents are positive here, so the
        // polygon keeps its winding and the front side test still holds.
        unitSpace[k] = P + X * (DotProduct(d, X) / mExtentX) + Y * (DotProduct(d, Y) / mHeight) +
                       Z * (DotProduct(d, Z) / mExtentZ);
      }
      polygon = unitSpace;
    }

    VekVector3 q;
    // R is the search limit: once a sphere or box has shrunk it, farther polygons already fail
    // here.
    if (!CollisionUtil::GetClosestPointInPolygon(P, m, polygon, q, R)) continue;

    switch (mKind) {
      case kSphere:
      case kAACylinder: {
        const float d2 = SquaredLength(q - P);
        if (best >= 0 && !(d2 < R * R)) break;
        R = std::sqrt(d2);
        meshPoint = q;
        best = i;
        break;
      }
      case kBox: {
        const VekVector3 d = q - P;
        const float L = Length(d);
        if (!(L < R) || !(L < 1.0f)) break;
        R = L;
        // Undoes the scaling: 0.5 along X in unit space is 1.0 in mesh space when mExtentX is 2.
        meshPoint = P + X * (mExtentX * DotProduct(d, X)) + Y * (mHeight * DotProduct(d, Y)) +
                    Z * (mExtentZ * DotProduct(d, Z));
        best = i;
        break;
      }
      case kCylinder: {
        // The radius is never reduced: the last qualifying polygon wins.
        const VekVector3 bottom = P - Y * hh;
        const VekVector3 top = P + Y * hh;
        VekVector3 a;
        CollisionUtil::GetClosestPoint_SegmentPoint(bottom, top, q, a);
        // When q is level with the axis segment, a - q is square to Y and the product is near 0.
        // With hh 1 and q at height 1.2, a stops at height 1, the product is -0.2 and the rim test
        // follows.
        if (std::fabs(DotProduct(a - q, Y)) < CollisionUtil::kTolerance && SquaredLength(a - q) < r * r) {
          primitivePoint = a;  // beside the side, within the radius
          meshPoint = q;
          best = i;
          break;
        }
        // The cap rim nearest the polygon point.
        const VekVector3 toQ = q - P;
        VekVector3 u = Y;
        if (DotProduct(toQ, u) < 0.0f) u = -u;
        // w is square to the plane through the axis and q, so d points sideways from the axis
        // towards q and k is the rim point in that plane.
        const VekVector3 w = CrossProduct(u, toQ);
        VekVector3 d = Normalize(CrossProduct(w, u));
        if (DotProduct(toQ, d) < 0.0f) d = -d;
        const VekVector3 k = P + u * hh + d * r;
        const VekVector3 g = Normalize(CrossProduct(toQ, w));
        // When q is inside the polygon, toQ is square to the polygon's plane, so the segment from
        // q to e runs within that plane.
        const VekVector3 e = q + g * DotProduct(k - P, g);
        VekVector3 c1, c2;
        CollisionUtil::GetClosestPoints_SegmentSegment(P, k, q, e, c1, c2);
        if (SquaredLength(c1 - c2) >= CollisionUtil::kTolerance) break;
        // c1 must lie within the polygon's edges.
        const VekVector3 N = CrossProduct(vertices[1] - vertices[0], vertices[2] - vertices[0]);
        bool inside = true;
        for (int j = 0; j < m && inside; ++j) {
          const VekVector3& pj = vertices[j];
          const VekVector3& pk = vertices[(j + 1) % m];
          if (DotProduct(CrossProduct(pj - c1, pk - c1), N) < 0.0f) inside = false;
        }
        if (!inside) break;
        CollisionUtil::GetClosestPoint_SegmentPoint(bottom, top, c1, primitivePoint);
        meshPoint = c1;
        best = i;
        break;
      }
      default:
        break;
    }
  }
  return best;
}

// Makes one contact from the chosen candidate and takes that polygon off the list, so repeated
// calls work through the others. The centre comes from sLocalPos, not from the first matrix. On
// false, normal, depth and the list are left as they were.
bool CollisionPrimitive::CollideMesh(const VekMatrix&, const CollisionMesh&,
                                     const VekMatrix& meshMatrix, VekVector3& normal,
                                     float& depth) const {
  if (mKind != kSphere && mKind != kBox && mKind != kAACylinder && mKind != kCylinder) {
    return false;
  }
  VekVector3 pm, pp;
  const int i = GetClosestPoint(sLocalPos, sRadius, *sTriList, pm, pp, gMatrixIdentity,
                                gMatrixIdentity);
  if (i < 0) return false;

  VekVector3 n;
  switch (mKind) {
    case kSphere:
    case kAACylinder: {
      n = sLocalPos - pm;
      const float L = Length(n);
      if (L < CollisionUtil::kTolerance) return false;  // centre on the mesh: no direction to push
      n = n / L;
      depth = sRadius - L;
      break;
    }
    case kBox: {
      const VekVector3 offset = sLocalPos - pm;
      const VekVector3& X = sPrimitiveInCollision.GetXAxis();
      const VekVector3& Y = sPrimitiveInCollision.GetYAxis();
      const VekVector3& Z = sPrimitiveInCollision.GetZAxis();
      const float a = DotProduct(offset, X);
      const float b = DotProduct(offset, Y);
      const float c = DotProduct(offset, Z);
      const float ax = std::fabs(a) / mExtentX;
      const float ay = std::fabs(b) / mHeight;
      const float az = std::fabs(c) / mExtentZ;
      int axis;
      // The axis with the largest offset relative to its extent wins, the later one on a tie.
      // Extents 2, 1, 1 and offsets 1.2, 0.5, 0.2 give 0.6, 0.5, 0.2, so X is taken with depth 2 -
      // 1.2 = 0.8.
      if (ax > ay) {
        axis = ax > az ? 0 : 2;
      } else {
        axis = ay > az ? 1 : 2;
      }
      const VekVector3& dir = axis == 0 ? X : (axis == 1 ? Y : Z);
      const float coord = axis == 0 ? a : (axis == 1 ? b : c);
      const float extent = axis == 0 ? mExtentX : (axis == 1 ? mHeight : mExtentZ);
      n = coord < 0.0f ? -dir : dir;
      depth = extent - std::fabs(coord);
      break;
    }
    case kCylinder: {
      const VekVector3& Y = sPrimitiveInCollision.GetYAxis();
      const float hh = mHeight * 0.5f;
      const float d1 = mRadius - Length(pp - pm);
      const float h = std::fabs(DotProduct(pm - sLocalPos, Y));
      if (h < CollisionUtil::kTolerance) {
        depth = d1;
        n = Normalize(pp - pm);
        break;
      }
      const VekVector3 toCentre = sLocalPos - pm;
      const float L = Length(toCentre);
      const float t = (hh - h) * L / h;  // from pm through the centre on to the cap plane
      // L + t is the distance from the centre through pm to the cap plane. Up to about 0.89 of the
      // distance to the rim the push follows that line, beyond it goes sideways. With hh 2, h 1
      // and L 1.5, t is 1.5, and 9 is within 10.4 for radius 3 but over 6.4 for radius 2.
      if ((L + t) * (L + t) <= 0.8f * (hh * hh + mRadius * mRadius)) {
        depth = t;
        n = toCentre / L;
      } else {
        depth = d1;
        n = Normalize(pp - pm);
      }
      break;
    }
    default:
      return false;
  }

  normal = meshMatrix.ApplyRotation(n);
  if (CollisionMeshMover::sCollideTrisWithAllPrimitives) {
    // Saved before the removal below, since index i names this polygon only until then.
    sCollTriList->AddPolygon(sTriList->GetPolygonVertices(i), sTriList->GetPolygonVertexCount(i));
  }
  sTriList->RemovePolygon(i);
  return true;
}

// Shifts the test centre between CollideMesh calls. A displacement has no position, so it is only
// rotated. sPrimitiveInCollision need not follow, because the tests read its axes and not its
// translation.
void CollisionPrimitive::MoveMeshTestPos(const VekVector3& displacement) {
  sLocalPos += sWorld2Collision.ApplyRotation(displacement);
}
