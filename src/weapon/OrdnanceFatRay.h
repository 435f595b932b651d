#pragma once
// OrdnanceFatRay: a slow bullet with a radius. Every turn it damages and pushes the soldiers,
// attached objects and shields within its radius of the segment it flew, less with every object
// touched and with the distance from its axis, and never stops at them; its life and its
// predicted static hit end it as a bullet's do. OrdnanceFatRayClass is its definition, made for
// the base name "fatray".

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/OrdnanceBullet.h"

class OrdnanceFatRayClass : public OrdnanceBulletClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceFatRayClass = VekHash("OrdnanceFatRayClass").Get();

  // The root "fatray" definition: life 3 s, speed 35.
  explicit OrdnanceFatRayClass(uint32_t typeId);
  OrdnanceFatRayClass(OrdnanceFatRayClass* base, uint32_t typeId);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceFatRayClass || OrdnanceBulletClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceFatRayClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceFatRayClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  float maxDamage = 20.0f;
  float minDamage = 10.0f;  // at no charge, and the floor of the falling damage
  float damageLossPerObject = 5.0f;
  float maxPush = 15.0f;
  float minPush = 5.0f;
  float pushLossPerObject = 3.0f;
  float rayRadius = 3.0f;  // metres
};

class OrdnanceFatRay : public OrdnanceBullet {
 public:
  static constexpr uint32_t rttiHashOrdnanceFatRay = VekHash("OrdnanceFatRay").Get();
  static constexpr int kMaxObjects = 32;
  // Soldiers, attached objects, shields.
  static constexpr int32_t kTouchMask = 0x812;

  OrdnanceFatRay(OrdnanceFatRayClass* definition, const OrdnanceDesc& desc);

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashOrdnanceFatRay || OrdnanceBullet::IsRtti(hash); }
  // Touches everything near the segment flown; always true.
  bool CheckCollision() override;

  float GetDamageLeft() const { return mDamageLeft; }
  float GetPushLeft() const { return mPushLeft; }

 private:
  const OrdnanceFatRayClass* FatRay() const { return static_cast<const OrdnanceFatRayClass*>(mClass); }

  float mDamageLeft;
  float mPushLeft;
};
