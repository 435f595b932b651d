#pragma once
// FirstPersonRenderable: what one local player sees in front of his first-person camera: his
// hands holding the current weapon, the Gorvak's own view model, or a vehicle's cockpit. Each
// simulation update picks the view kind and, for hands and the Gorvak, the animation slot from
// what the unit and its weapon do; each camera build advances the pose and places the model
// at the camera (keeping it aimed with the camera); each pass of render phase 8 draws it in
// the player's own viewport.
//
// The view model plays the first-person animation bank on its own 32-joint skeleton, so
// nothing is allocated per frame. FirstPerson owns one per view and hands it the model it
// loaded; the model, the unit and its aimer are not owned.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "render/Renderable.h"
#include "render/VuvPose.h"
#include "view/FirstPersonHooks.h"

class Aimer;
class Controllable;
class VuvModel;
class ZephyrAnim;
class ZephyrSkeletonShared;

class FirstPersonRenderable : public Renderable {
 public:
  enum ViewKind : int { kSoldier = 0, kCockpit = 1, kGorvak = 2, kHoverCockpit = 3, kNone = 4 };
  enum Slot : int {
    kIdle = 0, kRun = 1, kShoot = 2, kShoot2 = 3, kCharge = 4, kReload = 5, kRepair = 6,
    kJump = 7, kFlail = 8, kHandsDown = 9, kLanding = 10, kSlotCount = 11
  };
  static constexpr int kWeaponKinds = 5;
  static constexpr int kNoWeaponKind = 5;
  static constexpr int kGorvakFirst = 55;  // the Gorvak's idle, walk, shoot, reload
  static constexpr int kAnimationCount = 59;
  static constexpr uint32_t kRenderFlags = 0x80001;
  static constexpr float kShadowRay = 500.0f;
  // The sway reference before the first one was taken.
  static constexpr VekVector3 kNoSwayReference{-66.6f, 66.6f, -66.6f};

  // The 59 animation names, index = weapon kind x 11 + slot, then the Gorvak's four.
  static const char* const kAnimationNames[kAnimationCount];
  // Weapon kind (0 rifle, 1 lascannon, 2 bazooka, 3 tool, 4 grenade) of a weapon animation type:
  // a soldier's second rifle type (7) is a rifle, the Gorvak's a tool.
  static int WeaponKindOf(int animType, bool gorvak = false);
  // The rate the soldier's pose advances at: 0.75 x min(speed^2 / 20, 1) while running, else 1.
  static float SoldierPoseRate(int slot, float speedSquared);

  // view: the local player; skeleton: the first-person bank's (null: nothing is posed);
  // animations: FirstPerson's table of 59 (entries may be null), kept.
  FirstPersonRenderable(unsigned int view, ZephyrSkeletonShared* skeleton,
                        ZephyrAnim* const* animations);
  ~FirstPersonRenderable() override;

  void Activate(int viewMask) override;
  void Deactivate() override;
  void Render(uint32_t flags) const override;

  // Per simulation update, from FirstPerson::Update.
  void UpdateSoldier(const VuvModel* model, Controllable* unit, Aimer* aimer);
  void UpdateGorvak(const VuvModel* model, Controllable* unit, Aimer* aimer);
  void UpdateCockpit(const VuvModel* model, Controllable* unit, Aimer* aimer);
  // Per camera build, given the camera matrix.
  void UpdateSoldierAimer(const VekMatrix& camera);
  void UpdateGorvakAimer(const VekMatrix& camera);
  void UpdateCockpitAimer(const VekMatrix& camera);

  void SetSoldierState(int state) { mSoldierState = state; }
  // FirstPerson's model flags: clear both (no model asked for), or a load's outcome.
  void SetModelFlags(bool ready, bool failed) {
    mModelReady = ready;
    mModelFailed = failed;
  }
  void SetViewKind(ViewKind kind) { mViewKind = kind; }
  // A posture change drops the hands: "handsdown" of the weapon kind starts, and the landing
  // slot holds for the change's time (seconds).
  void DropHands(float duration);

