#pragma once
// The collision bodies a prop class owns. They live in the current heap like the class that
// holds them: the state's heap takes them with it, and a class destroyed on its own (a test's)
// deletes them through its collision model into the heap that is current then.

#include <new>

#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionModel.h"
#include "core/VekHash.h"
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

// The collision mesh of the value's name, when there is one, as a body of the model.
inline void AddNamedMesh(CollisionModel& model, const char* value, const char* bodyName) {
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash(value).Get());
  if (!mesh) return;
  auto* body = new (std::nothrow) PropBodyMesh(mesh, bodyName, gMatrixIdentity, 0);
  if (body && !model.AddBody(body)) delete body;
}

}  // namespace props_detail
