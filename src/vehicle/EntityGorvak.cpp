// The Gorvak's lifecycle and its state machine: construction on its definition's skeleton,
// Init, Kill, the controller, entering states, the table, the standing machine with its root
// motion, the rolling drive, the room to unfold and the fold and unfold requests.
#include "vehicle/EntityGorvak.h"

#include <algorithm>
#include <cmath>

#include "ai/AIUtil.h"
#include "ai/PlayerController.h"
#include "ai/UnitMobileController.h"
#include "collision/CollisionManager.h"
#include "core/VekError.h"
#include "core/VekMath.h"
#include "effects/SKEffectClass.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/PositionRules.h"
#include "anim/ZephyrAnim.h"
#include "render/VuvAnimation.h"
#include "vehicle/VehiclePools.h"
#include "view/FirstPerson.h"
#include "view/Tracker.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

using entity_detail::Pressed;

// Rows are the current state, columns the input, entries the state NextState enters. Holding
// forward from idle gives 5, then 7, 8, 7, 8 as the clips end; a stop during 8 leads through 9
// back to 0. Rows and columns must match the order of the state and input constants.
const int32_t EntityGorvak::sStateTable[kStates][kInputs] = {
    // stop, stop backward, forward, backward, turn left, turn right, die, fold
    {0, 0, 5, 9, 1, 2, 3, 11},         // 0 idle
    {0, 0, 5, 9, 0, 0, 3, 11},         // 1 turn step left
    {0, 0, 5, 10, 0, 0, 3, 11},        // 2 turn step right
    {4, 4, 4, 4, 4, 4, 4, 11},         // 3 dying
    {4, 4, 4, 4, 4, 4, 4, 11},         // 4 dead
    {9, 0, 7, 10, 9, 9, 3, 11},        // 5 idle to left foot
    {10, 0, 8, 9, 10, 10, 3, 11},      // 6 idle to right foot
    {10, 5, 8, 8, 10, 10, 3, 11},      // 7 walk left to right
    {9, 7, 7, 7, 9, 9, 3, 11},         // 8 walk right to left
    {0, 5, 5, 8, 1, 2, 3, 11},         // 9 left foot to idle
    {0, 7, 5, 7, 1, 2, 3, 11},         // 10 right foot to idle
    {12, 12, 12, 12, 12, 12, 4, 12},   // 11 folding
    {13, 13, 12, 12, 12, 12, 4, 12},   // 12 rolled
    {0, 0, 0, 0, 0, 0, 4, 0},          // 13 unfolding
};

namespace {

// One turn-step clip brings the legs round by 30 degrees, which is 5 degrees of the stored sixth.
constexpr float kTurnStepAngle = 0.5235988f;  // pi / 6
constexpr float kClipRate = 30.0f;
constexpr float kUnrollRise = 1.5f;
constexpr float kUnrollReach = 1.5f;
constexpr int32_t kUnrollMask = 12;  // vehicles and static objects

// Two Newton steps towards the inverse square root: the pair back to unit length.
VekAngle Renormalise(const VekAngle& a) {
  // Meant for pairs that have drifted slightly. A squared length of 1.02 gives 0.99 and then
  // 0.99015, the inverse root to four places. A zero pair stays zero.
  const float n = a.cosine * a.cosine + a.sine * a.sine;
  float y = 0.5f * (3.0f - n);
  y = 0.5f * y * (3.0f - n * y * y);
  return {a.cosine * y, a.sine * y};
}

// The pair turned on by an angle.
VekAngle Rotated(const VekAngle& p, float angle) {
  float s = 0.0f, c = 1.0f;
  VekMath::SinCos(&s, &c, angle);
  return {p.cosine * c - p.sine * s, p.sine * c + p.cosine * s};
}

// R(a) x world.
void TurnWorld(VekMatrix& world, float a) {
  // Multiplying from the left turns about the body's own vertical axis, and the zero translation
  // leaves the position where it was.
  float s = 0.0f, c = 1.0f;
  VekMath::SinCos(&s, &c, a);
  const VekMatrix r({c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}, {0.0f, 0.0f, 0.0f});
  world = r * world;
}

}  // namespace

