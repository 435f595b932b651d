/*
 * Poses a soldier by layering a lower-body and an upper-body clip into mPose, which keeps the last
 * result so that new clips can fade in over it. The setters only record events: SetAction turns a
 * state change into an action number, the others start timers and overlays. SetupPose consumes
 * these at most once per frame and takes one of three paths: a whole-body pilot clip, an action
 * clip or UpdateMovement. Aiming comes last, because it edits world matrices that a rebuild would
 * overwrite. SetNewOwner must run before the animator serves another soldier.
 */
#include "entity/SoldierAnimator.h"

#include <algorithm>
#include <cmath>

#include "core/VekHash.h"
#include "core/VekMath.h"
#include "core/VekRandom.h"
#include "entity/AnimationClock.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/SoldierAnimView.h"
#include "entity/SoldierAnimatorClass.h"
#include "entity/detail/SoldierAnimMath.h"
#include "anim/ZephyrAnim.h"
#include "anim/ZephyrSkeletonShared.h"
#include "render/VuvPose.h"
#include "render/VuvRenderer.h"

namespace {

using soldier_anim::Clamp;
using soldier_anim::kPi;
using soldier_anim::WrapPi;

constexpr float kTumbleVelocity = 10.0f;
// Weight lost per second. A hit starts at 1 and is gone after 1/8 s; a deflection starts at 2, is
// capped at 1 when applied, and so holds full strength for 1/8 s before it fades over the next.
constexpr float kOverlayFadeOutSpeed = 8.0f;
// How far the legs may lag behind the body, in radians and by posture (stand, crouch, prone),
// before UpdateMovement starts a turn. Standing allows about 22.5 degrees to this side and 40.5 to
// the other.
const float kLeftBorder[3] = {0.3926991f, 0.3926991f, 0.4712389f};
const float kRightBorder[3] = {-0.7068583f, -1.178097f, -0.4712389f};

uint32_t HashOf(const char* name) { return VekTEMPHash(name); }

const uint32_t* HitAnimHash() {
  static const uint32_t hashes[4] = {
      HashOf("human_rifle_stand_hitfront"), HashOf("human_rifle_stand_hitback"),
      HashOf("human_rifle_stand_hitleft"), HashOf("human_rifle_stand_hitright")};
  return hashes;
}

const uint32_t* DeflectAnimHash() {
  // Two variants per side: SetDeflectDir picks the even index and adds 1 at random for the second.
  static const uint32_t hashes[8] = {
      HashOf("human_sabre_stand_block_front1"), HashOf("human_sabre_stand_block_front2"),
      HashOf("human_sabre_stand_block_rear1"),  HashOf("human_sabre_stand_block_rear2"),
      HashOf("human_sabre_stand_block_left1"),  HashOf("human_sabre_stand_block_left2"),
      HashOf("human_sabre_stand_block_right1"), HashOf("human_sabre_stand_block_right2")};
  return hashes;
}

bool NoAlertBank(int bank) { return bank == 4 || bank == 5 || bank == 9; }

}  // namespace

SoldierAnimator::SoldierAnimator() = default;

SoldierAnimator::~SoldierAnimator() {
  // The poses were opened on the skeleton, so they close before it.
  mLowerPose.Close();
  mUpperPose.Close();
  mPose.Close();
  mSkeleton.Close();
}

void SoldierAnimator::Initialize(ZephyrSkeletonShared* skeleton) {
  if (skeleton) mSkeleton.Open(*skeleton, mPose);
  mPose.Open(mSkeleton);
  mUpperPose.Open(mSkeleton);
  mLowerPose.Open(mSkeleton);
  mOwner = nullptr;
  mOwnerId = 0;
}

void SoldierAnimator::SetNewOwner(uint32_t ownerId, const SoldierAnimView* owner,
                                  ZephyrSkeletonShared* skeleton, const ZephyrJointMask& upper,
                                  const ZephyrJointMask& lower, float scale,
                                  const ZephyrAnimBank* classBank) {
  mScale = scale;
  mOwner = owner;
  mOwnerId = ownerId;
  mMovement = 0;
  mAction = SoldierAnimatorClass::kNoAction;
  mPosture = kPostureStand;
  mSoldierState = 0;
  mWeaponState = 0;
  if (skeleton) mSkeleton.Open(*skeleton, mPose);
  mClassBank = classBank;
  mUpperBodyMask = upper;
  mLowerBodyMask = lower;
  mTurn = 0;
  mPendingTime = mTwist = mAimPitch = mAimYaw = mStateBlendTime = mNextStateBlendTime = 0.0f;
  mPilotPose = 0;
  mLowerPose.SetAnimation(nullptr, 30.0f);
  mUpperPose.SetAnimation(nullptr, 30.0f);
  // Makes Mix copy the clips outright, so nothing of the former owner's pose is blended into the
  // new soldier.
  mFirstFrame = true;
  mOverlayWeight = -1.0f;
  mAlertTime = -1.0f;
  // Ten frames back cannot equal the current frame, so the next SetupPose does not mistake the old
  // pose for one already made.
  mFrame = VuvRenderer::GetFrameNumber() - 10;
}

