#pragma once
// EntityFlyer: an aircraft that takes off, flies and lands under a pilot or an AI controller.
// It is a geometry entity that is also the pilot's seat (Controllable), a turn task (Update at
// priority 0) and a camera target; its post-collision task runs at -15, after the collision
// step (-10). Its seats are the pilot, then one per turret section of its definition, then its
// passenger seats; each weapon section with a weapon class has an aimer and a weapon.
//
// Flight states (numbers read by the rules and the AI): 0 landed (a static collision body),
// 1 taking off, 2 flying, 3 landing, 4 falling, 5 crashed; in the air it is a soft body. The
// flight model is kinematic: the commanded speeds set the velocity, gravity acts only on a
// falling flyer; take-off and landing blend a vertical climb or descent into flight by the
// lift fraction (0 on the ground, 1 in full flight). The object matrix is the flight frame with
// the visual lean on top; the lean never feeds back into the motion.
//
// Instances come from the "EntityFlyer" pool (Build of the definition) and go back to it when
// deleted; EntityCarrier is a flyer with cargo. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "effects/SKEffectClass.h"
#include "entity/Controllable.h"
#include "entity/EntityGeometry.h"
#include "anim/ZephyrPoseDyn.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "render/VuvPose.h"
#include "sound/VehicleEngine.h"
#include "sound/VehicleMusic.h"
#include "vehicle/EntityFlyerClass.h"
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

class EntityFlyer : public VehicleEntity<EntityFlyerClass> {
 public:
  static constexpr uint32_t rttiHashEntityFlyer = VekHash("EntityFlyer").Get();
  static constexpr int kUpdatePriority = 0;
  static constexpr int kPostCollisionPriority = -15;
  static constexpr int kMaxPassengerSlots = EntityFlyerClass::kMaxPassengerSlots;
  static constexpr int kMaxTurrets = EntityFlyerClass::kMaxTurrets;
  static constexpr int kMaxThrustEffects = EntityFlyerClass::kMaxThrustEffects;
  static constexpr int kSections = VehicleWeaponSections::kSections;
  // Flight states.
  static constexpr int kLanded = 0, kTakingOff = 1, kFlying = 2, kLanding = 3, kFalling = 4,
                       kCrashed = 5;
  // Control axes the flyer reads, and the take-off/land control (the soldier's jump).
  static constexpr int kAxisThrust = 0, kAxisStrafe = 1, kAxisTurn = 2, kAxisPitch = 3;
  static constexpr int kTakeOffButton = 3;
  static constexpr float kGravity = 9.8f;
  static constexpr float kFallOutHeight = -500.0f;  // below it the update removes the flyer
  static constexpr float kAimDistance = 512.0f;
  static constexpr float kGroundRayLength = 1024.0f;
  static constexpr float kNoHeight = 3.4028235e38f;  // no ground measured this turn

  // The post-collision task: the flyer's post-collision step each turn.
  using PostCollision = VehiclePostCollision<EntityFlyer>;

  EntityFlyer(EntityFlyerClass* definition, const EntityDesc& desc);
  ~EntityFlyer() override;

