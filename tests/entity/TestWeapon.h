#pragma once
// A weapon and its definition for tests of the controllables' weapon use: the definition
// answers the kind tests for one kind hash and carries the values the AI's firing reads; the
// weapon's state, heat, charge, rounds and trigger are set by the test, and it counts its
// selections.

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

class TestWeaponClass : public WeaponClass {
 public:
  // kindName: the kind this definition answers for ("WeaponCannonClass", ...).
  explicit TestWeaponClass(const char* kindName)
      : WeaponClass(kindName, VekHash("test_weapon").Get()), mKind(VekHash(kindName).Get()) {}

  bool IsRtti(uint32_t hash) const override { return hash == mKind || WeaponClass::IsRtti(hash); }
  float GetHeatPerSalvo() const override { return heatPerSalvo; }
  float GetShotsPerSalvo() const override { return shotsPerSalvo; }
  int GetBarrageMin() const override { return barrageMin; }
  int GetBarrageMax() const override { return barrageMax; }
  float GetChargeTime() const override { return chargeTime; }
  float GetThrowCharge() const override { return throwCharge; }
  float GetMaxCharge() const override { return maxCharge; }
  void SetSingleShot(bool single) { mSingleShot = single; }
  void SetBarrageDelay(float delay) { mBarrageDelay = delay; }

  float heatPerSalvo = 0.0f;
  float shotsPerSalvo = 1.0f;
  int barrageMin = 3;
  int barrageMax = 6;
  float chargeTime = 0.0f;
  float throwCharge = 0.0f;
  float maxCharge = 0.0f;

 private:
  uint32_t mKind;
};

class TestWeapon : public Weapon {
 public:
  explicit TestWeapon(const WeaponClass* definition, const int8_t* triggerCounter = nullptr)
      : definition(definition), trigger(triggerCounter) {}

  const WeaponClass* GetClass() const override { return definition; }
  int GetState() const override { return state; }
  float GetHeat() const override { return heat; }
  float GetCharge() const override { return charge; }
  int GetTotalNumBullets() const override { return rounds; }
  float GetOrdnanceGravity() const override { return gravity; }
  const int8_t* GetTrigger() const override { return trigger; }
  bool IsSelected() const override { return selected; }
  void Select() override {
    selected = true;
    ++selects;
  }
  void Deselect() override {
    selected = false;
    ++deselects;
  }

  const WeaponClass* definition;
  const int8_t* trigger;
  int state = kStateIdle;
  float heat = 0.0f;
  float charge = 0.0f;
  int rounds = 100;
  float gravity = 0.0f;
  bool selected = false;
  int selects = 0;
  int deselects = 0;
};