// The order carries dependencies: the skeleton opens before the poses built on it, the weapons are
// mounted on the finished pose, and the look direction, eye and aim points need the matrix already
// placed. The weapons receive pointers to this object's matrix and pose. The network hears of the
// Gorvak last, when it is complete.
EntityGorvak::EntityGorvak(EntityGorvakClass* definition, const EntityDesc& desc)
    : VehicleEntity(definition, desc, kCollisionSoft, &definition->GetLodData()),
      PlayableEntitySounds(&definition->mPlayableEntitySoundsClass),
      mEngine(&definition->mVehicleEngineClass),
      mGorvakClass(definition),
      mLowResModel(definition->mLowResModel),
      mBallModel(definition->mBallModel),
      mPostCollision(this),
      mWaterTimer(definition->mDrownTime) {
  GameHooks::MapAddTarget(this, true);
  GetControllables().Add(&mPositionLink, this);
  if (!IsSceneActive()) Activate();
  // Without a bank or a skeleton the poses stay unopened; SetState later plays no clip, though
  // states still change.
  if (VuvAnimation* bank = definition->mAnimationBank; bank && bank->GetSkeleton() &&
                                                       mSkeleton.Open(*bank->GetSkeleton(), mStaticPose)) {
    mStaticPose.Open(mSkeleton);
    mDynamicPose.Open(mSkeleton);
  }
  mPose.ConvertFromZephyrPose(mStaticPose);
  SetupPose(mPose);
  mSeats.BuildWeapons(*this, definition->mWeapons, &GetMatrix(), &mPose);
  ClearControllable();
  SetMatrix(desc.matrix);
  mLookDirection = GetMatrix().GetZAxis();
  mEyePoint = definition->mCameraTrack[0].CalcEyePoint(GetMatrix());
  mAimPoint = mEyePoint + mLookDirection * kAimDistance;
  GameHooks::NetCreated(this);
}

// Takes things down roughly in reverse: threads stop first, so no update runs on a half-destroyed
// object, and the poses close before the skeleton they were opened on.
EntityGorvak::~EntityGorvak() {
  GameHooks::NetDestroyed(this);
  DeactivatePhysics();
  GameHooks::MapRemoveTarget(this);
  // The link may already have been taken off the list, hence the test.
  if (mPositionLink.IsLinked()) GetControllables().Remove(&mPositionLink);
  mSeats.Destroy(*this);
  for (SKEffectHandle& handle : mDustEmitters) {
    if (SKEffectObject* e = handle.Get()) e->DeactivateEffect();
    handle.Clear();
  }
  mDynamicPose.Close();
  mStaticPose.Close();
  mSkeleton.Close();
  RemoveFromCollisionManager();
}

void EntityGorvak::operator delete(void* block) { VehiclePools::Gorvak().Free(block); }

void EntityGorvak::SetMatrix(const VekMatrix& matrix) { PlaceCollision(matrix); }

void EntityGorvak::SetPosition(const VekVector3& position) {
  VekMatrix matrix = GetMatrix();
  matrix.SetTranslation(position);
  PlaceCollision(matrix);
}

void EntityGorvak::ActivatePhysics() {
  ActivateThread(kUpdatePriority, kThreadTurnMain);
  // Work after collision has a thread entry of its own with its own priority, so it is scheduled
  // apart from the main update. DeactivatePhysics has to stop both.
  mPostCollision.ActivateThread(kPostCollisionPriority, kThreadTurnMain);
  mSeats.ActivatePhysics(mGorvakClass->mWeapons.numWeapons);
}

void EntityGorvak::DeactivatePhysics() {
  // The aimers stay active, as they do for the droid.
  mPostCollision.DeactivateThread();
  DeactivateThread();
}

