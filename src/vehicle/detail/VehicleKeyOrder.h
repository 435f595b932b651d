#pragma once
// The order in which every drivable vehicle kind's definition takes its keys: the section key
// opens a turret section (creating that turret's definition the first time, which closes the
// passenger-seat section); an open turret section takes its turret's keys first; then the
// weapon sections, the kind's own keys, an open passenger-seat section, the engine and music
// sounds, the aimers, the camera, the controls, and last the geometry part. The kinds differ
// only in their section key and their own keys, so one routine serves them all.

#include <cstdint>
#include <new>

#include "core/VekHash.h"
#include "entity/EntityGeometryClass.h"
#include "entity/MountedTurretClass.h"
#include "entity/PassengerSlotClass.h"
#include "vehicle/detail/VehicleDefinitionReading.h"
#include "vehicle/detail/VehicleWeaponSections.h"

namespace vehicle_detail {

// What a definition reader remembers between keys.
struct VehicleKeyState {
  int& turretSection;                        // -1: none open
  bool& passengerSection;                    // the passenger-seat section is open
  VehicleWeaponSections::Cursor& weaponCursor;
};

// `own(hash, value)` reads the kind's own keys and answers whether it took the key.
template <class Definition, class Own>
void SetVehicleProperty(Definition& d, uint32_t sectionKey, uint32_t hash, const char* value,
                        VehicleKeyState state, Own&& own) {
  if (!value) return;
  if (hash == sectionKey) {
    state.turretSection = TurretSectionOf(VekHash(value).Get());
    if (state.turretSection >= 0 && !d.mTurretClass[state.turretSection]) {
      state.passengerSection = false;
      d.mTurretClass[state.turretSection] = new (std::nothrow) MountedTurretClass(d.GetTypeId());
    }
    return;
  }
  const auto* model = d.GetRenderModel();
  const int section = state.turretSection;
  if (section >= 0 && d.mTurretClass[section] && d.mTurretClass[section]->SetProperty(hash, value, model)) {
    return;
  }
  if (d.mWeapons.SetProperty(hash, value, state.weaponCursor)) return;
  if (own(hash, value)) return;
  if (d.mPassengerSlotClass && state.passengerSection &&
      d.mPassengerSlotClass->SetProperty(hash, value, model)) {
    return;
  }
  if (d.mVehicleEngineClass.SetProperty(hash, value)) return;
  if (d.mVehicleMusicClass.SetProperty(hash, value)) return;
  if (d.mWeapons.SetAimerProperty(hash, value, state.weaponCursor, model)) return;
  if (d.mCameraTrack.SetProperty(hash, value)) return;
  if (d.mControllableClass.SetProperty(hash, value, model)) return;
  d.EntityGeometryClass::SetProperty(hash, value);
}

}  // namespace vehicle_detail
