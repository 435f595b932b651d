#pragma once
// SoldierAnimView: what soldier animation reads of a soldier, read only. The soldier
// implements it; tests implement it with plain fields. Interface previews have no soldier and
// pass none.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class Controllable;
class SoldierAnimatorLowRes;
class ZephyrSkeletonShared;

class SoldierAnimView {
 public:
  virtual ~SoldierAnimView() = default;

  // Soldier state (0 stand, 1 crouch, 2 prone, 3 dead, ... 13 riding with a free upper body)
  // and the seconds spent in it.
  virtual int GetState() const = 0;
  virtual float GetStateTime() const = 0;
  virtual const VekMatrix& GetMatrix() const = 0;
  // World velocity in units per second.
  virtual VekVector3 GetVelocity() const = 0;
  // VekTEMPHash of the pilot pose clip while riding, 0 for none.
  virtual uint32_t GetPilotPose() const = 0;
  // The vehicle or seat the soldier occupies, or null.
  virtual const Controllable* GetRiddenControllable() const = 0;
  // A camera follows the soldier in first-person view and its player has a local controller.
  virtual bool IsFirstPersonTracked() const = 0;
  // The soldier type's low-detail skeleton (null: the first set's).
  virtual const ZephyrSkeletonShared* GetLowResSkeleton() const = 0;
  // The low-detail animator the soldier was last drawn with, or null.
  virtual const SoldierAnimatorLowRes* GetLastLowResAnimator() const = 0;
};
