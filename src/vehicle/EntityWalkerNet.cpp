// The walker's record in the objects block of an update, one field pass for writer and reader;
// the command walker uses it unchanged. A client does not simulate a remote walker's legs: every
// record rebuilds the pose from the host's movement state, blend times and unit weights, root
// joint and orientation pairs, so no blend history of the client has to agree with the host's.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/VekError.h"
#include "entity/NetRecordHooks.h"
#include "entity/SeatPilots.h"
#include "net/transport/NetFieldIo.h"
#include "vehicle/EntityWalker.h"
#include "vehicle/WalkerAnimation.h"
#include "vehicle/WalkerLegPair.h"
#include "vehicle/WalkerMotion.h"
#include "vehicle/detail/VehicleNetFields.h"

namespace {

// A blend's unit count travels in 2 bits.
constexpr int kNetUnits = 3;

// Walker classes already warned about a blend of more units than travel.
std::vector<const EntityWalkerClass*> gWarnedClasses;

void WarnTooManyUnits(const EntityWalkerClass& definition, int units) {
  if (std::find(gWarnedClasses.begin(), gWarnedClasses.end(), &definition) != gWarnedClasses.end()) return;
  gWarnedClasses.push_back(&definition);
  VEK_WARN("walker: a blend of %d units sends only its first %d", units, kNetUnits);
}

// The foot of the class's foot list that is this side of the leg pair (-1: none).
int FootIndex(const EntityWalkerClass& c, const WalkerLegPair& pair, int side) {
  for (int i = 0; i < EntityWalkerClass::kMaxFeet; ++i) {
    if (c.mFootBodies[i] >= 0 && c.mFootBodies[i] == pair.GetFootBody(side)) return i;
  }
  return -1;
}

}  // namespace

void WalkerMotion::NetPose(NetFieldIo& io) {
  const bool reading = io.Reading();
  int direction = mDirection;
  int state = mState;
  io.Count(direction, 2);
  io.Count(state, 4);
  if (reading) {
    if (io.Failed()) return;
    if (state >= kStates) {
      if (NetRecordHooks::TellRefusal()) VEK_WARN("walker: a record names movement state %d, which has no clip set", state);
      io.Refuse();
      return;
    }
  }
  // The dead state plays the dying set; a walker that has just died on the host is shown at the
  // end of it, whatever time the host sent.
  const bool toDead = reading && state == kDead && mState != kDead;
  const WalkerAnimation* clips = reading ? mDefinition.GetAnimation(state == kDead ? kDying : state) : nullptr;
  if (reading) {
    mDirection = direction;
    mState = state;
  }
  WalkerBlend* blends[1 + kMaxLegPairs] = {mBlend};
  int count = mBlend != nullptr ? 1 : 0;
  for (int i = 0; i < mLegPairCount && count > 0; ++i) blends[count++] = &mLegPairs[i]->GetBlend();
  // A walker without a clip bank has no blends; its record still carries the body's.
  if (count == 0) count = 1;
  for (int b = 0; b < count; ++b) {
    WalkerBlend* blend = blends[b];
    if (reading && blend != nullptr) {
      if (clips != nullptr) clips->Setup(*blend, 0.0f, false, direction == 2);
      if (toDead) blend->Update(blend->mDuration);
    }
    float time = blend != nullptr ? blend->mTime : 0.0f;
    int units = blend != nullptr ? blend->mActiveUnits : 0;
    if (!reading && units > kNetUnits) {
      WarnTooManyUnits(mDefinition, units);
      units = kNetUnits;
    }
    io.Fixed(time, 0.0f, 10.0f, 24);
    io.Count(units, 2);
    float weights[kNetUnits] = {};
    for (int u = 0; u < units; ++u) {
      const WalkerBlendUnit* unit = blend != nullptr ? blend->GetUnit(u) : nullptr;
      weights[u] = unit != nullptr ? unit->mWeight : 0.0f;
      io.Fixed(UnitConvert{}, weights[u]);
    }
    if (!reading || blend == nullptr) continue;
    if (io.Failed()) return;
    if (units > blend->mUnitCount) {
      if (NetRecordHooks::TellRefusal()) {
        VEK_WARN("walker: a record gives a blend %d units, the client's has %d", units, blend->mUnitCount);
      }
      io.Refuse();
      return;
    }
    blend->mActiveUnits = units;
    for (int u = 0; u < units; ++u) blend->SetWeight(u, weights[u]);
    if (!toDead) blend->Update(blend->mReversed ? blend->mDuration - time : time);
  }
  ZephyrTransform root = mRootTransform;
  float turnAngle = mTurnAngle;
  io.Quaternion(root.rotation);
  io.Position(root.translation);
  io.Fixed(AngleConvert{}, turnAngle);
  vehicle_detail::NetPair(io, mPendingTurn);
  vehicle_detail::NetPair(io, mBodyPitchAngle);
  vehicle_detail::NetPair(io, mBodyRoll);
  if (!reading || io.Failed()) return;
  mRootTransform = root;
  mTurnAngle = turnAngle;
  mBodyPitch = std::atan2(mBodyPitchAngle.sine, mBodyPitchAngle.cosine);
}

