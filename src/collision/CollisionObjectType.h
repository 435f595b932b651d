#pragma once
// CollisionObjectType: the collision type of a collision object. Every value but 0 is a single
// bit, so sets of types form the masks of grid and list queries. A registered object's type names
// the list that holds it; 512, 1024 and 4096 are never held by an object and serve only as keys
// of a collision model's body masks.

#include <cstdint>

using CollisionObjectType = int32_t;

enum : CollisionObjectType {
  kCollisionNone = 0,
  kCollisionItem = 1,
  kCollisionSoft = 2,         // soldiers, droids, flyers in flight
  kCollisionRigid = 4,        // walkers, hover vehicles, carriers
  kCollisionStatic = 8,       // buildings, props
  kCollisionAttached = 16,    // pilots, stuck mines
  kCollisionTerrain = 64,
  kCollisionWater = 128,
  kCollisionLeafPatch = 256,
  kCollisionOrdnance = 512,   // mask key: what projectiles and ordnance rays may hit
  kCollisionTowCable = 1024,  // mask key: what a tow cable may wrap
  kCollisionShield = 2048,
  kCollisionTargetable = 4096,  // mask key: the bodies aiming chooses between
  kCollisionTerrainHole = 8192,
};
