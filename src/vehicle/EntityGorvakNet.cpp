// The Gorvak's record in the objects block of an update, one field pass for writer and reader.
// As the walker's, every record rebuilds the client's pose from the host's animation state and
// time, so no animation history of the client has to agree with the host's; the controls follow
// the soldier's handling of the controller flag without its character release.

#include <algorithm>
#include <cmath>

#include "core/VekError.h"
#include "entity/NetRecordHooks.h"
#include "entity/SeatPilots.h"
#include "net/transport/NetFieldIo.h"
#include "rules/Character.h"
#include "vehicle/EntityGorvak.h"
#include "vehicle/detail/VehicleNetFields.h"
#include "weapon/Weapon.h"

void EntityGorvak::WriteObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void EntityGorvak::ReadObject(NetPktGroup& group, NetObjState*) {
  NetFieldIo io(group, true);
  NetFields(io);
}

void EntityGorvak::NetStartClip(int clipState, float clipTime, float length, bool reverse) {
  const EntityGorvakClass& c = *mGorvakClass;
  mClipTime = clipTime;
  ZephyrAnim* clip = c.GetAnimation(clipState);
  if (clip == nullptr || !mSkeleton.GetShared()) return;
  const float scale = c.mAnimationTimeScale;
  mDynamicPose.mReverse = false;
  mDynamicPose.SetAnimation(clip, ZephyrPoseDyn<32>::kDefaultRate);
  if (reverse) {
    // Started at the state's length, played back to the clip time.
    const float frames = float(clip->GetFrameCount());
    mDynamicPose.mPosition = frames > 0.0f ? length * scale * ZephyrPoseDyn<32>::kDefaultRate / frames : 0.0f;
    mDynamicPose.mReverse = true;
    ZephyrTransform t;
    mDynamicPose.GetJointTransform(t, 0);
    mDynamicPose.mRootTranslation = t.translation;
    mDynamicPose.Update(length * scale - clipTime * scale);
  } else {
    mDynamicPose.Update(clipTime * scale);
  }
}

void EntityGorvak::NetFields(NetFieldIo& io) {
  const bool reading = io.Reading();
  bool hasController = GetController() != nullptr;
  io.Flag(hasController);
  if (reading) {
    if (io.Failed()) return;
    // Without the character release of the soldier's reader.
    SeatPilots::FollowController(*this, hasController, mNetHasController);
  }
  vehicle_detail::NetMatrix(io, *this);
  VekVector3 velocity = mVelocity;
  int direction = mDirection;
  int form = aiRequests.modeValue;
  int state = mState;
  float clipTime = mClipTime;
  io.Velocity(velocity);
  io.Count(direction, 2);
  io.Count(form, 2);
  io.Count(state, 4);
  io.Fixed(clipTime, 0.0f, 10.0f, 24);
  if (reading) {
    if (io.Failed()) return;
    if (state >= kStates) {
      if (NetRecordHooks::TellRefusal()) VEK_WARN("gorvak: a record names animation state %d, which has no clip", state);
      io.Refuse();
      return;
    }
    mVelocity = velocity;
    mDirection = direction;
    aiRequests.modeValue = form;
    const EntityGorvakClass& c = *mGorvakClass;
    mDynamicPose.mFinished = false;
    if (state == kDead && mState != kDead) {
      // Just dead on the host: the dying clip at its end, whatever time was sent.
      NetStartClip(kDying, c.GetAnimationLength(kDying), 0.0f, false);
    } else {
      NetStartClip(state == kDead ? kDying : state, clipTime, c.GetAnimationLength(state), direction == 2);
    }
    mState = state;
  }
  ZephyrTransform root = mRootTransform;
  VekAngle second{1.0f, 0.0f};  // the second heading pair: never turned on either side
  io.Quaternion(root.rotation);
  io.Position(root.translation);
  vehicle_detail::NetPair(io, mPendingTurn);
  vehicle_detail::NetPair(io, second);
  if (reading) {
    if (io.Failed()) return;
    mRootTransform = root;
    BuildWorldMatrices();
  }
  vehicle_detail::NetAxes(io, *this);
  NetHealthFields(io);
  float values[3] = {mAimPitch, 0.0f, mRollSpeed};  // the second aim value stays 0 on both sides
  for (float& v : values) io.Raw(v);
  vehicle_detail::NetPair(io, mRollRotation);
  vehicle_detail::NetPair(io, mLeanRotation);
  if (reading) {
    if (io.Failed()) return;
    // Raw bits, any finite value: held within the class's limits as the host's update holds them.
    const EntityGorvakClass& c = *mGorvakClass;
    const float roll = std::fabs(c.mMaxRollSpeed * c.mRollSpeedFactor);
    mAimPitch = vehicle_detail::WithinLimits(values[0], c.mAimPitchMin, c.mAimPitchMax);
    mRollSpeed = std::clamp(values[2], -roll, roll);
  }
  SeatPilots::Fields(io, *this);
  if (reading && io.Failed()) return;
  const int player = GetPlayerIndex();
  if (player >= 0) {
    float ramp = GetTurnRamp();
    bool zoom = zoomed;
    io.Fixed(ThrustConvert{}, ramp);
    io.Flag(zoom);
    if (reading) {
      if (io.Failed()) return;
      SetTurnRamp(ramp);
      zoomed = zoom;
    }
    if (SeatPilots::PlayerBlock(io, player)) {
      for (int channel = 0; channel < 2; ++channel) {
        const int slot = GetWeaponIndex(channel);
        if (slot < 0) continue;
        SeatPilots::ButtonField(io, GetButton(channel));
        if (!SeatPilots::HeldWeaponField(io, GetWeaponPtr(slot), slot) && reading) return;
      }
      if (Character* character = GetCharacter()) {
        if (reading) {
          character->Read(io.Group());
        } else {
          character->Write(io.Group());
        }
      }
    }
    bool fired = mHasFired;
    io.Flag(fired);
    if (reading && !io.Failed()) mHasFired = fired;
  }
  if (reading && !io.Failed()) {
    Character* character = GetCharacter();
    if (character != nullptr && character->GetTeamIndex() != GetTeam()) character->SelectTeam(GetTeam());
  }
}

void EntityGorvak::AddSends(void (*callback)(GameObject*, int), int position) {
  SeatPilots::AddAimTarget(callback, *this, position);
}

bool EntityGorvak::Smooth(float dt) {
  return NetRecordHooks::SmoothVehicle(*this, dt, 200.0f, GetPlayerIndex(), nullptr);
}

const VekMatrix& EntityGorvak::GetSmoothedMatrix() const { return NetRecordHooks::SmoothedMatrix(*this); }
