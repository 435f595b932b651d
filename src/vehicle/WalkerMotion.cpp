/*
 * Runs a walker's movement machine: an update turns the heading, picks or advances a clip state
 * and moves the world matrix by the distance the root joint travelled inside the clip. The world
 * matrix turns at once, while mPendingTurn keeps the body's lag behind it, which turn clips or
 * walking then work off. Pending turn, body pitch and body roll are all half angles, so their sine
 * and cosine go straight into quaternions. The ground step changes pitch, roll, height and falling
 * speed from the leg pairs' heights, and the next pose build shows them.
 */
#include "vehicle/WalkerMotion.h"

#include <algorithm>
#include <cmath>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "core/VekQuaternion.h"
#include "render/VuvAnimation.h"
#include "vehicle/EntityWalkerClass.h"
#include "vehicle/WalkerAnimation.h"
#include "vehicle/WalkerLegPair.h"

// Rows chain clips that end and begin on the same foot. Holding forward from idle gives 0, 5, 7,
// 8, 7 and so on, and a stop during 7 goes through 10 to 0. Backward runs the chain the other way:
// 0, 9, 8, 7, 8, and a backward stop during 8 goes through 6 to 0. Each entry must stay within 0
// to 10, since it is handed to SetState.
const int32_t WalkerMotion::sStateTable[kStates][7] = {
    // stop, stop backward, forward, backward, turn left, turn right, die
    {0, 0, 5, 9, 1, 2, 3},    // 0 idle
    {0, 0, 5, 9, 0, 0, 3},    // 1 turn left
    {0, 0, 5, 10, 0, 0, 3},   // 2 turn right
    {4, 4, 4, 4, 4, 4, 4},    // 3 dying
    {4, 4, 4, 4, 4, 4, 4},    // 4 dead
    {9, 0, 7, 10, 9, 9, 3},   // 5 idle to left foot
    {10, 0, 8, 9, 10, 10, 3}, // 6 idle to right foot
    {10, 5, 8, 8, 10, 10, 3}, // 7 walk left to right
    {9, 6, 7, 7, 9, 9, 3},    // 8 walk right to left
    {0, 5, 5, 8, 1, 2, 3},    // 9 left foot to idle
    {0, 6, 5, 7, 1, 2, 3},    // 10 right foot to idle
};

namespace {

// The single-precision sine and cosine of 0.3: the bound of the body's pitch and roll.
const float kSinLimit = std::sin(0.3f);
// Goes with kSinLimit, so a roll set to the bound is still a unit pair.
const float kCosLimit = std::cos(0.3f);

}  // namespace

// The early return leaves mBlend null and the pair count 0, which the other methods test for.
// Pairs are made last, because they keep references to the skeleton and the static pose opened
// here.
WalkerMotion::WalkerMotion(const EntityWalkerClass& definition) : mDefinition(definition) {
  VuvAnimation* bank = definition.mAnimationBanks[0];
  ZephyrSkeletonShared* shared = bank ? bank->GetSkeleton() : nullptr;
  if (!shared || !mSkeleton.Open(*shared, mStaticPose)) return;
  mStaticPose.Open(mSkeleton);
  // A negative index makes CorrectJoints leave out body pitch and roll.
  mBoneRoot = shared->FindJoint(VekTEMPHash("bone_root"));
  mBlend = WalkerBlend::Create(3, mSkeleton);
  mLegPairCount = std::clamp(definition.mLegPairInfos ? definition.mLegPairCount : 0, 0, kMaxLegPairs);
  for (int i = 0; i < mLegPairCount; ++i) {
    const WalkerLegPairInfo& record = definition.mLegPairInfos[i];
    // Takes the leg joints away from the body's blend, so that only the pairs drive them. Leg
    // masks 0x06 and 0x18, for example, clear bits 1 to 4. This has to be finished before the
    // masks are handed to the units below.
    mBodyJointMask &= ~(record.mLegMask[0] | record.mLegMask[1]);
  }
  for (int i = 0; i < 3; ++i) mBlend->SetMask(i, mBodyJointMask);
  for (int i = 0; i < mLegPairCount; ++i) {
    mLegPairs[i] = WalkerLegPair::Create(definition, mSkeleton, mStaticPose, definition.mLegPairInfos[i]);
    if (mLegPairs[i] == nullptr) {  // no block: the pairs made so far are all there are
      mLegPairCount = i;
      break;
    }
  }
}

