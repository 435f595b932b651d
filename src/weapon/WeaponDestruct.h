#pragma once
// WeaponDestruct: kills its own carrier after a countdown. One press starts the countdown (the
// charge state), which then runs to its end; at the end an orbital strike may be called down on
// the carrier (the fire state lasts while it rains), and then an explosion is made at the
// carrier and the carrier dies. WeaponDestructClass is its definition, made for the base name
// "destruct".

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "weapon/OrbitalStrike.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

class ExplosionClass;

class WeaponDestructClass : public WeaponClass {
 public:
  static constexpr uint32_t rttiHashWeaponDestructClass = VekHash("WeaponDestructClass").Get();

  // The root: the AI neither aims it at anything nor at any kind.
  explicit WeaponDestructClass(uint32_t typeId);
  WeaponDestructClass(WeaponDestructClass* base, uint32_t typeId);

  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponDestructClass || WeaponClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponDestructClass; }
  const char* GetDerivedRttiName() const override { return "WeaponDestructClass"; }
  // Its own keys, then the strike's, then the weapon's.
  void SetProperty(uint32_t hash, const char* value) override;

  OrbitalStrikeClass strike;  // no shots while its ordnance is unset
  float countdown = 0.0f;     // seconds
  ExplosionClass* explosion = nullptr;
};

class WeaponDestruct : public Weapon {
 public:
  static constexpr uint32_t rttiHashWeaponDestruct = VekHash("WeaponDestruct").Get();

  WeaponDestruct(WeaponDestructClass* definition, const WeaponDesc& desc) : Weapon(definition, desc) {}

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashWeaponDestruct || Weapon::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponDestruct; }
  const char* GetDerivedRttiName() const override { return "WeaponDestruct"; }
  // The strike in progress, or null.
  OrbitalStrike* GetStrike() { return mStrike.Get(); }

 protected:
  void EnterFire() override;
  void ExitFire() override;
  void EnterCharge() override;
  bool UpdateCharge(float dt) override;
  bool CheckCharge() override;
  bool CheckFire() override;
  bool FireDone() override;

 private:
  const WeaponDestructClass* Destruct() const { return static_cast<const WeaponDestructClass*>(mCurClass); }

  VekHandle<OrbitalStrike> mStrike;
};
