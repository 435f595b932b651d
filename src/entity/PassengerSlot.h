#pragma once
// PassengerSlot: a seat in a vehicle that a soldier occupies without driving or manning a gun.
// It is a position of its own: a Controllable that the soldier pilots (his inputs and camera go
// to the seat), a turn task at priority -20 and a camera target. The vehicle builds its seats
// (from the "PassengerSlot" pool), links them into its positions, switches their tasks with its
// physics, kills them when it dies and destroys them. While occupied the seat follows its
// attachment point, seats its pilot's animation, lets him leave or move, toggles his view,
// passes his squad orders on and resupplies him every interval. Main thread only.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/Controllable.h"
#include "entity/Entity.h"
#include "view/Trackable.h"

class CameraTrackSetting;
class GameObject;
class PassengerSlotClass;
class VuvPose;

class PassengerSlot : public EntityEx, public Controllable, public Thread, public Trackable {
 public:
  static constexpr uint32_t rttiHashPassengerSlot = VekHash("PassengerSlot").Get();
  static constexpr int kPriority = -20;
  static MemoryPool sMemoryPool;
  // A full pool lends a block of the current heap.
  static void* operator new(size_t size);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  // owner: the vehicle; definition: the seat definition; pose: the vehicle's pose (not used).
  PassengerSlot(GameObject* owner, PassengerSlotClass* definition, VuvPose* pose);
  ~PassengerSlot() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashPassengerSlot || EntityEx::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashPassengerSlot; }
  const char* GetDerivedRttiName() const override { return "PassengerSlot"; }
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  GameObject* GetGameObject() override { return mOwner; }
  const GameObject* GetGameObject() const override { return mOwner; }

  void ActivatePhysics() { ActivateThread(kPriority, kThreadTurnMain); }
  void DeactivatePhysics() { DeactivateThread(); }

  // The vehicle died: its player's first person ends, then the pilot relation.
  void Kill() override;
  // The turn task; always true.
  bool Update(float dt) override;
  bool UpdateIndirect(float dt) override;
  Trackable* GetTrackable() override { return this; }
  // The position a camera follows is its own controllable (its mode, its reticule, its shakes).
  Controllable* GetControllable() override { return this; }
  const Controllable* GetControllable() const override { return this; }
  const ControllableClass* GetControllableClass() const override;
  ControllableClass* GetControllableClass() override;
  bool GetPilotPlace(VekMatrix& place) const override;
  const VekMatrix& GetMatrix() const override { return mMatrix; }
  void SetupController() override;
  int GetFirstPersonMode() const override;

  // Camera operations: the view from the eye along the seat, the default field of view, no
  // zoom, and the definition's chase settings.
  void SetupCameraTrackMatrix(VekMatrix& out, float dt) const override;
  void SetupCameraZoomFactor(float& zoom) const override { zoom = 1.0f; }
  void SetupCameraFOV(float& fov) const override;
  const CameraTrackSetting* GetCameraTrackSettings() const override;

  float GetSupplyTimer() const { return mSupplyTimer; }
  const VekVector3& GetEyePoint() const { return mEyePoint; }
  const VekVector3& GetForward() const { return mForward; }
  bool GetSeatEyeDirection(VekVector3& direction) const override {
    direction = mForward;
    return true;
  }

 private:
  // The seat on its attachment point, the eye point and the forward vector.
  void Place();

  float mSupplyTimer = 0.0f;  // seconds toward the next supply
  GameObject* mOwner;
  VekMatrix mMatrix;
  PassengerSlotClass* mClass;
  VekVector3 mEyePoint{0.0f, 0.0f, 0.0f};
  VekVector3 mForward{0.0f, 0.0f, 1.0f};
};
