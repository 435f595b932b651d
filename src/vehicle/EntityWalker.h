#pragma once
// EntityWalker: a legged vehicle. It is a geometry entity (rigid collision type) that is also
// the driver's seat (Controllable), a turn task (Update at priority 0) and a camera target; its
// post-collision task runs at -15, after the collision step. Its seats are the driver, then one
// per turret definition, then its passenger seats; each weapon section with a weapon class has
// an aimer and a weapon.
//
// It moves only by root motion (WalkerMotion: skeleton, clip blends, leg pairs, the 11-state
// machine); the update turns the driver's axes into the forward and turn requests, the
// post-collision pass probes the ground under the feet and sets the body's height, pitch and
// roll. A killed walker dies at its next update (static collision from then on), plays its
// death clip and, at the dead state, leaves its wreck explosion and debris and is removed.
//
// Its collision model's mask for collision type 1024 names the bodies a tow cable may latch
// onto or wrap around. Instances come from the "EntityWalker" pool (Build of the definition)
// and go back to it when deleted. Main thread only.

#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/Controllable.h"
#include "entity/EntityGeometry.h"
#include "render/VuvPose.h"
#include "sound/VehicleEngine.h"
#include "sound/VehicleMusic.h"
#include "vehicle/EntityWalkerClass.h"
#include "vehicle/VehicleEntity.h"
#include "vehicle/WalkerMotion.h"
#include "vehicle/detail/VehiclePostCollision.h"
#include "vehicle/detail/VehicleRules.h"
#include "view/Trackable.h"

class CameraTrackSetting;
class NetFieldIo;

class EntityWalker : public VehicleEntity<EntityWalkerClass> {
 public:
  static constexpr uint32_t rttiHashEntityWalker = VekHash("EntityWalker").Get();
  static constexpr int kUpdatePriority = 0;
  static constexpr int kPostCollisionPriority = -15;
  static constexpr int kMaxFeet = EntityWalkerClass::kMaxFeet;
  // Control axes the walker reads.
  static constexpr int kAxisThrust = 0, kAxisStrafe = 1, kAxisTurn = 2, kAxisPitch = 3;
  static constexpr float kFallOutHeight = -500.0f;  // below it the update removes the walker
  static constexpr float kAimDistance = 512.0f;     // how far the driver's aim reaches
  static constexpr float kHoldTime = 7.5f;          // mission seconds held after an AI push-apart
  // The foot flags: bit i impact of foot i this update, 8+i lift sound, 16+i set-down sound,
  // 24+i settled (impact modes other than 0).
  static constexpr int kLiftBit = 8, kDownBit = 16, kSettledBit = 24;

  // The post-collision task: the walker's post-collision step each turn.
  using PostCollision = VehiclePostCollision<EntityWalker>;

  EntityWalker(EntityWalkerClass* definition, const EntityDesc& desc);
  ~EntityWalker() override;

