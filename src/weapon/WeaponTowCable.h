#pragma once
// WeaponTowCable: a flyer's tow-cable launcher, a cannon that holds at most one cable at a time
// (it does not fire while its cable is out). Its sounds mark a cable going out and the
// launcher losing it. WeaponTowCableClass is the definition, root of "towcableweapon".

#include <cstdint>

#include "core/VekHash.h"
#include "sound/GameSound.h"
#include "weapon/WeaponCannon.h"

class Ordnance;

class WeaponTowCableClass : public WeaponCannonClass {
 public:
  static constexpr uint32_t rttiHashWeaponTowCableClass = VekHash("WeaponTowCableClass").Get();

  explicit WeaponTowCableClass(uint32_t typeId);
  WeaponTowCableClass(WeaponTowCableClass* base, uint32_t typeId);

  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponTowCableClass || WeaponCannonClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponTowCableClass; }
  const char* GetDerivedRttiName() const override { return "WeaponTowCableClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  GameSound fireSound;     // a cable goes out
  GameSound releaseSound;  // the launcher loses its cable
};

class WeaponTowCable : public WeaponCannon {
 public:
  static constexpr uint32_t rttiHashWeaponTowCable = VekHash("WeaponTowCable").Get();

  WeaponTowCable(WeaponTowCableClass* definition, const WeaponDesc& desc);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponTowCable || WeaponCannon::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponTowCable; }
  const char* GetDerivedRttiName() const override { return "WeaponTowCable"; }

  // A change between having a cable and not plays the fire or release sound; otherwise
  // nothing changes.
  void SetOrdnance(Ordnance* ordnance) override;
  // In a client world only: takes the weapon's cable away (the host's event decides).
  void KillMyCable();
  bool HasOrdnance() const { return mCable != nullptr; }
  Ordnance* GetCable() const { return mCable; }

 protected:
  bool CheckFire() override;
  // The cannon's shot; the launcher is handed only a cable (a client world's own cable is
  // marked as such), and anything else flies without it.
  Ordnance* CreateOrdnance(OrdnanceDesc& desc) override;

 private:
  Ordnance* mCable = nullptr;
  bool mHasCable = false;
};
