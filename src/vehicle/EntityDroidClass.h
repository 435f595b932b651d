#pragma once
// EntityDroidClass: the definition of a remote droid type: a small armed machine on one
// collision sphere that a soldier drives from a distance, a player drives like a vehicle, or
// an AI unit drives. It either hovers on a damped spring (HoverHeight above 0) or rolls on the
// ground. The root "droid" is made first of the vehicle roots each game state; its pool
// ("EntityDroid") is the only vehicle pool with a default count (16).
//
// Weapon keys address the section of the last WeaponSection (both constructors reset it). A
// droid model without collision bodies gets one sphere "main_body" of its render model's
// bounding sphere (made in the state's heap; ReleaseBodies frees it with the definitions).
// Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/ControllableClass.h"
#include "entity/EntityGeometryClass.h"
#include "sound/GameSound.h"
#include "vehicle/detail/VehicleWeaponSections.h"
#include "view/CameraTrackSetting.h"

class ExplosionClass;
class VuvModel;

class EntityDroidClass : public EntityGeometryClass {
 public:
  static constexpr uint32_t rttiHashEntityDroidClass = VekHash("EntityDroidClass").Get();
  static constexpr uint32_t kHoverHeight = 0x4f358485;
  static constexpr uint32_t kLoopSound1 = 0x65a920ba;
  static constexpr uint32_t kLoopSound2 = 0x9a108b4a;

  explicit EntityDroidClass(uint32_t typeId);
  EntityDroidClass(EntityDroidClass* base, uint32_t typeId);
  ~EntityDroidClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityDroidClass || EntityGeometryClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityDroidClass; }
  const char* GetDerivedRttiName() const override { return "EntityDroidClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A droid from the "EntityDroid" pool (null when it is full), with its controller.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;
  int GetWeaponCount() const override { return mWeapons.numWeapons; }
  WeaponClass* GetWeaponClass(int i) const override {
    return i >= 0 && i < VehicleWeaponSections::kSections ? mWeapons.weaponClass[i] : nullptr;
  }
  const VuvModel* GetRenderModel() const;

  static void ResetReadingState();
  // Frees the "main_body" spheres the droid definitions made (the game state's end).
  static void ReleaseBodies();

  ControllableClass mControllableClass;
  float mHoverHeight = 0.0f;     // above 0: the hover model
  float mGravityScale = 1.0f;
  float mHoverSpring = 5.0f;
  float mHoverDamping = 2.0f;
  float mAcceleration = 70.0f;
  float mMaxSpeed = 9.0f;
  float mMaxStrafe = 7.0f;
  float mTurnRate = 2.0f;
  float mAimTurnRate = 0.5f;
  float mAimPitchMin = -1.0f;
  float mAimPitchMax = 1.0f;
  float mRightingRate = 0.0f;    // no key sets it: the droid only turns about its up axis
  VekVector3 mCollisionThreshold{7.5f, 2.5f, 0.0f};
  VekVector3 mCollisionDamage{1.0f, 0.0f, 0.0f};
  float mCollisionInflict = 1.0f;
  VehicleWeaponSections mWeapons;
  float mSoundRadiusFactor = 2.0f;
  CameraTrackSetting mCameraTrack;
  ExplosionClass* mDeathExplosion = nullptr;
  GameSound mLoopSound1;
  GameSound mLoopSound2;

 private:
  bool SetOwnProperty(uint32_t hash, const char* value);
  void SetGeometry(const char* value);

  static VehicleWeaponSections::Cursor sWeaponCursor;
};
