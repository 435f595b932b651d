#pragma once
// The fields that the records of the drivable vehicles share, over one field pass: orientation
// pairs, the world matrix (the reader moves the vehicle there, re-files its scene object and puts both
// remembered collision positions at it), the four control axes, and the tail of seat pilots,
// the driver's player fields and the turrets' states. Main thread only.

#include <algorithm>

#include "entity/Controllable.h"
#include "entity/EntityGeometry.h"
#include "entity/MountedTurret.h"
#include "entity/SeatPilots.h"
#include "net/transport/NetFieldIo.h"
#include "vehicle/WalkerMotion.h"

namespace vehicle_detail {

template <class Vehicle>
void NetMatrix(NetFieldIo& io, Vehicle& vehicle) {
  VekMatrix m = vehicle.GetMatrix();
  io.Matrix(m);
  if (!io.Reading() || io.Failed()) return;
  vehicle.SetMatrix(m);
  vehicle.Deactivate();
  vehicle.Activate();
  vehicle.SetRememberedPositions(vehicle.GetMatrix().GetTranslation());
}

// A (cos, sin) pair as two directions; the reader rescales it to unit length (two Newton steps
// of the inverse square root from 1, as the walker renormalises its integrated angles).
inline void NetPair(NetFieldIo& io, VekAngle& pair) {
  VekAngle v = pair;
  io.Fixed(UnitConvert{}, v.cosine);
  io.Fixed(UnitConvert{}, v.sine);
  if (io.Reading() && !io.Failed()) pair = WalkerMotion::Renormalise(v);
}

// A value received as raw bits held where the vehicle's own update holds it: within its class's
// limits (a lower limit above the upper one gives way to the upper, as there).
inline float WithinLimits(float value, float lower, float upper) {
  return std::clamp(value, std::min(lower, upper), upper);
}

// Thrust, strafe, turn and pitch.
inline void NetAxes(NetFieldIo& io, Controllable& driver) {
  float axes[Controllable::kAxisCount];
  for (int i = 0; i < Controllable::kAxisCount; ++i) {
    axes[i] = driver.GetAxis(i);
    io.Fixed(ThrustConvert{}, axes[i]);
  }
  if (!io.Reading() || io.Failed()) return;
  for (int i = 0; i < Controllable::kAxisCount; ++i) driver.SetAxis(i, axes[i]);
}

// Seat pilots, the driver's player fields, then every turret.
template <class Vehicle>
void NetSeats(NetFieldIo& io, Vehicle& vehicle) {
  if (io.Reading() && io.Failed()) return;
  SeatPilots::Fields(io, vehicle);
  if (io.Reading() && io.Failed()) return;
  SeatPilots::PlayerFields(io, vehicle);
  for (int i = 0; i < vehicle.GetTurretCount(); ++i) {
    if (io.Reading() && io.Failed()) return;
    if (MountedTurret* turret = vehicle.GetTurret(i)) turret->NetFields(io);
  }
}

// Health and shield, then the seats.
template <class Vehicle>
void NetTail(NetFieldIo& io, Vehicle& vehicle) {
  vehicle.NetHealthFields(io);
  NetSeats(io, vehicle);
}

}  // namespace vehicle_detail
