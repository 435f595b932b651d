#pragma once
// CollisionResult: one contact as the collision callbacks receive it. The normal is a unit
// vector along which the receiving object must move to leave the contact, the depth the
// penetration along it. The body indices name the bodies of the receiving model and of the
// other object's model.

#include <cstdint>

#include "core/VekVector3.h"

struct CollisionResult {
  VekVector3 point{0.0f, 0.0f, 0.0f};   // world contact point
  VekVector3 normal{0.0f, 0.0f, 0.0f};  // world, unit
  float depth = 0.0f;
  uint8_t body = 0;       // body of the receiving object's model
  uint8_t otherBody = 0;  // body of the other object's model
};
