/*
 * Computes closest points, the fraction at which a segment enters a solid, and plain overlaps,
 * keeping no state between calls. Rays against turned shapes are first taken into the shape's
 * local space; the box then goes to a helper for a centred box, the cylinder to the upright
 * cylinder test. That test looks at the origin's height and hands over to a cap or a side helper,
 * and the cap helper falls back on the side one. The matrices are rigid, so a local fraction also
 * holds for the world segment and only the normal is turned back.
 */
#include "collision/CollisionUtil.h"

#include <cmath>

#include "collision/detail/LocalFrame.h"

using collision::detail::LocalDirection;
using collision::detail::LocalPoint;

namespace {

// A box centred on the origin with half extents (ex, ey, ez) against the segment
// o + d * length * [0, ...]. Returns the face entered, +-1 X, +-2 Y, +-3 Z (negative for
// the face on the negative side), or 0 for no entry, the origin inside included. The
// fraction written is not limited to 1.
int FindAACenteredBoxRayIntersection(const VekVector3& o, const VekVector3& d, float length,
                                     float ex, float ey, float ez, float& fraction) {
  const float e[3] = {ex, ey, ez};
  int side[3];
  float plane[3];
  // Only the near plane of a slab that the origin lies outside of can be the way in, so there is
  // at most one candidate face per axis.
  for (int i = 0; i < 3; ++i) {
    if (o[i] < -e[i]) {
      side[i] = -1;
      plane[i] = -e[i];
    } else if (o[i] > e[i]) {
      side[i] = 1;
      plane[i] = e[i];
    } else {
      side[i] = 0;
      plane[i] = 0.0f;
    }
  }
  if (side[0] == 0 && side[1] == 0 && side[2] == 0) return 0;

  const VekVector3 s = d * length;
  float t[3];
  for (int i = 0; i < 3; ++i) {
    // -1 marks no candidate; a segment moving away gives a negative fraction by itself. With o.x
    // -3, extent 1 and s.x 4, the plane at -1 is met at 2 / 4 = 0.5.
    t[i] = (side[i] != 0 && std::fabs(s[i]) > CollisionUtil::kTolerance) ? (plane[i] - o[i]) / s[i] : -1.0f;
  }
  // An entry point on a face plane counts only inside the face's other two slabs.
  for (int i = 0; i < 3; ++i) {
    if (!(t[i] > 0.0f)) continue;
    const VekVector3 hit = o + s * t[i];
    for (int j = 1; j <= 2; ++j) {
      const int other = (i + j) % 3;
      if (hit[other] < -e[other] || hit[other] > e[other]) t[i] = -1.0f;
    }
  }
  int k = 0;
  // Takes the smallest positive fraction; if none is left, t[k] is still negative.
  if (t[1] > 0.0f && (t[1] < t[0] || t[0] < 0.0f)) k = 1;
  if (t[2] > 0.0f && (t[2] < t[k] || t[k] < 0.0f)) k = 2;
  if (t[k] < 0.0f) return 0;
  fraction = t[k];
  return (k + 1) * side[k];
}

// The side of an upright cylinder, for segments whose origin is level with it (or just
// past a cap plane). An origin inside the cylinder gives 1.0 and a vertical normal.
float RayHitAACylinder(const VekVector3& origin, const VekVector3& dir, float length,
                       const VekVector3& centre, float radius, float halfHeight,
                       VekVector3* normal) {
  const float ox = origin.x - centre.x;
  const float oz = origin.z - centre.z;
  if (std::fabs(origin.y - centre.y) <= halfHeight && ox * ox + oz * oz < radius * radius) {
    if (normal) normal->Set(0.0f, origin.y > centre.y ? 1.0f : -1.0f, 0.0f);
    return 1.0f;
  }

  // Only the part of the segment inside the cylinder's slab can reach the side.
  const float bottom = centre.y - halfHeight;
  const float top = centre.y + halfHeight;
  const float endY = origin.y + length * dir.y;
  float usable = length;
  // Cuts the segment where it leaves the slab: going from 2 above the bottom to 2 below it, a
  // length of 10 leaves 10 * 2 / 4 = 5.
  if (endY < bottom) {
    const float drop = origin.y - endY;
    if (drop == 0.0f) return 1.0f;
    usable = length * (origin.y - bottom) / drop;
  } else if (endY > top) {
    const float drop = origin.y - endY;
    if (drop == 0.0f) return 1.0f;
    usable = length * (origin.y - top) / drop;
  }

  VekVector3 g = dir * usable;
  g.y = 0.0f;
  const float horizontal = Length(g);
  if (horizontal < CollisionUtil::kTolerance) return 1.0f;
  g = g / horizontal;

  const float p = DotProduct(g, centre - origin);
  if (p < 0.0f || p > horizontal + radius) return 1.0f;
  const VekVector3 nearest = origin + g * p;
  const float qx = nearest.x - centre.x;
  const float qz = nearest.z - centre.z;
  const float q2 = qx * qx + qz * qz;
  const float r2 = radius * radius;
  if (q2 > r2) return 1.0f;
  // Seen from above, the way in lies half a chord before the closest approach p. Radius 5 and a
  // miss distance of 3 make that 4, so p 10 gives s 6.
  const float s = p - std::sqrt(r2 - q2);
  if (s > horizontal) return 1.0f;

  // Scales the horizontal distance back on to the slanted segment: usable 10, horizontal 8 and s 6
  // give 7.5. The return value divides by the full length, not by the usable part.
  const float along = usable * s / horizontal;
  if (normal) {
    VekVector3 n = origin + dir * along - centre;
    n.y = 0.0f;
    *normal = Normalize(n);
  }
  return along / length;
}

// A segment starting beyond a cap plane of an upright cylinder: the cap if the plane is
// crossed within the radius, else the side from just past the plane.
float RayHitFromBeyondCap(const VekVector3& origin, const VekVector3& dir, float length,
                          float endY, const VekVector3& centre, float radius, float halfHeight,
                          float plane, float normalY, VekVector3* normal) {
  const float t = (origin.y - plane) / (origin.y - endY);
  const VekVector3 cross = origin + dir * (length * t);
  const float dx = cross.x - centre.x;
  const float dz = cross.z - centre.z;
  if (dx * dx + dz * dz < radius * radius) {
    if (normal) normal->Set(0.0f, normalY, 0.0f);
    return t;
  }
  const float restart = t + CollisionUtil::kTolerance;
  // A segment ending within the tolerance past the plane has nothing left to test; a
  // negative remaining length would test the segment backwards.
  if (restart >= 1.0f) return 1.0f;
  const VekVector3 start = origin + dir * (length * restart);
  const float f = RayHitAACylinder(start, dir, length * (1.0f - restart), centre, radius,
                                   halfHeight, normal);
  // Turns a fraction of the remainder into one of the whole: restart 0.5 and f 0.4 give 0.7.
  return f < 1.0f ? restart + f * (1.0f - restart) : 1.0f;
}

}  // namespace

