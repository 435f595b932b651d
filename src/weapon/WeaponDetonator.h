#pragma once
// WeaponDetonator: a dispenser that places charges and sets them off with the weapon's reload
// input: every listed charge at once, or the oldest one only. Its root definition ("detonator")
// keeps three live charges per character. Charges are set off only outside client worlds (a
// client's copy of the weapon would reach the host world's objects). Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/WeaponDispenser.h"

class WeaponDetonatorClass : public WeaponDispenserClass {
 public:
  static constexpr uint32_t rttiHashWeaponDetonatorClass = VekHash("WeaponDetonatorClass").Get();
  static constexpr uint32_t kDetonateAll = 0x1c1b6976;
  static constexpr int kRootMaxItems = 3;

  explicit WeaponDetonatorClass(uint32_t typeId);
  WeaponDetonatorClass(WeaponDetonatorClass* base, uint32_t typeId);

  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponDetonatorClass || WeaponDispenserClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponDetonatorClass; }
  const char* GetDerivedRttiName() const override { return "WeaponDetonatorClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  bool detonateAll = true;  // the reload input sets off every charge; clear: the oldest only
};

class WeaponDetonator : public WeaponDispenser {
 public:
  static constexpr uint32_t rttiHashWeaponDetonator = VekHash("WeaponDetonator").Get();

  WeaponDetonator(WeaponDetonatorClass* definition, const WeaponDesc& desc)
      : WeaponDispenser(definition, desc) {}

  // The dispenser's update, then the reload input's press sets charges off.
  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponDetonator || WeaponDispenser::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponDetonator; }
  const char* GetDerivedRttiName() const override { return "WeaponDetonator"; }
};