void EntityGorvak::Init() {
  mSeats.Init(mGorvakClass->mWeapons.numWeapons, false);
  // From idle, a stop enters idle again, which starts its clip and builds the first world
  // matrices.
  NextState(kStop);
}

void EntityGorvak::Kill() {
  SetAlive(false);
  const int view = LocalFirstPersonView();
  if (view >= 0) FirstPerson::Activate(static_cast<unsigned int>(view), false);
  Controllable::Kill();
  // The engine falls silent but keeps its loop's sound: the wreck is still a Gorvak's.
  mEngine.Stop();
}

bool EntityGorvak::ApplyDamage(const DamageDesc& desc, const VekVector3& direction, const VekVector3& point,
                               int body, uint32_t flags) {
  // A local player's view shows where the hit came from.
  GameHooks::DamageArrow(GetPlayerIndex(), GetMatrix(), direction);
  return Damageable::ApplyDamage(desc, direction, point, body, flags);
}

// Gives a player a PlayerController and tracks the view. Anything else gets a mobile unit's
// controller, except in a client world, where it is left without one.
void EntityGorvak::SetupController() {
  Controller* controller = nullptr;
  const bool bot = GetPlayerIndex() < 0;
  if (!bot) {
    controller = new PlayerController(this);
    Track(GetPlayerIndex());
  } else if (!GameHooks::ClientWorld()) {
    controller = new UnitMobileController(this);
  }
  if (controller) AddController(controller, bot);
}

int EntityGorvak::LocalFirstPersonView() const { return entity_detail::LocalFirstPersonView(*this, *this); }

bool EntityGorvak::EffectiveFirstPerson() const { return GetTracker() != nullptr && IsFirstPersonView(); }

// ---- states ----

int EntityGorvak::ClipJointOf(int skeletonJoint) const {
  // Returns -1 for a missing joint or while no clip is set; callers then skip root motion.
  if (skeletonJoint < 0 || !mDynamicPose.GetAnim()) return -1;
  return mDynamicPose.ClipJointOf(skeletonJoint);
}

// Enters a state: picks the playing direction, starts the clip, handles the weapons around folding
// and takes a new root baseline. An index out of range changes nothing and returns false. A state
// without a clip is still entered, with the pose left as it was.
bool EntityGorvak::SetState(int state) {
  if (state < 0 || state >= kStates) {
    VEK_WARN("gorvak: state %d is not 0 to 13; refused", state);
    return false;
  }
  // Death starts no clip, so the last pose of the dying clip remains.
  if (state == kDead) {
    mState = kDead;
    return true;
  }
  // Clears the walking direction for idle, turning, dying and the folded states; the walking
  // states 5 to 10 keep it.
  if (state <= kDying || state >= kFolding) mDirection = 0;
  const EntityGorvakClass& c = *mGorvakClass;
  if (ZephyrAnim* clip = c.GetAnimation(state); clip && mSkeleton.GetShared()) {
    mDynamicPose.mFinished = false;
    // Walking backward plays the same clips from their end, so the clip time starts at the full
    // length and counts down to 0.
    if (mDirection == 2) {
      mClipTime = c.GetAnimationLength(state);
      mDynamicPose.mReverse = true;
    } else {
      mDynamicPose.mReverse = false;
      mClipTime = 0.0f;
    }
    mDynamicPose.SetAnimation(clip, kClipRate);
    const float frames = float(clip->GetFrameCount());
    // The position is a fraction of the clip: 0.5 seconds at a time scale of 1 in a clip of 20
    // frames is 15 of 20, or 0.75.
    mDynamicPose.mPosition = frames > 0.0f ? mClipTime * c.mAnimationTimeScale * kClipRate / frames : 0.0f;
    ZephyrTransform t;
    mDynamicPose.GetJointTransform(t, 0);
    mDynamicPose.mRootTranslation = t.translation;
    mDynamicPose.Update(0.0f);
  }
  // Compares with the state being left, so mState may be written only at the end. Both weapons are
  // put away on folding and brought back once unfolding has reached idle, not before.
  if (state != mState) {
    if (state == kFolding) {
      for (int channel = 0; channel < 2; ++channel) {
        Weapon* w = GetWeaponPtr(GetWeaponIndex(channel));
        if (w && w->IsSelected()) w->Deselect();
      }
    } else if (state == kIdle && mState == kUnfolding) {
      for (int channel = 0; channel < 2; ++channel) {
        Weapon* w = GetWeaponPtr(GetWeaponIndex(channel));
        if (w && !w->IsSelected()) w->Select();
      }
    }
  }
  // RootMotionStep measures movement from this baseline. Without renewing it, the first step of a
  // new clip would add the gap between the two clips' roots and the Gorvak would jump.
  if (const int joint = ClipJointOf(c.mRootJoint); joint >= 0) {
    mDynamicPose.GetJointTransform(mRootTransform, uint16_t(joint));
  }
  BuildWorldMatrices();
  mState = state;
  return true;
}

