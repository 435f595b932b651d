#include "entity/ChunkDescriptor.h"

void ChunkDescriptor::Reset() {
  *this = ChunkDescriptor();
  matrix.Reset();
  restitution = kDefaultRestitution;
  friction = kDefaultFriction;
  crushSpeed = -1.0f;
  restLifetime = -1.0f;
  linearDrag = kDefaultLinearDrag;
  angularDrag = kDefaultAngularDrag;
}