void SoldierAnimator::SetAction(int state, const VekMatrix& matrix, uint32_t pilotPose, float) {
  if (AnimationClock::ClientDeltaTime() <= 0.0f) return;
  mMoveDelta = matrix.GetTranslation() - mMatrix.GetTranslation();
  mMatrix = matrix;
  // A step longer than 10 units (100 squared) counts as a relocation, not as motion: 12 units give
  // 144, and the step becomes zero so that no clip is chosen or speeded up by it.
  if (SquaredLength(mMoveDelta) > 100.0f) mMoveDelta = VekVector3(0, 0, 0);
  if (mFirstFrame) {
    mFacing = matrix.GetZAxis();
    mMoveDelta = VekVector3(0, 0, 0);
  }
  if (state == mSoldierState) {
    if (state == SoldierState::Piloting || state == SoldierState::Riding) mPilotPose = pilotPose;
    return;
  }
  mStateTime = 0.0f;
  // A blend time queued by the state being left takes effect now: a roll queues 0.3, so whatever
  // follows it fades in over at least 0.3 s.
  mStateBlendTime = std::max(mStateBlendTime, mNextStateBlendTime);
  mNextStateBlendTime = 0.0f;
  mPilotPose = 0;
  const float dotZ = DotProduct(mMoveDelta, matrix.GetZAxis());
  const float dotX = DotProduct(mMoveDelta, matrix.GetXAxis());
  auto act = [this](int action) {
    mAction = action;
    mActionTime = 0.0f;
  };
  switch (state) {
    case SoldierState::Stand: case SoldierState::Crouch: case SoldierState::Prone:
      PostureChange(state);
      break;
    case SoldierState::Dead:
      // A soldier already down goes on from the landing it was in: 12, 14 and 16 lead to 18, while
      // 13, 15 and 17 lead to 19. One still up falls by the larger component of the last damage
      // direction.
      if (mAction == 12 || mAction == 14 || mAction == 16 ||
          (mAction == SoldierAnimatorClass::kNoAction && mPosture == kPostureProne)) {
        act(18);
      } else if (mAction == 13 || mAction == 15 || mAction == 17) {
        act(19);
      } else {
        mOverlayWeight = -1.0f;
        const float dz = DotProduct(mDamageDirection, matrix.GetZAxis());
        const float dx = DotProduct(mDamageDirection, matrix.GetXAxis());
        if (std::fabs(dz) > std::fabs(dx)) {
          act(dz > 0.0f ? 26 : 27);
        } else {
          act(dx < 0.0f ? 29 : 28);
        }
      }
      break;
    case SoldierState::Jump: act(0); break;
    case SoldierState::Thrown:
      mSpinRate = 20.0f * VekRandom::GetGlobalFloat() - 10.0f;
      if (std::fabs(dotZ) > std::fabs(dotX)) {
        act(dotZ >= 0.0f ? 6 : 7);
      } else {
        act(dotX >= 0.0f ? 8 : 9);
      }
      break;
    case SoldierState::Fall: act(4); break;
    case SoldierState::Jet: act(21); break;
    case SoldierState::Tumble:
      // The twist is the angle from the body's forward axis to its motion. Backward motion plays
      // action 11 and measures from the back: a step straight back gives atan2(0, -1) = pi, and
      // less pi that is 0. Steps within 0.05 on both axes are too small to give a direction.
      mTwist = (std::fabs(dotX) > 0.05f || std::fabs(dotZ) > 0.05f) ? std::atan2(dotX, dotZ) : 0.0f;
      if (dotZ > 0.0f) {
        act(10);
      } else {
        act(11);
        mTwist -= kPi;
      }
      mTwist = WrapPi(mTwist);
      break;
    case SoldierState::ThrownLand: LandAfterTumble(); break;
    case SoldierState::RollRight: case SoldierState::RollLeft:
      act(20);
      mNextStateBlendTime = 0.3f;
      break;
    case SoldierState::Piloting: case SoldierState::Riding:
      mPilotPose = pilotPose;
      break;
    default: act(SoldierAnimatorClass::kNoAction); break;
  }
  // Assigned last, because PostureChange and LandAfterTumble read mSoldierState as the state being
  // left.
  mSoldierState = state;
}

void SoldierAnimator::PostureChange(int s) {
  // Only a soldier seen before plays a transition clip; on the first frame the new posture is
  // simply taken over.
  if (mAction == SoldierAnimatorClass::kNoAction || mFirstFrame) {
    if (s != mPosture && !mFirstFrame) {
      mActionTime = 0.0f;
      const int from = mPosture;
      if (s == kPostureCrouch && from == kPostureProne) mAction = 25;
      else if (s == kPostureStand && from == kPostureProne) mAction = 23;
      else if (s == kPostureProne && from == kPostureCrouch) mAction = 24;
      else if (s == kPostureProne && from == kPostureStand) mAction = 22;
      else mStateBlendTime = std::max(mStateBlendTime, 0.8f);  // stand and crouch blend
    }
    mPosture = s;
    return;
  }
  const int previous = mSoldierState;
  mPosture = s;
  if (mAction == 0 || mAction == 1 || mAction == 4 || previous == SoldierState::Fall) {
    // mActionTime still counts from the start of the airborne action, so more than two seconds
    // picks landing 3 instead of 2. It is reset only at the end of this method.
    mAction = mActionTime > 2.0f ? 3 : 2;
  } else if (mAction == 21) {
    mAction = 2;
  } else if (mAction == 12 || mAction == 14 || previous == SoldierState::Thrown ||
             previous == SoldierState::Tumble) {
    mAction = 16;
  } else if (mAction == 13 || mAction == 15) {
    mAction = 17;
  } else if (s == kPostureProne) {
    mAction = 22;
  } else {
    mAction = SoldierAnimatorClass::kNoAction;
  }
  mActionTime = 0.0f;
}

