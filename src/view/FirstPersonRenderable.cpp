/*
 * Chooses, poses and draws what a local player sees in front of his own camera. UpdateSoldier and
 * UpdateGorvak turn the unit's state into a slot and start its clip; the matching aimer call then
 * smooths the camera's turn, advances the clip and builds the matrices that Render reads. The
 * cockpit path plays no clip. mBlend links the two halves: StartAnimation sets it, AdvancePose
 * runs it down, and a soldier's weapon swap waits for it to reach zero. An update has to come
 * before its aimer call, which works from the unit described there.
 */
#include "view/FirstPersonRenderable.h"

#include <algorithm>
#include <cmath>

#include "core/VekError.h"
#include "core/VekHandled.h"
#include "core/VekHash.h"
#include "core/VuvColor.h"
#include "core/VuvConsoleVar.h"
#include "anim/ZephyrAnim.h"
#include "render/SKRenderer.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvStencilShadow.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/FirstPerson.h"
#include "view/Trackable.h"

namespace {

// Where the hands sit in front of the camera, and how large they are drawn.
VuvConsoleVar<float> sOffsetX("FirstPerson.OffsetX", 0.0f);
VuvConsoleVar<float> sOffsetY("FirstPerson.OffsetY", 0.35f);
VuvConsoleVar<float> sOffsetZ("FirstPerson.OffsetZ", 0.05f);
VuvConsoleVar<float> sScale("FirstPerson.Scale", 1.0f);

constexpr float kPoseRate = 30.0f;
constexpr float kBlendDrop = 3.0f;     // blend value lost per second
constexpr float kShadowBlend = 0.5f;   // per drawn frame
constexpr float kSwayShare = 0.2f;     // of a walker's root joint movement
constexpr VekVector3 kCockpitOffset{0.0f, -1.5f, -1.5f};

// The joints the placement looks up, and their bits in the missing-joint warnings.
const uint32_t kCameraJoint = VekTEMPHash("hp_camera");
const uint32_t kWeaponJoint = VekTEMPHash("hp_weapons");

// States 1 to 3 count as firing; UpdateSoldier plays kShoot for state 1 and kShoot2 for 2 and 3.
bool Firing(int state) { return state >= 1 && state <= 3; }

// The translation is set last, so it ends up exactly as given and is not turned by the two
// rotations.
VekMatrix OffsetMatrix(float aboutY, float aboutZ, const VekVector3& translation) {
  VekMatrix offset;
  offset.SetRotateY(aboutY);
  if (aboutZ != 0.0f) offset.RotateZ(aboutZ);
  offset.SetTranslation(translation);
  return offset;
}

}  // namespace

// Rows follow the order of Slot, eleven to a weapon kind, so a bazooka (2) reloading (5) is 2 x 11
// + 5 = 27. Slots without a clip of their own repeat another one; leaving them out would shift
// every later index. The Gorvak's four start at 5 x 11 = 55.
const char* const FirstPersonRenderable::kAnimationNames[kAnimationCount] = {
    // rifle
    "_1st_rifle_idle", "_1st_rifle_run", "_1st_rifle_shoot", "_1st_tool_idle", "_1st_tool_idle",
    "_1st_rifle_reload", "_1st_tool_idle", "_1st_rifle_jump", "_1st_rifle_flail",
    "_1st_handsdown", "_1st_rifle_jump_land",
    // lascannon
    "_1st_lascannon_idle", "_1st_lascannon_run", "_1st_lascannon_shoot", "_1st_tool_idle",
    "_1st_tool_idle", "_1st_tool_idle", "_1st_tool_idle", "_1st_lascannon_jump",
    "_1st_lascannon_flail", "_1st_handsdown", "_1st_rifle_jump_land",
    // bazooka
    "_1st_bazooka_idle", "_1st_bazooka_run", "_1st_bazooka_shoot", "_1st_tool_idle",
    "_1st_tool_idle", "_1st_bazooka_reload", "_1st_tool_idle", "_1st_bazooka_jump",
    "_1st_bazooka_flail", "_1st_handsdown", "_1st_bazooka_jump_land",
    // tool
    "_1st_tool_idle", "_1st_tool_run", "_1st_tool_shoot", "_1st_tool_idle", "_1st_tool_idle",
    "_1st_tool_reload", "_1st_tool_repair", "_1st_tool_jump", "_1st_tool_flail",
    "_1st_handsdown", "_1st_tool_jump_land",
    // grenade
    "_1st_tool_idle", "_1st_tool_run", "_1st_grenade_shoot", "_1st_grenade_shoot2",
    "_1st_grenade_charge", "_1st_tool_reload", "_1st_tool_repair", "_1st_tool_jump",
    "_1st_tool_flail", "_1st_handsdown", "_1st_rifle_jump_land",
    // the Gorvak
    "_1st_gorvak_idle", "_1st_gorvak_walk", "_1st_gorvak_shoot", "_1st_gorvak_reload",
};

