#pragma once
// WeaponMelee: an energy blade held by a soldier. Each trigger press starts one of up to three
// attacks (the fire states 1 to 3), chosen at random; at the attack's hit moment everything
// near the blade tip that a short ray reaches is struck for 1000 damage unless it deflects the
// blow. While held, the blade deflects incoming shots and blows (Deflect, asked through the
// holder). WeaponMeleeClass is the definition, root of "melee".

#include <cstdint>

#include "core/VekHash.h"
#include "sound/GameSound.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

class WeaponMeleeClass : public WeaponClass {
 public:
  static constexpr uint32_t rttiHashWeaponMeleeClass = VekHash("WeaponMeleeClass").Get();
  static constexpr int kAttacks = 3;

  explicit WeaponMeleeClass(uint32_t typeId) : WeaponClass("WeaponMeleeClass", typeId) {}
  WeaponMeleeClass(WeaponMeleeClass* base, uint32_t typeId);

  WeaponClass* Derive(uint32_t typeId) override;
  // A blade from the weapon pool; null when every block is in use.
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponMeleeClass || WeaponClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponMeleeClass; }
  const char* GetDerivedRttiName() const override { return "WeaponMeleeClass"; }
  // "Attack" ("%f %f %s": duration, hit time, swing sound; a fourth is refused with a warning),
  // "CanDeflect", the hit and deflect sounds and the blade texture; the rest go to WeaponClass.
  void SetProperty(uint32_t hash, const char* value) override;

  float attackDuration[kAttacks] = {1.0f, 1.0f, 1.0f};  // seconds
  float attackHitTime[kAttacks] = {0.5f, 0.5f, 0.5f};   // seconds from the attack's start
  int attackCount = 0;
  bool canDeflect = true;
  GameSound hitSound;
  GameSound deflectSound;
  GameSound swingSound[kAttacks];
  uint32_t bladeTexture = 0;  // VekHash of the blade's particle texture; 0: none drawn
};

class WeaponMelee : public Weapon {
 public:
  // A client shows a swing's blow only from a record this early in the swing (seconds).
  static constexpr float kSignalWindow = 0.2f;
  static constexpr uint32_t rttiHashWeaponMelee = VekHash("WeaponMelee").Get();
  static constexpr float kReach = 2.0f;        // metres from the fire point
  static constexpr int kMaxStruck = 10;        // objects one strike gathers at most
  static constexpr int32_t kStrikeMask = 0x1E;  // soft, rigid, static, type 16
  static constexpr float kStrikeDamage = 1000.0f;
  // Effect classes, by name hash: the spark of a strike and of a deflection.
  static constexpr uint32_t kHitSpark = 0x29E28F94;
  static constexpr uint32_t kDeflectSpark = 0x2D15E3FA;

  WeaponMelee(WeaponMeleeClass* definition, const WeaponDesc& desc);

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashWeaponMelee || Weapon::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponMelee; }
  const char* GetDerivedRttiName() const override { return "WeaponMelee"; }
  // The blade turns the shot or blow aside unless its definition cannot deflect: a spark at the
  // position and the deflect sound.
  bool Deflect(const VekVector3& direction, const VekVector3& position) override;

  // Strikes made so far (each hit moment crossed).
  int GetStrikeCount() const { return mStrikes; }

  // The drawn blade: 1 m long and 0.08 m wide from the fire point, along half the hand's Z axis
  // and 0.8 of its Y axis; a core of the blade texture and an additive glow around it.
  static constexpr float kBladeLength = 1.0f;
  static constexpr float kBladeWidth = 0.08f;
  static constexpr uint32_t kGlowTexture = 0x79b932ab;
  // The model (no flash or charge effect), then the blade when the definition names a texture.
  void Render(const VekMatrix& matrix, VuvColor colour, uint32_t flags, bool firstPerson) override;

 protected:
  // No fields of its own; a reader early in a swing signals the blow.
  void NetFields(NetFieldIo& io) override;
  void EnterFire() override;
  bool UpdateFire(float dt) override;
  // A fresh press; holding does not repeat attacks.
  bool CheckFire() override;
  // The current attack's duration has passed.
  bool FireDone() override;

 private:
  const WeaponMeleeClass* Melee() const { return static_cast<const WeaponMeleeClass*>(mCurClass); }
  // The attack of the current fire state, 0..2.
  int Attack() const;
  void Strike();

  int mStrikes = 0;
};
