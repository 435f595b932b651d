#pragma once
// PropCollisionObject: the static collision body of one collidable scattered prop (type 8),
// made for the whole map when the prop chunk is read, at the matrix its drawn twin will have.
// The collision manager lists it; the prop generator owns it until the state's clean-up.

#include "collision/CollisionObject.h"
#include "core/VekBox.h"
#include "core/VekMatrix.h"

class PropCollisionObject : public CollisionObject {
 public:
  explicit PropCollisionObject(CollisionModel* model);
  const VekVector3& GetPosition() const override { return mMatrix.GetTranslation(); }
  const VekMatrix& GetMatrix() const override { return mMatrix; }
  using CollisionObject::RecalculateAABB;
  // The box of the model's corners under the matrix (scale included).
  void RecalculateAABB(const VekMatrix& matrix, const VekVector3& boxMin, const VekVector3& boxMax);

  VekMatrix mMatrix;
};
