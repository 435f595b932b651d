#pragma once
// EntityDroid: a remote droid in the world: a small armed machine on one collision sphere
// (radius 1.5, bounds 2.5) that a soldier drives from a distance (his EnterRemote), a player
// drives like a vehicle, or an AI unit drives. It hovers on a damped spring or rolls on the
// ground (Move), turns about its own up axis, looks up and down with its own pitch and loops
// two sounds while it exists. It has no post-collision task, no skeleton and no seats besides
// its driver's.
//
// A killed droid makes its death explosion at its next update, leaves the collision manager
// and the scene and is deleted (back to the "EntityDroid" pool); a client world keeps it until
// the host removes it and explodes it once. One that falls out of the world vanishes without
// an explosion. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/Controllable.h"
#include "entity/EntityGeometry.h"
#include "sound/GameSoundControllable.h"
#include "vehicle/EntityDroidClass.h"
#include "vehicle/VehicleEntity.h"
#include "view/Trackable.h"

class NetFieldIo;

class EntityDroid : public VehicleEntity<EntityDroidClass> {
 public:
  static constexpr uint32_t rttiHashEntityDroid = VekHash("EntityDroid").Get();
  static constexpr int kUpdatePriority = 0;
  static constexpr int kAxisThrust = 0, kAxisStrafe = 1, kAxisTurn = 2, kAxisPitch = 3;
  static constexpr float kFallOutHeight = -500.0f;
  static constexpr float kSphereRadius = 1.5f;
  static constexpr float kBoundsExtent = 2.5f;
  static constexpr float kGravity = 9.8f;
  static constexpr float kCrushDepth = 5.0f;

  EntityDroid(EntityDroidClass* definition, const EntityDesc& desc);
  ~EntityDroid() override;
  static void operator delete(void* block);

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashEntityDroid || EntityGeometry::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityDroid; }
  const char* GetDerivedRttiName() const override { return "EntityDroid"; }
  int GetEntityType() const override { return 6; }

  float GetMaxStrafe() const override { return mDroidClass->mMaxStrafe; }
  // Of the vehicles only the droid has target information: its controllable's.
  const TargetInfo* GetTargetInfo() const override { return this; }
  float GetAimTurnRate() const override { return mDroidClass->mAimTurnRate; }
  // The collision step sweeps the droid in steps of half this (0.15 m).
  float GetSmallestCollisionDim() const override { return 0.3f; }
  // The definition's factor times the speed, 0 to 50.
  float GetSoundRadius() const override;
  EntityDroidClass* GetDroidClass() const { return mDroidClass; }
  float GetAimPitch() const { return mAimPitch; }
  float GetGroundContact() const { return mGroundContact; }
  void SetGroundContact(float contact) { mGroundContact = contact; }
  const VekVector3& GetGroundNormal() const { return mGroundNormal; }
  const VekVector3& GetLookDirection() const { return mLookDirection; }
  const VekVector3& GetEyePoint() const { return mEyePoint; }
  const VekVector3& GetAimPoint() const { return mAimPoint; }
  int GetExplosionCount() const { return mExplosions; }
  bool IsLoopSoundPlaying(int i) const { return (i == 0 ? mLoopSoundHandle1 : mLoopSoundHandle2).IsPlaying(); }

  // --- Lifecycle ----------------------------------------------------------------------------
  // The main task at 0 and the aimers (which stay active when deactivated).
  void ActivatePhysics() override;
  void DeactivatePhysics() override;
  void Init() override;
  // Clears the alive flag, leaves a local first person and stops both sounds.
  void Kill() override;
  // A player's controller and camera; a piloted droid of no player an AI droid controller.
  void SetupController() override;

  // --- The turn -----------------------------------------------------------------------------
  bool Update(float dt) override;
  bool UpdateIndirect(float dt) override;
  // One turn of movement with the inputs (-1 to 1).
  void Move(float dt, float thrust, float strafe, float turn);
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other, Restrictor* restrictor) override;
  // The sphere's radius 1.5 and bounds 2.5 from its centre, whatever the model.
  void RecalculateAABB() override;
  void ApplyRadiusPush(const VekVector3& centre, float inner, float outer, float push) override;

  // --- Network state (EntityDroidNet.cpp) ---------------------------------------------------
  // The droid's record (the baseline is not used): motion, aim pitch, activity, teams in 3
  // bits, controls, health, seat pilots and the player fields; the reader starts and stops the
  // copy's task with the host's.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
  void NetFields(NetFieldIo& io);
  void AddSends(void (*callback)(GameObject*, int), int position) override;

  // --- Drawing and cameras ------------------------------------------------------------------
  void Render(uint8_t level, float alpha, uint32_t flags) override;
  bool RenderTrackable(unsigned int player) const override;
  // The definition's view mode: 2 always first person, 1 never, other values the player's wish.
  int GetFirstPersonMode() const override { return mDroidClass->mControllableClass.integer1; }
  void SetupCameraTrackMatrix(VekMatrix& camera, float dt) const override;
  void SetupCameraZoomFactor(float& zoom) const override;
  void SetupCameraFOV(float& fov) const override;
  // Whether the last Render drew a stencil shadow, a drop shadow, and its shadow length.
  bool DrewStencilShadow() const { return mDrewStencil; }
  bool DrewDropShadow() const { return mDrewDrop; }

 private:
  bool HumanDriver() const { return GetPlayerIndex() >= 0; }
  bool FirstPersonTest() const;
  Weapon* Primary() const { return GetWeaponPtr(GetWeaponIndex(0)); }

  EntityDroidClass* mDroidClass;
  VekVector3 mGroundNormal{0.0f, 1.0f, 0.0f};
  float mAimPitch = 0.0f;
  float mGroundContact = 1.0f;
  GameSoundControllable mLoopSoundHandle1;
  GameSoundControllable mLoopSoundHandle2;
  VekVector3 mLookDirection{0.0f, 0.0f, 1.0f};
  VekVector3 mEyePoint{0.0f, 0.0f, 0.0f};
  VekVector3 mAimPoint{0.0f, 0.0f, 0.0f};
  bool mExploded = false;  // a client world's wreck explodes once
  int mExplosions = 0;
  bool mDrewStencil = false;
  bool mDrewDrop = false;
};