void EntityWalker::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void EntityWalker::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetFields(io);
}

void EntityWalker::NetFields(NetFieldIo& io) {
  const bool reading = io.Reading();
  vehicle_detail::NetMatrix(io, *this);
  VekVector3 velocity = mVelocity;
  io.Velocity(velocity);
  if (reading && !io.Failed()) mVelocity = velocity;
  if (!NetRecordHooks::Align(io)) return;
  mMotion.NetPose(io);
  if (!NetRecordHooks::Align(io)) return;
  // Per leg pair: the feet that touched ground this turn, and two values that nothing on
  // either side changes (2 and 0 from the pair's creation), carried as they are.
  for (int p = 0; p < mMotion.GetLegPairCount(); ++p) {
    const WalkerLegPair& pair = *mMotion.GetLegPair(p);
    for (int side = 0; side < 2; ++side) {
      const int foot = FootIndex(*mWalkerClass, pair, side);
      const uint32_t bit = foot >= 0 ? 1u << foot : 0u;
      bool touched = (mFootSoundFlags & bit) != 0;
      io.Flag(touched);
      if (reading && !io.Failed()) mFootSoundFlags = touched ? (mFootSoundFlags | bit) : (mFootSoundFlags & ~bit);
    }
    int value = 2;
    float fraction = 0.0f;
    io.Count(value, 2);
    io.Fixed(UnitConvert{}, fraction);
  }
  if (reading) {
    if (io.Failed()) return;
    mMotion.BuildWorldMatrices();
  }
  if (!NetRecordHooks::Align(io)) return;
  vehicle_detail::NetAxes(io, *this);
  NetHealthFields(io);
  bool dead = mDead;
  float aim[3] = {mAimPitch, mAimYaw, 0.0f};
  io.Flag(dead);
  for (float& a : aim) io.Raw(a);
  if (reading) {
    if (io.Failed()) return;
    if (dead && !mDead) {
      Die();
    } else if (!dead && mDead) {
      // Alive again on the host: a rigid body with running weapons.
      RemoveFromCollisionManager();
      AddRigidToCollisionManager();
      const int count = std::min(mWalkerClass->mWeapons.numWeapons, VehicleSeats::kSections);
      for (int i = 0; i < count; ++i) {
        if (mSeats.weapons[i] != nullptr) mSeats.weapons[i]->ActivatePhysics();
      }
    }
    mDead = dead;
    // Raw bits, any finite value: held within the class's limits as the host's update holds them.
    const EntityWalkerClass& c = *mWalkerClass;
    mAimPitch = vehicle_detail::WithinLimits(aim[0], c.mAimPitchMin, c.mAimPitchMax);
    mAimYaw = vehicle_detail::WithinLimits(aim[1], c.mAimYawMin, c.mAimYawMax);
  }
  vehicle_detail::NetSeats(io, *this);
}

void EntityWalker::AddSends(void (*callback)(GameObject*, int), int position) {
  SeatPilots::AddVehicleSends(callback, *this, *this, position);
}

bool EntityWalker::Smooth(float dt) {
  return NetRecordHooks::SmoothVehicle(*this, dt, 100.0f, GetPlayerIndex(), nullptr);
}

const VekMatrix& EntityWalker::GetSmoothedMatrix() const { return NetRecordHooks::SmoothedMatrix(*this); }
