/*
 * Reads the weapon keys of a vehicle definition into parallel arrays indexed by section. The
 * section key moves the caller's cursor, and the keys after it apply to that section until the
 * next one. Each reader's answer tells the caller whether to offer the key elsewhere.
 */
#include "vehicle/detail/VehicleWeaponSections.h"

#include <cstdio>
#include <cstdlib>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekNumberText.h"
#include "weapon/WeaponClass.h"

VehicleWeaponSections::VehicleWeaponSections() = default;

void VehicleWeaponSections::CopyFrom(const VehicleWeaponSections& base) {
  for (int i = 0; i < kSections; ++i) {
    aimers[i].CopyFrom(base.aimers[i]);
    weaponClass[i] = base.weaponClass[i];
    weaponAmmo[i] = base.weaponAmmo[i];
    weaponChannel[i] = base.weaponChannel[i];
  }
  numWeapons = base.numWeapons;
}

bool VehicleWeaponSections::Refuse(Cursor& cursor) {
  if (!cursor.warned) {
    VEK_WARN("vehicle: weapon section %d is not 1 to 4; its keys are ignored", cursor.section + 1);
    cursor.warned = true;
  }
  // Answers true so that the ignored key does not fall through to later readers.
  return true;
}

bool VehicleWeaponSections::SetProperty(uint32_t hash, const char* value, Cursor& cursor) {
  switch (hash) {
    case kWeaponSection:
      // "3" gives index 2; text without a number gives -1, which is refused.
      cursor.section = std::atoi(value) - 1;
      cursor.warned = false;
      return true;
    case kWeapon:
    case kWeaponName:
      if (!cursor.Valid()) return Refuse(cursor);
      weaponClass[cursor.section] = WeaponClass::Find(VekHash(value).Get());
      // Naming only section 3 makes the count 3, so lower sections may lack a class.
      if (numWeapons < cursor.section + 1) numWeapons = cursor.section + 1;
      return true;
    case kWeaponAmmo: {
      if (!cursor.Valid()) return Refuse(cursor);
      int32_t& ammo = weaponAmmo[cursor.section];
      vek_text::SetInt(value, ammo);
      if (ammo <= 0) ammo = kUnlimitedAmmo;
      return true;
    }
    case kWeaponChannel: {
      if (!cursor.Valid()) return Refuse(cursor);
      int n = 0;
      if (vek_text::SetInt(value, n)) weaponChannel[cursor.section] = n;
      return true;
    }
    default:
      return false;
  }
}

bool VehicleWeaponSections::SetAimerProperty(uint32_t hash, const char* value, Cursor& cursor,
                                             const VuvModel* model) {
  // Unlike the weapon keys, an aimer key without a valid section is passed on.
  if (!cursor.Valid()) return false;
  return aimers[cursor.section].SetProperty(hash, value, model);
}