void SoldierAnimator::LandAfterTumble() {
  const SoldierAnimatorClass* cls = SoldierAnimatorClass::Get();
  const SoldierAnimation* r = cls ? cls->GetLowerBodyActionAnimation(mAction, mWeaponBank) : nullptr;
  int action;
  if (!r) {
    action = 12;
  } else if (mSoldierState == SoldierState::Tumble) {
    // Half the clip's length counts as one cycle. With a 2 s clip and 1.5 s played, x is 1.5 and
    // its fraction 0.5 lies between 0.4 and 0.9, so the body counts as turned: action 10 lands in
    // 15, action 11 in 14.
    const float x = mActionTime / (r->GetDuration() * 0.5f);
    const float f = x - std::trunc(x);
    const bool turned = f > 0.4f && f < 0.9f;
    action = mAction == 10 ? (turned ? 15 : 14) : (turned ? 14 : 15);
  } else if (mSpinAngle > kPi) {
    // Past half a somersault the body lands in an odd action, otherwise in an even one.
    // PostureChange and the death case go on by the same parity.
    action = mActionTime >= 0.5f ? 13 : 15;
  } else {
    action = mActionTime >= 0.5f ? 12 : 14;
  }
  mAction = action;
  mActionTime = 0.0f;
}

void SoldierAnimator::SetWeaponAnimationBank(int bank) {
  if (bank == mWeaponBank) return;
  // A running shot or reload belongs to the old bank, so it ends with the change.
  mWeaponState = 0;
  mWeaponBank = bank;
}

void SoldierAnimator::SetWeaponState(int s) {
  // State 0 is not accepted here; UpdateWeaponClip returns to it when the clip has played out.
  if (s <= 0 || s >= 6) return;
  mWeaponState = s;
  if (s != 1 && s != 4) return;
  // The shot or charge starts again from its first frame.
  mUpperPose.SetAnimation(nullptr, 30.0f);
  if (!NoAlertBank(mWeaponBank)) mAlertTime = 2.0f;
}

void SoldierAnimator::SetAlert() {
  if (NoAlertBank(mWeaponBank)) return;
  // From 2.5 down to 2 is the raising phase that UpdateMovement blends over. A soldier whose alert
  // is still running restarts at 2 and skips it.
  mAlertTime = mAlertTime < 0.0f ? 2.5f : 2.0f;
}

void SoldierAnimator::SetAimDirection(const VekVector3& direction) {
  if (SquaredLength(direction) > 0.0f) mAimDirection = Normalize(direction);
}

void SoldierAnimator::SetDamageDir(const VekVector3& direction) {
  mDamageDirection = direction;
  // For a draw from 0 to 1 the factor 3.99 keeps the index within 0 to 3. The direction does not
  // choose the flinch; it is kept for SetAction, which picks the fall from it if the soldier dies.
  const int index = int(VekRandom::GetGlobalFloat() * 3.99f);
  mOverlayAnim = HitAnimHash()[index];
  mOverlayWeight = 1.0f;
  mOverlayStrength = 0.5f;
}

void SoldierAnimator::SetDeflectDir(const VekVector3& direction) {
  const float dotZ = DotProduct(direction, mMatrix.GetZAxis());
  const float dotX = DotProduct(direction, mMatrix.GetXAxis());
  int pair;
  if (std::fabs(dotZ) > std::fabs(dotX)) {
    // A direction along the body's forward axis takes the rear pair, one against it the front
    // pair.
    pair = dotZ > 0.0f ? 2 : 0;
  } else {
    pair = dotX > 0.0f ? 6 : 4;
  }
  if (VekRandom::GetGlobalFloat() > 0.5f) ++pair;
  mOverlayAnim = DeflectAnimHash()[pair];
  mOverlayWeight = 2.0f;
  mOverlayStrength = 1.0f;
}

// ---- the pose ----

const SoldierAnimator::Joints& SoldierAnimator::GetJoints() {
  const ZephyrSkeletonShared* shared = mSkeleton.GetShared();
  // The lookups by name run only when the skeleton changes. Indices belong to one skeleton, so
  // they must not outlive it; users test for a negative index.
  if (mJoints.shared != shared) {
    mJoints = Joints{};
    mJoints.shared = shared;
    if (shared) {
      mJoints.dummyRoot = shared->FindJoint(HashOf("DummyRoot"));
      mJoints.boneRoot = shared->FindJoint(HashOf("bone_root"));
      mJoints.neck = shared->FindJoint(HashOf("bone_neck"));
      mJoints.head = shared->FindJoint(HashOf("bone_head"));
      mJoints.aSpine = shared->FindJoint(HashOf("bone_a_spine"));
      mJoints.bSpine = shared->FindJoint(HashOf("bone_b_spine"));
      mJoints.ribcage = shared->FindJoint(HashOf("bone_ribcage"));
    }
  }
  return mJoints;
}

