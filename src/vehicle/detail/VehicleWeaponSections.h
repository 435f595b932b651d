#pragma once
// VehicleWeaponSections: the weapon table every vehicle definition carries: four sections, each
// with its aimer settings, weapon definition, ammunition and fire channel, and the number of
// sections in use. Each kind keeps its own section cursor (the section the next weapon keys
// apply to) and hands it to SetProperty, so the keys mean the same for all six kinds.
//
// A WeaponSection outside 1..4 addresses no section: the weapon, ammunition, channel and aimer
// keys after it are ignored, with one warning, until a valid WeaponSection.

#include <cstdint>

#include "weapon/Aimer.h"

class VuvModel;
class WeaponClass;

class VehicleWeaponSections {
 public:
  static constexpr int kSections = 4;
  static constexpr int32_t kUnlimitedAmmo = 2147483647;

  // Property keys.
  static constexpr uint32_t kWeaponSection = 0xd0329e80;
  static constexpr uint32_t kWeapon = 0x6f332041;
  static constexpr uint32_t kWeaponName = 0xfbf47dba;
  static constexpr uint32_t kWeaponAmmo = 0xdc19bd13;
  static constexpr uint32_t kWeaponChannel = 0x16472328;

  // The parse cursor of one kind: the 0-based section, and whether the bad section was
  // reported yet.
  struct Cursor {
    int section = 0;
    bool warned = false;
    void Reset() { *this = Cursor{}; }
    bool Valid() const { return section >= 0 && section < kSections; }
  };

  // Root settings: no weapons, unlimited ammunition, channels 0, 1, 2, 3.
  VehicleWeaponSections();
  VehicleWeaponSections(const VehicleWeaponSections&) = delete;
  VehicleWeaponSections& operator=(const VehicleWeaponSections&) = delete;
  // A derived definition's table: the base's weapons, ammunition, channels and count, and a
  // copy of each aimer definition whole (its joint's rest rotation and its chained aimers too).
  void CopyFrom(const VehicleWeaponSections& base);

  // The weapon keys: true when the key is one of them (also when a bad section made it
  // ignored).
  bool SetProperty(uint32_t hash, const char* value, Cursor& cursor);
  // The current section's aimer settings for a key no earlier part took (model: the
  // definition's render model, whose bones the aimer's nodes are found in; may be null);
  // false when the cursor is bad.
  bool SetAimerProperty(uint32_t hash, const char* value, Cursor& cursor, const VuvModel* model);

  AimerClass aimers[kSections];
  WeaponClass* weaponClass[kSections] = {};
  int32_t weaponAmmo[kSections] = {kUnlimitedAmmo, kUnlimitedAmmo, kUnlimitedAmmo, kUnlimitedAmmo};
  int32_t weaponChannel[kSections] = {0, 1, 2, 3};
  int32_t numWeapons = 0;

 private:
  static bool Refuse(Cursor& cursor);
};