// Feeds one input through the table. Inputs and states outside it are ignored.
void EntityGorvak::NextState(int input) {
  if (input < 0 || input >= kInputs) return;
  if (input == kForward) mDirection = 1;
  if (input == kBackward) mDirection = 2;
  // A reversed clip ends where it normally begins, so it needs another successor. Stopping in
  // state 5 leads to 9 when walking forward, with a foot still to bring back, but straight to 0
  // when walking backward.
  if (input == kStop && mDirection == 2) input = kStopBackward;
  // Tested before the change, so it clears what the ball left behind; the test after SetState
  // gives a ball just entered a fresh roll, with no angle, speed or pending leg turn.
  if (mState == kRolled) {
    mVelocity = VekVector3{0.0f, 0.0f, 0.0f};
    mPendingTurn = {1.0f, 0.0f};
    mGroundNormal = VekVector3{0.0f, 1.0f, 0.0f};
  }
  if (mState < 0 || mState >= kStates) return;
  SetState(sStateTable[mState][input]);
  if (mState == kRolled) {
    mPendingTurn = {1.0f, 0.0f};
    mRollRotation = {1.0f, 0.0f};
    mRollSpeed = 0.0f;
  }
}

// Turns the body and records what the legs have not followed yet. The pair holds a sixth of that
// angle, so a turn of 0.6 adds 0.1, and half a full turn is still just 30 degrees of the pair.
void EntityGorvak::AdjustRotation(float angle) {
  VekMatrix world = GetMatrix();
  TurnWorld(world, -angle);
  SetMatrix(world);
  mPendingTurn = Rotated(mPendingTurn, angle / 6.0f);
}

// Moves the Gorvak by as much as the clip's root joint advanced since the last call, and adds that
// to total. Call it after advancing the pose and before the next SetState, which resets the
// baseline. A reversed clip gives a negative step and so walks backward.
void EntityGorvak::RootMotionStep(float& total) {
  const int joint = ClipJointOf(mGorvakClass->mRootJoint);
  if (joint < 0) return;
  ZephyrTransform t;
  mDynamicPose.GetJointTransform(t, uint16_t(joint));
  const float dz = t.translation.z - mRootTransform.translation.z;
  total += dz;
  mRootTransform = t;
  const VekMatrix& world = GetMatrix();
  VekVector3 along = world.GetZAxis();
  const float c = mPendingTurn.cosine, s = mPendingTurn.sine;
  if (c < 1.0f) {
    // The legs' heading, 6 phi from the world matrix's: the sixfold angle by identities.
    const float c2 = c * c - s * s, s2 = 2.0f * c * s;
    // Doubles the angle first, then triples it: cos 3x is c(4cc - 3) and sin 3x is s(4cc - 1).
    // With a pair at 0.1 the legs head 0.6 away from the body.
    const float c6 = c2 * (4.0f * c2 * c2 - 3.0f), s6 = s2 * (4.0f * c2 * c2 - 1.0f);
    along = world.GetXAxis() * s6 + world.GetZAxis() * c6;
  }
  SetPosition(world.GetTranslation() + along * dz);
}

