#pragma once
// OrdnanceShell: a bullet under gravity that is slowed and sinks in water; the base of grenades
// and of the sticky kinds. Its path curves, so it predicts no static hit: the per-turn ray tests
// terrain and static objects too. OrdnanceShellClass is its definition, made for the base name
// "shell".

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/OrdnanceBullet.h"

class OrdnanceShellClass : public OrdnanceBulletClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceShellClass = VekHash("OrdnanceShellClass").Get();
  static constexpr float kNormalGravity = -9.8f;

  // The root "shell" definition: life 3 s, speed 35, no static-hit prediction.
  explicit OrdnanceShellClass(uint32_t typeId);
  OrdnanceShellClass(OrdnanceShellClass* base, uint32_t typeId);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceShellClass || OrdnanceBulletClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceShellClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceShellClass"; }
  // Gravity: the value in units of normal gravity.
  void SetProperty(uint32_t hash, const char* value) override;
  float GetGravity() const override { return gravity; }

  float gravity = kNormalGravity;  // vertical acceleration, metres per second squared
};

class OrdnanceShell : public OrdnanceBullet {
 public:
  static constexpr uint32_t rttiHashOrdnanceShell = VekHash("OrdnanceShell").Get();
  // Under water the velocity decays toward a slow sinking at this rate (per second).
  static constexpr float kWaterDrag = 0.7f;
  static constexpr float kSinkSpeed = 0.5f;

  OrdnanceShell(OrdnanceShellClass* definition, const OrdnanceDesc& desc);

  // Gravity or water drag, then the bullet's flight.
  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override { return hash == rttiHashOrdnanceShell || OrdnanceBullet::IsRtti(hash); }
  float GetGravity() const { return mGravity; }

 protected:
  float mGravity;  // the definition's, blended between charge levels
};