float SoldierAnimator::Fade(float t, float blend, float alertFactor) const {
  // Independent ramps are multiplied: 0.2 s into a 0.4 s state blend and 0.1 s into a 0.2 s clip
  // blend give 0.5 * 0.5 = 0.25. A blend time of 0 fails the less-than test, so nothing is divided
  // by zero.
  const float state = mStateTime < mStateBlendTime ? mStateTime / mStateBlendTime : 1.0f;
  return state * alertFactor * (t < blend ? t / blend : 1.0f);
}

void SoldierAnimator::Mix(ZephyrPoseDyn<32>& pose, const ZephyrJointMask& mask, float weight) {
  if (!pose.GetAnim()) return;
  if (weight >= 1.0f || mFirstFrame) {
    mPose.Set(pose, mask, true);
  } else {
    mPose.Blend(pose, mask, weight);
  }
}

void SoldierAnimator::TwistLegs(float weight) {
  const int joint = GetJoints().dummyRoot;
  if (joint < 0) return;
  float s, c;
  // A quaternion takes half the rotation angle. The weight is that of the leg clip, so the twist
  // fades in together with it.
  VekMath::SinCos(&s, &c, mTwist * weight * 0.5f);
  ZephyrTransform& t = mPose.GetTransform(joint);
  t.rotation = t.rotation * VekQuaternion(0.0f, s, 0.0f, c);
}