// Runs the standing machine for one turn: turns the body, starts steps from idle, plays the clip
// with its root motion, crosses into the next state when the clip ends, and lets the legs catch up
// with the body.
void EntityGorvak::UpdateState(float dt, float thrust, float turn) {
  const EntityGorvakClass& c = *mGorvakClass;
  // Thrust weighs five times as much as turn. A thrust of 0.1 against a turn of 0.4 walks, 0.05
  // against 0.4 does not, and no input at all counts as standing.
  const bool moving = 5.0f * std::fabs(thrust) > std::fabs(turn);
  float rate = c.mTurnRate;
  const int player = GetPlayerIndex();
  if (player >= 0) {
    if (!GameHooks::MouseMode(player)) rate = c.mAimTurnRate + GetTurnRamp() * (c.mTurnRate - c.mAimTurnRate);
    Weapon* primary = Primary();
    if (zoomed && primary && primary->IsSelected() && primary->GetZoomTurnFactor() > 0.0f) {
      rate /= primary->GetZoomTurnFactor();
    }
  }
  AdjustRotation(rate * turn * dt);
  if (mState == kIdle) {
    if (moving) {
      NextState(thrust >= 0.0f ? kForward : kBackward);
    } else if (turn != 0.0f) {
      // Small turns on the spot leave the feet planted; a step starts once the legs lag behind by
      // more than the class's limit, to the side that shrinks the lag.
      if (mPendingTurn.sine > c.mTurnStepSine) {
        NextState(kTurnRightInput);
      } else if (mPendingTurn.sine < -c.mTurnStepSine) {
        NextState(kTurnLeftInput);
      }
    }
    mStateTime = 0.0f;
  } else {
    mStateTime += dt;
    DoFootImpactEffects();
  }
  // The body may still turn in a turn of no length, but the speed below divides by dt.
  if (dt <= 0.0f) return;
  if (moving) {
    // Reversing in mid-step turns the running clip round where it stands, without changing state
    // or clip time.
    if (mDirection == 1 && thrust < 0.0f) {
      mDynamicPose.mReverse = true;
      mDirection = 2;
    } else if (mDirection == 2 && thrust > 0.0f) {
      mDynamicPose.mReverse = false;
      mDirection = 1;
    }
  }
  const bool playing = mDynamicPose.GetAnim() != nullptr;
  float length = c.GetAnimationLength(mState);
  const float remaining = mDirection == 2 ? mClipTime : length - mClipTime;
  float total = 0.0f;
  float d = dt;
  // The clip ends within this turn: play out its rest, change state, and spend what is left on the
  // next clip. With a dt of 0.05 and 0.02 remaining, the new clip gets 0.03.
  if (d >= remaining) {
    mClipTime += mDirection == 2 ? -remaining : remaining;
    if (playing) mDynamicPose.Update(remaining * c.mAnimationTimeScale);
    RootMotionStep(total);
    if (length > 0.0f && (mState == kTurnLeft || mState == kTurnRight)) {
      // A full clip removes pi / 36 from the pair, which is 30 degrees of leg heading; a part of
      // the clip removes its share.
      const float step = (kTurnStepAngle * remaining) / (6.0f * length);
      mPendingTurn = Rotated(mPendingTurn, mState == kTurnLeft ? step : -step);
    }
    d -= remaining;
    // Death goes before movement, so a dying Gorvak finishes its current clip and then starts to
    // die, whatever the controls say.
    if (mDead) {
      NextState(kDie);
    } else if (moving) {
      NextState(thrust > 0.0f ? kForward : kBackward);
    } else {
      NextState(kStop);
    }
    // The ball is driven by UpdateStateRolling, so nothing of the walking step may follow.
    if (mState == kRolled) return;
    length = c.GetAnimationLength(mState);
  }
  // Going backward, the clip time may not drop below 0; a remainder longer than that is not
  // played.
  if (mDirection != 2 || mClipTime >= d) {
    mClipTime += mDirection == 2 ? -d : d;
    if (mDynamicPose.GetAnim()) mDynamicPose.Update(d * c.mAnimationTimeScale);
  }
  RootMotionStep(total);
  // The total covers both parts of a turn that crossed into a new clip, so the speed stays even
  // across the change.
  const float speed = total / dt;
  const VekVector3 z = GetMatrix().GetZAxis();
  mVelocity.x = speed * z.x;
  mVelocity.z = speed * z.z;
  if (mState == kTurnLeft || mState == kTurnRight) {
    if (length > 0.0f) {
      const float step = (kTurnStepAngle * d) / (6.0f * length);
      mPendingTurn = Rotated(mPendingTurn, mState == kTurnLeft ? step : -step);
    }
  } else if (mState != kIdle) {
    const float pc = mPendingTurn.cosine, ps = mPendingTurn.sine;
    // While walking, the legs drift back under the body: the pair turns by a tenth of its sine per
    // turn, so a sine of 0.2 becomes about 0.18. The step lengthens the pair slightly, which
    // Renormalise corrects.
    mPendingTurn = Renormalise({pc + 0.1f * ps * ps, ps - 0.1f * pc * ps});
  }
}

