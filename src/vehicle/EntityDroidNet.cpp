// The remote droid's record in the objects block of an update, one field pass for writer and
// reader.

#include "entity/SeatPilots.h"
#include "net/transport/NetFieldIo.h"
#include "vehicle/EntityDroid.h"
#include "vehicle/detail/VehicleNetFields.h"

void EntityDroid::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void EntityDroid::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetFields(io);
}

void EntityDroid::NetFields(NetFieldIo& io) {
  vehicle_detail::NetMatrix(io, *this);
  VekVector3 velocity = mVelocity;
  float pitch = mAimPitch;
  bool active = IsThreadActive();
  // Teams travel in 3 bits: local sides use the teams above 3.
  int team = GetTeam();
  int perceived = GetPerceivedTeam();
  io.Velocity(velocity);
  io.Fixed(AngleConvert{}, pitch);
  io.Flag(active);
  io.Count(team, 3);
  io.Count(perceived, 3);
  if (io.Reading()) {
    if (io.Failed()) return;
    mVelocity = velocity;
    mAimPitch = pitch;
    if (!active && IsThreadActive()) {
      DeactivatePhysics();
    } else if (active && !IsThreadActive()) {
      ActivatePhysics();
    }
    SetTeam(team);
    SetPerceivedTeam(perceived);
  }
  vehicle_detail::NetAxes(io, *this);
  NetHealthFields(io);
  SeatPilots::Fields(io, *this);
  if (io.Reading() && io.Failed()) return;
  SeatPilots::PlayerFields(io, *this);
}

void EntityDroid::AddSends(void (*callback)(GameObject*, int), int position) {
  SeatPilots::AddVehicleSends(callback, *this, *this, position);
}
