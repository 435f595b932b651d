// The records of supply stations and powerup items in the objects block of an update, one field
// pass for writer and reader.

#include "net/transport/NetFieldIo.h"
#include "weapon/PowerupItem.h"
#include "weapon/PowerupStation.h"

void PowerupStation::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void PowerupStation::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetFields(io);
}

void PowerupStation::NetFields(NetFieldIo& io) {
  int state = GetBuildingState();
  io.Count(state, 2);
  NetHealthBlock(io);
  if (io.Reading() && io.Failed()) return;
  if (io.Reading() && state != GetBuildingState()) {
    if (state == kAlive) {
      Respawn();
    } else if (state == kDestroyed) {
      Kill();
    }
  }
  if (state != kAlive) return;
  float timer = mTimer;
  io.Fixed(timer, -0.1f, mClass->interval, 8);
  if (io.Reading() && !io.Failed()) mTimer = timer;
}

void PowerupItem::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetItemFields(io);
}

void PowerupItem::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetItemFields(io);
}
