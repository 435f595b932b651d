#pragma once
// Ordnance: a flying projectile or ordnance ray. Placeholder until weapons are built: the
// collision manager's ordnance list link and the two operations its ordnance task calls.

#include "core/VekList.h"

class Ordnance {
 public:
  virtual ~Ordnance() = default;
  // Tests the ordnance against the world for this turn; false when it is spent.
  virtual bool CheckCollision() { return true; }
  // Ends a spent ordnance.
  virtual void KillOrdnance() {}

  // The link in the collision manager's ordnance list; unlinked while not listed.
  VekList<Ordnance>::Node mCollisionLink;
};