// The pairs refer to the skeleton and the static pose, so they go before either is closed.
WalkerMotion::~WalkerMotion() {
  for (WalkerLegPair*& pair : mLegPairs) {
    WalkerLegPair::Destroy(pair);
    pair = nullptr;
  }
  WalkerBlend::Destroy(mBlend);
  mStaticPose.Close();
  mSkeleton.Close();
}

// Meant for pairs already close to unit length: (0.836, 0.552) has n = 1.0036, y becomes about
// 0.9982 and the result is about (0.8345, 0.5510). Far from 1 it fails; n = 3 makes y zero.
VekAngle WalkerMotion::Renormalise(const VekAngle& a) {
  const float n = a.cosine * a.cosine + a.sine * a.sine;
  float y = 0.5f * (3.0f - n);
  y = 0.5f * y * (3.0f - n * y * y);
  return {a.cosine * y, a.sine * y};
}

// mBodyPitch and its cosine and sine pair must change together: root motion reads the first, the
// joint corrections the second.
void WalkerMotion::SetBodyPitch(float pitch) {
  mBodyPitch = pitch;
  mBodyPitchAngle = {std::cos(pitch), std::sin(pitch)};
}

// Without a clip, or with a clip that lacks the root joint, the last known transform comes back,
// so RootMotionStep sees a difference of zero and the walker stays put.
ZephyrTransform WalkerMotion::RootJointTransform() const {
  ZephyrTransform out{};
  WalkerBlendUnit* unit = mBlend ? mBlend->GetUnit(0) : nullptr;
  if (!unit || !unit->pose.GetAnim()) return mRootTransform;
  const int clipJoint = unit->pose.ClipJointOf(mDefinition.mRootJoint);
  if (clipJoint < 0) return mRootTransform;
  unit->pose.GetJointTransform(out, uint16_t(clipJoint));
  return out;
}

bool WalkerMotion::SetState(int state) {
  if (state < 0 || state >= kStates) {
    VEK_WARN("walker: movement state %d is not 0 to 10; refused", state);
    return false;
  }
  if (state == kDead) {
    mState = kDead;
    return true;
  }
  // Idle, turning and dying have no walking direction. Clearing it before `reverse` is taken makes
  // their clips play forward.
  if (state <= kDying) mDirection = 0;
  const bool reverse = mDirection == 2;
  if (const WalkerAnimation* set = mDefinition.GetAnimation(state); set && mBlend) {
    set->Setup(*mBlend, 0.0f, false, reverse);
    for (int i = 0; i < mLegPairCount; ++i) set->Setup(mLegPairs[i]->GetBlend(), 0.0f, false, reverse);
  }
  // mState still holds the state being left, which the weights and StateChanged depend on; it is
  // assigned only at the end.
  if (state != mState && mBlend) {
    mBlend->SetWeight(0, mState == kIdle ? 0.0f : 1.0f);
    for (int i = 1; i < WalkerBlend::kMaxUnits; ++i) mBlend->SetWeight(i, 0.0f);
    for (int i = 0; i < 3; ++i) mBlend->SetMask(i, mBodyJointMask);
    for (int i = 0; i < mLegPairCount; ++i) mLegPairs[i]->StateChanged(mState);
  }
  // Takes the new clip's root position as the base for the next step. Otherwise the gap between
  // the two clips' root positions would count as movement.
  mRootTransform = RootJointTransform();
  BuildWorldMatrices();
  mState = state;
  return true;
}

// The world matrix turns by the doubled angle while the pending turn adds the half angles by the
// sum formulas: 0.1 on top of 0.2 leaves 0.3 pending, a body lag of 0.6 radians.
void WalkerMotion::AdjustRotation(const VekAngle& a, VekMatrix& world) {
  const VekAngle d = VekAngle(a.cosine, -a.sine).Double();
  const VekMatrix r({d.cosine, 0.0f, -d.sine}, {0.0f, 1.0f, 0.0f}, {d.sine, 0.0f, d.cosine},
                    {0.0f, 0.0f, 0.0f});
  world = r * world;
  const VekAngle p = mPendingTurn;
  mPendingTurn = {p.cosine * a.cosine - p.sine * a.sine, p.sine * a.cosine + p.cosine * a.sine};
}

