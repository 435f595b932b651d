/*
 * Swaps the wearer's model, his perceived team and the kit's own look for the enemy's, and puts
 * them back. Select finds the enemy team first, since Look depends on it; a trigger press then
 * goes through CheckFire and EnterFire into Toggle, which runs a start and a finish step in one
 * call. Raising saves the old look before it is overwritten and dropping restores it. A replicated
 * bit reaches the same Toggle through NetFields and ReadDisguised.
 */
#include "weapon/WeaponDisguise.h"

#include <algorithm>
#include <new>

#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "net/transport/NetFieldIo.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"

WeaponDisguiseClass::WeaponDisguiseClass(uint32_t typeId) : WeaponClass("WeaponDisguiseClass", typeId) {
  affiliationMask = 0;
  targetKindMask = 0;
}

WeaponClass* WeaponDisguiseClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponDisguiseClass(this, typeId);
}

Weapon* WeaponDisguiseClass::Build(const WeaponDesc& desc) {
  static_assert(sizeof(WeaponDisguise) <= Weapon::kPoolBlockSize, "a disguise fits a weapon block");
  if (Weapon::PoolFull()) return nullptr;
  return new WeaponDisguise(this, desc);
}

void WeaponDisguiseClass::SetProperty(uint32_t hash, const char* value) {
  if (hash != kDisguiseUnused) WeaponClass::SetProperty(hash, value);
}

WeaponDisguise::WeaponDisguise(WeaponDisguiseClass* definition, const WeaponDesc& desc)
    : Weapon(definition, desc) {}

GameObject* WeaponDisguise::Wearer() const { return mOwner != nullptr ? mOwner->GetGameObject() : nullptr; }

void WeaponDisguise::Select() {
  Weapon::Select();
  const GameObject* wearer = Wearer();
  // 3 - team swaps the sides: 1 gives 2 and 2 gives 1. A missing wearer counts as team 0, which
  // has no enemy team, so Look returns null.
  const int team = wearer != nullptr ? wearer->GetTeam() : 0;
  // Only the two main sides have an enemy to look like.
  mEnemyTeam = team == 1 || team == 2 ? TeamManager::GetTeam(3 - team) : nullptr;
}

void WeaponDisguise::Deselect() {
  if (mDisguised == 1) Toggle();
  Weapon::Deselect();
}

const GameObjectClass* WeaponDisguise::Look() const {
  if (mEnemyTeam == nullptr) return nullptr;
  const EntityClass* first = mEnemyTeam->GetClass(0);
  if (first == nullptr || !first->IsRtti(GameObjectClass::rttiHashGameObjectClass)) return nullptr;
  const auto* look = static_cast<const GameObjectClass*>(first);
  return look->GetWeaponClass(0) != nullptr ? look : nullptr;
}

// Taking the disguise off needs no look, so a disguised wearer can do it even when the enemy team
// offers nothing to wear.
bool WeaponDisguise::CheckFire() {
  return Trigger() == 1 && (mDisguised == 1 || Look() != nullptr);
}

void WeaponDisguise::Toggle() {
  if (mDisguised == 1) {
    StartDroppingDisguise();
    FinishDroppingDisguise();
  } else {
    StartRaisingDisguise();
    FinishRaisingDisguise();
  }
}

void WeaponDisguise::EnterFire() {
  Toggle();
  Weapon::EnterFire();
}

void WeaponDisguise::StartRaisingDisguise() {
  const GameObject* wearer = Wearer();
  mSavedModel = wearer != nullptr ? wearer->GetModel() : nullptr;
  mSavedWeaponModel = mModel;
  mSavedAnimationBank = mAnimationBank;
}