// Compares before it divides, so a zero-length segment ends at the first test with a. From x 0 to
// 4 with p at x 1, t is 4 and dd 16, and out lies a quarter of the way along.
void CollisionUtil::GetClosestPoint_SegmentPoint(const VekVector3& a, const VekVector3& b,
                                                 const VekVector3& p, VekVector3& out) {
  const VekVector3 d = b - a;
  const float t = DotProduct(p - a, d);
  if (t <= 0.0f) {
    out = a;
    return;
  }
  const float dd = DotProduct(d, d);
  if (dd <= t) {
    out = b;
    return;
  }
  out = a + d * (t / dd);
}

// Solves for the closest points of the two infinite lines, then clamps s and t to 0..1, working
// out the other one again whenever one is clamped. Numerators and denominators stay apart, so the
// range checks need no division. For (0,0,0)-(2,0,0) and (3,1,0)-(3,3,0), sN 24 exceeds sD 16 and
// s becomes 1; tN is then -2, so t becomes 0, and as -d 6 exceeds a 4, s stays 1.
void CollisionUtil::GetClosestPoints_SegmentSegment(const VekVector3& p0, const VekVector3& p1,
                                                    const VekVector3& q0, const VekVector3& q1,
                                                    VekVector3& onP, VekVector3& onQ) {
  const VekVector3 u = p1 - p0;
  const VekVector3 v = q1 - q0;
  const VekVector3 w = p0 - q0;
  const float a = DotProduct(u, u);
  const float b = DotProduct(u, v);
  const float c = DotProduct(v, v);
  const float d = DotProduct(u, w);
  const float e = DotProduct(v, w);
  const float D = a * c - b * b;

  float sN;
  float sD;
  float tN;
  float tD;
  if (D < CollisionUtil::kTolerance) {  // nearly parallel: take p0 and clamp along the other
    sN = 0.0f;
    sD = 1.0f;
    tN = e;
    tD = c;
  } else {
    sD = D;
    tD = D;
    sN = b * e - c * d;
    tN = a * e - b * d;
    if (sN < 0.0f) {
      sN = 0.0f;
      tN = e;
      tD = c;
    } else if (sN > sD) {
      sN = sD;
      tN = e + b;
      tD = c;
    }
  }

  // With t fixed at 0 the best s is -d / a, and with t at 1 it is (b - d) / a; either has to be
  // clamped in turn.
  if (tN < 0.0f) {
    tN = 0.0f;
    if (-d < 0.0f) {
      sN = 0.0f;
    } else if (-d > a) {
      sN = sD;
    } else {
      sN = -d;
      sD = a;
    }
  } else if (tN > tD) {
    tN = tD;
    const float k = -d + b;
    if (k < 0.0f) {
      sN = 0.0f;
    } else if (k > a) {
      sN = sD;
    } else {
      sN = k;
      sD = a;
    }
  }

  // Numerators below the tolerance stand for 0, which also covers every zero denominator
  // (a zero-length segment has zero numerators).
  const float s = std::fabs(sN) < CollisionUtil::kTolerance ? 0.0f : sN / sD;
  const float t = std::fabs(tN) < CollisionUtil::kTolerance ? 0.0f : tN / tD;
  onP = p0 + u * s;
  onQ = q0 + v * t;
}