// Changes only the pending turn, so the body catches up while the heading stays.
void WalkerMotion::Rotate(float angle) {
  const VekAngle p = mPendingTurn;
  const float c = std::cos(angle), s = std::sin(angle);
  mPendingTurn = {p.cosine * c - p.sine * s, p.sine * c + p.cosine * s};
}

// Moves along the body's forward axis, tilted by the full pitch (twice mBodyPitch), for the root's
// z change since the last call. The root transform is stored again each time, so a stretch of clip
// counts once.
void WalkerMotion::RootMotionStep(VekMatrix& world) {
  const ZephyrTransform t = RootJointTransform();
  const float dz = t.translation.z - mRootTransform.translation.z;
  mStepDz += dz;
  mRootTransform = t;
  const float c = std::cos(2.0f * mBodyPitch), s = std::sin(2.0f * mBodyPitch);
  VekVector3 z = world.GetZAxis(), y = world.GetYAxis();
  if (mPendingTurn.cosine < 1.0f) {
    // The body still faces the heading before the pending turn.
    const VekAngle d = mPendingTurn.Double();
    const VekMatrix r({d.cosine, 0.0f, -d.sine}, {0.0f, 1.0f, 0.0f}, {d.sine, 0.0f, d.cosine},
                      {0.0f, 0.0f, 0.0f});
    const VekMatrix turned = r * world;
    z = turned.GetZAxis();
    y = turned.GetYAxis();
  }
  world.SetTranslation(world.GetTranslation() + (z * c - y * s) * dz);
}

void WalkerMotion::AdvanceAll(float dt) {
  for (int i = 0; i < mLegPairCount; ++i) mLegPairs[i]->Update(dt);
  mBlend->Update(dt);
}

void WalkerMotion::UpdateState(float dt, float forward, float turn, bool dead, VekMatrix& world,
                               VekVector3& velocity) {
  // Turning on the spot wins when forward is weak: forward 0.1 with turn 0.6 compares 0.5 to 0.6
  // and does not count as moving.
  const bool moving = 5.0f * std::fabs(forward) > std::fabs(turn);
  const float a = mDefinition.mSteerRate * turn * dt;
  AdjustRotation({std::cos(a), std::sin(a)}, world);
  // Idle reacts at once, with death before walking and walking before a turn clip. The other
  // states wait for their clip to end below, apart from a change of walking direction.
  if (mState == kIdle) {
    if (dead) {
      SetState(sStateTable[kIdle][kDie]);
    } else if (moving) {
      const bool ahead = forward >= 0.0f;
      mDirection = ahead ? 1 : 2;
      SetState(sStateTable[kIdle][ahead ? kForward : kBackward]);
    } else if (mPendingTurn.sine > mDefinition.mTurnThreshold) {
      // The negated lag, spread over the turn clip by Rotate, brings the pending turn to zero. A
      // lag of 0.4 gives -0.4, and 0.5 s of a 2 s clip then removes 0.1.
      mTurnAngle = -std::atan2(mPendingTurn.sine, mPendingTurn.cosine);
      SetState(sStateTable[kIdle][kTurnRight]);
    } else if (mPendingTurn.sine < -mDefinition.mTurnThreshold) {
      mTurnAngle = -std::atan2(mPendingTurn.sine, mPendingTurn.cosine);
      SetState(sStateTable[kIdle][kTurnLeft]);
    }
    if (mFootHook) mFootHook(mFootUser, true);
  } else if (mFootHook) {
    mFootHook(mFootUser, false);
  }
  mLastDz = 0.0f;
  if (dt <= 0.0f || !mBlend) return;
  const float given = dt;
  mStepDz = 0.0f;
  if (moving && ((mDirection == 1 && forward < 0.0f) || (mDirection == 2 && forward > 0.0f))) {
    // The clip plays on from where it is, the other way.
    mBlend->Reverse();
    for (int i = 0; i < mLegPairCount; ++i) mLegPairs[i]->GetBlend().Reverse();
    mDirection = mDirection == 1 ? 2 : 1;
  }
  // Read after a possible reversal, because that changes the answer: at 0.3 of a 1.0 s clip, 0.7 s
  // remain forward but 0.3 s in reverse.
  const float remaining = mBlend->mReversed ? mBlend->mTime : mBlend->mDuration - mBlend->mTime;
  const WalkerAnimation* set = mDefinition.GetAnimation(mState);
  const float setDuration = set ? set->GetDuration() : 0.0f;
  // Splits the update at the clip's end. With 0.1 s remaining and dt 0.25, the old clip is
  // finished, its root motion taken, and the next state gets 0.15 s. Root motion must be taken
  // before SetState replaces the base transform.
  if (dt >= remaining) {
    mBlend->Update(remaining);
    for (int i = 0; i < mLegPairCount; ++i) mLegPairs[i]->Update(remaining);
    RootMotionStep(world);
    // A turn clip that is missing (no duration) removes no turn.
    if ((mState == kTurnLeftState || mState == kTurnRightState) && setDuration > 0.0f) {
      Rotate(mTurnAngle * remaining / setDuration);
    }
    dt -= remaining;
    int column = mDirection == 2 ? kStopBackward : kStop;
    if (dead) {
      column = kDie;
    } else if (moving) {
      mDirection = forward > 0.0f ? 1 : 2;
      column = forward > 0.0f ? kForward : kBackward;
    }
    SetState(sStateTable[mState][column]);
  }
  // A reversed clip with less time left than dt is not advanced, as it would run past its start.
  if (!mBlend->mReversed || mBlend->mTime >= dt) AdvanceAll(dt);
  RootMotionStep(world);
  mLastDz = mStepDz;
  // mStepDz covers both parts of a split update, so it is divided by the whole dt kept in `given`,
  // not by the rest.
  const float speed = mStepDz / given;
  velocity.x = speed * world.GetZAxis().x;
  velocity.z = speed * world.GetZAxis().z;
  const WalkerAnimation* now = mDefinition.GetAnimation(mState);
  const float nowDuration = now ? now->GetDuration() : 0.0f;
  if (mState == kTurnLeftState || mState == kTurnRightState) {
    if (nowDuration > 0.0f) Rotate(mTurnAngle * dt / nowDuration);
  } else if (mState >= kDying) {
    // Walking does not play turn clips: the pending turn decays.
    const float c = mPendingTurn.cosine, s = mPendingTurn.sine;
    // Moves the pair a tenth of its sine towards zero angle: (0.8, 0.6) becomes (0.836, 0.552),
    // slightly too long, hence the renormalisation.
    mPendingTurn = Renormalise({c + 0.1f * s * s, s - 0.1f * c * s});
  }
  BuildWorldMatrices();
}