// Type 7 is the one type whose kind depends on the gorvak flag. A type not listed here, such as 2,
// falls to the tool.
int FirstPersonRenderable::WeaponKindOf(int animType, bool gorvak) {
  if (animType == 7 && gorvak) return 3;
  switch (animType) {
    case 0:
    case 7: return 0;   // rifle
    case 8: return 1;   // lascannon
    case 1: return 2;   // bazooka
    case 3: return 4;   // grenade
    default: return 3;  // tool
  }
}

// Takes the squared speed, so no root is needed: 10 gives 0.75 x 0.5 = 0.375, and from 20 upwards
// the rate stays at 0.75.
float FirstPersonRenderable::SoldierPoseRate(int slot, float speedSquared) {
  return slot == kRun ? 0.75f * std::min(speedSquared / 20.0f, 1.0f) : 1.0f;
}

FirstPersonRenderable::FirstPersonRenderable(unsigned int view, ZephyrSkeletonShared* skeleton,
                                             ZephyrAnim* const* animations)
    : Renderable(RENDERABLE_PHASE_FIRST_PERSON), mAnimations(animations), mView(view) {
  // The poses are opened on the skeleton, so it has to open first. If it does not, mPosed stays
  // false and AdvancePose does nothing, while slots and timers still run.
  if (skeleton != nullptr && mSkeleton.Open(*skeleton, mStaticPose)) {
    mStaticPose.Open(mSkeleton);
    mDynPose.Open(mSkeleton);
    mPosed = true;
  }
  StartAnimation(0, false, 0.0f);  // rifle idle
  // StartAnimation has just recorded index 0. Slot and index go back to "none", so that the first
  // update finds its slot different and starts a clip.
  mSlot = kSlotCount;
  mAnimation = -1;
}

FirstPersonRenderable::~FirstPersonRenderable() {
  // Inside a destructor this runs the class's own Deactivate. The poses are closed before the
  // skeleton they were opened on.
  Deactivate();
  mDynPose.Close();
  mStaticPose.Close();
  mSkeleton.Close();
}

// Seeds the smoothed turn from the camera as it stands, so the model does not swing in from an old
// direction. With mShown null the first update takes the weapon without lowering the hands, and
// mActivated makes that update begin from the hands-down clip.
void FirstPersonRenderable::Activate(int viewMask) {
  mModelReady = false;
  mSmoothed = VekQuaternion(CameraManager::Instance().GetViewCamera(int(mView)).GetMatrix());
  mSwayReference = kNoSwayReference;
  Renderable::Activate(viewMask);
  mShown = nullptr;
  mActivated = true;
}

void FirstPersonRenderable::Deactivate() {
  SetShownUnit(nullptr);
  // Until an aimer call places the model again, UpdateSoldier starts clips with no blend, as the
  // pose left from before is not worth blending from.
  mPlaced = false;
  Renderable::Deactivate();
}

// The handle id is read here, while the unit is being shown, because GetLiveControllable later
// needs it to tell this object from another one at the same address.
void FirstPersonRenderable::SetShownUnit(Controllable* unit) {
  mControllable = unit;
  mUnitObject = FirstPersonHooks::UnitObject(unit);
  mUnitObjectId = mUnitObject != nullptr ? mUnitObject->GetHandleId() : 0;
}

Controllable* FirstPersonRenderable::GetLiveControllable() const {
  if (mUnitObject == nullptr) return mControllable;  // no object to outlive
  // IsLive is asked first, so the id is not read through the pointer of an object that has gone.
  // The id then catches an address that has been reused.
  const bool live = VekHandled::IsLive(mUnitObject) && mUnitObject->GetHandleId() == mUnitObjectId;
  return live ? mControllable : nullptr;
}