// Drops p on to the polygon's plane as Q and looks for an edge or corner that Q lies beyond; if
// there is none, Q itself is the answer. out is written only when true is returned.
bool CollisionUtil::GetClosestPointInPolygon(const VekVector3& p, int vertexCount,
                                             const VekVector3* vertices, VekVector3& out,
                                             float maxDistance) {
  if (vertexCount < 3 || vertices == nullptr) return false;
  const VekVector3* a = vertices;
  const VekVector3 N = CrossProduct(a[1] - a[0], a[2] - a[1]);
  const float nn = DotProduct(N, N);
  // nn is the squared area of the parallelogram on the first two edges, so a polygon whose first
  // three vertices are in line, or span a triangle smaller than 0.005, is refused.
  if (nn < CollisionUtil::kTolerance) return false;  // degenerate

  const float h = DotProduct(N, p - a[0]);
  if (h < 0.0f) return false;  // behind the front side
  const float m2 = maxDistance * maxDistance;
  // h is the height times the length of N, so both sides carry nn and no root is needed. With N
  // (0,2,0) and p 3 above, 36 is tested against 4 * m2, and Q then drops by 2 * 6 / 4 = 3.
  if (h * h > nn * m2) return false;
  const VekVector3 Q = p - N * (h / nn);

  // The first edge that Q lies outside of, within its span, gives the nearest point on it;
  // a vertex is nearest when Q lies beyond both edges that meet there.
  VekVector3 candidate;
  bool found = false;
  const VekVector3 e0 = a[1] - a[0];
  const float s0 = DotProduct(e0, Q - a[0]);
  const float t0 = -DotProduct(e0, Q - a[1]);
  float prevT = t0;
  // The cross product of N and the edge points into the polygon, so a negative product means
  // outside; s0 and t0 at 0 or more place Q between the edge's ends.
  if (s0 >= 0.0f && t0 >= 0.0f && DotProduct(CrossProduct(N, e0), Q - a[0]) < 0.0f) {
    candidate = a[0] + e0 * (s0 / DotProduct(e0, e0));
    found = true;
  }
  for (int i = 1; i < vertexCount && !found; ++i) {
    const VekVector3& A = a[i];
    const VekVector3& B = a[(i + 1) % vertexCount];
    const VekVector3 e = B - A;
    const float s = DotProduct(e, Q - A);
    const float t = -DotProduct(e, Q - B);
    if (s >= 0.0f && t >= 0.0f && DotProduct(CrossProduct(N, e), Q - A) < 0.0f) {
      candidate = A + e * (s / DotProduct(e, e));
      found = true;
    } else if (prevT <= 0.0f && s <= 0.0f) {
      candidate = A;
      found = true;
    }
    prevT = t;
  }
  if (!found) {
    // The corner a[0] needs the last edge's t and the first edge's s, so it can be tested only
    // after the loop.
    if (prevT <= 0.0f && s0 <= 0.0f) {
      candidate = a[0];
    } else {
      out = Q;  // inside the polygon
      return true;
    }
  }
  // The earlier distance check covered the height alone. At maxDistance 5 a height of 3 passes it,
  // but an edge 4.5 to the side gives 9 + 20.25, which is over 25.
  if (SquaredLength(p - candidate) > m2) return false;
  out = candidate;
  return true;
}