void WalkerMotion::UpdateOrientation(float dt, const VuvPose* pose, VekMatrix& world, VekVector3& velocity) {
  const CollisionModel& model = mDefinition.GetCollisionModel();
  float highest = -1.0f;
  float slope = 0.0f;
  for (int i = 0; i < mLegPairCount; ++i) {
    WalkerLegPair& pair = *mLegPairs[i];
    VekVector3 feet[2];
    for (int side = 0; side < 2; ++side) {
      const int body = pair.GetFootBody(side);
      feet[side] = model.GetBody(body) ? model.GetLocalMatrix(body, pose).GetTranslation() : VekVector3{0, 0, 0};
    }
    pair.SetupGroundCollision(world, mBodyPitch, feet);
    highest = std::max(highest, pair.GetBodyHeight());
    slope += pair.GetGroundSlope() / float(mLegPairCount);
    pair.GetBlend().SetInterpolate(false);
  }
  auto raise = [&world](float h) {
    VekVector3 p = world.GetTranslation();
    p.y += h;
    world.SetTranslation(p);
  };
  if (mLegPairCount > 1) {
    if (highest > 0.0f) {
      const float h0 = mLegPairs[0]->GetBodyHeight(), h1 = mLegPairs[1]->GetBodyHeight();
      const float d = h1 - h0;
      if (d != 0.0f) {
        // Pitch creeps towards the slope between the first two pairs: a difference of 0.2 adds
        // 0.002 per update. The bound of about 0.2955 is a half angle, so the body tilts by at
        // most about 0.59 radians.
        mBodyPitch = std::clamp(mBodyPitch + d * sWalkerBodyPitchMultiplier, -kSinLimit, kSinLimit);
        mBodyPitchAngle = {std::cos(mBodyPitch), std::sin(mBodyPitch)};
      }
      // A pair hanging over a drop counts as no lower than -0.1: heights -0.5 and 0.2 give a raise
      // of 0.05.
      const float h = 0.5f * (std::max(h0, -0.1f) + std::max(h1, -0.1f));
      if (h != 0.0f) raise(h);
      velocity.y = 0.0f;
    } else {
      velocity.y += -kGravity * dt;
    }
    if (mDefinition.mLevelOnAverage && std::fabs(slope) > 0.0001f) {
      const float w = mDefinition.mOrientationRate;
      const float k = 1.0f / std::sqrt(slope * slope + w * w);
      const float ts = slope * k, tc = w * k;
      // e is the sine of the angle from the current roll to the target, whose tangent is slope
      // over w. The roll moves by a twentieth of it: from level with slope equal to w, e is 0.707
      // and the sine grows by about 0.035.
      const float e = ts * mBodyRoll.cosine - tc * mBodyRoll.sine;
      const float c = mBodyRoll.cosine, s = mBodyRoll.sine;
      VekAngle roll{c - sWalkerBodyRollMultiplier * s * e, s + sWalkerBodyRollMultiplier * c * e};
      roll = Renormalise(roll);
      if (roll.sine > kSinLimit) roll = {kCosLimit, kSinLimit};
      if (roll.sine < -kSinLimit) roll = {kCosLimit, -kSinLimit};
      mBodyRoll = roll;
    }
  } else if (mLegPairCount == 1) {
    const float h = mLegPairs[0]->GetBodyHeight();
    if (h >= 0.0f) {
      // Within the threshold the body is left alone: a height of 0.05 changes nothing, 0.25 raises
      // it by 0.15. Both end a fall.
      if (h - sGroundTreshold > 0.0f) raise(h - sGroundTreshold);
      velocity.y = 0.0f;
    } else {
      velocity.y += -kGravity * dt;
    }
  }
}