void SoldierAnimator::SetupPose(VuvPose& out) {
  SoldierAnimatorClass* cls = SoldierAnimatorClass::Get();
  float dt = AnimationClock::ClientDeltaTime();
  const int32_t frame = VuvRenderer::GetFrameNumber();
  // A repeated call within one frame hands out the same pose, so time is not counted twice.
  if (mFrame == frame || !cls) {
    out.ConvertFromZephyrPose(mPose);
    return;
  }
  // After more than five frames without an update the stored pose is stale, and fading from it
  // would show a wrong movement.
  if (mFrame < frame - 5) mFirstFrame = true;
  mFrame = frame;
  const uint32_t previousTurn = mTurn;
  mTurn = AnimationClock::TurnNumber();
  // A new owner is posed at once, even in a frame that moves no time (a paused game, the first
  // frame of a run): until then the pose holds the last owner's matrices, or none at all.
  if (!mFirstFrame && (dt <= 0.0f || (mTurn == previousTurn && AnimationClock::FrameLock()))) {
    out.ConvertFromZephyrPose(mPose);
    // The time of a skipped update is added to the next one, so the clips keep pace with the
    // clock.
    if (dt > 0.0f) mPendingTime += dt;
    return;
  }
  dt = std::max(dt, 0.0f);
  dt += mPendingTime;
  mPendingTime = 0.0f;
  mAlertTime -= dt;
  // A pilot pose given by fixed frame numbers does not play, so the state clock stands still with
  // it.
  if (mSoldierState == SoldierState::Piloting && mPilotPose != 0 && mPilotFrame0 >= 0.0f) dt = 0.0f;
  mStateTime += dt;

  ZephyrAnim* overlay = mOverlayWeight > 0.0f ? cls->GetAnimation(mOverlayAnim, nullptr) : nullptr;
  const float overlayWeight = mOverlayStrength * std::min(mOverlayWeight, 1.0f);

  // A whole-body pilot pose; without its clip the soldier is animated as on foot.
  ZephyrAnim* pilot = mSoldierState == SoldierState::Piloting && mPilotPose != 0
                          ? cls->GetAnimation(mPilotPose, mClassBank)
                          : nullptr;
  if (pilot) {
    if (mLowerPose.GetAnim() != pilot) {
      mLowerPose.SetAnimation(pilot, 30.0f);
      mLowerPose.mLooping = true;
    }
    // A frame number of 0 or more fixes the pose: the first frame is laid down whole, then the
    // second is blended over it by mPilotBlend. A negative number lets the clip loop.
    if (mPilotFrame0 >= 0.0f) {
      mLowerPose.mLooping = false;
      mLowerPose.SetFrameNumFloat(mPilotFrame0);
      mPose.Set(mLowerPose, true);
      mLowerPose.SetFrameNumFloat(mPilotFrame1);
      mPose.Blend(mLowerPose, mPilotBlend);
    } else {
      mLowerPose.Update(dt);
      mPose.Set(mLowerPose, true);
    }
    if (overlay) {
      mUpperPose.SetAnimation(overlay, 30.0f);
      mPose.Blend(mUpperPose, mUpperBodyMask, overlayWeight);
    }
    mSkeleton.BuildWorldMatrices(gMatrixIdentity);
    out.ConvertFromZephyrPose(mPose);
    return;
  }

  cls->UpdateLRU(this);
  // The action on entry. Cases below may move mAction on, but the rebuild after the switch must go
  // by the path that ran.
  const int action = mAction;
  const float dotZ = DotProduct(mMoveDelta, mMatrix.GetZAxis());
  const float dotX = DotProduct(mMoveDelta, mMatrix.GetXAxis());
  bool spin = false;
  switch (action) {
    case 0: case 1:
      // The change to 4 leaves mActionTime running, so the two-second test in PostureChange counts
      // from the jump itself when no new state comes between.
      if (mActionTime > 0.3f) mAction = 4;
      UpdateActionAnimation(mAction, dt, 0.0f, 0.0f, false);
      break;
    case 2: case 3: case 16: case 17: case 22: case 23: case 24: case 25:
      // UpdateActionAnimation moves the twist a quarter of the way to its target, so a target of
      // 0.9 * mTwist takes off 2.5 percent per update: 1.0 becomes 0.975.
      if (UpdateActionAnimation(action, dt, 0.9f * mTwist, 0.0f, false)) {
        mAction = SoldierAnimatorClass::kNoAction;
      } else if (action == 2 && mActionTime > 0.15f && LengthXZ(mMoveDelta) > dt) {
        // The step was compared with dt, so this branch needs a ground speed above 1 unit per
        // second.
        mAction = SoldierAnimatorClass::kNoAction;  // the soldier runs off
        mStateBlendTime = 0.3f;
      }
      break;
    case 4:
      if (mSoldierState == SoldierState::Fall && mActionTime > 3.0f) mAction = 5;
      UpdateActionAnimation(mAction, dt, 0.0f, 0.0f, false);
      break;
    case 5:
      if (mSoldierState == SoldierState::Fall) {
        UpdateActionAnimation(5, dt, 0.0f, 5.0f, false);
      } else {
        spin = true;
        UpdateActionAnimation(5, dt, 0.0f, 0.0f, false);
      }
      break;
    case 6: case 7: case 8: case 9:
      spin = true;
      if (std::fabs(dotZ) > std::fabs(dotX)) {
        mAction = dotZ >= 0.0f ? 6 : 7;
      } else {
        mAction = dotX >= 0.0f ? 8 : 9;
      }
      if (mActionTime > 0.3f) mAction = 5;
      UpdateActionAnimation(mAction, dt, 0.0f, 0.0f, false);
      break;
    case 10: case 11:
      if (std::fabs(dotX) > 0.05f || std::fabs(dotZ) > 0.05f) {
        mTwist = WrapPi(std::atan2(dotX, dotZ) - (action == 11 ? kPi : 0.0f));
      }
      // The clip advances by distance instead of time: a step of 0.5 units plays 0.05 s of it, so
      // a faster body tumbles faster.
      UpdateActionAnimation(action, Length(mMoveDelta) / kTumbleVelocity, mTwist, 0.0f, false);
      break;
    case 12: case 13: case 14: case 15:
      UpdateActionAnimation(action, dt, mTwist, 0.0f, false);
      break;
    case 18: case 19: case 26: case 27: case 28: case 29: case 30:
      if (mFirstFrame) dt = 2.0f;  // seen for the first time: lying there finished
      UpdateActionAnimation(action, dt, mTwist, 0.0f, false);
      break;
    case 20:
      UpdateActionAnimation(20, dt, mSoldierState == SoldierState::RollLeft ? kPi / 2 : -kPi / 2,
                            0.0f, false);
      break;
    case 21:
      UpdateActionAnimation(21, dt, 0.0f, 0.0f, true);
      mSkeleton.BuildWorldMatrices(gMatrixIdentity);
      RotateUpperBody(0.0f);
      break;
    case SoldierAnimatorClass::kNoAction:
      UpdateMovement(dt);
      break;
    default:
      break;
  }
  // Action 21 and UpdateMovement have already built the matrices and turned the upper body in
  // them; building again would erase the aim.
  if (action != 21 && action != SoldierAnimatorClass::kNoAction) {
    mSkeleton.BuildWorldMatrices(gMatrixIdentity);
  }
  out.ConvertFromZephyrPose(mPose);
  mActionTime += dt;
  mFirstFrame = false;
  if (spin) {
    // Kept within 0 to 2 pi because LandAfterTumble compares the angle with pi.
    mSpinAngle += dt * mSpinRate;
    if (mSpinAngle > 2.0f * kPi) mSpinAngle -= 2.0f * kPi;
    if (mSpinAngle < 0.0f) mSpinAngle += 2.0f * kPi;
  } else {
    mSpinAngle = 0.0f;
  }
  mOverlayWeight -= dt * kOverlayFadeOutSpeed;
}

void SoldierAnimator::UpdateWeaponClip(const SoldierAnimation* weapon, float dt) {
  if (mUpperPose.GetAnim() == weapon->mAnim) {
    mUpperTime += dt;
  } else {
    mUpperTime = 0.0f;
  }
  weapon->SetupDynamicPose(mUpperPose, dt);
  if (mUpperTime > weapon->GetDuration()) {
    mWeaponState = 0;  // the shot, charge or reload has played out
    if (mMovement == 1 || mMovement == 2) mMovement = 0;
  }
}

