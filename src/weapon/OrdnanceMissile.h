#pragma once
// OrdnanceMissile: a bullet that turns toward its target with a turn rate that ramps up after
// launch, with an optional random waver; it keeps a homing sound while it flies at a target.
// A missile whose target is deleted keeps its last aim direction. OrdnanceMissileClass is its
// definition, made for the base name "missile"; its GetVelocity is so large that aiming code
// leads no target for missiles.

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "entity/GameObject.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "weapon/OrdnanceBullet.h"


class OrdnanceMissileClass : public OrdnanceBulletClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceMissileClass = VekHash("OrdnanceMissileClass").Get();
  static constexpr float kAimVelocity = 3.0e8f;

  // The root "missile" definition: life 3 s, speed 35, no model, no static-hit prediction.
  explicit OrdnanceMissileClass(uint32_t typeId);
  // Copies the four numbers; a derived type has no homing sound until it names one.
  OrdnanceMissileClass(OrdnanceMissileClass* base, uint32_t typeId);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceMissileClass || OrdnanceBulletClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceMissileClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceMissileClass"; }
  // HomingRampTime 0 means no ramp: the full turn rate from launch; a negative time never
  // ramps up.
  void SetProperty(uint32_t hash, const char* value) override;
  float GetVelocity() const override { return kAimVelocity; }

  float homingRampRate = 1.0f;  // 1 / seconds until full turning; 0: no ramp; below 0: none
  float turnRate = 1.0f;        // radians per second
  float waverRate = 0.0f;
  float waverTurn = 0.0f;
  GameSound homingSound;
};

class OrdnanceMissile : public OrdnanceBullet {
 public:
  static constexpr uint32_t rttiHashOrdnanceMissile = VekHash("OrdnanceMissile").Get();

  OrdnanceMissile(OrdnanceMissileClass* definition, const OrdnanceDesc& desc);
  ~OrdnanceMissile() override;

  // Homing ramp, turning, waver, then the bullet's flight.
  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceMissile || OrdnanceBullet::IsRtti(hash);
  }

  float GetHomingRamp() const { return mHomingRamp; }
  const VekVector3& GetAimDirection() const { return mAimDirection; }
  bool IsHomingSoundPlaying() const { return mHomingSoundPlayer.IsPlaying(); }
  // The target while it exists, and its body.
  GameObject* GetTarget() { return mTarget.Get(); }
  int GetTargetBody() const { return mTargetBody; }

 private:
  const OrdnanceMissileClass* Missile() const { return static_cast<const OrdnanceMissileClass*>(mClass); }
  const OrdnanceMissileClass* NextMissile() const {
    return static_cast<const OrdnanceMissileClass*>(mClass->GetNextCharge());
  }

  VekVector3 mAimDirection;  // unit
  VekHandle<GameObject> mTarget;
  int mTargetBody;
  float mHomingRamp = 0.0f;  // 0 at launch, up to 1
  float mWaverPhase1;
  float mWaverPhase2;
  GameSoundControllable mHomingSoundPlayer;
};