// Drives the ball: heading, lean, speed and roll angle. It turns the matrix directly and not
// through AdjustRotation, since a ball has no legs that could lag behind.
void EntityGorvak::UpdateStateRolling(float dt, float thrust, float turn) {
  const EntityGorvakClass& c = *mGorvakClass;
  const float rate = std::fabs(thrust) * (c.mRollFastTurnRate - c.mRollTurnRate) + c.mRollTurnRate;
  VekMatrix world = GetMatrix();
  TurnWorld(world, -turn * rate * dt);
  SetMatrix(world);
  const float lean = turn * c.mRollLean;
  // The lean is the tangent of the angle, normalised into a pair: 0.75 gives a length of 1.25 and
  // the pair 0.8 and 0.6.
  const float n = std::sqrt(1.0f + lean * lean);
  mLeanRotation = {1.0f / n, lean / n};
  // For a human, turning drives the ball too: a thrust of 0.6 with a turn of 0.8 gives 1.0,
  // against 0.36 for others. Thrust alone sets the sign. With no input the speed is left unchanged
  // here.
  const float drive = HumanPilot() ? thrust * thrust + turn * turn : thrust * thrust;
  const float accel = thrust < 0.0f ? -c.mRollAcceleration : c.mRollAcceleration;
  // The absolute value keeps the lower bound below the upper one, which std::clamp requires.
  const float limit = std::fabs(c.mMaxRollSpeed * c.mRollSpeedFactor);
  mRollSpeed = std::clamp(mRollSpeed + dt * drive * accel, -limit, limit);
  const float w = mRollRotation.cosine, x = mRollRotation.sine;
  // The pair holds half the roll angle, hence the factor 0.5. This is a first-order step, and
  // Renormalise takes out the growth in length it brings.
  mRollRotation = Renormalise({w - 0.5f * dt * x * mRollSpeed, x + 0.5f * dt * w * mRollSpeed});
}

