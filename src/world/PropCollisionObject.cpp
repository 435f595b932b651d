/*
 * Gives a static collision body its matrix, identity until set, and builds its world-axis box by
 * carrying a model box's eight corners through a matrix.
 */
#include "world/PropCollisionObject.h"

#include <algorithm>

#include "collision/CollisionObjectType.h"

PropCollisionObject::PropCollisionObject(CollisionModel* model)
    : CollisionObject(kCollisionStatic, model), mMatrix(gMatrixIdentity) {}

void PropCollisionObject::RecalculateAABB(const VekMatrix& m, const VekVector3& lo, const VekVector3& hi) {
  const VekVector3& x = m.GetXAxis();
  const VekVector3& y = m.GetYAxis();
  const VekVector3& z = m.GetZAxis();
  const VekVector3& t = m.GetTranslation();
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit of corner picks one axis's end: corner 5 is (hi.x, lo.y, hi.z).
    const float bx = (corner & 1) ? hi.x : lo.x;
    const float by = (corner & 2) ? hi.y : lo.y;
    const float bz = (corner & 4) ? hi.z : lo.z;
    const VekVector3 p = t + x * bx + y * by + z * bz;
    // Corner 0 replaces the old box, so a repeated call does not widen it.
    if (corner == 0) {
      mAABBMin = mAABBMax = p;
      continue;
    }
    mAABBMin = VekVector3(std::min(mAABBMin.x, p.x), std::min(mAABBMin.y, p.y), std::min(mAABBMin.z, p.z));
    mAABBMax = VekVector3(std::max(mAABBMax.x, p.x), std::max(mAABBMax.y, p.y), std::max(mAABBMax.z, p.z));
  }
}