// Sets up playback even if the clip is null, which is what an index outside the table or a missing
// table gives. A blend of 1 fades from the present pose; 0 switches at once.
void FirstPersonRenderable::StartAnimation(int index, bool looping, float blend) {
  ZephyrAnim* clip = mAnimations != nullptr && index >= 0 && index < kAnimationCount
                         ? mAnimations[index]
                         : nullptr;
  mAnimation = index;
  mDynPose.mLooping = looping;
  mDynPose.mReverse = false;
  if (mPosed) {
    mDynPose.SetAnimation(clip, kPoseRate);
  }
  mDynPose.mPosition = 0.0f;
  mDynPose.mFinished = false;
  mBlend = blend;
}

// UpdateSoldier returns early while this is true. A clip that has no length to play must therefore
// count as over, or the hands could stay stuck in the shot slot.
bool FirstPersonRenderable::ShotPlaying() const {
  if (mSlot != kShoot && mSlot != kShoot2) return false;
  const ZephyrAnim* clip = mDynPose.GetAnim();
  if (clip == nullptr || clip->GetFrameCount() < 2) return false;
  return !mDynPose.mFinished && mDynPose.mPosition < 1.0f;
}

// Below 1 a hold is running and its slot wins: 0.25 s into a 0.5 s hold gives 0.5. The test also
// keeps a zero duration from being divided by.
float FirstPersonRenderable::HoldFraction() const {
  return mHoldDuration > 0.0f ? mHoldTimer / mHoldDuration : 1.0f;
}

void FirstPersonRenderable::UpdateSoldier(const VuvModel* model, Controllable* unit,
                                          Aimer* aimer) {
  if (!mModelFailed) mModelReady = true;
  mViewKind = kSoldier;
  mModel = model;
  SetShownUnit(unit);
  mAimer = aimer;
  // On failure the model, unit and aimer are already the new ones, but slot and clip stay as they
  // were.
  if (unit == nullptr || !FirstPersonHooks::DescribeUnit(unit, mUnit)) return;
  const float dt = CameraHooks::MissionDeltaTime();
  FirstPersonCameraManager& camera = FirstPerson::GetCameraManager(mView);

  // A second channel's weapon shows only while it fires; otherwise the first channel's does.
  const int channel = mUnit.activeChannel == 1 ? 1 : 0;
  FirstPersonWeapon w = mUnit.channels[channel];
  if (channel != 0 && !Firing(w.state)) w = mUnit.channels[0];
  const int kind = WeaponKindOf(w.animType);

  int slot = mSlot;
  // This is the looping flag for StartAnimation and has nothing to do with the timed holds made by
  // SetHold.
  bool hold = false;
  float blend = 1.0f;
  bool changed = false;

  // A shot clip runs to its end before anything else may change the slot, except that a new shot
  // starts it again.
  if (ShotPlaying() && !w.fired) return;

  bool locomotion = true;
  bool jumpOrFlail = false;
  // A weapon change normally takes two stages: lower the hands with the old weapon, then show the
  // new one. The first weapon after activation, or one that has just fired, is shown at once.
  if (mShown == nullptr || mShown == w.weapon || w.fired) {
    mShown = w.weapon;
  } else if (mSlot == kHandsDown) {
    // The blend starts at 1 and loses 3 per second, so this waits about a third of a second. It
    // falls in AdvancePose, so the swap needs aimer calls between the updates.
    if (mBlend > 0.0f) return;  // the hands are not down yet
    mShown = w.weapon;
    changed = true;
  } else {
    slot = kHandsDown;  // lower the hands; the old weapon shows until they are down
    changed = true;
    locomotion = false;
  }

  if (locomotion) {
    if (Firing(w.state) && w.fired) {
      slot = w.state == 1 ? kShoot : kShoot2;
      // Clears the fired flag, so that one shot does not start the clip again on the next update.
      // The blend of 0 lets the shot show without a fade.
      if (FirstPersonHooks::clearFired && w.weapon) FirstPersonHooks::clearFired(w.weapon);
      blend = 0.0f;
      changed = true;
    } else if (w.state == 5) {
      slot = kReload;
    } else {
      switch (mSoldierState) {
        // State 7 keeps the slot that was playing.
        case 7: break;
        case 6:
          slot = kFlail;
          hold = true;
          // Runs again on every update in this state, which keeps the timer at zero. The hold
          // therefore counts down only once the state has ended, here with a second of hands-down;
          // state 4 gets its half second of landing in the same way.
          SetHold(1.0f, kHandsDown);
          jumpOrFlail = true;
          break;
        case 4:
          slot = kJump;
          SetHold(0.5f, kLanding);
          jumpOrFlail = true;
          break;
        case 10:
        case 11: slot = kJump; break;
        default:
          if (mUnit.speedSquared >= 0.1f) {
            slot = kRun;
          } else {
            slot = kIdle;
            if (camera.IsBobbing()) camera.FadeOut(0.3f);
          }
          hold = true;
          break;
      }
    }
  }

  if (!jumpOrFlail) {
    // The bob starts at a squared speed of 1, well above the 0.1 at which the run clip starts, and
    // only if no other camera effect is playing. State 2 bobs at half strength.
    if (mUnit.speedSquared >= 1.0f && !camera.IsPlaying() && mSoldierState != 7) {
      camera.ViewBob(mSoldierState == 2 ? 0.5f : 1.0f);
    }
    if (mUnit.speedSquared >= 0.1f && mSoldierState == 2) {
      slot = kHandsDown;
      hold = true;
      // A zero duration counts as done, so this cancels a hold still running, which would
      // otherwise replace the slot just below.
      SetHold(0.0f, kHandsDown);
    }
    if (HoldFraction() < 1.0f) {
      slot = mHoldSlot;
      mHoldTimer += dt;
    }
  }

  // Comes after all other choices so that it overrides them. The hands begin down without a blend;
  // the following updates find the one-second hold on idle, and so raise them.
  if (mActivated && mModelReady) {
    slot = kHandsDown;
    blend = 0.0f;
    changed = true;
    hold = false;
    mActivated = false;
    SetHold(1.0f, kIdle);
  }

  if (slot != mSlot) changed = true;
  mWeaponKind = kind;
  mSlot = slot;
  // A lascannon (1) running (1) gives clip 1 x 11 + 1 = 12.
  if (changed) StartAnimation(kind * kSlotCount + slot, hold, mPlaced ? blend : 0.0f);
}

