// The armed buildings' records in the objects block of an update, one field pass for writer and
// reader each; the dynamic kind sends its matrix before it.

#include "entity/MountedTurret.h"
#include "entity/SeatPilots.h"
#include "net/transport/NetFieldIo.h"
#include "props/EntityBuildingAnimated.h"
#include "props/EntityBuildingArmed.h"

void EntityBuildingArmed::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void EntityBuildingArmed::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetFields(io);
}

void EntityBuildingArmed::NetFields(NetFieldIo& io) {
  // When writing, this is the state sent; when reading, Count replaces it with the host's, while
  // GetBuildingState still gives the local one. The comparisons below rely on that difference.
  int state = GetBuildingState();
  io.Count(state, 2);
  NetHealthBlock(io);
  if (io.Reading() && io.Failed()) return;
  // Both sides branch on the transmitted state, so the reader stops exactly where the writer did.
  // Testing the local state here would put the two out of step.
  if (state == kUnbuilt) {
    if (io.Reading() && GetBuildingState() != kUnbuilt) Kill();
    return;
  }
  NetShieldBlock(io);
  SeatPilots::Fields(io, *this);
  for (int i = 0; i < GetTurretCount(); ++i) {
    if (io.Reading() && io.Failed()) return;
    if (MountedTurret* turret = GetTurret(i)) turret->NetFields(io);
  }
  // Transitions wait until the whole record has been read, so a failed read causes none here. A
  // standing copy (0) that receives 1 is killed; one that receives 0 returns.
  if (!io.Reading() || io.Failed() || state == GetBuildingState()) return;
  if (state == kAlive) {
    Respawn();
  } else if (state == kDestroyed) {
    Kill();
  }
}

void EntityBuildingArmed::AddSends(void (*callback)(GameObject*, int), int position) {
  SeatPilots::AddSends(callback, *this, position);
}

void EntityBuildingArmedDynamic::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  VekMatrix m = GetMatrix();
  io.Matrix(m);
  NetFields(io);
}

void EntityBuildingArmedDynamic::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  VekMatrix m = GetMatrix();
  io.Matrix(m);
  // A failed read leaves before SetMatrix, so the building stays where it was.
  if (io.Failed()) return;
  SetMatrix(m);
  Deactivate();
  Activate();
  NetFields(io);
}

void EntityBuildingAnimatedArmed::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void EntityBuildingAnimatedArmed::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetFields(io);
}

void EntityBuildingAnimatedArmed::NetFields(NetFieldIo& io) {
  NetHealthBlock(io);
  NetShieldBlock(io);
  // Each seat goes right before its own turret's fields, whereas EntityBuildingArmed sends the
  // seats together first. Reader and writer share this loop, so its order is the record's layout.
  for (int i = 0; i < GetTurretCount(); ++i) {
    if (io.Reading() && io.Failed()) return;
    MountedTurret* turret = GetTurret(i);
    if (turret == nullptr) continue;
    SeatPilots::SeatField(io, *this, *turret);
    if (io.Reading() && io.Failed()) return;
    turret->NetFields(io);
  }
}

void EntityBuildingAnimatedArmed::AddSends(void (*callback)(GameObject*, int), int position) {
  SeatPilots::AddSends(callback, *this, position);
}
