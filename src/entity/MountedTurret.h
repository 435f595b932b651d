#pragma once
// MountedTurret: a gun position on a vehicle or an armed building: a rotating part of the
// owner's model with up to four weapons and their aimers, which a soldier or an AI controller
// operates. Like a passenger seat it is a position of its own (a Controllable, a turn task at
// priority -20 minus the depth of its bone, a camera target) with three sound slots and a
// second task after collision. The owner builds it (from the "MountedTurret" pool) from a
// turret definition, calls Init after its own, switches its tasks with its physics, kills it
// with itself and destroys it with its weapons and aimers.
//
// Each turn (MountedTurretUpdate.cpp) it decides the pilot's exit and position change, passes
// squad orders on, switches weapons, turns with acceleration within its limits, writes its
// bone into the owner's pose (the pose lends the bone this turret's matrix), seats the pilot,
// finds the aim point for its aimers, keeps automatic weapons firing and drives its turning and
// occupancy sounds. Angles: yaw 0 and pitch 0 look along the owner's Z axis; the direction of
// yaw y and pitch p is (sin y cos p, -sin p, cos y cos p) in the pivot frame. Main thread only.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/Controllable.h"
#include "entity/Entity.h"
#include "sound/GameSoundControllable.h"
#include "view/Trackable.h"

class Aimer;
class CameraTrackSetting;
class GameObject;
class GameSound;
class MountedTurretClass;
class NetFieldIo;
class NetPktGroup;
class VuvPose;
class Weapon;

class MountedTurret : public EntityEx, public Controllable, public Thread, public Trackable {
 public:
  static constexpr uint32_t rttiHashMountedTurret = VekHash("MountedTurret").Get();
  static constexpr int kMaxWeapons = 4;
  static constexpr int kPriority = -20;
  static constexpr int kPostCollisionPriority = -15;
  static constexpr float kAimDistance = 512.0f;     // metres ahead without a target
  static constexpr int32_t kPlayerAimMask = 0x4e;
  static constexpr float kHiddenDepth = -1000.0f;   // where a first-person zoom hides the bone
  static MemoryPool sMemoryPool;
  // A full pool lends a block of the current heap.
  static void* operator new(size_t size);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  // A turning or ambient sound: the voice, the pitch and gain it started with, and the pitch
  // and gain its voice plays at (handed to the voice as they change).
  struct SoundSlot {
    GameSoundControllable voice;
    float pitch = 0.0f;
    float gain = 0.0f;
    float voicePitch = 1.0f;
    float voiceGain = 0.0f;
  };

  // The task after collision: it keeps a turret's soldier drawn where he sits.
  class PostCollision : public Thread {
   public:
    explicit PostCollision(MountedTurret* turret) : mTurret(turret) {}
    bool Update(float dt) override;

   private:
    MountedTurret* mTurret;
  };

