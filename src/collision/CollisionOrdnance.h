#pragma once
// CollisionOrdnance: what the collision manager's ordnance task needs of a flying projectile or
// ray: a link in its list and the two operations it calls every turn. The weapons' Ordnance
// derives from it, so collision never sees the gameplay classes.

#include "core/VekList.h"

class CollisionOrdnance {
 public:
  virtual ~CollisionOrdnance() = default;
  // Tests the ordnance against the world for this turn; false when it is spent.
  virtual bool CheckCollision() { return true; }
  // Ends a spent ordnance.
  virtual void KillOrdnance() {}

  // The link in the collision manager's ordnance list; unlinked while not listed.
  VekList<CollisionOrdnance>::Node mCollisionLink;
};
