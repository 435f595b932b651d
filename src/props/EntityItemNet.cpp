// The records of items and mines in the objects block of an update, one field pass for writer
// and reader. Plain items send nothing; the powerup item (weapon/) and the mine send the item's
// fields.

#include "net/transport/NetFieldIo.h"
#include "props/EntityItem.h"
#include "props/EntityMine.h"
#include "rules/Character.h"

void EntityItem::NetItemFields(NetFieldIo& io) {
  VekMatrix m = GetMatrix();
  VekVector3 velocity = mVelocity;
  float life = mLifeLeft;
  bool atRest = mAtRest;
  io.Matrix(m);
  io.Velocity(velocity);
  io.Fixed(life, kGoneLife, mItemClass->GetLifeTime(), 8);
  io.Flag(atRest);
  if (!io.Reading() || io.Failed()) return;
  SetMatrix(m);
  SetRememberedPositions(GetPosition());
  Deactivate();
  Activate();
  mVelocity = velocity;
  mLifeLeft = life;
  mAtRest = atRest;
}

void EntityMine::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void EntityMine::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetFields(io);
}

void EntityMine::NetFields(NetFieldIo& io) {
  NetItemFields(io);
  bool triggered = mTriggered;
  Character* owner = GetOwnerCharacter();
  io.Flag(triggered);
  Character::NetReference(io, owner);
  if (!io.Reading() || io.Failed()) return;
  mTriggered = triggered;
  SetOwnerCharacter(owner);
  mExploded = false;
}
