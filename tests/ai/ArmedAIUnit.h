#pragma once
// AI test units that carry real weapons: a driver position that owns weapons built from real
// definitions, each with an aimer whose direction the test sets, and uses the weapon the test
// selects; an AI unit of any kind standing on it. Definitions come from a small store the test
// owns (built in the current heap; destroy the store before that heap).

#include <memory>
#include <utility>
#include <vector>

#include "AIUnitFixture.h"
#include "core/VekHash.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"

class ArmedDriver : public TestPosition {
 public:
  explicit ArmedDriver(GameObject* owner)
      : TestPosition(owner, &TestGameObject::DefaultClass().controls, -1) {}
  ~ArmedDriver() override {
    for (Aimer* a : aimers) delete a;
    for (Weapon* w : weapons) delete w;
  }
  int GetWeaponCount() const override { return int(weapons.size()); }
  Weapon* GetWeaponPtr(int i) const override {
    return i >= 0 && i < GetWeaponCount() ? weapons[size_t(i)] : nullptr;
  }
  int GetWeaponIndex(int) const override { return current; }
  Aimer* GetAimer(int i) const override {
    return i >= 0 && i < GetWeaponCount() ? aimers[size_t(i)] : nullptr;
  }

  // A weapon of the definition with that many clips (and an aimer along the unit's aim
  // direction); the first one armed becomes the current weapon.
  Weapon* Arm(WeaponClass& definition, int clips = WeaponDesc::kUnlimitedClips) {
    static AimerClass aimerClass;
    aimers.push_back(new Aimer(&aimerClass, this, &GetMatrix()));
    aimers.back()->SetSoldierInfo(aimOrigin, aimDirection);
    WeaponDesc desc;
    desc.owner = this;
    desc.aimer = aimers.back();
    desc.trigger = &trigger;
    desc.reload = &reload;
    desc.ammunition = clips;
    weapons.push_back(definition.Build(desc));
    if (current < 0) current = 0;
    return weapons.back();
  }
  // Turns the current weapon's aimer (not the unit's aim direction).
  void TurnAimer(const VekVector3& direction) {
    if (Aimer* a = GetAimer(current)) a->SetSoldierInfo(aimOrigin, direction);
  }

  std::vector<Weapon*> weapons;
  std::vector<Aimer*> aimers;
  int current = -1;
  int8_t trigger = 0;
  int8_t reload = 0;
};

class ArmedAIUnit : public AIUnit {
 public:
  explicit ArmedAIUnit(const char* kind = "EntitySoldier") : AIUnit(kind, MakeDriver) {}
  ArmedDriver& Seat() { return static_cast<ArmedDriver&>(*driver); }
  // Stands at the position with the eye there, looking (and aiming) along the direction.
  void Stand(const VekVector3& position, const VekVector3& facing = {0, 0, 1}) {
    Place(position, facing);
    Unit().aimOrigin = position;
    Unit().aimDirection = Normalize(facing);
    for (Aimer* a : Seat().aimers) a->SetSoldierInfo(position, Normalize(facing));
  }

 private:
  static std::unique_ptr<TestPosition> MakeDriver(GameObject* owner) {
    return std::make_unique<ArmedDriver>(owner);
  }
};

// A healthy enemy of side 2 standing at the position, seen between its eye (1.6 m up) and its
// body.
inline void MakeEnemyAt(AIUnit& target, const VekVector3& position) {
  target.Place(position);
  target.Unit().aimOrigin = position + VekVector3{0, 1.6f, 0};
  target.SetTeam(2);
  target.SetPerceivedTeam(2);
  target.SetMaxHealth(100.0f);
  target.SetCurHealth(100.0f, false, nullptr);
}

// Weapon and ordnance definitions a test builds and owns, destroyed in reverse order.
class WeaponStore {
 public:
  ~WeaponStore() { Clear(); }
  template <class Definition, class... Args>
  Definition& Make(const char* name, Args&&... args) {
    auto d = std::make_unique<Definition>(std::forward<Args>(args)..., VekHash(name).Get());
    Definition& made = *d;
    mOwned.emplace_back(std::move(d));
    return made;
  }
  void Clear() {
    while (!mOwned.empty()) mOwned.pop_back();
  }

 private:
  std::vector<std::shared_ptr<void>> mOwned;
};
