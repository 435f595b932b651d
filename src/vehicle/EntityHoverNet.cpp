// The hover's record in the objects block of an update, one field pass for writer and reader;
// the command hover uses it unchanged.

#include "entity/NetRecordHooks.h"
#include "entity/SeatPilots.h"
#include "net/transport/NetFieldIo.h"
#include "vehicle/EntityHover.h"
#include "vehicle/detail/VehicleNetFields.h"

void EntityHover::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void EntityHover::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetFields(io);
}

// The order of the io calls is the record's layout, so a field added, moved or dropped here
// changes both what is sent and what is expected.
void EntityHover::NetFields(NetFieldIo& io) {
  vehicle_detail::NetMatrix(io, *this);
  // The fields pass through local copies, so a read that fails leaves the velocities, lean and aim
  // at their old values.
  VekVector3 velocity = mVelocity;
  VekVector3 angular = mAngularVelocity;
  float angles[4] = {mLeanPitch, mLeanRoll, mAimPitch, mAimYaw};
  io.Velocity(velocity);
  io.Velocity(angular);
  for (float& a : angles) io.Fixed(AngleConvert{}, a);
  if (io.Reading()) {
    // A failed read also skips the axes and the tail below.
    if (io.Failed()) return;
    mVelocity = velocity;
    mAngularVelocity = angular;
    mLeanPitch = angles[0];
    mLeanRoll = angles[1];
    mAimPitch = angles[2];
    mAimYaw = angles[3];
  }
  vehicle_detail::NetAxes(io, *this);
  vehicle_detail::NetTail(io, *this);
}

void EntityHover::AddSends(void (*callback)(GameObject*, int), int position) {
  SeatPilots::AddVehicleSends(callback, *this, *this, position);
}

// PostCollisionUpdate calls this before it takes GetSmoothedMatrix, and moves the drawn position
// and records the turn for blending only on true.
bool EntityHover::Smooth(float dt) {
  return NetRecordHooks::SmoothVehicle(*this, dt, 200.0f, GetPlayerIndex(), &mVelocity);
}

const VekMatrix& EntityHover::GetSmoothedMatrix() const { return NetRecordHooks::SmoothedMatrix(*this); }
