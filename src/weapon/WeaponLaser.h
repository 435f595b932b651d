#pragma once
// WeaponLaser: fires a continuous beam for a set time, pauses, and fires again while the
// trigger is held. The beam is made of short ordnance segments, one per fire point for every
// step of beam time, each charged with the fraction of the beam it covers; ammunition and heat
// drain with beam time. WeaponLaserClass is its definition, made for the base name "laser".

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

class WeaponLaserClass : public WeaponClass {
 public:
  static constexpr uint32_t rttiHashWeaponLaserClass = VekHash("WeaponLaserClass").Get();

  explicit WeaponLaserClass(uint32_t typeId) : WeaponClass("WeaponLaserClass", typeId) {}
  WeaponLaserClass(WeaponLaserClass* base, uint32_t typeId);

  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override { return hash == rttiHashWeaponLaserClass || WeaponClass::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponLaserClass; }
  const char* GetDerivedRttiName() const override { return "WeaponLaserClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  float shotDelay = 1.0f;     // seconds of pause between beams
  float beamDuration = 0.5f;  // seconds of one beam; 0 or less: the laser never fires a segment
};

class WeaponLaser : public Weapon {
 public:
  static constexpr uint32_t rttiHashWeaponLaser = VekHash("WeaponLaser").Get();
  // Beams one update may start after the first: a beam and pause far shorter than a turn
  // (a damaged definition) would otherwise never use up the turn's time.
  static constexpr int kMaxBeamsPerUpdate = 256;

  WeaponLaser(WeaponLaserClass* definition, const WeaponDesc& desc) : Weapon(definition, desc) {}

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashWeaponLaser || Weapon::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponLaser; }
  const char* GetDerivedRttiName() const override { return "WeaponLaser"; }

  // One beam segment of step seconds from the current fire point; always true.
  bool Fire(float step);
  float GetBeamTimeLeft() const { return mBeamTimeLeft; }

 protected:
  void EnterFire() override;
  bool UpdateFire(float dt) override;
  void EnterEmpty() override;
  bool CheckFire() override;
  bool FireDone() override;
  // The beam time left.
  void NetFields(NetFieldIo& io) override;

 private:
  const WeaponLaserClass* Laser() const { return static_cast<const WeaponLaserClass*>(mCurClass); }
  // One step of beam time from every fire point of the aimer ring.
  void BeamStep(float step);

  float mBeamTimeLeft = 0.0f;  // seconds; 0 between beams
  bool mWarnedBeams = false;   // the warning about too many beams in one update was given
};