// mSlot is left alone, so the next UpdateSoldier sees the held landing slot as a change and fades
// from hands-down into it. Before any weapon kind is known the rifle's clips are used.
void FirstPersonRenderable::DropHands(float duration) {
  const int kind = mWeaponKind == kNoWeaponKind ? 0 : mWeaponKind;
  StartAnimation(kind * kSlotCount + kHandsDown, false, mBlend);
  SetHold(duration, kLanding);
}

void FirstPersonRenderable::UpdateGorvak(const VuvModel* model, Controllable* unit,
                                         Aimer* aimer) {
  if (!mModelFailed) mModelReady = true;
  mViewKind = kGorvak;
  mModel = model;
  SetShownUnit(unit);
  mAimer = aimer;
  if (unit == nullptr || !FirstPersonHooks::DescribeUnit(unit, mUnit)) return;
  const FirstPersonWeapon& w = mUnit.channels[mUnit.activeChannel == 1 ? 1 : 0];
  const int kind = WeaponKindOf(w.animType, true);
  int slot = kIdle;
  bool looping = false;
  switch (w.state) {
    case 1: slot = kShoot; looping = true; break;
    case 2:
    case 3: slot = kShoot; break;
    case 5: slot = kShoot2; break;  // the Gorvak's reload is its fourth clip
    default:
      slot = mUnit.moving ? kRun : kIdle;
      looping = true;
      break;
  }
  if (HoldFraction() < 1.0f) {
    slot = mHoldSlot;
    mHoldTimer += CameraHooks::MissionDeltaTime();
  }
  // Without this return the clip would start over on every update. The kind does not choose the
  // clip here; a change of kind just restarts it.
  if (slot == mSlot && kind == mWeaponKind) return;
  mSlot = slot;
  mWeaponKind = kind;
  // Only four clips exist, so a higher slot from a hold is cut to 3: landing (10) plays 55 + 3 =
  // 58.
  StartAnimation(kGorvakFirst + std::min(slot, 3), looping, 1.0f);
}