// Checks headroom first, a ray of 1.1 radii upwards from the ball's centre, and then the width
// around the standing body.
bool EntityGorvak::CanUnroll() const {
  const VekVector3 c = GetCurrentSphereCentre();
  const float r = GetGridEntry().GetCollisionRadius();
  CollisionObject* hit = nullptr;
  const GameObject* self[1] = {this};
  // The ball itself is no obstacle.
  if (CollisionManager::RayHit(c, VekVector3{0.0f, 1.0f, 0.0f}, 1.1f * r, hit, nullptr, self, 1, kUnrollMask,
                               false) < 1.0f) {
    return false;
  }
  const VekVector3 o = GetMatrix().GetTranslation() + VekVector3{0.0f, kUnrollRise, 0.0f};
  const VekVector3 lines[4] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.7f, 0.0f, 0.7f}, {-0.7f, 0.0f, 0.7f}};
  // A line is blocked when both of its directions hit something within reach. A wall on one side
  // still allows unfolding; a narrow gap between two does not.
  for (const VekVector3& d : lines) {
    if (CollisionManager::RayHit(o, d, kUnrollReach, hit, nullptr, self, 1, kUnrollMask, false) < 1.0f &&
        CollisionManager::RayHit(o, -d, kUnrollReach, hit, nullptr, self, 1, kUnrollMask, false) < 1.0f) {
      return false;
    }
  }
  return true;
}

// Handles the requests to fold and unfold, from a human's button or a bot's modeValue, where 1
// unfolds and 2 folds. While folding or unfolding, requests are ignored.
void EntityGorvak::UpdatePilot() {
  const bool human = HumanPilot();
  if (mState == kRolled) {
    const bool unfold = human ? Pressed(*this, entity_detail::kExitButton) : aiRequests.modeValue == 1;
    // From the rolled state, a stop is the input that leads to unfolding. Without room it stays a
    // ball.
    if (unfold && CanUnroll()) NextState(kStop);
  } else if (mState < kFolding || mState > kUnfolding) {
    const bool fold = human ? Pressed(*this, entity_detail::kExitButton) : !mDead && aiRequests.modeValue == 2;
    if (fold) NextState(kFold);
  }
  // Tested after the requests, so the turn that starts folding already holds its fire.
  if (mState >= kFolding && mState <= kUnfolding) {
    Button& fire = GetButton(kFireButton);
    fire.counter = 0;
    fire.tap = 0;
  }
}

void EntityGorvak::UpdatePlayer(float dt) {
  const int player = GetPlayerIndex();
  if (player < 0 || !IsAlive()) return;
  if (GameHooks::LocalTurn() && GetTracker() && Pressed(*this, entity_detail::kViewButton)) {
    Tracker::SetFirstPersonView(player, !EffectiveFirstPerson());
  }
  if (mState == kFolding || mState == kRolled) {
    zoomed = false;
  } else if (Weapon* primary = Primary(); primary && primary->IsSelected() &&
                                          primary->GetClass()->zoomLevels[1] > 1.0f) {
    if (Pressed(*this, entity_detail::kZoomButton)) zoomed = primary->CycleZoom(zoomed);
    // A weapon with a zoom rate takes the thrust axis for zooming; ControlStep then withholds the
    // same axis from walking.
    if (primary->GetClass()->zoomRate != 0.0f) primary->UpdateZoom(dt, GetAxis(kAxisThrust));
  }
  // Gives back the first-person view that folding took away, once the Gorvak stands idle again.
  if (mFirstPersonSuspended && mState == kIdle && GetTracker()) {
    Tracker::SetFirstPersonView(player, !EffectiveFirstPerson());
    mFirstPersonSuspended = false;
  }
  if (GetTracker() && EffectiveFirstPerson()) {
    if (mState == kFolding || mState == kRolled) {
      Tracker::SetFirstPersonView(player, false);
      mFirstPersonSuspended = true;
    }
    const int view = LocalFirstPersonView();
    if (view >= 0) {
      FirstPerson::Update(static_cast<unsigned int>(view), FirstPerson::kGorvak, mGorvakClass->mFirstPersonGeometry,
                          this, nullptr);
    }
  }
}

