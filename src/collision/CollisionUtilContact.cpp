// The contact tests of CollisionUtil: normal and depth between two overlapping shapes.

#include <algorithm>
#include <cmath>

#include "collision/CollisionUtil.h"
#include "collision/detail/LocalFrame.h"

using collision::detail::LocalPoint;

namespace {

}  // namespace

// The normal is the unit vector from the first centre to the second, and the outputs are written
// only on overlap. Radii 2 and 3 with centres 4 apart give depth 1.
bool CollisionUtil::CollideSpheres(const VekVector3& c1, float r1, const VekVector3& c2, float r2,
                                   VekVector3& normal, float& depth) {
  const VekVector3 v = c2 - c1;
  const float sum = r1 + r2;
  const float v2 = SquaredLength(v);
  if (v2 >= sum * sum) return false;  // touching is no contact
  const float l = v2 == 0.0f ? 0.0f : std::sqrt(v2);
  depth = sum - l;
  // Coinciding centres give no direction, so world Z stands in and the depth is the full sum of
  // the radii.
  normal = l == 0.0f ? gVectorUnitZ : v / l;
  return true;
}

// Works in the cylinder's frame, with Y as its axis, and treats the centre as beside the wall,
// over a cap or beyond the rim. The normal points from cylinder to sphere in world space. On
// false, depth may already hold a rejected value.
bool CollisionUtil::CollideCylinderSphere(const VekMatrix& m, float cylRadius, float halfHeight,
                                          const VekVector3& centre, float radius,
                                          VekVector3& normal, float& depth) {
  const VekVector3 c = LocalPoint(m, centre);
  const float rho2 = c.x * c.x + c.z * c.z;

  if (-halfHeight <= c.y && c.y <= halfHeight) {  // beside the cylinder
    const float rho = std::sqrt(rho2);
    depth = radius + cylRadius - rho;
    if (depth <= 0.0f) return false;
    if (rho > CollisionUtil::kTolerance) {
      normal = m.ApplyRotation(VekVector3(c.x, 0.0f, c.z) / rho);
    } else {  // on the axis: push out along an arbitrary side
      depth = std::max(radius, cylRadius);
      normal = m.GetZAxis();
    }
    return true;
  }

  const float over = std::fabs(c.y) - halfHeight;
  if (rho2 < cylRadius * cylRadius) {  // over a cap
    depth = radius - over;
    if (depth <= 0.0f) return false;
    normal = c.y < 0.0f ? -m.GetYAxis() : m.GetYAxis();
    return true;
  }

  // Beyond the rim: the nearest point is on the cap's edge.
  const float rho = std::sqrt(rho2);
  if (rho == 0.0f) return false;  // a cylinder of no radius has no rim direction
  // Scales the horizontal offset to the cylinder's radius; the cap height follows. Radius 3, half
  // height 2 and local centre (6, 6, 0) give rim (3, 2, 0) and g (3, 4, 0), 5 long, so a sphere of
  // radius 6 gets depth 1.
  VekVector3 rim = VekVector3(c.x, 0.0f, c.z) * (cylRadius / rho);
  rim.y = c.y >= 0.0f ? halfHeight : -halfHeight;
  const VekVector3 g = c - rim;
  const float g2 = DotProduct(g, g);
  if (g2 >= radius * radius) return false;
  const float gl = std::sqrt(g2);
  if (gl == 0.0f) return false;  // the centre sits on the rim: no direction to push along
  depth = radius - gl;
  normal = m.ApplyRotation(g / gl);
  return true;
}

// Flips the normal to point from the sphere to the cylinder; a miss returns before the flip.
bool CollisionUtil::CollideSphereCylinder(const VekVector3& centre, float radius,
                                          const VekMatrix& m, float cylRadius, float halfHeight,
                                          VekVector3& normal, float& depth) {
  if (!CollideCylinderSphere(m, cylRadius, halfHeight, centre, radius, normal, depth)) return false;
  normal = -normal;
  return true;
}

