#pragma once
// WeaponCatapult: the weapon of an armed building with a throwing arm. Firing swings the arm
// bone of the building's pose from its rest angle to a release angle with constant angular
// acceleration, chosen so that the arm's tip reaches the ordnance's launch speed exactly at the
// release angle, where the shot leaves; reloading swings the arm back at constant speed. While
// loaded, the payload model is drawn at the arm's tip. On a mounted turret the release angle
// follows the turret's pitch (pitch + 90 degrees). Angles are radians about the arm bone's own
// X axis. Without a pivot (no building, or no arm bone in its pose) the arm does not move and
// nothing leaves. WeaponCatapultClass is the definition, root of "catapult". Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

class EntityBuildingArmed;
class VuvModel;
class VuvPose;

class WeaponCatapultClass : public WeaponClass {
 public:
  static constexpr uint32_t rttiHashWeaponCatapultClass = VekHash("WeaponCatapultClass").Get();
  static constexpr float kDefaultRestAngle = -0.5235988f;  // -30 degrees

  explicit WeaponCatapultClass(uint32_t typeId);
  WeaponCatapultClass(WeaponCatapultClass* base, uint32_t typeId);

  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponCatapultClass || WeaponClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponCatapultClass; }
  const char* GetDerivedRttiName() const override { return "WeaponCatapultClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  VuvModel* payloadModel = nullptr;  // drawn in the arm while loaded; null: none
  uint32_t armBone = 0;              // VekTEMPHash of the arm bone's name
  float restAngle = kDefaultRestAngle;
};

class WeaponCatapult : public Weapon {
 public:
  static constexpr uint32_t rttiHashWeaponCatapult = VekHash("WeaponCatapult").Get();

  WeaponCatapult(WeaponCatapultClass* definition, const WeaponDesc& desc);
  // Gives the building's pose its arm entry back.
  ~WeaponCatapult() override;

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashWeaponCatapult || Weapon::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponCatapult; }
  const char* GetDerivedRttiName() const override { return "WeaponCatapult"; }

  // Draws the payload at the arm's tip while loaded (with a pivot), then the weapon as any.
  void Render(const VekMatrix& matrix, VuvColor colour, uint32_t flags, bool last) override;
  // Files the arm, as it has swung, in a pose its building draws with (nothing without one).
  void SetupPose(VuvPose& pose);
  // The release: the payload leaves as the weapon's ordnance; always true.
  bool Fire();
  // Turns the arm bone to angle a about its X axis, keeping its translation.
  void SetArmAngle(float a);

  float GetAngle() const { return mAngle; }
  float GetAngularAccel() const { return mAngularAccel; }
  float GetAngularVel() const { return mAngularVel; }
  float GetEndAngle() const { return mEndAngle; }
  float GetStateTimeLimit() const { return mStateTimeLimit; }
  bool IsLoaded() const { return mLoaded; }

 protected:
  void EnterFire() override;
  bool UpdateFire(float dt) override;
  void EnterReload() override;
  bool UpdateReload(float dt) override;
  void ExitReload() override;
  bool CheckFire() override;
  bool FireDone() override { return mStateTimer >= mStateTimeLimit; }
  // Every shot is followed by a reload; a loaded arm has nothing to reload (the idle state
  // would otherwise fall into a reload every turn).
  bool CheckReload() override { return !mLoaded; }

 private:
  // The arm bone's matrix in the building's pose, or null.
  VekMatrix* ArmBone() const;
  // The building's own arm bone, filed in its pose; null without the bone.
  VekMatrix* OwnArm();
  // Turns a bone to angle a about its X axis, keeping its translation.
  static void TurnArm(VekMatrix& bone, float a);
  // The arm's pivot in the world and its radius to the fire point; false without a pivot.
  bool Pivot(VekVector3& pivot, float& radius) const;

  WeaponCatapultClass* mCatapultClass;
  float mStartAngle;
  float mEndAngle;
  float mAngularAccel = 0.0f;  // rad/s^2
  float mAngularVel = 0.0f;    // rad/s
  float mAngle;
  bool mLoaded = true;
  EntityBuildingArmed* mBuilding = nullptr;
  // The building's own arm bone, filed in its pose: the entry it replaced may be the model's
  // bind matrix, shared by every building of the model, which a swing must leave alone.
  VekMatrix mArm;
  const VekMatrix* mReplacedArm = nullptr;
};
