// The flyer's record in the objects block of an update, one field pass for writer and reader;
// the carrier uses it unchanged.

#include "core/VekError.h"
#include "entity/NetRecordHooks.h"
#include "entity/SeatPilots.h"
#include "net/transport/NetFieldIo.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/detail/VehicleNetFields.h"

void EntityFlyer::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void EntityFlyer::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetFields(io);
}

// Order and sizes of the calls are the record's layout, so a change here changes writing and
// reading together. Most fields go through local copies: a writer sends them, a reader fills them
// and stores them in the flyer only once they are accepted.
void EntityFlyer::NetFields(NetFieldIo& io) {
  vehicle_detail::NetMatrix(io, *this);
  const EntityFlyerClass& c = *mFlyerClass;
  VekVector3 velocity = mVelocity;
  int state = mFlightState;
  VekVector3 angular = mAngularVelocity;
  float pitchTilt = mPitchTilt;
  float bankTilt = mBankTilt;
  float lift = mLiftFraction;
  float clearance = mHeightAboveGround;
  float forward = mForwardSpeed;
  float strafe = mStrafeSpeed;
  // Teams travel in 3 bits: local sides use the teams above 3.
  int team = GetTeam();
  int perceived = GetPerceivedTeam();
  io.Velocity(velocity);
  // Three bits can carry a number beyond the last flight state, hence the check before it is
  // stored.
  io.Count(state, 3);
  io.Velocity(angular);
  io.Fixed(AngleConvert{}, pitchTilt);
  io.Fixed(AngleConvert{}, bankTilt);
  io.Fixed(UnitConvert{}, lift);
  io.Fixed(PositionXZConvert{}, clearance);
  // The range comes from the flyer type, so both ends need the same definition. With the default
  // speeds of 10 and 30 it spans -6 to 46 m/s.
  io.Fixed(forward, c.mMinSpeed - 16.0f, c.mMaxSpeed + 16.0f, 16);
  io.Fixed(strafe, -c.mMaxStrafe - 16.0f, c.mMaxStrafe + 16.0f, 16);
  io.Count(team, 3);
  io.Count(perceived, 3);
  if (io.Reading()) {
    // Leaves before the assignments, so velocity, state, tilts and teams keep their previous
    // values.
    if (io.Failed()) return;
    if (state > kCrashed) {
      if (NetRecordHooks::TellRefusal()) VEK_WARN("flyer: a record names flight state %d, which no flyer has", state);
      io.Refuse();
      return;
    }
    mVelocity = velocity;
    mFlightState = state;  // as the host has it, without take-off or landing reactions
    mAngularVelocity = angular;
    mPitchTilt = pitchTilt;
    mBankTilt = bankTilt;
    mLiftFraction = lift;
    mHeightAboveGround = clearance;
    mForwardSpeed = forward;
    mStrafeSpeed = strafe;
    SetTeam(team);
    SetPerceivedTeam(perceived);
  }
  // A reader gets here only with an accepted record; a writer always does.
  vehicle_detail::NetAxes(io, *this);
  vehicle_detail::NetTail(io, *this);
}

void EntityFlyer::AddSends(void (*callback)(GameObject*, int), int position) {
  SeatPilots::AddVehicleSends(callback, *this, *this, position);
}

// The result tells PostCollisionUpdate whether to move the drawn position and record this turn for
// blending.
bool EntityFlyer::Smooth(float dt) {
  return NetRecordHooks::SmoothVehicle(*this, dt, 100.0f, GetPlayerIndex(), &mVelocity);
}

const VekMatrix& EntityFlyer::GetSmoothedMatrix() const { return NetRecordHooks::SmoothedMatrix(*this); }
