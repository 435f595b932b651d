/*
 * Fills in a debris descriptor: Reset gives it usable defaults, and SetModel looks up its model
 * and finds or makes the body that goes with it.
 */
#include "entity/ChunkDescriptor.h"

#include "collision/CollisionBodyPrimitive.h"
#include "core/VekHash.h"
#include "core/VuvHeapObject.h"
#include "entity/GameModel.h"
#include "entity/PropertyValue.h"
#include "render/VuvModel.h"

namespace {

// A debris sphere the definitions make themselves lives in the current heap with them.
class ChunkBodyPrimitive final : public CollisionBodyPrimitive, public VuvHeapObject {
 public:
  using CollisionBodyPrimitive::CollisionBodyPrimitive;
};

}  // namespace

void ChunkDescriptor::Reset() {
  *this = ChunkDescriptor();
  // The default-constructed matrix is all zero, so the identity has to be set after the
  // assignment.
  matrix.Reset();
  restitution = kDefaultRestitution;
  friction = kDefaultFriction;
  crushSpeed = -1.0f;
  restLifetime = -1.0f;
  linearDrag = kDefaultLinearDrag;
  angularDrag = kDefaultAngularDrag;
}

bool ChunkDescriptor::SetModel(const char* name) {
  model = GameModel::Find(VekHash(name).Get());
  CollisionBodyPrimitive* first = CollisionBodyPrimitive::Find(entity_detail::IndexedNameHash(name, 0));
  if (first && !CollisionBodyPrimitive::Find(entity_detail::IndexedNameHash(name, 1))) {
    primitive = first;
    return false;
  }
  // Without a render model the box is empty, and the sphere gets radius 0 at the origin.
  const VuvModel* render = model ? model->GetVuvModel() : nullptr;
  const VekVector3 boxMin = render ? render->GetBoxMin() : gVectorZero;
  const VekVector3 boxMax = render ? render->GetBoxMax() : gVectorZero;
  VekMatrix placement;
  placement.Reset();
  placement.SetTranslation((boxMin + boxMax) * 0.5f);
  CollisionPrimitive sphere;
  // Half the box diagonal encloses every corner: a box of 2 by 2 by 1 gives a radius of 1.5.
  sphere.SetSphere(Length((boxMax - boxMin) * 0.5f));
  primitive = new ChunkBodyPrimitive(sphere, "", placement, 0);
  return true;
}
