#pragma once
// EntityGorvak: a placed Gorvak, the unit that walks on three legs by root motion, folds into
// a ball, rolls on its own spin and unfolds where there is room. It is its own pilot: a player
// or an AI controller works its Controllable part directly. It collides as a soft body (like a
// soldier), runs its turn at priority 0 and its post-collision pass at -15, and has up to four
// weapons with their aimers. A shield it carries stays down while it folds, rolls or unfolds
// (IsFolded).
//
// The state machine has 14 states (sStateTable, 8 inputs per state): each state plays the clip
// of the same slot of its definition. The world matrix carries the heading the pilot steers;
// the legs keep their previous heading a pending 6 phi away, which the joint correction of the
// skeleton applies and turn steps (and a decay) bring back to 0. Angles are cosine and sine
// pairs renormalised by two Newton steps.
//
// Instances come from the "EntityGorvak" pool (Build of the definition) and go back to it when
// deleted. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekAngle.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "effects/SKEffectClass.h"
#include "entity/Controllable.h"
#include "entity/EntityGeometry.h"
#include "entity/PlayableEntitySoundsClass.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "anim/ZephyrTransform.h"
#include "render/VuvPose.h"
#include "sound/VehicleEngine.h"
#include "vehicle/EntityGorvakClass.h"
#include "vehicle/VehicleEntity.h"
#include "vehicle/detail/VehiclePostCollision.h"
#include "view/Trackable.h"

class CameraTrackSetting;
class PlayerController;
class NetFieldIo;

class EntityGorvak : public VehicleEntity<EntityGorvakClass>, public PlayableEntitySounds {
 public:
  static constexpr uint32_t rttiHashEntityGorvak = VekHash("EntityGorvak").Get();
  static constexpr int kUpdatePriority = 0;
  static constexpr int kPostCollisionPriority = -15;
  static constexpr int kAxisThrust = 0, kAxisStrafe = 1, kAxisTurn = 2, kAxisPitch = 3;
  static constexpr int kFireButton = 0, kSecondFireButton = 1;
  static constexpr float kFallOutHeight = -500.0f;
  static constexpr float kAimDistance = 512.0f;
  static constexpr float kGravity = 9.8f;
  static constexpr float kCrushDepth = 5.0f;
  static constexpr float kFootDownHeight = 0.48f;
  // Foot bones of the pose, by key.
  static constexpr uint32_t kFootBones[EntityGorvakClass::kMaxFeet] = {0xf63b8713, 0xc3ca09f4, 0x758bc3c3};

  // States.
  enum State : int32_t {
    kIdle = 0, kTurnLeft = 1, kTurnRight = 2, kDying = 3, kDead = 4, kIdleToLeft = 5, kIdleToRight = 6,
    kWalkLeftRight = 7, kWalkRightLeft = 8, kLeftToIdle = 9, kRightToIdle = 10, kFolding = 11, kRolled = 12,
    kUnfolding = 13, kStates = 14
  };
  // Inputs.
  enum Input : int32_t {
    kStop = 0, kStopBackward = 1, kForward = 2, kBackward = 3, kTurnLeftInput = 4, kTurnRightInput = 5,
    kDie = 6, kFold = 7, kInputs = 8
  };
  static const int32_t sStateTable[kStates][kInputs];

  using PostCollision = VehiclePostCollision<EntityGorvak>;

