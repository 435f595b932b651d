#pragma once
// The collision bodies a prop class owns. They live in the current heap like the class that
// holds them: the state's heap takes them with it, and a class destroyed on its own (a test's)
// deletes them through its collision model into the heap that is current then.

#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionBodyPrimitive.h"
#include "core/VuvHeapObject.h"

namespace props_detail {

class PropBodyPrimitive final : public CollisionBodyPrimitive, public VuvHeapObject {
 public:
  using CollisionBodyPrimitive::CollisionBodyPrimitive;
  explicit PropBodyPrimitive(const CollisionBodyPrimitive& body) : CollisionBodyPrimitive(body) {}
};

class PropBodyMesh final : public CollisionBodyMesh, public VuvHeapObject {
 public:
  using CollisionBodyMesh::CollisionBodyMesh;
};

}  // namespace props_detail
