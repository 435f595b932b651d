#pragma once
// WeaponDisguise: a kit that makes its wearer look like a soldier of the other main side.
// Pressing the trigger puts the disguise on: the wearer takes the model of the enemy team's
// first unit class, the kit shows that class's first weapon and its animation bank, and the
// wearer's perceived team becomes the enemy's, so that enemies judge him a friend. The nearest
// enemies watching at that moment see through it (recorded for the AI). Pressing again, or
// switching away from the kit, takes it off. A wearer outside teams 1 and 2, or an enemy team
// without a first unit class that carries a weapon, has nothing to wear.
//
// The host decides and replicates one bit; client worlds replay the change through the four
// network hooks and never record who saw through it. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

class Character;
class Controllable;
class GameModel;
class GameObject;
class GameObjectClass;
class Team;
class VuvModel;

class WeaponDisguiseClass : public WeaponClass {
 public:
  static constexpr uint32_t rttiHashWeaponDisguiseClass = VekHash("WeaponDisguiseClass").Get();
  static constexpr uint32_t kDisguiseUnused = 0x8da6fec5;

  // The root: the AI neither aims it at anyone nor at anything.
  explicit WeaponDisguiseClass(uint32_t typeId);
  WeaponDisguiseClass(WeaponDisguiseClass* base, uint32_t typeId) : WeaponClass(base, typeId) {}

  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponDisguiseClass || WeaponClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponDisguiseClass; }
  const char* GetDerivedRttiName() const override { return "WeaponDisguiseClass"; }
  // "DisguiseUnused" is taken and ignored.
  void SetProperty(uint32_t hash, const char* value) override;
};

class WeaponDisguise : public Weapon {
 public:
  static constexpr uint32_t rttiHashWeaponDisguise = VekHash("WeaponDisguise").Get();
  static constexpr float kWatchRadius = 40.0f;
  static constexpr int kMaxWatchers = 30;
  static constexpr int kRayTests = 5;
  static constexpr float kKeyBase = 6400.0f;

  // The AI's perception: whether a controllable's view cone takes in the object (with the
  // squared distance), whether a ray from its eye reaches it, and the record of characters who
  // saw through a disguise. Installed by the AI; null: nobody sees anything.
  static inline bool (*sCanPotentiallySee)(const Controllable* watcher, const GameObject* target,
                                           float* distanceSq) = nullptr;
  static inline bool (*sCanSee)(const Controllable* watcher, const GameObject* target) = nullptr;
  static inline void (*sAddSpied)(Character* wearer, Character* watcher) = nullptr;
  static inline void (*sResetSpied)(Character* wearer) = nullptr;

  WeaponDisguise(WeaponDisguiseClass* definition, const WeaponDesc& desc);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponDisguise || Weapon::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponDisguise; }
  const char* GetDerivedRttiName() const override { return "WeaponDisguise"; }
  // Takes the enemy team of the wearer's team (none outside teams 1 and 2).
  void Select() override;
  // Takes the disguise off first.
  void Deselect() override;

  // The network hooks, also used by the kit itself.
  void StartRaisingDisguise();
  void FinishRaisingDisguise();
  void StartDroppingDisguise();
  void FinishDroppingDisguise();
  // Records the nearest enemies watching that see through the disguise.
  void WhoTwiggedMe();
  // A client world's replicated bit.
  void ReadDisguised(bool disguised);

  bool IsDisguised() const { return mDisguised != 0; }
  // The kit's look now: its model and animation bank.
  const VuvModel* GetLookModel() const { return mModel; }
  int GetLookAnimationBank() const { return mAnimationBank; }
  const Team* GetEnemyTeam() const { return mEnemyTeam; }

 protected:
  // The disguised flag; a change raises or drops the disguise at once.
  void NetFields(NetFieldIo& io) override;
  void EnterFire() override;
  bool CheckFire() override;
  bool FireDone() override { return Trigger() == -1; }
  bool CheckEmpty() override { return false; }
  bool CheckReload() override { return false; }

 private:
  // Puts the disguise on when it is off, and off when it is on.
  void Toggle();
  // The enemy team's first unit class when it carries a weapon 0; null: nothing to wear.
  const GameObjectClass* Look() const;
  GameObject* Wearer() const;

  const GameModel* mSavedModel = nullptr;
  VuvModel* mSavedWeaponModel = nullptr;
  int mSavedAnimationBank = 0;
  Team* mEnemyTeam = nullptr;
  int mDisguised = 0;
};