void WalkerMotion::ApplyBlend() {
  if (!mBlend) return;
  mBlend->Blend(mStaticPose);
  for (int i = 0; i < mLegPairCount; ++i) mLegPairs[i]->ApplyBlend();
}

// Every change here is undone by RestoreJoints, which tests mBodyPitch again, so the pitch must
// not change between the two calls.
void WalkerMotion::CorrectJoints() {
  if (!IsOpen()) return;
  if (mBodyPitch != 0.0f) {
    for (int i = 0; i < mLegPairCount; ++i) mLegPairs[i]->CorrectJoints(mBodyPitchAngle);
  }
  VekQuaternion& root = mStaticPose.GetTransform(0).rotation;
  mSavedRoot = root;
  root = root * VekQuaternion(0.0f, mPendingTurn.sine, 0.0f, mPendingTurn.cosine);
  if (mBoneRoot >= 0) {
    VekQuaternion& bone = mStaticPose.GetTransform(mBoneRoot).rotation;
    mSavedBoneRoot = bone;
    if (mBodyPitch != 0.0f) bone = bone * VekQuaternion(mBodyPitchAngle.sine, 0.0f, 0.0f, mBodyPitchAngle.cosine);
    if (mBodyRoll.cosine < 1.0f) bone = bone * VekQuaternion(0.0f, 0.0f, mBodyRoll.sine, mBodyRoll.cosine);
  }
}

// Undoes the corrections in the opposite order, so a joint changed twice would still get its first
// value back.
void WalkerMotion::RestoreJoints() {
  if (!IsOpen()) return;
  // The exact rotations come back (multiplying by conjugates would drift by rounding).
  if (mBoneRoot >= 0) mStaticPose.GetTransform(mBoneRoot).rotation = mSavedBoneRoot;
  mStaticPose.GetTransform(0).rotation = mSavedRoot;
  if (mBodyPitch != 0.0f) {
    for (int i = mLegPairCount - 1; i >= 0; --i) mLegPairs[i]->RestoreJoints();
  }
}

// The corrections must be in the pose while the matrices are built and gone afterwards, or they
// could pile up from one build to the next.
void WalkerMotion::BuildWorldMatrices() {
  if (!IsOpen()) return;
  ApplyBlend();
  CorrectJoints();
  mSkeleton.BuildWorldMatrices(gMatrixIdentity);
  RestoreJoints();
}

void WalkerMotion::InitDone(const VuvPose* pose) {
  for (int i = 0; i < mLegPairCount; ++i) mLegPairs[i]->InitDone(pose);
}

void WalkerMotion::SetInterpolate(bool on) {
  if (mBlend) mBlend->SetInterpolate(on);
  for (int i = 0; i < mLegPairCount; ++i) mLegPairs[i]->GetBlend().SetInterpolate(on);
}
