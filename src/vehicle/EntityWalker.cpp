#include "vehicle/EntityWalker.h"

VekVector3 EntityWalker::GetTowCableCollisionOffset(int body) const {
  if (body < 0 || body >= CollisionModel::kMaxBodies) return gVectorZero;
  return mTowCableOffsets[body];
}

void EntityWalker::SetTowCableCollisionOffset(int body, const VekVector3& offset) {
  if (body >= 0 && body < CollisionModel::kMaxBodies) mTowCableOffsets[body] = offset;
}

int EntityWalker::IsTowCableCollisionValid(int, int, int) const { return 1; }
