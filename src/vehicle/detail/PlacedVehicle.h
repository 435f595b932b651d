#pragma once
// PlacedVehicle: what the vehicle placeholders share until the vehicles are built: a game
// object that stays where it was placed, with no model and no physics (a collision object only
// when its owner sets one).

#include "entity/GameObjectPlaceholder.h"

class PlacedVehicle : public GameObjectPlaceholder {
 public:
  using GameObjectPlaceholder::GameObjectPlaceholder;
  // Destroyed (nothing more yet).
  virtual void Kill() {}
};