bool SoldierAnimator::UpdateActionAnimation(int action, float dt, float twistTarget,
                                            float extraBlend, bool useWeapon) {
  const SoldierAnimatorClass* cls = SoldierAnimatorClass::Get();
  const SoldierAnimation* r = cls->GetLowerBodyActionAnimation(action, mWeaponBank);
  // True means the action is over, so an action without a clip cannot hold the soldier in it.
  if (!r) return true;
  // The comparison has to precede SetupDynamicPose, which puts the new clip into the pose;
  // afterwards the change would go unnoticed and the fade would not restart.
  if (mLowerPose.GetAnim() != r->mAnim) mLowerTime = 0.0f;
  r->SetupDynamicPose(mLowerPose, dt);
  mLowerTime += dt;

  const SoldierAnimation* weapon =
      useWeapon ? cls->GetWeaponAnimation(SoldierAnimatorClass::kStand, mWeaponBank, mWeaponState)
                : nullptr;
  const SoldierAnimation* upper = weapon ? weapon : cls->GetUpperBodyActionAnimation(action, mWeaponBank);
  if (weapon) {
    UpdateWeaponClip(weapon, dt);
  } else if (mUpperPose.GetAnim() == upper->mAnim) {
    mUpperPose.Update(dt);
    mUpperTime += dt;
  } else {
    mUpperTime = 0.0f;
    upper->SyncAnimations(mUpperPose, mLowerPose);
  }
  const float wL = Fade(mLowerTime, r->GetBlendTime() + extraBlend, 1.0f);
  const float wU = Fade(mUpperTime, upper->GetBlendTime() + extraBlend, 1.0f);
  Mix(mLowerPose, mLowerBodyMask, wL);
  Mix(mUpperPose, mUpperBodyMask, wU);

  mTwist += (twistTarget - mTwist) * 0.25f;
  mFacing = mMatrix.GetZAxis();
  TwistLegs(wL);

  const int boneRoot = GetJoints().boneRoot;
  if (mSpinAngle > 0.0f && boneRoot >= 0) {
    // The thrown body somersaults along its path.
    VekVector3 axis(std::fabs(DotProduct(mMatrix.GetZAxis(), mMoveDelta)), 0.0f,
                    std::fabs(DotProduct(mMatrix.GetXAxis(), mMoveDelta)));
    // A body that hardly moves gives no axis to normalize, so it turns about X.
    axis = SquaredLength(axis) > 0.0001f ? Normalize(axis) : VekVector3(1, 0, 0);
    const float s = std::sin(mSpinAngle * 0.5f);
    // This replaces the rotation the clip gave the joint instead of adding to it.
    mPose.GetTransform(boneRoot).rotation =
        VekQuaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(mSpinAngle * 0.5f));
  }
  return r->GetDuration() <= mLowerTime;
}

