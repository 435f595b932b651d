#pragma once
// WeaponShield: a personal shield that raises an energy bubble around its owner. The bubble's
// strength is the owner's shield value in its damage model: the weapon sets the owner's
// maximum shield, switches the shield's regeneration between a drain while on and a recharge
// while off, and sets the shield-on flag that makes damage go to the shield. While on, a
// bubble body follows the owner as a shield body (type 0x800) of the collision manager, and
// whatever touches it is handed to the owner's own collision response; the owner's collision
// object and the shield's link to each other so that they never collide. With unlimited
// ammunition the trigger toggles the shield; with limited ammunition each shot fills it and it
// stays on until spent. WeaponShieldClass is the definition, root of "shield".
//
// A derived definition shares the bubble bodies of its base in its own collision model and
// adds its own; each definition owns only the body it made, placed in the definitions' heap, so
// tearing the definitions down (or the heap with them) frees every body once.

#include <cstdint>

#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "effects/SKEffectClass.h"
#include "sound/GameSound.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

class CollisionBodyPrimitive;
class SKEffectClass;

class WeaponShieldClass : public WeaponClass {
 public:
  static constexpr uint32_t rttiHashWeaponShieldClass = VekHash("WeaponShieldClass").Get();

  // The AI never aims a shield at anything.
  explicit WeaponShieldClass(uint32_t typeId);
  // Copies every field; the collision model holds the base's bodies too (not owned).
  WeaponShieldClass(WeaponShieldClass* base, uint32_t typeId);
  // Frees the one body this definition made.
  ~WeaponShieldClass() override;

  WeaponClass* Derive(uint32_t typeId) override;
  // A shield from the weapon pool; null when every block is in use.
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponShieldClass || WeaponClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponShieldClass; }
  const char* GetDerivedRttiName() const override { return "WeaponShieldClass"; }
  void SetProperty(uint32_t hash, const char* value) override;
  // Makes the definition's bubble body (radii, offset) and adds it to the collision model;
  // once per definition.
  void PostReadInit() override;

  float maxShield = 0.0f;     // health points
  float drainRate = 0.0f;     // shield regeneration while on, per second (negative drains)
  float rechargeRate = 0.0f;  // shield regeneration while off, per second
  VekVector3 offset{0.0f, 0.0f, 0.0f};  // bubble centre from the owner, owner space
  VekVector3 radius{0.0f, 0.0f, 0.0f};  // bubble radii; no bubble while x <= 0
  CollisionBodyPrimitive* body = nullptr;  // owned; in the definitions' heap
  CollisionModel collision;
  SKEffectClass* effectClass = nullptr;
  GameSound loopSound;
  GameSound offSound;

 private:
  uint32_t mBodyHeap = 0;  // the heap the body was made in
};

class WeaponShield : public Weapon, public CollisionObject {
 public:
  static constexpr uint32_t rttiHashWeaponShield = VekHash("WeaponShield").Get();

  // Sets the owner's shield up (maximum; full with unlimited ammunition, else empty; off,
  // recharging) and links the owner's collision object and the shield's.
  WeaponShield(WeaponShieldClass* definition, const WeaponDesc& desc);
  // Stops the effect and the loop, leaves the collision manager and unlinks the owner.
  ~WeaponShield() override;
  static void* operator new(size_t size) { return Weapon::operator new(size); }
  static void operator delete(void* block) { Weapon::operator delete(block); }

  // Switches the shield on or off and moves the bubble, then the state machine.
  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override { return hash == rttiHashWeaponShield || Weapon::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponShield; }
  const char* GetDerivedRttiName() const override { return "WeaponShield"; }

  // The bubble moves with its owner.
  const VekVector3& GetPosition() const override;
  const VekMatrix& GetMatrix() const override;
  // What hits the bubble hits the owner.
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override;
  CollisionObject* GetCollisionObject() { return this; }
  const CollisionObject* GetCollisionObject() const { return this; }

  // The bubble's effect lives: it is rebuilt whenever the shield is on without one.
  bool HasEffect() const { return mEffect.Get() != nullptr; }

 protected:
  void EnterFire() override;
  bool UpdateFire(float dt) override;
  bool CheckFire() override;
  bool FireDone() override;

 private:
  const WeaponShieldClass* Shield() const { return static_cast<const WeaponShieldClass*>(mCurClass); }
  GameObject* OwnerObject() const;
  bool Unlimited() const { return mClipsGiven == kUnlimitedReserve; }
  void SwitchOff(GameObject& owner);
  void KeepOn(GameObject& owner);

  CollisionObject* mOwnerCollision = nullptr;
  // The bubble's effect; told to finish when the shield goes off or away.
  void FinishEffect();
  SKEffectHandle mEffect;       // the instance while it lives (its class owns it)
  bool mSoundsStarted = false;  // the shot sound and the loop of this switch-on have started
};
