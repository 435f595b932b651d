#pragma once
// WeaponRepair: a tool that gives health and ammunition instead of firing ordnance. Each shot
// hands the amounts of the target's category to the weapon's lock target, or to its owner's
// own object when nothing is locked; it fires only while that target can take something, so
// the trigger does nothing at a full target. A shot delay of 0 or less makes it continuous
// (amounts per second of holding). The AI reads the two amount tables and the target-kind mask
// that the amount keys fill. WeaponRepairClass is the definition, root of "repair".

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/detail/PowerupAmounts.h"

class GameObject;

class WeaponRepairClass : public WeaponClass {
 public:
  static constexpr uint32_t rttiHashWeaponRepairClass = VekHash("WeaponRepairClass").Get();

  // Not single shot; aimed by the AI at neutrals and friends, at no kind until an amount key
  // names one.
  explicit WeaponRepairClass(uint32_t typeId);
  WeaponRepairClass(WeaponRepairClass* base, uint32_t typeId);

  WeaponClass* Derive(uint32_t typeId) override;
  // A repair tool from the weapon pool; null when every block is in use.
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponRepairClass || WeaponClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponRepairClass; }
  const char* GetDerivedRttiName() const override { return "WeaponRepairClass"; }
  // "ShotDelay" and the amount keys (a non-zero amount adds its categories to the target-kind
  // mask); the rest go to WeaponClass.
  void SetProperty(uint32_t hash, const char* value) override;

  float shotDelay = 0.125f;  // seconds; 0 or less: continuous
  weapon_detail::PowerupAmounts amounts;  // per shot, or per second when continuous
};

class WeaponRepair : public Weapon {
 public:
  // Shots one update may make after the first: a shot delay far shorter than a turn (a damaged
  // definition) would otherwise repeat until the target is full.
  static constexpr int kMaxShotsPerUpdate = 256;
  static constexpr uint32_t rttiHashWeaponRepair = VekHash("WeaponRepair").Get();

  WeaponRepair(WeaponRepairClass* definition, const WeaponDesc& desc);
  // Clears the status display's entry of a local player.
  ~WeaponRepair() override;

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashWeaponRepair || Weapon::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponRepair; }
  const char* GetDerivedRttiName() const override { return "WeaponRepair"; }
  // Whether the target (lock target, else the owner's object) would take something.
  bool IsLocked() const override;
  // A local player's status display shows the selected tool.
  void Select() override;
  void Deselect() override;

  // One transfer of scale shots' worth to the target; true when it gave something.
  bool Fire(float scale);

 protected:
  void EnterFire() override;
  bool UpdateFire(float dt) override;
  bool CheckFire() override;
  bool FireDone() override;

 private:
  const WeaponRepairClass* Repair() const { return static_cast<const WeaponRepairClass*>(mCurClass); }
  // The lock target while its handle is valid, else the owner's game object; null without one.
  GameObject* Target() const;
  // Tells the status display of the owner's local player (if any) which tool to show.
  void ShowOnStatus(const Weapon* tool) const;
  // A shot's cost and the aimer's step to its next fire point (scale: shots' worth).
  void SpendShot(float scale);

  bool mShotFired = false;
  bool mWarnedShots = false;  // the warning about too many shots in one update was given
};