  // Returns the block to the "EntityFlyer" pool.
  static void operator delete(void* block);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityFlyer || EntityGeometry::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityFlyer; }
  const char* GetDerivedRttiName() const override { return "EntityFlyer"; }

  // --- Accessors ----------------------------------------------------------------------------
  float GetMaxStrafe() const override { return mFlyerClass->mMaxStrafe; }
  float GetAimTurnRate() const override { return mFlyerClass->mAimTurnRate; }
  int GetEntityType() const override { return 2; }  // carriers share it
  int GetGameObjectType() override { return 40; }  // a vehicle that flies
  int GetReservableSlots(int) const override { return GetControllables().GetCount(); }
  void ReserveForPlayer(bool reserved) override { mReservedForPlayer = reserved; }
  bool IsReservedForPlayer() const override { return mReservedForPlayer; }
  const VuvPose* GetPose() const override { return &mPose; }
  VuvPose& GetPose() { return mPose; }
  // The definition's sound radius while the engine sound plays, else 0.
  float GetSoundRadius() const override;
  const VehicleEngine& GetEngine() const { return mEngine; }
  const VehicleMusic& GetVehicleMusic() const { return mVehicleMusic; }
  EntityFlyerClass* GetFlyerClass() const { return mFlyerClass; }
  int GetTurretCount() const { return mSeats.turretCount; }
  MountedTurret* GetTurret(int i) const { return mSeats.GetTurret(i); }
  PassengerSlot* GetPassengerSlot(int i) const { return mSeats.GetPassengerSlot(i); }

  int GetFlightState() const { return mFlightState; }
  void SetFlightState(int state) { mFlightState = state; }
  float GetLiftFraction() const { return mLiftFraction; }
  void SetLiftFraction(float lift) { mLiftFraction = lift; }
  const VekVector3& GetAngularVelocity() const { return mAngularVelocity; }
  void SetAngularVelocity(const VekVector3& w) { mAngularVelocity = w; }
  float GetForwardSpeed() const { return mForwardSpeed; }
  float GetStrafeSpeed() const { return mStrafeSpeed; }
  void SetSpeeds(float forward, float strafe) {
    mForwardSpeed = forward;
    mStrafeSpeed = strafe;
  }
  float GetPitchTilt() const { return mPitchTilt; }
  float GetBankTilt() const { return mBankTilt; }
  void SetTilts(float pitch, float bank) {
    mPitchTilt = pitch;
    mBankTilt = bank;
  }
  float GetHeightAboveGround() const { return mHeightAboveGround; }
  void SetHeightAboveGround(float h) { mHeightAboveGround = h; }
  float GetLandedHeight() const { return mLandedHeight; }
  float GetEngineLoad() const { return mEngineLoad; }
  const VekVector3& GetLookDirection() const { return mLookDirection; }
  bool GetSeatEyeDirection(VekVector3& direction) const override {
    direction = mLookDirection;
    return true;
  }
  const VekVector3& GetEyePoint() const { return mEyePoint; }
  const VekVector3& GetAimPoint() const { return mAimPoint; }
  // The effect running for thrust record i, or null.
  SKEffectObject* GetThrustEmitter(int i) const;
  bool IsAvoiding() const { return mAvoiding; }

  // --- Placement and tasks ------------------------------------------------------------------
  // Stores the matrix and moves the collision sphere (and the current primitive) to the
  // model's sphere centre; the render position follows when the flyer is drawn.
  void SetMatrix(const VekMatrix& matrix) override;
  void SetPosition(const VekVector3& position) override;
  // The main task at 0, the post-collision task at -15, then aimers, turrets and passenger
  // seats; DeactivatePhysics undoes it in the reverse order.
  void ActivatePhysics() override;
  void DeactivatePhysics() override;
  // After the placement properties: initialises weapons, turrets and passenger seats, then
  // selects every pilot weapon of a flyer with seats, else the two channels' weapons.
  void Init() override;
  // Marks the flyer destroyed: the first-person view ends, the seats die, the controllable's
  // pilot relation ends, the engine stops. The flight state stays: the next update breaks the
  // flyer up or, in the air without debris, lets it fall.
  void Kill() override;
  // An instant death makes the flyer crashed (state 5).
  void HealthChangeCallback(bool instantDeath, float healthLost) override;
  // A local player's damage arrows show where the hit came from; then the damage applies.
  bool ApplyDamage(const DamageDesc& desc, const VekVector3& direction, const VekVector3& point,
                   int body, uint32_t flags) override;
  // A pilot entered: a player's pilot gets a player controller and his camera follows the
  // flyer; a bot gets a flying AI controller (not in a client world).
  void SetupController() override;
  // The walker the tow cable holds (null: none); a new one makes the chase camera ease in.
  void SetTowCableWalker(GameObject* walker);
  GameObject* GetTowCableWalker() const { return mTowCableWalker.Get(); }

  // --- Turn ---------------------------------------------------------------------------------
  // The turn: removal below the world, static body while landed, occupancy, destruction,
  // pilot controls, the flight-state step, the flight model, thrust sizes and the engine.
  // False: the flyer is to be deleted.
  bool Update(float dt) override;
  // After the collision step: the water surface, look direction, eye and aim points, the
  // seated pilot and the drawn position.
  virtual bool PostCollisionUpdate(float dt);

  // --- Network state (EntityFlyerNet.cpp) ---------------------------------------------------
  // The flyer's record (the baseline is not used; the carrier uses it unchanged): motion,
  // flight state stored without its reactions, tilts, lift, clearance and speeds, teams in 3
  // bits, controls, health, seat pilots, the driver's player fields and the turrets.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
  void NetFields(NetFieldIo& io);
  void AddSends(void (*callback)(GameObject*, int), int position) override;
  // Feeds the copy's smoothing record (far limit 100); true when the drawn matrix is to be
  // passed on this turn (always outside a network game).
  bool Smooth(float dt);
  const VekMatrix& GetSmoothedMatrix() const override;
  // AI driving: the destination turned into the four axes, then AI firing.
  bool UpdateIndirect(float dt) override;

  // Requests: take-off (landed or landing: state 1), landing (in the air: state 3), full
  // flight at once at the minimum speed along the nose.
  void TakeOff();
  void Land();
  void InitAsFlying();
  // Starts the thrust effects of the definition that are not running.
  void TurnOnThrustEffects();
  // One dust burst on the terrain below (nothing over other ground).
  void PlayDustEffect();

  // AI destination (used by the AI's steering): false when the flyer arrived and lands;
  // otherwise the destination, the target point, the speed share and the position.
  bool CalculateDest(float dt, Controllable::Destination* destination, VekVector3* target,
                     float* speed, VekVector3* position);
  // Raises the target point over terrain, obstacles and water ahead (never lowers it); an
  // obstacle ahead slows the speed share.
  void RaiseHeight(const VekVector3& position, bool blend, VekVector3* target, float* speed,
                   float fixedBlend);

  // --- Collision response -------------------------------------------------------------------
  // One contact (normal toward this flyer): landing touch-down or refusal, crushing, impact
  // damage, the kill of a dead or falling flyer, the bounce and the nose turn; then the
  // default response.
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override;

  // --- Drawing and cameras ------------------------------------------------------------------
  // Draws the flyer: the skeleton from the take-off clip by lift, or the steering clip by
  // speed and turn; aimers, turrets, the stencil shadow and the model.
  void Render(uint8_t level, float alpha, uint32_t flags) override;
  bool RenderTrackable(unsigned int player) const override;
  int GetFirstPersonMode() const override { return mFlyerClass->mControllableClass.integer1; }
  // First person from the eye point along the look direction, else the chase camera over the
  // body without its lean, beside the flyer while it tows a walker.
  void SetupCameraTrackMatrix(VekMatrix& out, float dt) const override;
  void SetupCameraZoomFactor(float& zoom) const override;
  void SetupCameraFOV(float& fov) const override;
  void SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const override;
  const CameraTrackSetting* GetCameraTrackSettings() const override { return &mFlyerClass->mCameraTrack; }
  // The frame of the steering or take-off clip last posed (-1: none), and the steering blend.
  float GetPoseFrame() const { return mPoseFrame; }
  float GetPoseBlendFrame() const { return mPoseBlendFrame; }
  float GetPoseBlend() const { return mPoseBlend; }
  // The chase camera's track offset used by the last SetupCameraTrackMatrix.
  const VekVector3& GetLastTrackOffset() const { return mLastTrackOffset; }

 protected:
  // The flight model for one turn after the state step: commanded speeds, the state's motion
  // law and leans, then integration (H: ground distance measured this turn, N: its normal).
  void Fly(float dt, float height, const VekVector3& normal, bool clearFire);
  // The thrust effects stop (on touch-down).
  void DeactivateThrustEffects();
  // The health share for the engine sound.
  float HealthRatio() const;

  EntityFlyerClass* mFlyerClass;
  float mLandedHeight = 0.0f;
  int32_t mFlightState = kLanded;
  VehicleEngine mEngine;

 private:
  // The flight-state step: state changes by the take-off/land control and the ground below.
  void StepFlightState(float dt, float& height, VekVector3& normal);
  // The destruction the update finds; false: the flyer is to be deleted now.
  bool HandleDeath();
  void UpdatePilotControls(float dt);
  void UpdateThrustSizes();
  void UpdateSound(float dt);
  // The motion law of each state.
  void MoveTakingOffOrLanding(float dt, const VekMatrix& f, float h, const VekVector3& up,
                              float pitchRate, float yawRate, bool landing);
  void MoveFlying(float dt, const VekMatrix& f, float pitchRate, float yawRate);
  void MoveFalling(float dt, const VekMatrix& f, float pitchRate, float yawRate);
  void Lean(float dt, const VekMatrix& f, float d, float g);
  // A ray straight down over 1024 m against static bodies, terrain and water.
  float GroundRay(const VekVector3& origin, CollisionObject*& hit, VekVector3& normal) const;
  // Contact helpers of the collision response.
  void ImpactFeedback(CollisionObject* other, CollisionObjectType type);
  void Rumble() const;
  void ApplyImpactDamage(DamageDesc& desc, float amount);
  void Bounce(const VekVector3& relative, float d, const VekVector3& n, float b, float friction,
              const VekVector3& otherVelocity);
  void NoseTurn(const VekVector3& n);
  void FindAimPoint();
  // The first-person view index of the pilot's local player, -1 when none.
  int LocalFirstPersonView() const;
  static bool RecordsTurns() { return vehicle_detail::RecordsTurns(); }

  VehicleMusic mVehicleMusic;
  bool mReservedForPlayer = false;
  VekHandle<GameObject> mTowCableWalker;
  VekVector3 mAngularVelocity{0.0f, 0.0f, 0.0f};  // body axes: x pitch, y yaw, z roll
  float mForwardSpeed = 0.0f;
  float mStrafeSpeed = 0.0f;
  float mLiftFraction = 0.0f;
  float mPitchTilt = 0.0f;
  float mBankTilt = 0.0f;
  bool mAvoiding = false;
  float mNextAvoidTime = -1.0f;
  VekVector3 mAvoidPoint{0.0f, 0.0f, 0.0f};
  VekVector3 mAvoidStart{0.0f, 0.0f, 0.0f};
  float mHeightAboveGround = 0.0f;
  ZephyrSkeleton<32> mSkeleton;
  ZephyrPoseStatic<32> mStaticPose;
  ZephyrPoseDyn<32> mDynPose;
  VuvPose mPose;
  float mLastSpeedRatio = 0.0f;
  float mEngineLoad = 0.0f;
  PostCollision mPostCollision;
  SKEffectHandle mThrustEmitters[kMaxThrustEffects];
  VekVector3 mLookDirection{0.0f, 0.0f, 1.0f};
  VekVector3 mEyePoint{0.0f, 0.0f, 0.0f};
  VekVector3 mAimPoint{0.0f, 0.0f, 0.0f};
  bool mDeathHandled = false;  // a client world breaks a wreck up once
  bool mKilled = false;       // Kill acts once
  float mPoseFrame = -1.0f;
  float mPoseBlendFrame = -1.0f;
  float mPoseBlend = 0.0f;
  mutable VekVector3 mLastTrackOffset{0.0f, 0.0f, 0.0f};
};
