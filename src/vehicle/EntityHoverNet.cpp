// The hover's record in the objects block of an update, one field pass for writer and reader;
// the command hover uses it unchanged.

#include "entity/GameHooks.h"
#include "entity/MountedTurret.h"
#include "entity/NetRecordHooks.h"
#include "entity/SeatPilots.h"
#include "net/transport/NetFieldIo.h"
#include "vehicle/EntityHover.h"

void EntityHover::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void EntityHover::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetFields(io);
}

void EntityHover::NetFields(NetFieldIo& io) {
  const bool reading = io.Reading();
  VekMatrix m = GetMatrix();
  io.Matrix(m);
  if (reading && !io.Failed()) {
    SetMatrix(m);
    Deactivate();
    Activate();
    SetRememberedPositions(GetMatrix().GetTranslation());
  }
  VekVector3 velocity = mVelocity;
  VekVector3 angular = mAngularVelocity;
  float angles[4] = {mLeanPitch, mLeanRoll, mAimPitch, mAimYaw};
  float axes[kAxisCount];
  io.Velocity(velocity);
  io.Velocity(angular);
  for (float& a : angles) io.Fixed(AngleConvert{}, a);
  for (int i = 0; i < kAxisCount; ++i) {
    axes[i] = GetAxis(i);
    io.Fixed(ThrustConvert{}, axes[i]);
  }
  if (reading) {
    if (io.Failed()) return;
    mVelocity = velocity;
    mAngularVelocity = angular;
    mLeanPitch = angles[0];
    mLeanRoll = angles[1];
    mAimPitch = angles[2];
    mAimYaw = angles[3];
    for (int i = 0; i < kAxisCount; ++i) SetAxis(i, axes[i]);
  }
  NetHealthFields(io);
  SeatPilots::Fields(io, *this);
  if (reading && io.Failed()) return;
  SeatPilots::PlayerFields(io, *this);
  for (int i = 0; i < GetTurretCount(); ++i) {
    if (reading && io.Failed()) return;
    if (MountedTurret* turret = GetTurret(i)) turret->NetFields(io);
  }
}

void EntityHover::AddSends(void (*callback)(GameObject*, int), int position) {
  SeatPilots::AddVehicleSends(callback, *this, *this, position);
}

bool EntityHover::Smooth(float dt) {
  if (GameHooks::ClientWorld() && GetNetSlot() >= 0 && dt != 0.0001f && NetRecordHooks::setSmoothMotion) {
    NetRecordHooks::setSmoothMotion(GetNetSlot(), GetPlayerIndex(), mVelocity);
  }
  return NetRecordHooks::Smooth(*this, dt, 10.0f, 200.0f);
}

const VekMatrix& EntityHover::GetSmoothedMatrix() const { return NetRecordHooks::SmoothedMatrix(*this); }