void FirstPersonRenderable::UpdateCockpit(const VuvModel* model, Controllable* unit,
                                          Aimer* aimer) {
  const bool described = unit != nullptr && FirstPersonHooks::DescribeUnit(unit, mUnit);
  // Has to be tested before mModelReady is set below, since a model not yet ready is what marks a
  // fresh entry. The matrix is a local copy, so the view's camera is not moved.
  if (unit != nullptr && !mModelReady) {
    // The cockpit starts turned as the unit sets its camera up, not as the camera last stood,
    // so that it does not swing into place on entry.
    VekMatrix camera = CameraManager::Instance().GetViewCamera(int(mView)).GetMatrix();
    if (described && mUnit.trackable != nullptr) {
      mUnit.trackable->SetupCameraTrackMatrix(camera, FirstPersonHooks::ClientDeltaTime());
    }
    mSmoothed = VekQuaternion(camera);
    mSwayReference = kNoSwayReference;
  }
  if (!mModelFailed) mModelReady = true;
  mModel = model;
  SetShownUnit(unit);
  mAimer = aimer;
  // Switching the view off made the vehicle forget its viewer; showing it again restores him.
  if (IsActive()) FirstPersonHooks::CockpitShowsUnit(unit);
}

// The share of the old turn kept is exp(-rate x t): rate 10 over 0.1 s keeps about 37 percent. Two
// half steps multiply to the same share as one whole step, so the lag does not depend on the frame
// rate. A rate of zero or less follows the camera exactly.
void FirstPersonRenderable::Smooth(const VekMatrix& camera, float t) {
  const VekQuaternion orientation(camera);
  const float rate = mUnit.smoothingRate;
  mSmoothed = rate <= 0.0f ? orientation : Interpolate(orientation, mSmoothed, std::exp(-rate * t));
}

void FirstPersonRenderable::AdvancePose(float rate, float t) {
  if (!mPosed) return;
  mDynPose.Update(rate * t);
  if (mBlend > 0.0f) {
    // The new clip's weight grows as a square: 0 at blend 1, 0.25 at 0.5. It is applied to the
    // pose left by the previous call, so the old clip fades out step by step.
    const float weight = (1.0f - mBlend) * (1.0f - mBlend);
    mStaticPose.Blend(mDynPose, weight);
    mBlend -= kBlendDrop * t;
  } else {
    mStaticPose.Set(mDynPose, false);
  }
  // Joints are built around the identity, in the model's own space, because PlaceHands adds the
  // place in the world.
  mSkeleton.BuildWorldMatrices(gMatrixIdentity);
  mPose.ConvertFromZephyrPose(mStaticPose);
}

const VekMatrix& FirstPersonRenderable::Joint(uint32_t key, int bit) const {
  if (const VekMatrix* joint = mPose.FindJointMatrix(key)) return *joint;
  // A new model may lack its joints too: it is warned about once more.
  if (mWarnedModel != mModel) {
    mWarnedModel = mModel;
    mMissingJoints = 0;
  }
  if ((mMissingJoints & (1u << bit)) == 0) {
    mMissingJoints |= 1u << bit;
    VEK_WARN("The first-person view model has no joint %s; it is placed at the identity.",
             bit == 0 ? "\"hp_camera\"" : "\"hp_weapons\"");
  }
  return gMatrixIdentity;
}

// Expects Smooth and AdvancePose to have run for this camera build. Only the turn lags behind the
// camera; the position is the camera's own.
void FirstPersonRenderable::PlaceHands(const VekMatrix& camera, const VekMatrix& offset,
                                       float scale) {
  mModelMatrix = offset * Joint(kCameraJoint, 0) * VekMatrix(mSmoothed, camera.GetTranslation());
  // Scales the axes and not the translation, so the model changes size about its own origin. The
  // weapon matrix is built afterwards and takes on the same scale.
  if (scale != 1.0f) {
    mModelMatrix.SetXAxis(mModelMatrix.GetXAxis() * scale);
    mModelMatrix.SetYAxis(mModelMatrix.GetYAxis() * scale);
    mModelMatrix.SetZAxis(mModelMatrix.GetZAxis() * scale);
  }
  const FirstPersonWeapon& active = mUnit.channels[mUnit.activeChannel == 1 ? 1 : 0];
  if (active.weapon != nullptr) mWeaponMatrix = Joint(kWeaponJoint, 1) * mModelMatrix;
}

void FirstPersonRenderable::UpdateSoldierAimer(const VekMatrix& camera) {
  if (mControllable == nullptr) return;
  mPlaced = true;
  const float t = FirstPersonHooks::ClientDeltaTime();
  Smooth(camera, t);
  AdvancePose(SoldierPoseRate(mSlot, mUnit.speedSquared), t);
  // The console variables are read on every call, so a change shows at the next camera build.
  PlaceHands(camera, OffsetMatrix(3.0f, 0.05f, {sOffsetX, sOffsetY, sOffsetZ}), sScale);
}