void SoldierAnimator::UpdateMovement(float dt) {
  const SoldierAnimatorClass* cls = SoldierAnimatorClass::Get();
  const bool riding = mSoldierState == SoldierState::Riding;
  // A held pilot pose without its clip comes here with no time step: no velocity then.
  const bool still = riding || dt <= 0.0f;
  // Step over time gives the speed along the body's own axes: 0.1 units sideways in 0.02 s is 5
  // units per second.
  float vx = still ? 0.0f : DotProduct(mMatrix.GetXAxis(), mMoveDelta) / dt;
  float vz = still ? 0.0f : DotProduct(mMatrix.GetZAxis(), mMoveDelta) / dt;
  float rate = dt;
  float heading = 0.0f;
  const bool firstPerson = mOwner && mOwner->IsFirstPersonTracked();
  // Held at 0.5, the timer lies between the raising and lowering ranges below, so the first-person
  // soldier stays fully alert with no blend.
  if (firstPerson) mAlertTime = 0.5f;
  const bool alert = mAlertTime > 0.0f;
  const int move = cls->GetMovementAnimation(vx, vz, rate, heading, mPosture, mMovement, mScale, alert);
  if (firstPerson && move > 4) rate *= 0.45f;

  const SoldierAnimation* weapon = cls->GetWeaponAnimation(mPosture, mWeaponBank, mWeaponState);
  // When no movement is found, an idle or a turn (up to 4) goes on, while a gait above 4 ends in
  // 0: mMovement 3 stays 3, 7 becomes 0.
  const int m = move != 0 ? move : (mMovement <= 4 ? mMovement : 0);
  // A soldier in place uses the weapon clip for its legs too; one that turns or moves keeps its
  // leg clip and takes only the upper body from the weapon.
  const bool wholeBodyWeapon = weapon && m <= 2;
  const SoldierAnimation* lower =
      wholeBodyWeapon ? weapon : cls->GetLowerBodyMovementAnimation(m, mPosture, mWeaponBank, alert);

  if (riding) {
    ZephyrAnim* pilot = cls->GetAnimation(mPilotPose, mClassBank);
    if (pilot) {
      if (mLowerPose.GetAnim() != pilot) {
        mLowerPose.SetAnimation(pilot, 30.0f);
        mLowerPose.mLooping = true;
      }
      // The legs are held on the first frame of the pilot clip, while the upper body stays with
      // the weapon and movement clips.
      mLowerPose.SetFrameNumFloat(0.0f);
      mLowerPose.Update(0.0f);
      mPose.Set(mLowerPose, mLowerBodyMask, true);
    }
  } else if (lower) {
    if (mLowerPose.GetAnim() == lower->mAnim) {
      mLowerPose.Update(rate);
    } else if (SoldierAnimatorClass::IsVelocityAnimChange(move, mMovement)) {
      lower->SyncAnimations(mLowerPose, mLowerPose);  // the gait goes on at the same step
      // A change of gait starts with half of its fade already done, so it settles sooner than an
      // unrelated clip.
      mLowerTime = lower->GetBlendTime() * 0.5f;
      mLowerPose.Update(rate);
    } else {
      if (mFirstFrame && mMovement <= 2) {
        rate = 2.0f * VekRandom::GetGlobalFloat();  // idles of a crowd start apart
        mLowerTime = rate;
      } else {
        mLowerTime = 0.0f;
      }
      lower->SetupDynamicPose(mLowerPose, rate);
    }
  }
  mLowerTime += rate;
  // Stored only now, because the gait test above compares against the movement of the last update.
  mMovement = m;

  const SoldierAnimation* upper = weapon;
  if (weapon) {
    UpdateWeaponClip(weapon, dt);
  } else {
    upper = cls->GetUpperBodyMovementAnimation(m, mPosture, mWeaponBank, alert);
    if (upper && mUpperPose.GetAnim() == upper->mAnim) {
      mUpperPose.Update(rate);
      mUpperTime += rate;
    } else if (upper) {
      mUpperTime = 0.0f;
      upper->SyncAnimations(mUpperPose, mLowerPose);
    }
  }

  const float t = mAlertTime;
  float a = 1.0f;
  // Alert and calm use different clips, so the weights drop when one replaces the other and
  // recover within 0.4 s. On raising, t = 2.5 gives 0.2 and t = 2.1 gives 1; on lowering, t = 0
  // gives 0.2 and t = -0.4 gives 1.
  if (t > 2.0f) {
    a = std::min(1.0f, 1.2f - (t - 2.0f) / 0.5f);
  } else if (t > -0.5f && t <= 0.0f) {
    a = std::min(1.0f, 0.2f + (-t) / 0.5f);
  }
  float wL = 1.0f;
  if (!riding) {
    if (lower) {
      wL = Fade(mLowerTime, lower->GetBlendTime() + (wholeBodyWeapon ? 0.5f : 0.0f), a);
      Mix(mLowerPose, mLowerBodyMask, wL);
    }
    if (upper) Mix(mUpperPose, mUpperBodyMask, Fade(mUpperTime, upper->GetBlendTime(), a));
  }

  // The legs against the body.
  if (m <= 4) {
    // The feet stay put while the body turns: the angle from the present axes to the last update's
    // facing is added to the twist.
    mTwist += std::atan2(DotProduct(mMatrix.GetXAxis(), mFacing), DotProduct(mMatrix.GetZAxis(), mFacing));
    const float duration = lower ? lower->GetDuration() : 0.0f;
    if (mMovement <= 2) {
      if (mTwist > kLeftBorder[mPosture]) {
        // The whole turn to be made over one clip, ending 0.2 past straight. A twist of 0.5 gives
        // -0.7, and spreading that over the clip's duration brings the twist to -0.2; the next
        // update then plays the turn.
        mTurnAmount = -mTwist - 0.2f;
        mMovement = 4;
      } else if (mTwist < kRightBorder[mPosture]) {
        mTurnAmount = 0.2f - mTwist;
        mMovement = 3;
      } else if (mLowerTime >= duration) {
        mMovement = 0;  // an idle variant has ended
      }
    } else {
      if (mLowerTime >= duration) mMovement = 0;
      if (duration > 0.0f) mTwist += dt * mTurnAmount / duration;
    }
  } else {
    mTwist += (heading - mTwist) * 0.25f;
  }
  mFacing = mMatrix.GetZAxis();
  if (!riding) TwistLegs(wL);

  const ZephyrAnim* overlay =
      mOverlayWeight > 0.0f ? cls->GetAnimation(mOverlayAnim, nullptr) : nullptr;
  // A weapon clip takes precedence over the flinch. The overlay is loaded into mUpperPose, so the
  // next update finds a different clip there and starts the upper layer again. The legs join in
  // only when no movement was found.
  if (!weapon && mPosture != kPostureProne && overlay) {
    const float w = mOverlayStrength * std::min(mOverlayWeight, 1.0f);
    mUpperPose.SetAnimation(const_cast<ZephyrAnim*>(overlay), 30.0f);
    mPose.Blend(mUpperPose, mUpperBodyMask, w);
    if (move == 0) mPose.Blend(mUpperPose, mLowerBodyMask, w);
  }

  mSkeleton.BuildWorldMatrices(gMatrixIdentity);
  float aim = 1.0f;
  if (!riding) {
    // The aim weight runs from 0 to 1 while t falls from 2.5 to 2, and back to 0 while it falls
    // from 0 to -0.5: both 2.25 and -0.25 give 0.5. RotateUpperBody turns the head up to 0.5 and
    // the spine above it.
    if (t <= -0.5f) aim = 0.0f;
    else if (t > 2.0f) aim = 1.0f - (t - 2.0f) / 0.5f;
    else if (t <= 0.0f) aim = 1.0f - (-t) / 0.5f;
  }
  RotateUpperBody(aim);
}

