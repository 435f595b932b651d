#pragma once
// Small owners for weapon tests: a position of a test game object that carries weapons, built
// from test definitions, with a trigger and a reload input the test presses.

#include <memory>
#include <vector>

#include "entity/GameHooks.h"
#include "support/TestGameObject.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

// A driver position that carries weapons and owns them.
class ArmedPosition : public TestPosition {
 public:
  ArmedPosition(GameObject* owner, int playerIndex)
      : TestPosition(owner, &TestGameObject::DefaultClass().controls, playerIndex) {}
  ~ArmedPosition() override {
    for (Weapon* w : weapons) delete w;
  }
  int GetWeaponCount() const override { return int(weapons.size()); }
  Weapon* GetWeaponPtr(int i) const override { return weapons[size_t(i)]; }

  // Builds a weapon of the definition with that many clips, on this position's trigger.
  Weapon* Arm(WeaponClass& definition, int clips) {
    WeaponDesc desc;
    desc.owner = this;
    desc.trigger = &trigger;
    desc.reload = &reload;
    desc.ammunition = clips;
    Weapon* w = definition.Build(desc);
    weapons.push_back(w);
    return w;
  }

  std::vector<Weapon*> weapons;
  int8_t trigger = 0;
  int8_t reload = 0;
};

// A game object with one armed position linked into its positions.
struct ArmedObject {
  explicit ArmedObject(int playerIndex = -1) : position(&object, playerIndex) {
    object.GetControllables().Add(&position.mPositionLink, &position);
  }
  TestGameObject object;
  ArmedPosition position;
};