  // owner: the vehicle or building; definition: the turret definition; pose: the owner's pose
  // (may be null). Builds the sections' aimers and weapons and announces the owner to the AI.
  MountedTurret(GameObject* owner, MountedTurretClass* definition, VuvPose* pose);
  ~MountedTurret() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashMountedTurret || EntityEx::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashMountedTurret; }
  const char* GetDerivedRttiName() const override { return "MountedTurret"; }
  // Every weapon's Init, then every weapon's Select.
  void Init() override;
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  GameObject* GetGameObject() override { return mOwner; }
  const GameObject* GetGameObject() const override { return mOwner; }

  void ActivatePhysics();
  void DeactivatePhysics();
  // The owner died: the local player's first person ends, the turning sounds stop, then the
  // pilot relation ends.
  void Kill() override;
  // The turn task (MountedTurretUpdate.cpp); always true.
  bool Update(float dt) override;
  // The AI's step: firing and heading controls after the base step.
  bool UpdateIndirect(float dt) override;
  // A soldier pilot is drawn at his own matrix; always true.
  bool PostCollisionUpdate(float dt);

  const VekMatrix& GetMatrix() const override { return mMatrix; }
  Trackable* GetTrackable() override { return this; }
  // The position a camera follows is its own controllable (its mode, its reticule, its shakes).
  Controllable* GetControllable() override { return this; }
  const Controllable* GetControllable() const override { return this; }
  const ControllableClass* GetControllableClass() const override;
  ControllableClass* GetControllableClass() override;
  bool GetPilotPlace(VekMatrix& place) const override;
  float GetAimTurnRate() const override;
  int GetWeaponCount() const override;
  int GetWeaponIndex(int channel) const override;
  // Null outside 0..GetWeaponCount() - 1.
  Weapon* GetWeaponPtr(int index) const override;
  Aimer* GetAimer(int index) const override;
  void SetWeaponIndex(int index, int channel) override;
  int GetPilotDeathType() override;
  void GetPitchYawLimits(float& pitchMin, float& pitchMax, float& yawMin,
                         float& yawMax) const override;
  void SetupController() override;
  int GetFirstPersonMode() const override;
  // False for the turret's own player while he looks through a first-person zoom in his own
  // viewport; otherwise as any camera target.
  bool RenderTrackable(unsigned int player) const override;

  // Camera operations.
  void SetupCameraTrackMatrix(VekMatrix& out, float dt) const override;
  void SetupCameraZoomFactor(float& zoom) const override;
  void SetupCameraFOV(float& fov) const override;
  void SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const override;
  const CameraTrackSetting* GetCameraTrackSettings() const override;

  // Writes the turret's bone into the pose the owner draws (worldToModel: the owner's inverse
  // matrix), or hides the turret from its own first-person zoom.
  void Render(const VekMatrix& matrix, const VekMatrix& worldToModel, VuvPose& pose,
              unsigned int flags);

  // One turning sound: old and new angle (radians x 1000), speed and its maximum, the lowest
  // pitch factor, position and velocity; then the occupancy sounds.
  void UpdateSound(int oldAngle, int newAngle, float speed, float maxSpeed, float minPitch,
                   const VekVector3* position, const VekVector3* velocity,
                   const GameSound& sound, SoundSlot& slot);

  float GetYaw() const { return mYaw; }
  float GetPitch() const { return mPitch; }
  float GetYawVel() const { return mYawVel; }
  float GetPitchVel() const { return mPitchVel; }
  void SetAngles(float pitch, float yaw) {
    mPitch = pitch;
    mYaw = yaw;
  }
  const VekMatrix& GetBoneMatrix() const { return mBoneMatrix; }
  const VekVector3& GetEyePoint() const { return mEyePoint; }
  const VekVector3& GetForward() const { return mForward; }
  bool GetSeatEyeDirection(VekVector3& direction) const override {
    direction = mForward;
    return true;
  }
  const VekVector3& GetAimPoint() const { return mAimPoint; }
  const SoundSlot& GetPitchSound() const { return mPitchSound; }
  const SoundSlot& GetYawSound() const { return mYawSound; }
  const SoundSlot& GetAmbientSound() const { return mAmbientSound; }
  const MountedTurretClass* GetClass() const { return mClass; }
  // The turret's state in its owner's record (MountedTurretNet.cpp): controls, aim direction,
  // angles and rates, and the player fields. The reader rebuilds the aim matrix from the
  // received direction on the pivot, carried into the world by the owner's matrix.
  void Write(NetPktGroup& group);
  void Read(NetPktGroup& group);
  void NetFields(NetFieldIo& io);
  // The aim matrix looking along the direction from the pivot (kept when the direction is
  // none or lies along the pivot's up axis).
  void AimAlong(const VekVector3& direction);

 private:
  bool OwnerAlive() const;
  // The local player's first-person view index, or -1.
  int LocalFirstPersonView() const;
  // The pivot frame's position and up axis, moved by the parent bone when the pose has it.
  void Pivot(VekVector3& position, VekVector3& up) const;
  // Lends the bone matrix to the pose, or copies it into the pose's entry for the bone.
  void WriteBone(VuvPose& pose) const;
  // Update steps (MountedTurretUpdate.cpp).
  void SwitchWeapons();
  float Turn(float dt);  // returns the yaw rate used
  void PlaceBoneAndMatrix(const VekVector3& pivot, const VekVector3& up);
  void AnimatePilot(float dt, float yawRate);
  void FindAimPoint();
  void AutoFire();

  VekMatrix mMatrix;      // world; its Z axis is the aim direction
  VekMatrix mBoneMatrix;  // the turret bone in the owner's model space
  Aimer* mAimers[kMaxWeapons] = {};
  Weapon* mWeapons[kMaxWeapons] = {};
  int mChannelWeapon[kChannelCount] = {-1, -1};
  float mPitch = 0.0f;     // radians
  float mPitchVel = 0.0f;  // radians per second
  float mYaw = 0.0f;
  float mYawVel = 0.0f;
  GameObject* mOwner;
  MountedTurretClass* mClass;
  VuvPose* mPose;
  SoundSlot mPitchSound;
  SoundSlot mYawSound;
  VekVector3 mSoundPos{0.0f, 0.0f, 0.0f};
  SoundSlot mAmbientSound;
  Controllable* mLastPilot = nullptr;
  PostCollision mPostCollision;
  VekVector3 mEyePoint{0.0f, 0.0f, 0.0f};
  VekVector3 mForward{0.0f, 0.0f, 1.0f};
  VekVector3 mAimPoint{0.0f, 0.0f, 0.0f};
};
