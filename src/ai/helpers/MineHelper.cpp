/*
 * Lays mines over a hinted field, one spot at a time. HELPERIsMinePosNearby picks a field and a
 * first free spot, and HELPERInit reserves the field and starts the walk. From then on UpdateState
 * alternates between walking and laying, and asks FindMinePos for the next spot after each drop.
 * It ends when the field is full, the path fails or no usable mine weapon is left.
 */
#include "ai/helpers/MineHelper.h"

#include "ai/AIUtil.h"
#include "ai/BaseHint.h"
#include "ai/HintManager.h"
#include "ai/agents/UnitAgent.h"
#include "ai/helpers/GotoHelper.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "entity/Controllable.h"
#include "entity/EntityClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "props/EntityItem.h"
#include "rules/TeamManager.h"
#include "weapon/WeaponDispenser.h"
#include "world/VuvTerrain.h"

namespace {

// The mine kinds are known to the AI by their run-time class names only.
constexpr uint32_t kMineRtti = VekHash("EntityMine").Get();
constexpr uint32_t kMineClassRtti = VekHash("EntityMineClass").Get();

float Now() { return GameHooks::MissionTime(); }

// A mine class whose item time is left at its unlimited default.
bool IsLastingMineClass(const EntityClass* cls) {
  // Both class hashes are checked because the static_cast below reads the life time from the item
  // class.
  if (cls == nullptr || !cls->IsRtti(kMineClassRtti) ||
      !cls->IsRtti(EntityItemClass::rttiHashEntityItemClass)) {
    return false;
  }
  return static_cast<const EntityItemClass*>(cls)->GetLifeTime() == EntityItemClass::kEndlessLife;
}

// The field's centre, on the ground where there is terrain (a hole under the centre does not
// sink the field's spots below the ground).
VekVector3 FieldCentre(const BaseHint* hint) {
  VekVector3 c = hint->GetPosition();
  if (VuvTerrain::_bEnable) c.y = VuvTerrain::GetInterpolatedHeight(c.x, c.z);
  return c;
}

float SquaredXZ(const VekVector3& v) { return v.x * v.x + v.z * v.z; }

}  // namespace

MineHelper::MineHelper(UnitAgent* agent) : HelperFsm(kIdle, kIdle), mAgent(agent) {}

const GameObject* MineHelper::Self() const {
  const Controllable* me = mAgent->GetMe();
  return me != nullptr ? me->GetGameObject() : nullptr;
}

bool MineHelper::IsMine(const GameObject* object) {
  return object != nullptr && object->IsRtti(kMineRtti);
}

// Usable means a dispenser of lasting mines with ammunition left and room under its limit. With
// maxItems 5 and 5 items out it is refused; maxItems 0 means no limit.
bool MineHelper::IsMineWeapon(const Weapon* weapon) {
  if (weapon == nullptr || !weapon->IsRtti(WeaponDispenser::rttiHashWeaponDispenser)) return false;
  const WeaponClass* first = weapon->GetFirstClass();
  if (first == nullptr || !first->IsRtti(WeaponDispenserClass::rttiHashWeaponDispenserClass)) {
    return false;
  }
  const auto* cls = static_cast<const WeaponDispenserClass*>(first);
  if (!IsLastingMineClass(cls->itemClass) || weapon->GetTotalNumBullets() == 0) return false;
  const auto* dispenser = static_cast<const WeaponDispenser*>(weapon);
  return cls->maxItems == 0 || dispenser->GetItemCount() < cls->maxItems;
}

bool MineHelper::HELPERIsValidMineLayer(const Controllable* unit) const {
  if (unit == nullptr) return false;
  for (int i = 0; i < unit->GetWeaponCount(); ++i) {
    if (IsMineWeapon(unit->GetWeaponPtr(i))) return true;
  }
  return false;
}

// Scans a square grid from the corner of lowest x and z and returns the first free spot, so a
// field fills up in a fixed order. A null position only asks whether there is room.
bool MineHelper::FindMinePos(const BaseHint* hint, const GameObject* self, VekVector3* position) {
  if (hint == nullptr) return false;
  const float r = hint->GetMetaRadius();
  // Written this way round so that a radius that is not a number is refused as well.
  if (!(r > 0.0f)) return false;
  if (r > kMaxFieldRadius) {
    VEK_WARN("minefield hint of radius %g: larger than the world, no mines laid", double(r));
    return false;
  }
  const VekVector3 c = FieldCentre(hint);
  GameObject* found[kFriendlyMines];
  const int count = TeamManager::GetObjectsInRange(c, r + kFieldMargin, found, kFriendlyMines,
                                                   self, TeamManager::kMaskFriend);
  VekVector3 mines[kFriendlyMines];
  int mineCount = 0;
  for (int i = 0; i < count; ++i) {
    if (IsMine(found[i])) mines[mineCount++] = found[i]->GetMatrix().GetTranslation();
  }
  // The grid has at most this many steps a side: far from the origin a 3 m step may round away,
  // and the scan must end all the same.
  const int steps = static_cast<int>(2.0f * r / kGrid) + 2;
  float x = c.x - r;
  for (int i = 0; i < steps && x < c.x + r; ++i, x += kGrid) {
    float z = c.z - r;
    for (int j = 0; j < steps && z < c.z + r; ++j, z += kGrid) {
      const VekVector3 spot{x, c.y, z};
      // Drops the corners of the square that lie outside the round field.
      if (!(SquaredXZ(spot - c) < r * r)) continue;
      bool free = true;
      for (int m = 0; m < mineCount && free; ++m) {
        // The spacing constant is already squared, and height is ignored, so a mine on a slope
        // still blocks its spot.
        free = !(SquaredXZ(spot - mines[m]) < kMineSpacing2);
      }
      if (!free) continue;
      if (position != nullptr) *position = spot;
      return true;
    }
  }
  return false;
}

