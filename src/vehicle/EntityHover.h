#pragma once
// EntityHover: a hover or treaded vehicle. It is a geometry entity (rigid collision type) that
// is also the driver's seat (Controllable), a turn task (Update at priority 0) and a camera
// target; its post-collision task runs at -15, after the collision step (-10). Its seats are
// the driver, then one per turret section of its definition, then its passenger seats; each
// weapon section with a weapon class has an aimer and a weapon.
//
// Movement (Move) picks one of three models from the definition each step: hover points
// (spring bodies), a single downward ray with a spring-damper (HoverHeight above 0), or ground
// contact (HoverHeight 0 or less). Instances come from the "EntityHover" pool (Build of the
// definition) and go back to it when deleted. Main thread only.

#include <algorithm>
#include <cstdint>
#include <new>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/Controllable.h"
#include "effects/SKEffectClass.h"
#include "entity/EntityGeometry.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "render/VuvPose.h"
#include "sound/VehicleEngine.h"
#include "sound/VehicleMusic.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/VehicleEntity.h"
#include "vehicle/detail/VehiclePostCollision.h"
#include "vehicle/detail/VehicleRules.h"
#include "vehicle/detail/VehicleWeaponSections.h"
#include "view/Trackable.h"

class Aimer;
class CameraTrackSetting;
class MountedTurret;
class NetFieldIo;
class PassengerSlot;
class Weapon;

class EntityHover : public VehicleEntity<EntityHoverClass> {
 public:
  static constexpr uint32_t rttiHashEntityHover = VekHash("EntityHover").Get();
  static constexpr int kUpdatePriority = 0;
  static constexpr int kPostCollisionPriority = -15;
  static constexpr int kMaxPassengerSlots = EntityHoverClass::kMaxPassengerSlots;
  static constexpr int kMaxTurrets = EntityHoverClass::kMaxTurrets;
  static constexpr int kSections = VehicleWeaponSections::kSections;
  // Control axes the hover reads.
  static constexpr int kAxisThrust = 0, kAxisStrafe = 1, kAxisTurn = 2, kAxisPitch = 3;
  static constexpr float kGravity = 9.8f;
  static constexpr float kFallOutHeight = -500.0f;  // below it the update removes the hover
  static constexpr float kAimDistance = 512.0f;     // how far the driver's aim reaches
  static constexpr int kPoseJoints = 32;            // joints the hover keeps of its own
  static constexpr float kStuckGap = 4.0f;          // mission seconds between two recoveries
  static constexpr float kStuckDriveOut = 3.0f;     // mission seconds of driving out

  // The post-collision task: the hover's post-collision step each turn.
  using PostCollision = VehiclePostCollision<EntityHover>;

  EntityHover(EntityHoverClass* definition, const EntityDesc& desc);
  ~EntityHover() override;