  // Returns the block to the "EntityWalker" pool.
  static void operator delete(void* block);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityWalker || EntityGeometry::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityWalker; }
  const char* GetDerivedRttiName() const override { return "EntityWalker"; }

  // --- Accessors ----------------------------------------------------------------------------
  float GetMaxStrafe() const override { return 0.0f; }
  float GetAimTurnRate() const override { return mWalkerClass->mPitchTurnRate; }
  int GetEntityType() const override { return 3; }
  int GetGameObjectType() override { return 24; }
  int GetReservableSlots(int) const override { return GetControllables().GetCount(); }
  void ReserveForPlayer(bool reserved) override { mReservedForPlayer = reserved; }
  bool IsReservedForPlayer() const override { return mReservedForPlayer; }
  VekVector3 GetAttachOffset() const override { return mWalkerClass->mAttachOffset; }
  int GetPilotDeathType() override { return mWalkerClass->mControllableClass.pilotDeath; }
  const VuvPose* GetPose() const override { return &mPose; }
  VuvPose& GetPose() { return mPose; }
  // The engine's mute distance, widened by the definition's scale while a foot sounds.
  float GetSoundRadius() const override;
  const VehicleEngine& GetEngine() const { return mEngine; }
  const VehicleMusic& GetVehicleMusic() const { return mVehicleMusic; }
  EntityWalkerClass* GetWalkerClass() const { return mWalkerClass; }
  int GetTurretCount() const { return mSeats.turretCount; }
  MountedTurret* GetTurret(int i) const { return mSeats.GetTurret(i); }
  PassengerSlot* GetPassengerSlot(int i) const { return mSeats.GetPassengerSlot(i); }
  WalkerMotion& GetMotion() { return mMotion; }
  const WalkerMotion& GetMotion() const { return mMotion; }
  int GetState() const { return mMotion.GetState(); }
  int GetLegPairCount() const { return mMotion.GetLegPairCount(); }
  bool IsDead() const { return mDead; }
  bool IsKilled() const { return mKilled; }

  // --- Tow cables ---------------------------------------------------------------------------
  // The point of a body, in the body's frame, that a wrapped cable is pulled toward: the
  // definition's offset of the first listing of the body, zero for a body not listed.
  virtual VekVector3 GetTowCableCollisionOffset(int body) const;
  // Whether a cable may wrap on from lastBody (and bodyBeforeLast, -1 for none) to body: above
  // 0 valid, 0 ignore the contact, below 0 the cable fails (the definition's ring rule).
  virtual int IsTowCableCollisionValid(int body, int lastBody, int bodyBeforeLast) const;

  // --- Placement and lifecycle --------------------------------------------------------------
  void SetMatrix(const VekMatrix& matrix) override;
  void SetPosition(const VekVector3& position) override;
  // The main task at 0, the post-collision task at -15, then aimers, turrets and passenger
  // seats; DeactivatePhysics undoes it in the reverse order.
  void ActivatePhysics() override;
  void DeactivatePhysics() override;
  // After the placement properties: weapons and turrets, the weapon selection, the first
  // state (the stop column of idle) and the leg pairs' finish.
  void Init() override;
  // Clears the alive flag; the seats, leg pairs and the driver's seat die, the engine stops.
  // The next update finds it and calls Die.
  void Kill() override;
  // Turns a killed walker into a wreck: static collision, weapons stopped, the death explosion
  // once.
  void Die();
  // A hit on a local player's walker shows its direction; then the usual damage.
  bool ApplyDamage(const DamageDesc& desc, const VekVector3& direction, const VekVector3& point,
                   int body, uint32_t flags) override;
  // A pilot entered: the stop column of the current state, then a player controller (his
  // camera follows the walker) or, outside a client world, a moving AI controller.
  void SetupController() override;

  // --- The turn -----------------------------------------------------------------------------
  // Water, death and the fall out of the world (false: delete the walker), squad orders,
  // weapon cycling, the pilot's seat controls, the aim and the requests, the state machine,
  // engine and music, falling.
  bool Update(float dt) override;
  // Terrain feelers, the body's ground contact, the joint matrices, look direction, eye and aim
  // points, the pilot's seat and the drawn position.
  bool PostCollisionUpdate(float dt);
  // One contact (normal toward this walker): carriers and masked bodies ignored; a foot from
  // above crushes a soldier; feet on terrain are taken by their leg pair; vehicles make impact
  // sounds and damage; a foot stands on a building, other building contacts push sideways.
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override;
  void SetTerrainHeight(int body, float height) override;
  // AI driving: holds its place for a while after a push-apart, otherwise follows its path.
  bool UpdateIndirect(float dt) override;
  // The pilot's exit or change of seat.
  virtual void UpdatePilot();
  // A human pilot's view, zoom and first-person cockpit.
  virtual void UpdatePlayer();
  // Landing, lifting, set-down and water of each foot this update (every state but idle).
  void DoFootImpactEffects();

  // --- Drawing and cameras ------------------------------------------------------------------
  // Draws the walker (not in its pilot's or a gunner's own first-person view): aimers and
  // turrets, the stencil shadow at level 0, the model on the interpolated pose, the drop
  // shadow, footprints and the dying effects.
  void Render(uint8_t level, float alpha, uint32_t flags) override;
  int GetFirstPersonMode() const override { return mWalkerClass->mControllableClass.integer1; }
  bool RenderTrackable(unsigned int player) const override;
  void SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const override;
  // First person from the eye point, bobbing with the camera bone; else the chase camera.
  void SetupCameraTrackMatrix(VekMatrix& out, float dt) const override;
  void SetupCameraZoomFactor(float& zoom) const override;
  void SetupCameraFOV(float& fov) const override;
  const CameraTrackSetting* GetCameraTrackSettings() const override { return &mWalkerClass->mCameraTrack; }

  // --- Network state (EntityWalkerNet.cpp) ---------------------------------------------------
  // The walker's record (the baseline is not used): motion, the pose's movement state, blends,
  // root joint and orientation pairs (the reader rebuilds the pose from them), the leg pairs'
  // foot contacts, controls, health, the dead flag and aim, seat pilots, the driver's player
  // fields and the turrets, with three align markers.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
  void NetFields(NetFieldIo& io);
  // The pilot of its own seat, then the seats' pilots and the destination's aim target.
  void AddSends(void (*callback)(GameObject*, int), int position) override;
  // Feeds the copy's smoothing record with its driver (far limit 100); true when the drawn
  // matrix is to be passed on this turn (always outside a network game).
  bool Smooth(float dt);
  const VekMatrix& GetSmoothedMatrix() const override;

  float GetAimYaw() const { return mAimYaw; }
  float GetAimPitch() const { return mAimPitch; }
  const VekVector3& GetLookDirection() const { return mLookDirection; }
  bool GetSeatEyeDirection(VekVector3& direction) const override {
    direction = mLookDirection;
    return true;
  }
  const VekVector3& GetEyePoint() const { return mEyePoint; }
  const VekVector3& GetAimPoint() const { return mAimPoint; }
  const VekVector3& GetGroundVelocity() const { return mGroundVelocity; }
  float GetPushedTime() const { return mPushedTime; }
  bool IsHoldingPosition() const { return mHoldPosition; }
  float GetWaterTimer() const { return mWaterTimer; }
  uint32_t GetFootSoundFlags() const { return mFootSoundFlags; }
  uint32_t GetFootInWater() const { return mFootInWater; }
  float GetFootLastHeight(int i) const { return i >= 0 && i < kMaxFeet ? mFootLastHeight[i] : 0.0f; }
  void SetFootLastHeight(int i, float h) {
    if (i >= 0 && i < kMaxFeet) mFootLastHeight[i] = h;
  }
  float GetFootLowestHeight(int i) const { return i >= 0 && i < kMaxFeet ? mFootLowestHeight[i] : 0.0f; }
  const VekVector3& GetCameraBoneRest() const { return mCameraBoneRest; }
  float GetDyingTime() const { return mDyingTime; }
  bool IsDeathExplosionDone() const { return mDeathExplosionDone; }
  bool IsWreckExplosionDone() const { return mWreckExplosionDone; }

 private:
  // The foot's point: its body's world matrix moved down by half the body's height.
  VekMatrix FootMatrix(int foot) const;
  void UpdateWater(float dt);
  void UpdateEngineAndMusic(float dt);
  // The aim turns with the driver's axes; returns the forward and turn requests and the
  // share k of the turn the steering asked for.
  void AimAndRequests(float dt, float& forward, float& turn, float& k);
  // The aim point from the eye (a chase camera's point for a human pilot in third person).
  void FindAimPoint();
  // The wreck explosion, debris and removal once the death clip has ended; false: delete.
  bool FinishDeath();
  void Explode(const ExplosionClass* explosion, const VekVector3& offset);
  void DyingEffects(const VekMatrix& m);
  // At the dying time of the death shake: the first view's followed unit within the shake
  // radius shakes, less the farther it is.
  void ShakeNearbyView(const VekMatrix& m) const;
  void Footprints(const VekMatrix& m);
  // Both the terrain feelers of the post-collision pass.
  void TerrainFeelers();
  int LocalFirstPersonView() const;
  bool HumanDriver() const { return GetPlayerIndex() >= 0; }
  static bool RecordsTurns() { return vehicle_detail::RecordsTurns(); }
  static void FootHook(void* user, bool idle);

  VehicleMusic mVehicleMusic;
  VehicleEngine mEngine;
  EntityWalkerClass* mWalkerClass;
  bool mHasShadowData = false;
  float mAimYaw = 0.0f;
  float mAimPitch = 0.0f;
  float mPushedTime = -100.0f;
  bool mHoldPosition = false;
  WalkerMotion mMotion;
  VuvPose mPose;
  bool mKilled = false;
  bool mDead = false;
  bool mDeathExplosionDone = false;
  bool mWreckExplosionDone = false;
  bool mReservedForPlayer = false;
  float mFootLastHeight[kMaxFeet] = {};
  float mFootLowestHeight[kMaxFeet] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  uint32_t mFootSoundFlags = 0;
  uint32_t mFootInWater = 0;
  float mDyingEffectTime = 0.0f;
  bool mDeathEffectDone = false;
  float mDyingTime = 0.0f;
  mutable VekVector3 mCameraBoneRest{-66.6f, 66.6f, -66.6f};  // recorded by the first camera set-up
  VekVector3 mGroundVelocity{0.0f, 0.0f, 0.0f};
  PostCollision mPostCollision;
  float mWaterTimer;
  float mLastSpeed = 0.0f;
  VekVector3 mLookDirection{0.0f, 0.0f, 1.0f};
  VekVector3 mEyePoint{0.0f, 0.0f, 0.0f};
  VekVector3 mAimPoint{0.0f, 0.0f, 0.0f};
};