bool MineHelper::sContainsEnemyMines(const BaseHint* hint, const GameObject* self) {
  if (hint == nullptr) return false;
  GameObject* found[1];
  const int count = TeamManager::GetObjectsInRange(
      FieldCentre(hint), hint->GetMetaRadius() + kFieldMargin, found, 1, self,
      TeamManager::kMaskEnemy);
  return count > 0 && IsMine(found[0]);
}

// Tries the fields in the order the hint manager returns them. The outputs are written only on
// success, so a caller must not read them after false.
bool MineHelper::HELPERIsMinePosNearby(const BaseHint** hint, VekVector3* position) const {
  const Controllable* me = mAgent->GetMe();
  const GameObject* self = Self();
  if (me == nullptr) return false;
  const BaseHint* fields[kRequest];
  const int count = HintManager::RequestMinefieldHints(
      mAgent->GetController(), me->GetMatrix().GetTranslation(), kSearchRange, kRequest, fields);
  for (int i = 0; i < count; ++i) {
    if (sContainsEnemyMines(fields[i], self)) continue;
    if (FindMinePos(fields[i], self, position)) {
      if (hint != nullptr) *hint = fields[i];
      return true;
    }
  }
  return false;
}

// The field is reserved at once, before the walk begins. Without a hint the helper goes straight
// to done.
void MineHelper::HELPERInit(const BaseHint* hint, const VekVector3& position) {
  mHint = hint;
  if (hint != nullptr) hint->Reserve(Self());
  mMinePos = position;
  SetNextState(hint != nullptr ? kToSpot : kDone);
  FSMChangeState();
}

bool MineHelper::HELPERHearEnemyInterrupt(const GameObject* enemy) const {
  // The qualified call runs UnitAgent's own version even where the agent's class overrides it, so
  // an override can call this helper without looping back into itself.
  return mAgent->UnitAgent::HearEnemyInterrupt(enemy);
}

bool MineHelper::HELPERSeeEnemyInterrupt(const GameObject* enemy) const {
  return mAgent->UnitAgent::SeeEnemyInterrupt(enemy);
}

// Returns 1 when a mine weapon is in hand, 0 when a change to one was just requested, and -1 when
// the unit has none that is usable.
int MineHelper::SetMineWpn() {
  Controllable* me = mAgent->GetMe();
  if (me == nullptr) return -1;
  for (int i = 0; i < me->GetWeaponCount(); ++i) {
    Weapon* weapon = me->GetWeaponPtr(i);
    if (!IsMineWeapon(weapon)) continue;
    if (weapon == me->GetCurWpn()) return 1;
    me->SetNextWeapon(i);
    return 0;
  }
  return -1;
}

void MineHelper::EnterState() {
  GotoHelper* go = mAgent->GetGotoHelper();
  switch (GetCurrentState()) {
    case kToSpot:
      if (go != nullptr) go->HELPERSetDest(mMinePos);
      return;
    case kLaying:
      if (go != nullptr) go->HELPERStop();
      // Cleared on each entry, so every spot gets its own single shot.
      mFireTime = -1.0f;
      mFired = false;
      return;
    default:
      return;
  }
}

void MineHelper::UpdateState(float) {
  const int32_t state = GetCurrentState();
  if ((state != kToSpot && state != kLaying) || mHint == nullptr) return;
  const GameObject* self = Self();
  // The reservation is renewed on each update in both working states.
  mHint->Reserve(self);
  if (state == kToSpot) {
    GotoHelper* go = mAgent->GetGotoHelper();
    if (go != nullptr && !go->HELPERIsAtDest()) return;
    // A failed path is looked at only once the walk counts as finished. The delay is set on the
    // hint before this helper gives up on it.
    if (go != nullptr && go->HELPERPathFailed()) {
      mHint->SetReserveDelay(self, kFailedPathDelay);
      SetNextState(kDone);
    } else {
      SetNextState(kLaying);
    }
    return;
  }
  const int weapon = SetMineWpn();
  if (weapon < 0) {
    SetNextState(kDone);
    return;
  }
  if (weapon == 0) return;  // the change is under way
  const float now = Now();
  // Fires once and then waits for kDropPause. A mine that is down by then shows up in the search
  // and blocks its own spot, so the next one goes elsewhere.
  if (!mFired) {
    mAgent->GetMe()->SetFireRequest(true, false);
    mFireTime = now;
    mFired = true;
  } else if (now > mFireTime + kDropPause) {
    VekVector3 next;
    if (FindMinePos(mHint, self, &next)) {
      mHint->Reserve(self);
      mMinePos = next;
      SetNextState(kToSpot);
    } else {
      SetNextState(kDone);
    }
  }
}