void FirstPersonRenderable::UpdateGorvakAimer(const VekMatrix& camera) {
  if (mControllable == nullptr) return;
  mPlaced = true;
  const float t = CameraHooks::MissionDeltaTime();
  Smooth(camera, t);
  AdvancePose(mSlot == kShoot ? 2.0f : 1.0f, t);
  PlaceHands(camera, OffsetMatrix(3.2f, 0.0f, {0.01f, 0.35f, 0.0f}), 1.0f);
}

void FirstPersonRenderable::UpdateCockpitAimer(const VekMatrix& camera) {
  if (!mModelReady || mUnit.suppressDrawing) return;
  const float t = FirstPersonHooks::ClientDeltaTime();
  if (t != 0.0f) Smooth(camera, t);
  VekVector3 position = camera.GetTranslation();
  if (mUnit.walker && mUnit.hasRootJoint) {
    // The first root position becomes the rest point, so the sway starts at zero. After that a
    // root movement of 0.5 shifts the cockpit by 0.1.
    if (mSwayReference == kNoSwayReference) mSwayReference = mUnit.rootJoint;
    position += (mUnit.rootJoint - mSwayReference) * kSwayShare;
  }
  VekMatrix offset = gMatrixIdentity;
  offset.SetTranslation(kCockpitOffset);
  mModelMatrix = offset * VekMatrix(mSmoothed, position);
}

bool FirstPersonRenderable::CanDrawHands() const {
  return mModelReady && !FirstPersonHooks::HideHands(int(mView)) && !mUnit.suppressDrawing &&
         SKRenderer::GetCurrentViewport() == mView;
}

void FirstPersonRenderable::DrawHands(uint32_t flags, Weapon* weapon) const {
  if (!CanDrawHands()) return;
  const float sunlight = VuvLight::_fSunlightFactor;
  if (VuvStencilShadow::GetShadowEnable()) {
    const VekVector3 from = mWeaponMatrix.GetTranslation();
    // Casts from the weapon against the sunlight's direction, towards the sun. A result below 1
    // means something is in the way.
    const VekVector3 to = from - VuvRenderer::GetSunlightDirection() * kShadowRay;
    if (CameraHooks::RayHit(from, to, mUnit.body) < 1.0f) {
      // Halves the distance to dark or to full light on each draw: 1, 0.5, 0.25 in shadow, then
      // 0.625, 0.8125 back in the sun.
      mShadowFactor *= kShadowBlend;
    } else {
      mShadowFactor += (1.0f - mShadowFactor) * kShadowBlend;
    }
    VuvLight::_fSunlightFactor = mShadowFactor;
  }
  if (mModel != nullptr) {
    // SetupPose runs once for a model and again when the pointer changes.
    if (mPosedModel != mModel) {
      mModel->SetupPose(mPose);
      mPosedModel = mModel;
    }
    mModel->Render(mModelMatrix, &mPose, VuvColor::WHITE, flags | kRenderFlags, nullptr);
  }
  if (weapon != nullptr && FirstPersonHooks::renderWeapon) {
    FirstPersonHooks::renderWeapon(weapon, mWeaponMatrix, flags | kRenderFlags);
  }
  // The sunlight factor is shared by the whole renderer, so it is put back, or later models would
  // take the hands' shade.
  VuvLight::_fSunlightFactor = sunlight;
}

void FirstPersonRenderable::Render(uint32_t flags) const {
  const CameraManager& cameras = CameraManager::Instance();
  if (cameras.GetNumCameras() >= 2 || cameras.IsFreeLook(int(mView))) return;
  switch (mViewKind) {
    // Draws mShown and not the active channel's weapon, so that the old weapon stays in the hands
    // while they are lowered.
    case kSoldier: DrawHands(flags, mShown); break;
    case kGorvak: DrawHands(flags, mUnit.channels[mUnit.activeChannel == 1 ? 1 : 0].weapon); break;
    case kCockpit:
    case kHoverCockpit:
      if (mModelReady && SKRenderer::GetCurrentViewport() == mView && !mUnit.suppressDrawing &&
          mModel != nullptr) {
        mModel->Render(mModelMatrix, nullptr, VuvColor::WHITE, flags | kRenderFlags, nullptr);
      }
      break;
    default: break;
  }
}