void SoldierAnimator::TurnJoint(int joint, float yaw, float pitch, const VekVector3* translation) {
  VekMatrix turn;
  turn.Reset();
  turn.RotateY(yaw);
  turn.RotateX(pitch);
  VekMatrix& world = mSkeleton.GetWorldMatrix(joint);
  const VekVector3 keep = translation ? *translation : world.GetTranslation();
  // The position is taken out before the rotation and put back after it, so the joint turns in
  // place. With a translation given, it moves to the end of its parent, which has just been
  // turned.
  world.SetTranslation(VekVector3(0, 0, 0));
  world = world * turn;
  world.SetTranslation(keep);
}

void SoldierAnimator::RotateUpperBody(float w) {
  const Joints& j = GetJoints();
  const ZephyrSkeletonShared* shared = j.shared;
  if (!shared) return;
  const float s = mStateTime < mStateBlendTime ? mStateTime / mStateBlendTime : 1.0f;
  float pitchMin = -1.099557f, pitchMax = 1.099557f, yawMin = -0.6283185f, yawMax = 0.6283185f;
  const Controllable* ridden = mOwner ? mOwner->GetRiddenControllable() : nullptr;
  // Only a position whose class sets the occupantAim flag replaces the default limits of about 63
  // degrees of pitch and 36 of yaw either way.
  if (ridden && ridden->GetControllableClass() && ridden->GetControllableClass()->occupantAim[0]) {
    ridden->GetPitchYawLimits(pitchMin, pitchMax, yawMin, yawMax);
  }
  const float lx = DotProduct(mMatrix.GetXAxis(), mAimDirection);
  const float ly = DotProduct(mMatrix.GetYAxis(), mAimDirection);
  const float lz = DotProduct(mMatrix.GetZAxis(), mAimDirection);
  const float yaw = Clamp(std::atan2(lx, lz), yawMin, yawMax);
  const float pitch = Clamp(-std::asin(Clamp(ly, -1.0f, 1.0f)), pitchMin, pitchMax);
  // A rider follows the aim at once. Others close 15 percent of the gap per update: from 0 towards
  // 0.6 the yaw goes to 0.09, then about 0.167.
  if (mSoldierState == SoldierState::Riding) {
    mAimYaw = yaw;
    mAimPitch = pitch;
  } else {
    mAimYaw += (yaw - mAimYaw) * 0.15f;
    mAimPitch += (pitch - mAimPitch) * 0.15f;
  }
  // Negative pitch points along the body's upward axis; a prone soldier does not bend that way.
  if (mPosture == kPostureProne && mAimPitch < 0.0f) mAimPitch = 0.0f;
  // The twist is subtracted because TwistLegs has already turned the root under the upper body.
  // The step is one eighth of the turn, and the joints below take multiples of it.
  float yawStep = (mAimYaw - mTwist) * 0.125f * s;
  float pitchStep = mAimPitch * 0.125f * s;

  if (mPosture != kPostureProne && w <= 0.5f) {
    // A calm soldier follows the aim with its head.
    if (j.neck < 0 || j.head < 0) return;
    // Full at w = 0 and nothing at w = 0.5, where the spine branch also starts from zero, so the
    // handover between the two shows no jump.
    yawStep *= 1.0f - 2.0f * w;
    pitchStep *= 1.0f - 2.0f * w;
    TurnJoint(j.neck, 2 * yawStep, 2 * pitchStep, nullptr);
    const VekVector3 head =
        mSkeleton.GetWorldMatrix(j.neck).ApplyTransform(shared->GetJoint(j.head).bindTranslation);
    TurnJoint(j.head, 5 * yawStep, 5 * pitchStep, &head);
    mSkeleton.BuildChildrenWorldMatrices(j.head, false);
    return;
  }
  if (j.aSpine < 0 || j.bSpine < 0 || j.ribcage < 0) return;
  const float k = mPosture == kPostureProne ? 1.0f : 2.0f * (w - 0.5f);
  yawStep *= k;
  pitchStep *= k;
  // Each joint's world matrix was built before any of these turns, so the shares do not add up
  // along the chain: 1/8, 4/8 and 8/8 bend the back gradually, and the ribcage alone gets the
  // whole angle.
  TurnJoint(j.aSpine, yawStep, pitchStep, nullptr);
  const VekVector3 b =
      mSkeleton.GetWorldMatrix(j.aSpine).ApplyTransform(shared->GetJoint(j.bSpine).bindTranslation);
  TurnJoint(j.bSpine, 4 * yawStep, 4 * pitchStep, &b);
  const VekVector3 r =
      mSkeleton.GetWorldMatrix(j.bSpine).ApplyTransform(shared->GetJoint(j.ribcage).bindTranslation);
  TurnJoint(j.ribcage, 8 * yawStep, 8 * pitchStep, &r);
  // The joints beyond the ribcage still stand where the unturned pose put them and must be rebuilt
  // from it.
  mSkeleton.BuildChildrenWorldMatrices(j.ribcage, false);
}