float CollisionUtil::RayHitSphere(const VekVector3& origin, const VekVector3& dir, float length,
                                  const VekVector3& centre, float radius, VekVector3* normal) {
  if (radius == 0.0f) return 1.0f;
  const VekVector3 k = centre - origin;
  const float p = DotProduct(k, dir);
  if (p < -radius || p > length + radius) return 1.0f;
  const VekVector3 nearest = origin + dir * p;
  const float q2 = SquaredLength(nearest - centre);
  const float r2 = radius * radius;
  if (q2 > r2) return 1.0f;
  const float h2 = r2 - q2;
  // The squared distance to the centre is q2 + p * p, so this is the same as that distance being
  // below r2.
  if (h2 > p * p) {  // the origin is inside: report the way to the centre
    if (normal) {
      const float kl = Length(k);
      *normal = kl > CollisionUtil::kTolerance ? k / kl : dir;
    }
    return 0.0f;
  }
  if (p < 0.0f) return 1.0f;
  const float back = std::sqrt(h2);
  // With the centre 6 ahead and 3 to the side, radius 5 and length 10, h2 is 16 and s is 2, so the
  // result is 0.2.
  const float s = p - back;
  if (s > length) return 1.0f;
  if (length == 0.0f) return 1.0f;
  if (normal) *normal = ((origin + dir * p - dir * back) - centre) / radius;
  return s / length;
}

float CollisionUtil::RayHitBubble(const VekVector3& origin, const VekVector3& dir, float length,
                                  const VekMatrix& m, const VekVector3& radii,
                                  VekVector3* normal) {
  // A flat ellipsoid has no unit-sphere space to map into.
  if (radii.x == 0.0f || radii.y == 0.0f || radii.z == 0.0f) return 1.0f;
  const VekVector3 lo = LocalPoint(m, origin);
  const VekVector3 ld = LocalDirection(m, dir) * length;
  // Dividing by the radii turns the ellipsoid into a unit sphere at the origin. d spans the whole
  // segment rather than a unit step, so the root t is already the fraction.
  const VekVector3 o(lo.x / radii.x, lo.y / radii.y, lo.z / radii.z);
  const VekVector3 d(ld.x / radii.x, ld.y / radii.y, ld.z / radii.z);

  const float oo = DotProduct(o, o);
  if (oo < 1.0f) return 1.0f;
  const float b = DotProduct(d, o);
  if (b >= 0.0f) return 1.0f;
  const float a = DotProduct(d, d);
  const float disc = b * b - (oo - 1.0f) * a;
  if (disc <= 0.0f) return 1.0f;
  if (a + b < 0.0f && (a + b) * (a + b) > disc) return 1.0f;  // entry beyond the end
  // b is negative here, so d is not zero. o (-3,0,0) and d (4,0,0) give a 16, b -12, disc 16 and t
  // 8 / 16 = 0.5.
  const float t = (-b - std::sqrt(disc)) / a;
  if (normal) {
    const VekVector3 hit = o + d * t;
    // The surface normal follows the local point over the squared radii; hit has been divided
    // once, and this is the second time.
    const VekVector3 local(hit.x / radii.x, hit.y / radii.y, hit.z / radii.z);
    *normal = Normalize(m.ApplyRotation(local));
  }
  return t;
}

