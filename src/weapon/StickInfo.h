#pragma once
// StickInfo: what fixes a small object (a sticky charge, a mine) to one collision body of
// another object: the object, its collision object and body, and the pose relative to that body.
// The owner recomputes its world pose from the body every turn, in its update and its drawing
// alike. Records come from the one "StickInfo" pool of both worlds, sized from this record;
// a full pool refuses a new record. Main thread only.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekHandle.h"
#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "entity/GameObject.h"

class CollisionObject;

struct StickInfo {
  static constexpr uint32_t kPoolBlocks = 60;
  static MemoryPool sMemoryPool;
  // True when a built pool has every record in use.
  static bool PoolFull();
  // A record from the pool (initialised), or null when none can be had.
  static StickInfo* Take();
  static void Give(StickInfo* record);

  // The object stuck to; empty for an object without game object (the terrain). Stale once the
  // object is deleted.
  VekHandle<GameObject> mObject;
  CollisionObject* mCollision = nullptr;
  int mBody = -1;  // -1: no collision model, the pose is in world space
  VekVector3 mLocalPosition{0.0f, 0.0f, 0.0f};
  VekQuaternion mLocalRotation;

  // True when the record names a game object that has been deleted since.
  bool IsStale() const { return mObject.GetSerial() != 0 && mObject.Get() == nullptr; }
  // The world matrix of the body now (identity without a collision model).
  VekMatrix BodyMatrix() const;
  // The stuck object's world pose now.
  VekMatrix WorldMatrix() const;
};