// Measures how far the centre lies beyond the box on each local axis; with their signs, these gaps
// form the vector from the nearest box point. The normal points from box to sphere.
bool CollisionUtil::CollideBoxSphere(const VekMatrix& m, float halfX, float halfZ, float halfY,
                                     const VekVector3& centre, float radius, VekVector3& normal,
                                     float& depth) {
  const VekVector3 c = LocalPoint(m, centre);
  // The extents arrive as X, Z, Y and are reordered to match the indices of c.
  const float e[3] = {halfX, halfY, halfZ};
  float g[3] = {0.0f, 0.0f, 0.0f};
  float side[3] = {0.0f, 0.0f, 0.0f};
  bool outside = false;
  for (int i = 0; i < 3; ++i) {
    if (c[i] < -e[i]) {
      side[i] = -1.0f;
      g[i] = std::fabs(-e[i] - c[i]);
      outside = true;
    } else if (c[i] > e[i]) {
      side[i] = 1.0f;
      g[i] = std::fabs(e[i] - c[i]);
      outside = true;
    }
  }
  // A centre that has entered the box (faces included) is not pushed out by this test.
  if (!outside) return false;
  // An axis on which the centre is within the box adds zero, so one sum serves faces, edges and
  // corners.
  const float g2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
  if (g2 >= radius * radius) return false;
  const float l = std::sqrt(g2);
  if (l == 0.0f) return false;
  depth = radius - l;
  normal = (m.GetXAxis() * (side[0] * g[0]) + m.GetYAxis() * (side[1] * g[1]) +
            m.GetZAxis() * (side[2] * g[2])) /
           l;
  return true;
}

bool CollisionUtil::CollideSphereBox(const VekVector3& centre, float radius, const VekMatrix& m,
                                     float halfX, float halfZ, float halfY, VekVector3& normal,
                                     float& depth) {
  if (!CollideBoxSphere(m, halfX, halfZ, halfY, centre, radius, normal, depth)) return false;
  normal = -normal;
  return true;
}

// On contact v changes from the offset between the centres to a unit push direction along it; on a
// miss it is untouched. The heights are full heights, unlike the half heights of the other
// cylinder tests.
bool CollisionUtil::CollideAxisAlignedCylinders(VekVector3& v, float radiusA, float radiusB,
                                                float heightA, float heightB, float& depth) {
  const float rho = LengthXZ(v);
  const float dy = std::fabs(v.y);
  const float radii = radiusA + radiusB;
  const float halfHeights = (heightA + heightB) / 2.0f;
  if (rho >= radii) return false;
  if (dy >= halfHeights) return false;
  // Radii summing to 2 with rho 1.5 leave 0.5; half heights summing to 2 with dy 1 leave 1, so the
  // push is 0.5 sideways. A tie goes vertical.
  if (radii - rho < halfHeights - dy) {  // the smaller push is sideways
    v.y = 0.0f;
    v = rho == 0.0f ? VekVector3(0.0f, 0.0f, -1.0f) : v / rho;
    depth = radii - rho;
  } else {
    v.x = 0.0f;
    v.z = 0.0f;
    v = dy == 0.0f ? gVectorUnitY : v / dy;
    depth = halfHeights - dy;
  }
  return true;
}

// Reduces each capsule to a segment along its Y axis and compares the distance between the
// segments with the sum of the radii. The half cores exclude the round ends.
bool CollisionUtil::CollideCapsules(const VekMatrix& m1, float r1, float halfCore1,
                                    const VekMatrix& m2, float r2, float halfCore2,
                                    VekVector3& normal, float& depth) {
  const VekVector3& t1 = m1.GetTranslation();
  const VekVector3& y1 = m1.GetYAxis();
  const VekVector3& t2 = m2.GetTranslation();
  const VekVector3& y2 = m2.GetYAxis();
  VekVector3 a;
  VekVector3 b;
  GetClosestPoints_SegmentSegment(t1 - y1 * halfCore1, t1 + y1 * halfCore1, t2 - y2 * halfCore2,
                                  t2 + y2 * halfCore2, a, b);
  const VekVector3 g = b - a;
  const float g2 = DotProduct(g, g);
  if (g2 < CollisionUtil::kTolerance) {  // the cores meet: push across the first axis
    normal = 1.0f - DotProduct(gVectorUnitX, y1) < CollisionUtil::kTolerance ? gVectorUnitZ : gVectorUnitX;
    depth = std::max(r1, r2);
    return true;
  }
  const float gl = std::sqrt(g2);
  depth = r1 + r2 - gl;
  if (depth <= CollisionUtil::kTolerance) return false;
  normal = g / gl;
  return true;
}

// Each core spans the cylinder's full height, so the round ends reach a radius past the caps: half
// height 2 and radius 1 reach 3 from the centre.
bool CollisionUtil::CollideCylinders(const VekMatrix& m1, float r1, float halfHeight1,
                                     const VekMatrix& m2, float r2, float halfHeight2,
                                     VekVector3& normal, float& depth) {
  return CollideCapsules(m1, r1, halfHeight1, m2, r2, halfHeight2, normal, depth);
}