float CollisionUtil::RayHitBox(const VekVector3& origin, const VekVector3& dir, float length,
                               const VekMatrix& m, float halfX, float halfZ, float halfY,
                               VekVector3* normal) {
  float fraction = 1.0f;
  // The helper takes its extents as X, Y, Z, while they arrive here as X, Z, Y.
  const int face = FindAACenteredBoxRayIntersection(LocalPoint(m, origin), LocalDirection(m, dir),
                                                    length, halfX, halfY, halfZ, fraction);
  if (face == 0) return 1.0f;
  if (normal) {
    const VekVector3 axis = m[(face < 0 ? -face : face) - 1];
    *normal = face < 0 ? -axis : axis;
  }
  return fraction;
}

float CollisionUtil::RayHitCylinder(const VekVector3& origin, const VekVector3& dir, float length,
                                    const VekMatrix& m, float radius, float halfHeight,
                                    VekVector3* normal) {
  const float f = RayHitAxisAlignedCylinder(LocalPoint(m, origin), LocalDirection(m, dir), length,
                                            gVectorZero, radius, halfHeight, normal);
  // Without a hit the normal, if written at all, is still in local space.
  if (f < 1.0f && normal) *normal = m.ApplyRotation(*normal);
  return f;
}

float CollisionUtil::RayHitAxisAlignedCylinder(const VekVector3& origin, const VekVector3& dir,
                                               float length, const VekVector3& centre,
                                               float radius, float halfHeight,
                                               VekVector3* normal) {
  const VekVector3 end = origin + dir * length;
  const float top = centre.y + halfHeight;
  const float bottom = centre.y - halfHeight;
  if (origin.y > top) {
    // A segment that only reaches the plane is a miss. This also keeps the cap helper's divisor,
    // origin height minus end height, from being 0.
    if (end.y >= top) return 1.0f;
    return RayHitFromBeyondCap(origin, dir, length, end.y, centre, radius, halfHeight, top, 1.0f,
                               normal);
  }
  if (origin.y < bottom) {
    if (end.y <= bottom) return 1.0f;
    return RayHitFromBeyondCap(origin, dir, length, end.y, centre, radius, halfHeight, bottom,
                               -1.0f, normal);
  }
  return RayHitAACylinder(origin, dir, length, centre, radius, halfHeight, normal);
}

bool CollisionUtil::CollideSpheres2(const VekVector3& c1, float r1, const VekVector3& c2,
                                    float r2) {
  const float sum = r1 + r2;
  return SquaredLength(c2 - c1) < sum * sum;
}

bool CollisionUtil::CollideSphereRay(const VekVector3& centre, float radius,
                                     const VekVector3& origin, const VekVector3& dir,
                                     float length) {
  const VekVector3 k = centre - origin;
  const float b = DotProduct(k, dir);
  const float c = DotProduct(k, k);
  const float r2 = radius * radius;
  if (c < r2) return true;  // the origin is inside
  if (b < 0.0f && c > r2) return false;
  // Squared distance from the centre to the line, which holds only for a unit dir. Once it is
  // known not to exceed r2, the root below gets no negative value.
  const float m2 = c - b * b;
  if (m2 > r2) return false;
  const float half = std::sqrt(r2 - m2);
  const float t = c == r2 ? b + half : b - half;
  if (t < 0.0f) return false;
  return t <= length;
}

// Sums the squared gap on each axis where the centre is outside the box's range, so a centre
// inside gives 0. Gaps of 3 and 4 make 25, which a radius of 5 just meets.
bool CollisionUtil::CollideSphereAABB2(const VekVector3& centre, float radius,
                                       const VekVector3& lo, const VekVector3& hi) {
  float d2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (centre[i] < lo[i]) {
      const float g = centre[i] - lo[i];
      d2 += g * g;
    } else if (centre[i] > hi[i]) {
      const float g = centre[i] - hi[i];
      d2 += g * g;
    }
  }
  return d2 <= radius * radius;
}
