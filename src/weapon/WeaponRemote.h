#pragma once
// WeaponRemote: a dispenser that releases one remote-controlled unit at a time. Its owner takes
// control of the unit on release (EnterOnRelease) or by pressing fire again, and the reload
// input makes the unit self-destruct (AllowSelfDestruct). While the unit lives the weapon
// releases no other; destroying the weapon destroys the unit. Network clients neither release,
// enter nor destroy units: the host does and the state replicates. Main thread only.

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "weapon/WeaponDispenser.h"

class WeaponRemoteClass : public WeaponDispenserClass {
 public:
  static constexpr uint32_t rttiHashWeaponRemoteClass = VekHash("WeaponRemoteClass").Get();
  static constexpr uint32_t kEnterOnRelease = 0xc43b77dd;
  static constexpr uint32_t kAllowSelfDestruct = 0xed422f60;

  explicit WeaponRemoteClass(uint32_t typeId);
  WeaponRemoteClass(WeaponRemoteClass* base, uint32_t typeId);

  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponRemoteClass || WeaponDispenserClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponRemoteClass; }
  const char* GetDerivedRttiName() const override { return "WeaponRemoteClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  bool enterOnRelease = false;
  bool allowSelfDestruct = true;
};

class WeaponRemote : public WeaponDispenser {
 public:
  static constexpr uint32_t rttiHashWeaponRemote = VekHash("WeaponRemote").Get();

  WeaponRemote(WeaponRemoteClass* definition, const WeaponDesc& desc)
      : WeaponDispenser(definition, desc) {}
  // Kills a unit that is still out.
  ~WeaponRemote() override;

  // Fire enters a released unit, reload destroys it (host only); then the dispenser's update.
  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponRemote || WeaponDispenser::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponRemote; }
  const char* GetDerivedRttiName() const override { return "WeaponRemote"; }
  // The dispenser's drop; the unit becomes this weapon's, entered at once with EnterOnRelease.
  Entity* Fire() override;
  // The released unit, or null.
  GameObject* GetRemote();

 protected:
  bool CheckFire() override;
  bool CheckCharge() override;
  // The dispenser's fields, then the released unit by its net slot.
  void NetFields(NetFieldIo& io) override;

 private:
  WeaponRemoteClass* RemoteClass() const { return static_cast<WeaponRemoteClass*>(mFirstClass); }
  void EnterUnit();

  VekHandle<GameObject> mRemote;
};
