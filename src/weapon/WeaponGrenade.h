#pragma once
// WeaponGrenade: throws one piece of ordnance per fire cycle after a short wind-up. Holding the
// trigger may charge the throw: the charge fraction goes with the ordnance and picks one of three
// throw motions (fire states). A player's throw is raised by the upward bias; an AI throws along
// its aim. The model may hide from the throw until the next reload ends. WeaponGrenadeClass is
// its definition, made for the base name "grenade".

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

class WeaponGrenadeClass : public WeaponClass {
 public:
  static constexpr uint32_t rttiHashWeaponGrenadeClass = VekHash("WeaponGrenadeClass").Get();
  static constexpr float kMinShotDelay = 0.01f;

  explicit WeaponGrenadeClass(uint32_t typeId) : WeaponClass("WeaponGrenadeClass", typeId) {}
  WeaponGrenadeClass(WeaponGrenadeClass* base, uint32_t typeId);

  WeaponClass* Derive(uint32_t typeId) override;
  // From the weapon pool; null when every block is in use.
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponGrenadeClass || WeaponClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponGrenadeClass; }
  const char* GetDerivedRttiName() const override { return "WeaponGrenadeClass"; }
  void SetProperty(uint32_t hash, const char* value) override;
  float GetThrowCharge() const override { return maxChargeTime; }

  float shotDelay = 0.125f;       // seconds the fire state lasts after the release; >= 0.01
  float releaseTime = 0.3f;       // seconds from the fire state to the release
  float throwUpwardBias = 0.3f;   // added to a player's aim y before normalising
  float maxChargeTime = 0.0f;     // seconds to full charge; 0: no charge
  bool hideOnFire = true;
  int8_t throwVariant = -1;       // fixed motion (fire state = value + 1); -1: by charge
};

class WeaponGrenade : public Weapon {
 public:
  static constexpr uint32_t rttiHashWeaponGrenade = VekHash("WeaponGrenade").Get();

  WeaponGrenade(WeaponGrenadeClass* definition, const WeaponDesc& desc) : Weapon(definition, desc) {}

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashWeaponGrenade || Weapon::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponGrenade; }
  const char* GetDerivedRttiName() const override { return "WeaponGrenade"; }

  // Builds and dispatches one piece of ordnance; always true.
  bool Fire();
  float GetThrowCharge() const { return mCharge; }
  bool IsThrown() const { return mThrown; }
  bool IsHidden() const { return mHidden; }

 protected:
  void EnterFire() override;
  bool UpdateFire(float dt) override;
  void EnterCharge() override;
  bool UpdateCharge(float dt) override;
  void ExitReload() override;
  void EnterEmpty() override;
  bool CheckCharge() override;
  bool CheckFire() override;
  bool FireDone() override;
  // Whether this cycle's throw has gone and its strength; a reader sets the state's duration.
  void NetFields(NetFieldIo& io) override;

 private:
  const WeaponGrenadeClass* Grenade() const { return static_cast<const WeaponGrenadeClass*>(mCurClass); }

  bool mThrown = false;  // this cycle's ordnance has left the hand (or the throw was abandoned)
  float mCharge = 0.0f;  // 0..1
};
