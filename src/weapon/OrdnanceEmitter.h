#pragma once
// OrdnanceEmitterClass: an ordnance definition whose Build makes no projectile. It resolves the
// whole shot at once: an effect at the muzzle, then the targets inside a cone in front of the
// shooter are struck nearest-first as a chain of lightning bolts, each hop weaker than the one
// before, with optional push; when nothing is struck one bolt goes straight ahead to the first
// obstacle. Build is called in every world that builds the shot and always returns null. Made
// for the base name "emitterordnance".

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/OrdnanceClass.h"

class SKEffectClass;

class OrdnanceEmitterClass : public OrdnanceClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceEmitterClass = VekHash("OrdnanceEmitterClass").Get();
  static constexpr int kMaxCandidates = 32;
  // Soldiers, attached objects and shields are struck; vehicles, statics and terrain block.
  static constexpr int32_t kTargetMask = 0x812;
  static constexpr int32_t kBlockMask = 0x4C;
  // After a later hop the next bolt forks from the same start with this probability.
  static constexpr float kForkChance = 0.3f;

  explicit OrdnanceEmitterClass(uint32_t typeId) : OrdnanceClass("OrdnanceEmitterClass", typeId) {}
  OrdnanceEmitterClass(OrdnanceEmitterClass* base, uint32_t typeId);

  OrdnanceClass* Derive(uint32_t typeId) override;
  // Resolves the shot; null always.
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceEmitterClass || OrdnanceClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceEmitterClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceEmitterClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  SKEffectClass* effect = nullptr;           // at the muzzle along the shot
  SKEffectClass* lightningEffect = nullptr;  // one bolt per hop
  uint32_t nameKey = 0;                      // kept and copied; the emitter does not use it
  float keptValue = 0.0f;                    // kept and copied; the emitter does not use it
  float minDamage = 0.0f;   // first hop at charge 0
  float maxDamage = 0.0f;   // first hop at charge 1
  float damageThreshold = 0.0f;
  float hopRange = 10.0f;   // metres along the axis from one target to the next
  float damageLossPerHop = 0.0f;
  float push = 0.0f;
  float coneRange = 10.0f;  // metres
  float coneSine = 0.5f;    // sine of half the cone angle
  float firstHitRadius = 1.5f;  // metres from the axis; 0: no test
  int maxTargets = 5;
};
