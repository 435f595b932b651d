/*
 * Tests legs and points against one oriented box seen from above. Corner gives the widened
 * rectangle on which the other geometry is built, and its order of corners defines the sides: side
 * i runs from corner i to corner i + 1. The path search uses IntersectionNewer to find what blocks
 * a leg and FindCorners to get the points to walk round it, while GetDistFromSideXZ serves to move
 * a blocked point out.
 */
#include "ai/path/Obstacle.h"

#include <cmath>

#include "ai/path/PathFinder.h"

namespace {
VekVector3 Flat(const VekVector3& v) { return {v.x, 0.0f, v.z}; }
constexpr float kSamePoint = 0.0001f * 0.0001f;
}  // namespace

ObstacleTest::ObstacleTest(const VekVector3& f, const VekVector3& t)
    : from(f), to(t), middle((f + t) * 0.5f), halfLength(Length(middle - f)) {}

Obstacle::Obstacle(const VekMatrix& matrix, const VekVector4& size, uint32_t classMask)
    : TreeGridObject(int(classMask)), mMatrix(matrix), mSize(size), mClassMask(classMask) {
  // Replaces whatever w the caller passed: half sizes 3 and 4 give 5, the radius of the circle
  // round the footprint.
  mSize.w = std::sqrt(size.x * size.x + size.z * size.z);
}

bool Obstacle::InsideWidened(const VekVector3& point, float margin) const {
  const VekVector3 c = mMatrix.GetTranslation() - point;
  return std::fabs(DotProduct(mMatrix.GetXAxis(), c)) < margin + mSize.x &&
         std::fabs(DotProduct(mMatrix.GetZAxis(), c)) < margin + mSize.z;
}

VekVector3 Obstacle::Corner(int k, float margin) const {
  const VekVector3 a = mMatrix.GetXAxis() * (mSize.x + margin);
  const VekVector3 b = mMatrix.GetZAxis() * (mSize.z + margin);
  const VekVector3& c = mMatrix.GetTranslation();
  // The mask wraps the index, so Corner(4) is corner 0 and a loop over the sides may ask for i +
  // 1.
  switch (k & 3) {
    case 0: return c + a + b;
    case 1: return c + a - b;
    case 2: return c - a - b;
    default: return c - a + b;
  }
}

bool Obstacle::IntersectionNewer(const ObstacleTest& test, float radius, float* squaredDistance,
                                 VekVector3* normal) const {
  const float reach = test.halfLength + radius + mSize.w;
  // Two cheap tests drop far boxes before the cost is counted: first the circles round leg and
  // box, then the leg's middle against the box widened by half the leg.
  if (SquaredLengthXZ(test.middle - mMatrix.GetTranslation()) >= reach * reach) return false;
  if (!InsideWidened(test.middle, radius + test.halfLength)) return false;
  ++PathFinder::sCost;
  const VekVector3 p = Flat(test.from);
  const VekVector3 d = Flat(test.to - p);
  float best = 1e10f;
  VekVector3 side{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    const VekVector3 ci = Corner(i, radius);
    const VekVector3 e = Corner(i + 1, radius) - ci;
    const float den = d.x * e.z - e.x * d.z;
    if (std::fabs(den) <= 0.0001f) continue;  // parallel to the side
    const VekVector3 w = ci - p;
    // Solves p + t * d = ci + u * e in XZ; the leg meets the side only if both t and u lie in
    // 0..1. A leg from x = 0 to 10 that meets a side at x = 3 gives t = 0.3, so a squared distance
    // of 0.09 * 100 = 9. A leg wholly inside the box meets no side and counts as no hit.
    const float t = (w.x * e.z - e.x * w.z) / den;
    const float u = (w.x * d.z - d.x * w.z) / den;
    if (t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f && t < best) {
      best = t;
      side = {-e.z, 0.0f, e.x};
    }
  }
  if (best == 1e10f) return false;
  *squaredDistance = best * best * SquaredLength(d);
  float len = Length(side);
  *normal = len > 0.0f ? side * (1.0f / len) : gVectorUnitX;
  return true;
}

int Obstacle::FindCorners(const VekVector3& from, const VekVector3& to, float radius,
                          VekVector3* first, VekVector3* second) const {
  VekVector3 d = Flat(to - from);
  if (SquaredLength(d) < kSamePoint) d = gVectorUnitX;
  d = Normalize(d);
  float bestFirst = 1.0f, bestSecond = 1.0f;
  int found = 0;
  for (int k = 0; k < 4; ++k) {
    // The extra 0.5 keeps the corner off the box widened by radius alone; a leg ending right on
    // that edge would count as a hit.
    const VekVector3 corner = Corner(k, radius + 0.5f);
    VekVector3 v = Flat(corner - from);
    if (SquaredLength(v) < kSamePoint) continue;
    v = Normalize(v);
    const float cosine = DotProduct(d, v);
    const float y = CrossProduct(d, v).y;
    if (y < 0.0f && cosine < bestFirst) {
      *first = corner;
      bestFirst = cosine;
      found |= 1;
    } else if (y > 0.0f && cosine < bestSecond) {
      *second = corner;
      bestSecond = cosine;
      found |= 2;
    }
  }
  return found;
}

float Obstacle::GetDistFromSideXZ(const VekVector3& point, float radius, int side,
                                  VekVector3& outside) const {
  const VekVector3 p = Flat(point);
  const VekVector3 ci = Corner(side, radius);
  const VekVector3 cj = Corner(side == 3 ? 0 : side + 1, radius);
  const VekVector3 e = ci - cj;
  const float s = DotProduct(p - cj, e);
  const float ee = SquaredLength(e);
  // Nearest point of the side: the projection, clamped to the two corners. On a side of length 4,
  // s = 4 gives 4 / 16, a quarter of the way from cj to ci. A side of no length gives s = 0 and
  // takes cj, so nothing is divided by zero.
  VekVector3 q = s <= 0.0f ? cj : (ee <= s ? ci : cj + (s / ee) * e);
  const float result = SquaredLength(p - q);
  const VekVector3 edge = cj - ci;
  VekVector3 n{edge.z, 0.0f, -edge.x};
  const float len = Length(n);
  n = len > 0.0f ? n * (1.0f / len) : gVectorUnitX;
  // The step must leave the box whichever way its axes turn (a mirrored matrix reverses the
  // corners' order), or no candidate would ever be free.
  if (DotProduct(n, Flat(q - mMatrix.GetTranslation())) < 0.0f) n = -n;
  outside = q + 0.01f * n;
  return result;
}
