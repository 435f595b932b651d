#pragma once
// WalkerMotion: how a walker moves, kept apart from the vehicle frame around it: its 64-joint
// skeleton and static pose, the body's clip blend, its one to three leg pairs and the 11-state
// movement machine. A walker never slides: it moves only by the motion of the root joint
// ("DummyRoot") inside the clips it plays, while the heading turns at once (AdjustRotation)
// and turn clips catch the body up with the pending turn. The owner hands in its world matrix
// and velocity, which the machine changes; foot effects are the owner's, called through a hook
// in every state but idle. Main thread only.
//
// States: 0 idle, 1 turn left, 2 turn right, 3 dying, 4 dead, 5 idle to left foot forward,
// 6 idle to right foot forward, 7 walk left foot to right foot, 8 walk right foot to left foot,
// 9 left foot to idle, 10 right foot to idle. Walking backward plays the same sets reversed.

#include <cstdint>

#include "core/VekAngle.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "anim/ZephyrTransform.h"

class EntityWalkerClass;
class NetFieldIo;
class VuvPose;
class WalkerBlend;
class WalkerLegPair;

class WalkerMotion {
 public:
  static constexpr int kStates = 11;
  static constexpr int kMaxLegPairs = 3;
  enum Column { kStop, kStopBackward, kForward, kBackward, kTurnLeft, kTurnRight, kDie };
  enum State { kIdle, kTurnLeftState, kTurnRightState, kDying, kDead, kIdleToLeft, kIdleToRight,
               kWalkLeftRight, kWalkRightLeft, kLeftToIdle, kRightToIdle };
  // The next state by the current state (row) and the request (column).
  static const int32_t sStateTable[kStates][7];
  static constexpr float sGroundTreshold = 0.1f;
  static constexpr float sWalkerBodyPitchMultiplier = 0.01f;
  static constexpr float sWalkerBodyRollMultiplier = 0.05f;
  static constexpr float kGravity = 29.4f;  // a walker falls at three times the usual rate

  // A machine on the definition's first clip bank and leg-pair records. Without a bank the
  // skeleton stays closed and nothing is posed.
  explicit WalkerMotion(const EntityWalkerClass& definition);
  ~WalkerMotion();
  WalkerMotion(const WalkerMotion&) = delete;
  WalkerMotion& operator=(const WalkerMotion&) = delete;

  bool IsOpen() const { return mSkeleton.GetShared() != nullptr; }

  // Enters a state: its clip set starts on the body and every leg pair (reversed while walking
  // backward); on a change the masks and weights are set afresh. State 4 keeps the pose.
  // A state outside 0 to 10 is refused (false, a warning).
  bool SetState(int state);
  // The stop column of the current state (after placement and when a pilot enters).
  void EnterStopState() { SetState(sStateTable[mState][mDirection == 2 ? kStopBackward : kStop]); }
  // One update: dt, forward and turn requests in -1..1. Moves `world` by root motion and sets
  // the horizontal velocity.
  void UpdateState(float dt, float forward, float turn, bool dead, VekMatrix& world, VekVector3& velocity);
  // Turns the heading by twice the half angle a and adds it to the pending turn.
  void AdjustRotation(const VekAngle& a, VekMatrix& world);
  // Ground contact of the body after the collision step: probes under the leg pairs (their
  // foot bodies' places under the render pose), pitch, roll, height and falling.
  void UpdateOrientation(float dt, const VuvPose* pose, VekMatrix& world, VekVector3& velocity);

  // Blend, correct, world matrices from the identity, restore.
  void BuildWorldMatrices();
  void ApplyBlend();
  void CorrectJoints();
  void RestoreJoints();
  // The leg pairs finish once the first state is entered.
  void InitDone(const VuvPose* pose);
  // The frame-interpolation flag of every blend unit.
  void SetInterpolate(bool on);

  // Called in every update of a state other than idle, after the state choice (idle clears the
  // owner's foot flags instead: the hook gets idle = true).
  using FootHook = void (*)(void* user, bool idle);
  void SetFootHook(FootHook hook, void* user) {
    mFootHook = hook;
    mFootUser = user;
  }

  int GetState() const { return mState; }
  int GetDirection() const { return mDirection; }
  const VekAngle& GetPendingTurn() const { return mPendingTurn; }
  void SetPendingTurn(const VekAngle& a) { mPendingTurn = a; }
  float GetTurnAngle() const { return mTurnAngle; }
  float GetBodyPitch() const { return mBodyPitch; }
  void SetBodyPitch(float pitch);
  const VekAngle& GetBodyRoll() const { return mBodyRoll; }
  void SetBodyRoll(const VekAngle& roll) { mBodyRoll = roll; }
  float GetLastDisplacement() const { return mLastDz; }
  int GetLegPairCount() const { return mLegPairCount; }
  WalkerLegPair* GetLegPair(int i) const { return i >= 0 && i < mLegPairCount ? mLegPairs[i] : nullptr; }
  WalkerBlend* GetBlend() const { return mBlend; }
  uint64_t GetBodyJointMask() const { return mBodyJointMask; }
  ZephyrSkeleton<64>& GetSkeleton() { return mSkeleton; }
  ZephyrPoseStatic<64>& GetStaticPose() { return mStaticPose; }
  const ZephyrTransform& GetRootTransform() const { return mRootTransform; }

  // The pose fields of the walker's record over one field pass: direction, movement state, the
  // body's blend and each leg pair's (play time, unit count, unit weights), the root joint,
  // the turn angle and the heading, body pitch and body roll pairs. The reader rebuilds every
  // blend from the clip set of the received state and advances it to the received time,
  // without the reactions of SetState; a state outside the table or more units than a blend
  // has refuse the rest of the record. The writer sends at most 3 units of a blend (warning once
  // per walker class when it has more).
  void NetPose(NetFieldIo& io);

  // The renormalisation of an integrated angle: two Newton steps towards the inverse square
  // root from 1.
  static VekAngle Renormalise(const VekAngle& a);

 private:
  void RootMotionStep(VekMatrix& world);
  ZephyrTransform RootJointTransform() const;
  void Rotate(float angle);
  void AdvanceAll(float dt);

  const EntityWalkerClass& mDefinition;
  ZephyrSkeleton<64> mSkeleton;
  ZephyrPoseStatic<64> mStaticPose;
  WalkerBlend* mBlend = nullptr;
  uint64_t mBodyJointMask = ~uint64_t(0);
  int32_t mLegPairCount = 0;
  WalkerLegPair* mLegPairs[kMaxLegPairs] = {};
  int32_t mState = kIdle;
  int32_t mDirection = 0;  // 0 none, 1 forward, 2 backward
  ZephyrTransform mRootTransform{};
  float mTurnAngle = 0.0f;
  VekAngle mPendingTurn;
  float mBodyPitch = 0.0f;
  VekAngle mBodyPitchAngle;
  VekAngle mBodyRoll;
  int32_t mBoneRoot = -1;
  VekQuaternion mSavedRoot;
  VekQuaternion mSavedBoneRoot;
  float mStepDz = 0.0f;   // root motion summed over one update
  float mLastDz = 0.0f;
  FootHook mFootHook = nullptr;
  void* mFootUser = nullptr;
};