  EntityGorvak(EntityGorvakClass* definition, const EntityDesc& desc);
  ~EntityGorvak() override;
  // Returns the block to the "EntityGorvak" pool.
  static void operator delete(void* block);

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashEntityGorvak || EntityGeometry::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityGorvak; }
  const char* GetDerivedRttiName() const override { return "EntityGorvak"; }
  int GetEntityType() const override { return 4; }
  const PlayableEntitySounds* GetPlayableEntitySounds() const override { return this; }
  PlayableEntitySounds* GetPlayableEntitySounds() override { return this; }

  // --- Accessors ----------------------------------------------------------------------------
  float GetMaxStrafe() const override { return 0.0f; }
  float GetAimTurnRate() const override { return mGorvakClass->mAimTurnRate; }
  int GetGameObjectType() override { return 24; }  // a vehicle of the walking kind
  VekVector3 GetAttachOffset() const override { return mGorvakClass->mAttachOffset; }
  float GetSmallestCollisionDim() const override { return mGorvakClass->mBallRadius; }
  const VuvPose* GetPose() const override { return &mPose; }
  bool HasFired() const override { return mHasFired; }
  // Folded, rolling or unfolding, the Gorvak has no aim.
  Aimer* GetAimer(int section) const override { return IsFolded() ? nullptr : mSeats.GetAimer(section); }
  int GetPilotDeathType() override { return mGorvakClass->mControllableClass.pilotDeath; }
  // The loudest sounding foot step or the rolling engine, times the definition's factor.
  float GetSoundRadius() const override;
  EntityGorvakClass* GetGorvakClass() const { return mGorvakClass; }

  int GetState() const { return mState; }
  int GetDirection() const { return mDirection; }
  // Folding, rolled or unfolding: a carried shield stays down.
  bool IsFolded() const { return mState >= kFolding && mState <= kUnfolding; }
  bool IsDead() const { return mDead; }
  float GetClipTime() const { return mClipTime; }
  const VekAngle& GetPendingTurn() const { return mPendingTurn; }
  void SetPendingTurn(const VekAngle& a) { mPendingTurn = a; }
  float GetRollSpeed() const { return mRollSpeed; }
  const VekAngle& GetRollRotation() const { return mRollRotation; }
  const VekAngle& GetLeanRotation() const { return mLeanRotation; }
  const VekVector3& GetGroundNormal() const { return mGroundNormal; }
  float GetAimPitch() const { return mAimPitch; }
  float GetWaterTimer() const { return mWaterTimer; }
  float GetStateTime() const { return mStateTime; }
  uint32_t GetFootSoundFlags() const { return mFootSoundFlags; }
  float GetFootHeight(int i) const { return i >= 0 && i < EntityGorvakClass::kMaxFeet ? mFootHeight[i] : 0.0f; }
  const VehicleEngine& GetEngine() const { return mEngine; }
  const VekVector3& GetLookDirection() const { return mLookDirection; }
  bool GetSeatEyeDirection(VekVector3& direction) const override {
    direction = mLookDirection;
    return true;
  }
  const VekVector3& GetEyePoint() const { return mEyePoint; }
  const VekVector3& GetAimPoint() const { return mAimPoint; }
  int GetExplosionCount() const { return mExplosions; }
  ZephyrSkeleton<32>& GetSkeleton() { return mSkeleton; }
  ZephyrPoseStatic<32>& GetStaticPose() { return mStaticPose; }
  const ZephyrPoseDyn<32>& GetDynamicPose() const { return mDynamicPose; }

  // --- Placement and lifecycle --------------------------------------------------------------
  void SetMatrix(const VekMatrix& matrix) override;
  void SetPosition(const VekVector3& position) override;
  // The main task at 0, the post-collision task at -15, then the aimers (which stay active).
  void ActivatePhysics() override;
  void DeactivatePhysics() override;
  // Weapons initialised and selected, then the stop input: the unit stands idle.
  void Init() override;
  // Clears the alive flag, leaves a local first person, kills the seat and stops the engine.
  void Kill() override;
  bool ApplyDamage(const DamageDesc& desc, const VekVector3& direction, const VekVector3& point, int body,
                   uint32_t flags) override;
  // A player's controller and camera, or (outside a client world) a moving AI controller.
  void SetupController() override;

  // --- State machine ------------------------------------------------------------------------
  // Enters a state (a state outside 0..13 is refused with a warning: false).
  bool SetState(int state);
  // Feeds an input to the table.
  virtual void NextState(int input);
  // One update of the standing machine (dt, thrust, turn).
  virtual void UpdateState(float dt, float thrust, float turn);
  // One update of the rolled state.
  virtual void UpdateStateRolling(float dt, float thrust, float turn);
  // Turns the heading by the angle (radians); the legs follow later.
  void AdjustRotation(float angle);
  // Room to unfold: nothing above the ball and no line along world X, Z or a diagonal blocked
  // within 1.5 on both sides.
  bool CanUnroll() const;
  // Fold and unfold requests of the player's exit control or the AI's combat stance.
  virtual void UpdatePilot();
  // A player's view and zoom.
  virtual void UpdatePlayer(float dt);
  // The turn while rolled in mouse mode: the human driver's mouse build-up (his player
  // controller's), decaying once the mouse stops; without a player controller the turn as given.
  float UpdateMouseDecay(float dt, float turn);
  // The player controller driving the unit, or null.
  PlayerController* HumanController() const;

  // --- The turn -----------------------------------------------------------------------------
  bool Update(float dt) override;
  bool PostCollisionUpdate(float dt);
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other, Restrictor* restrictor) override;
  void SetTerrainHeight(int, float) override {}
  bool UpdateIndirect(float dt) override;
  // The skeleton's world matrices from the clip pose with the pending turn (or the ball's roll
  // and lean) applied for the build only.
  void BuildWorldMatrices();
  void CorrectJoints();
  void RestoreJoints();
  // Foot lift and touch-down sounds (every state but idle).
  void DoFootImpactEffects();
  // Footstep `foot` of the ground's walker foley (FoleyFXWalker), when it has one, at `at`.
  void PlayWalkerFoley(int foot, const VekVector3& at) const;

  // --- Network state (EntityGorvakNet.cpp) ---------------------------------------------------
  // The Gorvak's record (the baseline is not used): the controller flag, motion, direction,
  // the AI's form request, the animation state and time (the reader rebuilds the pose from
  // them), root joint and orientation pairs, controls, health, aim and rolling values, seat
  // pilots, and with a player his controls, weapons and character state.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
  void NetFields(NetFieldIo& io);
  // The channel-0 aim target of the destination's own controlled Gorvak, right after it.
  void AddSends(void (*callback)(GameObject*, int), int position) override;
  // Feeds the copy's smoothing record with its driver (far limit 200); true when the drawn
  // matrix is to be passed on this turn (always outside a network game).
  bool Smooth(float dt);
  const VekMatrix& GetSmoothedMatrix() const override;

  // --- Drawing and cameras ------------------------------------------------------------------
  void Render(uint8_t level, float alpha, uint32_t flags) override;
  bool RenderTrackable(unsigned int player) const override;
  int GetFirstPersonMode() const override { return mGorvakClass->mControllableClass.integer1; }
  void SetupCameraTrackMatrix(VekMatrix& camera, float dt) const override;
  void SetupCameraZoomFactor(float& zoom) const override;
  void SetupCameraFOV(float& fov) const override;
  void SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const override;
  // Entry 2 while folding or rolled, else 1 while zoomed, else 0.
  const CameraTrackSetting* GetCameraTrackSettings() const override;
  // The ball model's matrix: the roll and lean about the point BallRadius above the origin.
  VekMatrix BallMatrix() const;
  // The stencil shadow's length of the last near drawing (0: none cast).
  float GetShadowLength() const { return mShadowLength; }
  float GetDyingTime() const { return mDyingTime; }
  bool IsDeathEffectDone() const { return mDeathEffectDone; }

 private:
  friend class VehiclePostCollision<EntityGorvak>;
  bool HumanPilot() const { return GetPlayerIndex() >= 0; }
  int LocalFirstPersonView() const;
  bool EffectiveFirstPerson() const;
  void RootMotionStep(float& total);
  void UpdateWater(float dt);
  void Die();
  void UpdateEngine(float dt);
  // Thrust and turn of the control step; updates the aim pitch and the fired flag.
  void ControlStep(float dt, float& thrust, float& turn);
  void UpdateDust();
  void DyingEffects(const VekMatrix& m);
  Weapon* Primary() const { return GetWeaponPtr(GetWeaponIndex(0)); }
  int ClipJointOf(int skeletonJoint) const;
  // An explosion of the definition at the position, charged to owner.
  void Explode(const DamageOwner& owner);
  // The clip of a state started as SetState starts it and advanced to a clip time (backwards
  // from the state's length when reversed), without the reactions of a change of state.
  void NetStartClip(int clipState, float clipTime, float length, bool reverse);

  VehicleEngine mEngine;
  EntityGorvakClass* mGorvakClass;
  const GameModel* mLowResModel;
  const GameModel* mBallModel;
  float mAimPitch = 0.0f;
  ZephyrSkeleton<32> mSkeleton;
  ZephyrPoseStatic<32> mStaticPose;
  ZephyrPoseDyn<32> mDynamicPose;
  float mClipTime = 0.0f;
  VuvPose mPose;
  bool mFirstPersonSuspended = false;
  bool mDead = false;
  float mFootHeight[EntityGorvakClass::kMaxFeet] = {};
  uint32_t mFootSoundFlags = 0;
  float mDyingEffectTime = 0.0f;
  bool mDeathEffectDone = false;
  float mDyingTime = 0.0f;
  int32_t mState = kIdle;
  int32_t mDirection = 0;
  ZephyrTransform mRootTransform{};
  VekAngle mPendingTurn{1.0f, 0.0f};
  PostCollision mPostCollision;
  float mWaterTimer;
  float mLastSpeed = 0.0f;
  VekAngle mRollRotation{1.0f, 0.0f};  // (w, x) about the ball's X axis
  float mRollSpeed = 0.0f;             // rad/s
  VekAngle mLeanRotation{1.0f, 0.0f};  // (w, z)
  VekVector3 mPivotOffset{0.0f, 0.0f, 0.0f};
  float mLastDeltaTime = 0.0f;
  VekVector3 mGroundNormal{0.0f, 1.0f, 0.0f};
  float mStateTime = 0.0f;
  SKEffectHandle mDustEmitters[EntityGorvakClass::kMaxDustBodies];
  bool mHasFired = false;
  bool mNetHasController = false;  // the host's flag as last read (a client may build none)
  bool mWreckDone = false;  // the final explosion of a client world's wreck was made
  int mExplosions = 0;      // explosions made (both the death and the wreck one)
  float mShadowLength = 0.0f;
  VekVector3 mLookDirection{0.0f, 0.0f, 1.0f};
  VekVector3 mEyePoint{0.0f, 0.0f, 0.0f};
  VekVector3 mAimPoint{0.0f, 0.0f, 0.0f};
  VekQuaternion mSavedRoot, mSavedCenter, mSavedSpine[EntityGorvakClass::kSpineJoints];
  VekVector3 mSavedCenterT{0.0f, 0.0f, 0.0f};
};
