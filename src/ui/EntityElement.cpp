/*
 * Combines a model's local placement with the interface's matrix, flipping y and scaling the
 * translation by depth.
 */
#include "ui/EntityElement.h"

VekMatrix EntityElement::ModelMatrix(const VekMatrix& context) const {
  VekMatrix world = context;
  world[1] = -world[1];
  const VekVector4 t = world[3];
  world[3].Set(t.x * mDepth, t.y * mDepth, t.z * mDepth, 1.0f);
  VekMatrix local(mOrientation, mOffset);
  // Only the three axes are scaled; mOffset is not multiplied by mScale.
  for (int axis = 0; axis < 3; ++axis) local[axis] = local[axis] * mScale;
  return local * world;
}
