// The mounted turret's state in its owner's record, one field pass for writer and reader.

#include "entity/GameObject.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "entity/SeatPilots.h"
#include "net/transport/NetFieldIo.h"

void MountedTurret::Write(NetPktGroup& group) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void MountedTurret::Read(NetPktGroup& group) {
  NetFieldIo io(group, true);
  NetFields(io);
}

// One list of fields serves both directions: each local starts with the turret's current value,
// which a writer sends and a reader overwrites. The order of the calls is the record's layout, so
// changing it changes both sides.
void MountedTurret::NetFields(NetFieldIo& io) {
  float pitchAxis = GetAxis(3);
  float turnAxis = GetAxis(2);
  VekVector3 direction = mMatrix.GetZAxis();
  float pitch = mPitch;
  float pitchVel = mPitchVel;
  float yaw = mYaw;
  float yawVel = mYawVel;
  const float pitchRate = GetAimTurnRate();
  const float yawRate = mClass->turnRate;
  io.Fixed(ThrustConvert{}, pitchAxis);
  io.Fixed(ThrustConvert{}, turnAxis);
  io.Unit3(direction);
  io.Fixed(AngleConvert{}, pitch);
  // The bounds come from this turret's own class, so writer and reader need the same rates to
  // agree on a speed.
  io.Fixed(pitchVel, -pitchRate, pitchRate, 16);
  io.Fixed(AngleConvert{}, yaw);
  io.Fixed(yawVel, -yawRate, yawRate, 16);
  if (io.Reading()) {
    // Members are set only after these fields have all been read, so a failed read leaves the
    // turret as it was and skips the seat's pilot fields.
    if (io.Failed()) return;
    SetAxis(3, pitchAxis);
    SetAxis(2, turnAxis);
    mPitch = pitch;
    mPitchVel = pitchVel;
    mYaw = yaw;
    mYawVel = yawVel;
    AimAlong(direction);
  }
  SeatPilots::PlayerFields(io, *this);
}

void MountedTurret::AimAlong(const VekVector3& direction) {
  VekVector3 p;
  VekVector3 u;
  Pivot(p, u);
  if (mOwner != nullptr) {
    const VekMatrix& owner = mOwner->GetMatrix();
    p = owner.ApplyTransform(p);
    u = owner.ApplyRotation(u);
  }
  constexpr float kTiny = 1e-12f;
  if (SquaredLength(direction) < kTiny) return;
  const VekVector3 z = Normalize(direction);
  const VekVector3 side = CrossProduct(u, z);
  // A direction along the up vector gives no side axis; the old matrix stays, as for a direction
  // near zero.
  if (SquaredLength(side) < kTiny) return;
  const VekVector3 x = Normalize(side);
  // With up (0,1,0) and z (0,0,1), x is (1,0,0) and the second axis (0,1,0).
  mMatrix = VekMatrix(x, CrossProduct(z, x), z, p);
}