void WeaponDisguise::FinishRaisingDisguise() {
  const GameObjectClass* look = Look();
  GameObject* wearer = Wearer();
  // Leaving here keeps mDisguised at 0, so the next Toggle from the trigger tries to raise again
  // instead of dropping.
  if (look == nullptr || wearer == nullptr) return;
  wearer->SetModel(look->GetModel());
  const WeaponClass* weapon = look->GetWeaponClass(0);
  mModel = weapon->model;
  mAnimationBank = weapon->animationBank;
  // Runs before the perceived team changes, so the search and the sight tests still meet the
  // wearer under his old perceived team.
  if (!GameHooks::ClientWorld()) WhoTwiggedMe();
  wearer->SetPerceivedTeam(mEnemyTeam->GetIndex());
  mDisguised = 1;
}

void WeaponDisguise::StartDroppingDisguise() {
  GameObject* wearer = Wearer();
  if (wearer != nullptr) wearer->SetPerceivedTeam(wearer->GetTeam());
  if (sResetSpied != nullptr && mOwner != nullptr) sResetSpied(mOwner->GetCharacter());
}

void WeaponDisguise::FinishDroppingDisguise() {
  if (GameObject* wearer = Wearer()) wearer->SetModel(mSavedModel);
  mModel = mSavedWeaponModel;
  mAnimationBank = mSavedAnimationBank;
  mSavedModel = nullptr;
  mSavedWeaponModel = nullptr;
  mSavedAnimationBank = 0;
  mDisguised = 0;
}

// The equality test is needed because Toggle flips rather than sets: a repeated bit would undo the
// disguise. Storing n afterwards keeps the flag equal to the received bit even when raising
// stopped early for want of a look.
void WeaponDisguise::ReadDisguised(bool disguised) {
  const int n = disguised ? 1 : 0;
  if (n == mDisguised) return;
  Toggle();
  mDisguised = n;
}

void WeaponDisguise::WhoTwiggedMe() {
  GameObject* wearer = Wearer();
  if (wearer == nullptr || sCanPotentiallySee == nullptr) return;
  GameObject* near[kMaxWatchers];
  const int n = TeamManager::GetObjectsInRange(wearer->GetMatrix().GetTranslation(), kWatchRadius, near,
                                               kMaxWatchers, wearer, TeamManager::kMaskEnemy);
  struct Candidate {
    Controllable* watcher;
    float key;  // 6400 - squared distance: the nearest has the largest
  };
  Candidate kept[kRayTests];
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (!near[i]->IsAlive()) continue;
    for (Controllable* c : near[i]->GetControllables()) {
      if (c->GetCharacter() == nullptr) continue;
      float d2 = 0.0f;
      if (!sCanPotentiallySee(c, wearer, &d2)) continue;
      const Candidate candidate{c, kKeyBase - d2};
      if (count < kRayTests) {
        kept[count++] = candidate;
        continue;
      }
      // Once the list is full, a newcomer replaces the farthest kept watcher only if it is nearer.
      // Distance 10 gives the key 6400 - 100 = 6300 and distance 30 gives 5500, so the first
      // pushes out the second.
      Candidate* smallest = std::min_element(kept, kept + count, [](const Candidate& a, const Candidate& b) {
        return a.key < b.key;
      });
      if (candidate.key > smallest->key) *smallest = candidate;
    }
  }
  std::stable_sort(kept, kept + count, [](const Candidate& a, const Candidate& b) { return a.key > b.key; });
  Character* me = mOwner != nullptr ? mOwner->GetCharacter() : nullptr;
  for (int i = 0; i < count; ++i) {
    if (sCanSee != nullptr && sCanSee(kept[i].watcher, wearer) && sAddSpied != nullptr) {
      sAddSpied(me, kept[i].watcher->GetCharacter());
    }
  }
}

void WeaponDisguise::NetFields(NetFieldIo& io) {
  Weapon::NetFields(io);
  // The copy serves both directions. When reading, mDisguised must keep its old value until
  // ReadDisguised has compared it with the new one.
  bool disguised = mDisguised != 0;
  io.Flag(disguised);
  if (io.Reading()) ReadDisguised(disguised);
}