  ViewKind GetViewKind() const { return mViewKind; }
  Controllable* GetControllable() const { return mControllable; }
  // The unit last shown while the game object it belongs to still lives; null once that
  // object has gone (its memory may hold another object by then).
  Controllable* GetLiveControllable() const;
  int GetWeaponKind() const { return mWeaponKind; }
  int GetSlot() const { return mSlot; }
  // The animation last started (index into the 59), -1 before the first.
  int GetAnimation() const { return mAnimation; }
  bool IsLooping() const { return mDynPose.mLooping; }
  float GetBlend() const { return mBlend; }
  Weapon* GetShownWeapon() const { return mShown; }
  bool IsModelReady() const { return mModelReady; }
  bool IsPlaced() const { return mPlaced; }
  float GetShadowFactor() const { return mShadowFactor; }
  const VekMatrix& GetModelMatrix() const { return mModelMatrix; }
  const VekMatrix& GetWeaponMatrix() const { return mWeaponMatrix; }
  const VekQuaternion& GetSmoothedOrientation() const { return mSmoothed; }
  const ZephyrPoseDyn<32>& GetDynamicPose() const { return mDynPose; }
  const VuvPose& GetPose() const { return mPose; }

 private:
  // Starts animation index at rate 30 from its first frame.
  void StartAnimation(int index, bool looping, float blend);
  // The shot clip still plays (a missing or one-frame clip is over at once).
  bool ShotPlaying() const;
  // The hold's progress: timer / duration, a zero duration counting as done.
  float HoldFraction() const;
  void SetHold(float duration, int slot) {
    mHoldTimer = 0.0f;
    mHoldDuration = duration;
    mHoldSlot = slot;
  }
  void Smooth(const VekMatrix& camera, float t);
  void AdvancePose(float rate, float t);
  // A joint's matrix of the converted pose ("hp_camera" bit 0, "hp_weapons" bit 1), or the
  // identity with one warning per joint and model.
  const VekMatrix& Joint(uint32_t key, int bit) const;
  void PlaceHands(const VekMatrix& camera, const VekMatrix& offset, float scale);
  bool CanDrawHands() const;
  void DrawHands(uint32_t flags, Weapon* weapon) const;

  ZephyrSkeleton<32> mSkeleton;
  ZephyrPoseStatic<32> mStaticPose;
  ZephyrPoseDyn<32> mDynPose;
  mutable VuvPose mPose;  // set up for the model when it is first drawn
  bool mPosed = false;  // the skeleton opened on the bank's
  ZephyrAnim* const* mAnimations;

  VekMatrix mModelMatrix = gMatrixIdentity;
  VekMatrix mWeaponMatrix = gMatrixIdentity;
  float mBlend = 0.0f;
  const VuvModel* mModel = nullptr;
  mutable const VuvModel* mPosedModel = nullptr;  // the model the pose was set up for
  Aimer* mAimer = nullptr;
  Controllable* mControllable = nullptr;
  void SetShownUnit(Controllable* unit);
  const VekHandled* mUnitObject = nullptr;  // the unit's game object when it was shown
  uint32_t mUnitObjectId = 0;               // and its handle id then
  FirstPersonUnit mUnit;  // the unit as last described
  bool mPlaced = false;
  int mSoldierState = 0;
  Weapon* mShown = nullptr;
  int mWeaponKind = kNoWeaponKind;
  int mSlot = kSlotCount;
  int mAnimation = -1;
  ViewKind mViewKind = kNone;
  float mHoldTimer = 0.0f;
  float mHoldDuration = 0.0f;
  int mHoldSlot = 0;
  bool mActivated = false;
  mutable float mShadowFactor = 1.0f;
  VekQuaternion mSmoothed;
  VekVector3 mSwayReference = kNoSwayReference;
  unsigned int mView;
  bool mModelReady = false;
  bool mModelFailed = false;
  mutable uint32_t mMissingJoints = 0;  // joints already warned about for mWarnedModel
  mutable const VuvModel* mWarnedModel = nullptr;
};