// Separating axis test: one axis with a gap ends it, otherwise the face axis of least overlap
// supplies the depth and a normal from the first box to the second. The outputs can change before
// a later axis rejects, so they count only on true. An overlap of exactly 0 is still a contact.
bool CollisionUtil::CollideBoxes(const VekVector3& /*motion1*/, const VekMatrix& m1, float a0,
                                 float a1, float a2, const VekVector3& /*motion2*/,
                                 const VekMatrix& m2, float b0, float b1, float b2,
                                 VekVector3& normal, float& depth) {
  const float a[3] = {a0, a1, a2};
  const float b[3] = {b0, b1, b2};
  // No face overlap can exceed the sum of all half extents, so the search for the minimum starts
  // there.
  depth = a0 + a1 + a2 + b0 + b1 + b2;

  // The second box in the first box's frame: rows B0, B1, B2 are its axes, t its centre.
  const VekMatrix R = m2 * m1.GetInverseFast();
  const VekVector3 B[3] = {R[0], R[1], R[2]};
  const VekVector3 t = R[3];

  // Face axes of the first box.
  for (int i = 0; i < 3; ++i) {
    // Both boxes' half widths along this axis, less the centre distance. Aligned boxes of half
    // extents 1 with centres 1.5 apart on X overlap by 0.5 there and by 2 on Y and Z.
    const float overlap = a[i] +
                          (b0 * std::fabs(B[0][i]) + b1 * std::fabs(B[1][i]) +
                           b2 * std::fabs(B[2][i])) -
                          std::fabs(t[i]);
    if (overlap < 0.0f) return false;
    if (overlap < depth) {
      depth = overlap;
      normal = t[i] < 0.0f ? -m1[i] : VekVector3(m1[i]);
    }
  }
  // Face axes of the second box.
  for (int j = 0; j < 3; ++j) {
    const float s = DotProduct(t, B[j]);
    const float overlap = (a0 * std::fabs(B[j][0]) + a1 * std::fabs(B[j][1]) +
                           a2 * std::fabs(B[j][2])) +
                          b[j] - std::fabs(s);
    if (overlap < 0.0f) return false;
    if (overlap < depth) {
      depth = overlap;
      // The normal is wanted in world space, so it comes from m2; B holds the same axis in the
      // first box's frame.
      normal = s < 0.0f ? -m2[j] : VekVector3(m2[j]);
    }
  }
  // Edge-edge axes Ai x Bj only reject; they never supply the normal.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3;
    const int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3;
      const int j2 = (j + 2) % 3;
      // The cross product is not of unit length, so this overlap is scaled by the sine of the
      // angle between the edges. Its sign still shows a gap, but its size cannot be compared with
      // depth.
      const float overlap = a[i1] * std::fabs(B[j][i2]) + a[i2] * std::fabs(B[j][i1]) +
                            b[j1] * std::fabs(B[j2][i]) + b[j2] * std::fabs(B[j1][i]) -
                            std::fabs(t[i2] * B[j][i1] - t[i1] * B[j][i2]);
      if (overlap < 0.0f) return false;
    }
  }
  return true;
}

bool CollisionUtil::CollideBoxCylinder(const VekVector3& boxMotion, const VekMatrix& boxMatrix,
                                       float halfX, float halfZ, float halfY,
                                       const VekVector3& cylMotion, const VekMatrix& cylMatrix,
                                       float radius, float halfHeight, VekVector3& normal,
                                       float& depth) {
  return CollideBoxes(boxMotion, boxMatrix, halfX, halfY, halfZ, cylMotion, cylMatrix, radius,
                      halfHeight, radius, normal, depth);
}

// Passing the cylinder first makes the normal point from it to the box without a flip.
bool CollisionUtil::CollideCylinderBox(const VekVector3& cylMotion, const VekMatrix& cylMatrix,
                                       float radius, float halfHeight,
                                       const VekVector3& boxMotion, const VekMatrix& boxMatrix,
                                       float halfX, float halfZ, float halfY, VekVector3& normal,
                                       float& depth) {
  return CollideBoxes(cylMotion, cylMatrix, radius, halfHeight, radius, boxMotion, boxMatrix,
                      halfX, halfY, halfZ, normal, depth);
}