// Replaces the turn axis by the mouse's build-up. With the mouse at rest it shrinks at a constant
// rate and stops at zero without crossing it: 0.3 at a rate of 2 and a dt of 0.05 becomes 0.2.
float EntityGorvak::UpdateMouseDecay(float dt, float turn) {
  PlayerController* player = HumanController();
  if (!player) return turn;
  float b = player->GetMouseBuildup();
  if (turn != 0.0f) return b;
  const float step = dt * mGorvakClass->mMouseDecayRate;
  if (std::fabs(b) <= step) {
    b = 0.0f;
  } else {
    b -= b > 0.0f ? step : -step;
  }
  player->SetMouseBuildup(b);
  return b;
}

// The type check makes the cast valid; a bot's controller or none at all gives null.
PlayerController* EntityGorvak::HumanController() const {
  Controller* controller = GetController();
  if (!controller || !controller->IsRtti(PlayerController::rttiHashPlayerController)) return nullptr;
  return static_cast<PlayerController*>(controller);
}

void EntityGorvak::ControlStep(float dt, float& thrust, float& turn) {
  const EntityGorvakClass& c = *mGorvakClass;
  Weapon* primary = Primary();
  float strafe = GetAxis(kAxisStrafe);
  thrust = GetAxis(kAxisThrust);
  if (zoomed && primary && primary->GetClass()->zoomRate != 0.0f) {
    thrust = 0.0f;
    strafe = 0.0f;
  }
  turn = GetAxis(kAxisTurn);
  const float pitch = GetAxis(kAxisPitch);
  const bool human = HumanPilot();
  if (human) {
    if (GameHooks::MouseMode(GetPlayerIndex()) && (mState == kFolding || mState == kRolled)) {
      turn = UpdateMouseDecay(dt, turn);
    }
    if (mState == kFolding) {
      turn = 0.0f;
      // Wiping the build-up as well keeps mouse movement from before the fold from steering the
      // new ball.
      if (PlayerController* player = HumanController()) player->SetMouseBuildup(0.0f);
    }
  }
  float pitchRate = c.mTurnRate;
  if (zoomed && primary && primary->GetZoomTurnFactor() > 0.0f) pitchRate /= primary->GetZoomTurnFactor();
  mAimPitch += dt * pitch * pitchRate;
  // Strafe takes over the turn in proportion: a turn of 0.5 with a strafe of 0.4 gives 0.5 x 0.6 +
  // 0.4 = 0.7, and a full strafe replaces the turn.
  if (human && strafe != 0.0f) turn = turn * (1.0f - std::fabs(strafe)) + strafe;
  // Stays set once either fire button has been held.
  if (GetButton(kFireButton).counter > 0 || GetButton(kSecondFireButton).counter > 0) mHasFired = true;
}

// Lets a bot steer by filling in the axes that ControlStep reads for a human too, so both drive
// the same machine.
bool EntityGorvak::UpdateIndirect(float dt) {
  if (!Controllable::UpdateIndirect(dt)) return true;
  const EntityGorvakClass& c = *mGorvakClass;
  UpdatePathFollower(dt);
  // ProcessFire works on a copy, so aiming at a target does not overwrite the heading of the path.
  Controllable::Heading aim = heading;
  ProcessFire(dt, &aim);
  float axes[4] = {GetAxis(0), GetAxis(1), GetAxis(2), GetAxis(3)};
  const float turnRate = UseFastTurn() ? c.mRollFastTurnRate : c.mTurnRate;
  AIUtil::UpdatePhysics(this, dt, destination, aim, c.mMaxSpeed, 0.0f, turnRate, c.mAimTurnRate, &axes[0], &axes[1],
                        &axes[2], &axes[3]);
  // Thrust, turn and pitch are written back; the result in axes[1] is not.
  SetAxis(kAxisThrust, axes[0]);
  SetAxis(kAxisTurn, axes[2]);
  SetAxis(kAxisPitch, axes[3]);
  return true;
}
