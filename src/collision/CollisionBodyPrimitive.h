#pragma once
// CollisionBodyPrimitive: a collision body made of one analytic primitive, held by value. It is
// the body that starts a contact test: it asks the other body to receive its primitive.
//
// Level data defines primitive bodies in "prim" chunks; Read files them in the registry under
// the VekHash of "<model name><index>", from which definitions assemble their models. The
// registry owns the bodies it holds: a model that wants one adds a copy of its own
// (the copy constructor), and ClearAll deletes the registered bodies at the end of a state.

#include <cstdint>

#include "collision/CollisionBody.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekHashTable.h"

class VekFileChunk;
class VekMemChunk;

class CollisionBodyPrimitive : public CollisionBody {
 public:
  static constexpr int kRegistrySlots = 1024;
  // Strings of a "prim" chunk, terminator included.
  static constexpr uint32_t kMaxStringBytes = 128;

  // No shape, identity matrix, no name, no parent.
  CollisionBodyPrimitive();
  // Copies the primitive and the matrix; the name is hashed (VekHash); parentKey is the
  // VekTEMPHash of the parent joint's name, 0 for none.
  CollisionBodyPrimitive(const CollisionPrimitive& primitive, const char* name,
                         const VekMatrix& matrix, uint32_t parentKey);
  CollisionBodyPrimitive(const CollisionBodyPrimitive&) = default;
  // Sets the same fields as the constructor on an existing body.
  void Init(const CollisionPrimitive& primitive, const char* name, const VekMatrix& matrix,
            uint32_t parentKey);

  bool CheckForCollision(CollisionObject* self, CollisionObject* other, CollisionBody* otherBody,
                         Restrictor* restrictor) override;
  bool CheckForCollisionAt(CollisionObject* self, const VekMatrix& ownWorld,
                           CollisionObject* other, CollisionBody* otherBody,
                           const VekMatrix& otherWorld, Restrictor* restrictor) override;
  // The tester's primitive against this one; the contact (normal moving the tester out, depth)
  // goes into CollisionModel::sCollisionResult.
  bool ReceiveCollision(const VekMatrix& testerWorld, const CollisionPrimitive& tester,
                        CollisionObject* testerObject, const VekMatrix& ownWorld,
                        CollisionObject* ownObject, Restrictor* restrictor) override;
  // The ray against the primitive placed at GetLocalMatrix(pose), all in the owner's frame.
  bool RayTest(const VuvPose* pose, const VekVector3& origin, const VekVector3& direction,
               float length) const override;
  float RayHit(const VuvPose* pose, const VekVector3& origin, const VekVector3& direction,
               float length, VekVector3* normal) const override;
  bool CollideTerrain(const VekMatrix& world, VekVector3& normal, float& depth,
                      VekVector3& point) const override;
  void Render(const VekMatrix& world) const override;
  float GetHeight() const override { return mPrimitive.GetHeight(); }

  const CollisionPrimitive& GetPrimitive() const { return mPrimitive; }
  // The radius of a sphere around the body's centre that holds a cylinder whole; for other
  // kinds the primitive's radius.
  float GetRadius() const;
  // The inertia tensor of the shape for unit mass (diagonal; translation row (0, 0, 0, 1)).
  VekMatrix GetMomentOfInertia() const;

  // Reads one "prim" chunk and files its bodies. False with a warning for a malformed chunk:
  // a child that does not fit, an unterminated or overlong string, a short field, or a
  // primitive count beyond what the registry can hold. Bodies filed before the fault stay.
  static bool Read(VekMemChunk& chunk);
  static bool Read(VekFileChunk& chunk);

  // The registered body under the key (VekHash of "<model name><index>"), or null.
  static CollisionBodyPrimitive* Find(uint32_t key) {
    return _HashTable.FindAs<CollisionBodyPrimitive>(key);
  }
  // Deletes the registered bodies and empties the registry.
  static void ClearAll();

  static VekHashTable<kRegistrySlots> _HashTable;

 private:
  CollisionPrimitive mPrimitive;
};
