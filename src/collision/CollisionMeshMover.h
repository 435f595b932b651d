#pragma once
// CollisionMeshMover: what a primitive's mesh test needs to know of the moving collision
// object (its world box, its grid sphere and, for a soldier, its mesh cache), and the two
// flags that steer the sequence of mesh tests over one object pair. The collision step clears
// sCollidingWithMesh at the start of every object pair (and every primitive-against-primitive
// body test clears it); a mesh body sets it once the pair has gathered its candidate polygons.
// sCollideTrisWithAllPrimitives is the moving object's choice that a polygon which produced a
// contact is offered again to its other bodies. One copy of the flags serves both worlds.

#include "collision/TreeGridObject.h"
#include "core/VekVector3.h"

class CollisionMeshCache;

struct CollisionMeshMover {
  VekVector3 boundsMin{0.0f, 0.0f, 0.0f};  // the object's world bounding box
  VekVector3 boundsMax{0.0f, 0.0f, 0.0f};
  VekVector3 centre{0.0f, 0.0f, 0.0f};     // its grid entry's sphere, world space
  float radius = 0.0f;
  CollisionMeshCache* soldier = nullptr;   // the soldier's cache; null for any other object

  // The sphere taken from the object's grid entry (TreeGridObject::GetCollisionCenter and
  // GetCollisionRadius).
  static CollisionMeshMover From(const VekVector3& boundsMin, const VekVector3& boundsMax,
                                const TreeGridObject& entry, CollisionMeshCache* soldier) {
    CollisionMeshMover t;
    t.boundsMin = boundsMin;
    t.boundsMax = boundsMax;
    t.centre = entry.GetCollisionCenter();
    t.radius = entry.GetCollisionRadius();
    t.soldier = soldier;
    return t;
  }

  static inline bool sCollidingWithMesh = false;
  static inline bool sCollideTrisWithAllPrimitives = false;
};