  // Returns the block to the "EntityHover" pool.
  static void operator delete(void* block);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityHover || EntityGeometry::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityHover; }
  const char* GetDerivedRttiName() const override { return "EntityHover"; }

  // --- Accessors ----------------------------------------------------------------------------
  float GetMaxStrafe() const override { return mHoverClass->mMaxStrafe; }
  float GetAimTurnRate() const override { return mHoverClass->mAimTurnRate; }
  int GetEntityType() const override { return 7; }
  int GetGameObjectType() override { return 72; }
  int GetReservableSlots(int) const override { return mSeatCount; }
  void ReserveForPlayer(bool reserved) override { mReservedForPlayer = reserved; }
  bool IsReservedForPlayer() const override { return mReservedForPlayer; }
  VekVector3 GetAttachOffset() const override { return mHoverClass->mAttachOffset; }
  const VuvPose* GetPose() const override { return &mPose; }
  VuvPose& GetPose() { return mPose; }
  float GetSoundRadius() const override { return std::max(0.0f, mEngine.GetMuteDistance()); }
  const VehicleEngine& GetEngine() const { return mEngine; }
  const VehicleMusic& GetVehicleMusic() const { return mVehicleMusic; }
  EntityHoverClass* GetHoverClass() const { return mHoverClass; }
  int GetSeatCount() const { return mSeatCount; }
  int GetTurretCount() const { return mSeats.turretCount; }
  MountedTurret* GetTurret(int i) const { return mSeats.GetTurret(i); }
  PassengerSlot* GetPassengerSlot(int i) const { return mSeats.GetPassengerSlot(i); }

  // --- Placement and tasks ------------------------------------------------------------------
  // Stores the matrix and moves the collision sphere (and the current primitive) to the
  // model's sphere centre; the render position follows when the hover is drawn.
  void SetMatrix(const VekMatrix& matrix) override;
  void SetPosition(const VekVector3& position) override;
  // The main task at 0, the post-collision task at -15, then aimers, turrets and passenger
  // seats; DeactivatePhysics undoes it in the reverse order.
  void ActivatePhysics() override;
  void DeactivatePhysics() override;
  // After the placement properties: initialises the weapons and seats, then selects every
  // pilot weapon of a vehicle with seats, else the two channels' weapons.
  void Init() override;
  // Marks the hover destroyed (once only; a second call does nothing): the seats and the
  // driver's seat die, the engine stops. The debris, the explosion and the removal come with
  // the next update.
  void Kill() override;
  bool IsKilled() const { return mKilled; }
  // A local player's damage arrows show where the hit came from; then the damage applies.
  bool ApplyDamage(const DamageDesc& desc, const VekVector3& direction, const VekVector3& point,
                   int body, uint32_t flags) override;
  // A pilot entered: a player's pilot gets a player controller and his camera follows the
  // hover; a bot gets a moving AI controller (not in a client world).
  void SetupController() override;

  // The turn: death and falling out of the world (false: delete the hover), health, the
  // suspension spring, the engine, the pilot's exit and seat change, squad orders, weapon
  // cycling, zoom and view, the aim, then Move with the driver's axes.
  bool Update(float dt) override;
  // The post-collision step: the ground contact fades with time; the hover points push; the
  // look direction, eye point and aim point follow the new matrix; the pilot is seated.
  bool PostCollisionUpdate(float dt);
  // --- Network state (EntityHoverNet.cpp) ---------------------------------------------------
  // The hover's record in an update (the baseline is not used): motion, controls, health, seat
  // pilots, the driver's player fields and every turret's state.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
  void NetFields(NetFieldIo& io);
  // The driver's seat's pilot, then the pilots and aim targets of every seat.
  void AddSends(void (*callback)(GameObject*, int), int position) override;
  // Feeds the copy's smoothing record (owner, velocity, matrix); true when the drawn matrix is
  // to be passed on this turn (always outside a network game).
  bool Smooth(float dt);
  const VekMatrix& GetSmoothedMatrix() const override;

  // AI driving: side-steps obstacles before the destination, fires, turns the destination into
  // the four axes and recovers from being stuck.
  bool UpdateIndirect(float dt) override;

  // --- Drawing and cameras ------------------------------------------------------------------
  // Draws the hover (not once killed, nor in its driver's own first-person view): suspension
  // bones, aimers, turrets, the stencil shadow at level 0, the model (treads scroll on a
  // ground-riding vehicle).
  void Render(uint8_t level, float alpha, uint32_t flags) override;
  bool RenderTrackable(unsigned int player) const override;
  int GetFirstPersonMode() const override { return mHoverClass->mControllableClass.integer1; }
  // First person from the eye point along the look direction, else the chase camera over the
  // body without its visual lean.
  void SetupCameraTrackMatrix(VekMatrix& out, float dt) const override;
  void SetupCameraZoomFactor(float& zoom) const override;
  void SetupCameraFOV(float& fov) const override;
  void SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const override;
  const CameraTrackSetting* GetCameraTrackSettings() const override { return &mHoverClass->mCameraTrack; }

  float GetAimYaw() const { return mAimYaw; }
  float GetAimPitch() const { return mAimPitch; }
  const VekVector3& GetLookDirection() const { return mLookDirection; }
  bool GetSeatEyeDirection(VekVector3& direction) const override {
    direction = mLookDirection;
    return true;
  }
  const VekVector3& GetEyePoint() const { return mEyePoint; }
  const VekVector3& GetAimPoint() const { return mAimPoint; }
  float GetBounceOffset() const { return mBounceOffset; }
  void SetBounceOffset(float offset) { mBounceOffset = offset; }
  float GetBounceVelocity() const { return mBounceVelocity; }
  void SetBounceVelocity(float velocity) { mBounceVelocity = velocity; }
  float GetBounceLimit() const { return mBounceLimit; }
  int GetStuckState() const { return mStuckState; }

  // --- Collision response -------------------------------------------------------------------
  // One contact (normal toward this hover): hover points gather their compression (false: the
  // spring alone carries it); other contacts bounce with friction, vehicles against vehicles
  // share the impulse by their masses, then the default response runs.
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override;
  // Impact damage for an approach speed vn (negative while closing) along the normal n.
  void ApplyCollisionImpact(float vn, const VekVector3& n, CollisionObject* other);
  // Hover point i pushes with its gathered compression for the step time, then lets go.
  void UpdateColliderBody(int i, float dt);
  float GetCompression(int i) const { return mCompression[i]; }

  // --- Physics ------------------------------------------------------------------------------
  // One step: dt in seconds; thrust -1..1 forward; strafe -1..1 (positive moves along -X);
  // turn -1..1 (positive turns to a negative yaw rate).
  void Move(float dt, float thrust, float strafe, float turn);

  const VekVector3& GetAngularVelocity() const { return mAngularVelocity; }
  void SetAngularVelocity(const VekVector3& w) { mAngularVelocity = w; }
  float GetGroundContact() const { return mGroundContact; }
  void SetGroundContact(float contact) { mGroundContact = contact; }
  const VekVector3& GetGroundNormal() const { return mGroundNormal; }
  void SetGroundNormal(const VekVector3& normal) { mGroundNormal = normal; }
  float GetLeanPitch() const { return mLeanPitch; }
  float GetLeanRoll() const { return mLeanRoll; }
  float GetTreadScroll(int side) const { return mTreadScroll[side & 1]; }
  float GetSteerFrame() const { return mSteerFrame; }
  float GetDriveFrame() const { return mDriveFrame; }
  float GetDriveBlend() const { return mDriveBlend; }

 private:
  // The steering clip at a steer frame, blended toward a drive frame by a weight, into the
  // render pose.
  void PoseSteering(float steerFrame, float driveFrame, float driveBlend, bool basePose = false);
  // The pose starts on the model's bind pose; the hover keeps its own copy of the first joints
  // so that what it and its aimers and turrets write stays its own.
  void OwnPoseJoints();
  // The ray down of the hover models: the fraction of the ray's length at the hit, 1.0 for a
  // miss; the normal is written only on a hit.
  float GroundRay(const VekVector3& origin, const VekVector3& direction, float length,
                  VekVector3& normal, int32_t mask) const;
  // The drive with the aligned frame axes (X, Y, Z), the physics frame P and the drive size m.
  void Drive(float dt, float thrust, float strafe, float m, const VekVector3& ax,
             const VekVector3& ay, const VekVector3& az, const VekMatrix& physics);

  // The death found by the update; false: the hover is to be deleted.
  bool HandleDeath();
  void UpdateSuspension(float dt);
  void UpdateEngineAndPilot(float dt);
  void UpdateZoomAndView();
  void UpdateWaterWake();
  // The drive effect at each terrain body runs while the driver drives or strafes.
  void UpdateDriveEffects();
  void FindAimPoint();
  // The first-person view index of the driver's local player, -1 when none.
  int LocalFirstPersonView() const;
  bool HumanDriver() const { return GetPlayerIndex() >= 0; }
  static bool RecordsTurns() { return vehicle_detail::RecordsTurns(); }

  VehicleMusic mVehicleMusic;
  VehicleEngine mEngine;
  EntityHoverClass* mHoverClass;
  PostCollision mPostCollision;
  ZephyrSkeleton<32> mSkeleton;
  ZephyrPoseStatic<32> mStaticPose;
  ZephyrPoseDyn<32> mDynPose;
  VuvPose mPose;
  VekMatrix mJoints[kPoseJoints];
  float mSmoothThrust = 0.0f;
  float mSmoothSteer = 0.0f;
  float mSteerFrame = -1.0f;
  float mDriveFrame = -1.0f;
  float mDriveBlend = -1.0f;
  float mBounceLimit = 0.0f;
  float mBounceOffset = 0.0f;
  float mBounceVelocity = 0.0f;
  float mAimYaw = 0.0f;
  float mAimPitch = 0.0f;
  VekVector3 mLookDirection{0.0f, 0.0f, 1.0f};
  VekVector3 mEyePoint{0.0f, 0.0f, 0.0f};
  VekVector3 mAimPoint{0.0f, 0.0f, 0.0f};
  int32_t mStuckState = 0;
  VekVector3 mStuckHeading{0.0f, 0.0f, 1.0f};
  float mStuckStateTime = 0.0f;
  float mLastUnstuckTime = -100.0f;
  bool mOverWater = false;
  VekVector3 mWaterPoint{0.0f, 0.0f, 0.0f};  // the wake follows this point
  SKEffectHandle mWaterEffect;                // the wake while over water
  SKEffectHandle mDriveEffects[EntityHoverClass::kMaxTerrainBodies];  // one per terrain body
  bool mReservedForPlayer = false;
  bool mKilled = false;
  int mSeatCount = 0;

  VekVector3 mAngularVelocity{0.0f, 0.0f, 0.0f};  // body axes: x pitch, y yaw, z roll
  float mGroundContact = 1.0f;
  VekVector3 mGroundNormal{0.0f, 1.0f, 0.0f};
  float mLeanPitch = 0.0f;
  float mLeanRoll = 0.0f;
  float mPrevGroundContact = 1.0f;
  bool mContactSoundPlayed = false;
  float mPrevSpeedRatio = 0.0f;
  float mEngineStrain = 0.0f;
  float mEngineAccel = 0.0f;
  float mTreadScroll[2] = {0.0f, 0.0f};
  float mCompression[EntityHoverClass::kMaxSpringBodies] = {};  // 0..1, gathered per step
};
