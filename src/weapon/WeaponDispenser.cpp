/*
 * Turns a trigger pull into a dropped or thrown entity and keeps count of the live ones. The
 * definition owns one block of handles cut into equal lists, and weapons hold pointers into it,
 * which Update binds before the state machine runs. Charging leaves its time in mStateTimer,
 * EnterFire turns that into mCharge, and UpdateFire waits for the release time before it calls
 * Fire. PostReadInit has to follow the reading of the properties, because it sizes the block from
 * maxItems.
 */
#include "weapon/WeaponDispenser.h"

#include <algorithm>
#include <new>

#include "ai/Controller.h"
#include "ai/UnitController.h"
#include "core/VekError.h"
#include "core/VekMatrix.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "net/transport/NetFieldIo.h"
#include "props/EntityItem.h"
#include "rules/CharacterRoster.h"
#include "weapon/Aimer.h"
#include "weapon/DamageDesc.h"

namespace {

using entity_detail::SetFloat;

}  // namespace

// --- Definitions -------------------------------------------------------------------------------

WeaponDispenserClass::WeaponDispenserClass(uint32_t typeId)
    : WeaponDispenserClass("WeaponDispenserClass", typeId) {}

WeaponDispenserClass::WeaponDispenserClass(const char* kindName, uint32_t typeId)
    : WeaponClass(kindName, typeId) {}

// Copies the settings but not the item block: a derived definition starts with no lists and gets
// its own in PostReadInit, so the two never share or free the same memory.
WeaponDispenserClass::WeaponDispenserClass(WeaponDispenserClass* base, uint32_t typeId)
    : WeaponClass(base, typeId),
      itemClass(base->itemClass),
      velocity(base->velocity),
      shotDelay(base->shotDelay),
      releaseTime(base->releaseTime),
      maxChargeTime(base->maxChargeTime),
      minStrength(base->minStrength),
      maxStrength(base->maxStrength),
      maxItems(base->maxItems),
      hideOnFire(base->hideOnFire) {}

WeaponDispenserClass::~WeaponDispenserClass() { FreeItems(); }

void WeaponDispenserClass::FreeItems() {
  delete[] mItemBlock;
  mItemBlock = nullptr;
  mItemBlockItems = 0;
}

WeaponClass* WeaponDispenserClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponDispenserClass(this, typeId);
}

Weapon* WeaponDispenserClass::Build(const WeaponDesc& desc) {
  static_assert(sizeof(WeaponDispenser) <= Weapon::kPoolBlockSize, "a dispenser fits a weapon block");
  if (Weapon::PoolFull()) return nullptr;
  return new WeaponDispenser(this, desc);
}

void WeaponDispenserClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kOrdnanceName:
    case kOrdnance: itemClass = EntityClass::Find(VekHash(value).Get()); return;
    case kVelocity: SetFloat(value, velocity); return;
    case kShotDelay:
      SetFloat(value, shotDelay);
      shotDelay = std::max(shotDelay, kMinShotDelay);
      return;
    case kInitialSalvoDelay: SetFloat(value, releaseTime); return;
    case kMaxPressedTime: SetFloat(value, maxChargeTime); return;
    case kMinStrength: SetFloat(value, minStrength); return;
    case kMaxStrength: SetFloat(value, maxStrength); return;
    case kMaxItems: {
      // Every character has room for this many in the definition's block: a count past
      // kMaxItemsLimit would ask the heap for more than any level keeps alive.
      int n = 0;
      const char* text = value;
      if (!entity_detail::ReadDecimal(text, n)) return;
      maxItems = std::min(n, kMaxItemsLimit);
      if (maxItems != n) VEK_WARN("MaxItems %d is beyond %d; taken as %d", n, kMaxItemsLimit, maxItems);
      return;
    }
    case kHideOnFire: entity_detail::SetFlag(value, hideOnFire); return;
    default: WeaponClass::SetProperty(hash, value); return;
  }
}

// Frees the old block first, so a second call does not leak it. A limit of 5 makes 5 * 450 = 2250
// handles. With a limit below 1, or when the allocation fails, the block stays null and both list
// getters return null, which turns tracking off.
void WeaponDispenserClass::PostReadInit() {
  FreeItems();
  std::fill(std::begin(mItemCounts), std::end(mItemCounts), 0);
  if (maxItems < 1) return;
  mItemBlock = new (std::nothrow) ItemSlot[size_t(maxItems) * kCharacterSlots];
  if (mItemBlock == nullptr) {
    VEK_WARN("no memory for the %d live items of dispenser \"%s\"; items are not tracked", maxItems,
             weaponName);
    return;
  }
  mItemBlockItems = maxItems;
}

// The lists lie one after another, so with a limit of 5 character 3 starts at entry 15. The stride
// is the limit the block was made with, not the present maxItems.
WeaponDispenserClass::ItemSlot* WeaponDispenserClass::GetItemList(int character) {
  if (mItemBlock == nullptr || character < 0 || character >= kCharacterSlots) return nullptr;
  return &mItemBlock[size_t(character) * size_t(mItemBlockItems)];
}

int* WeaponDispenserClass::GetItemCountPtr(int character) {
  if (mItemBlock == nullptr || character < 0 || character >= kCharacterSlots) return nullptr;
  return &mItemCounts[character];
}

// --- Instances ---------------------------------------------------------------------------------

WeaponDispenser::WeaponDispenser(WeaponDispenserClass* definition, const WeaponDesc& desc)
    : Weapon(definition, desc) {}

bool WeaponDispenser::Update(float dt) {
  Character* character = mOwner != nullptr ? mOwner->GetCharacter() : nullptr;
  if (character != nullptr) {
    const int index = CharacterRoster::IndexOf(character);
    if (index >= WeaponDispenserClass::kCharacterSlots) {
      static bool warned = false;
      if (!warned) {
        warned = true;
        VEK_WARN("character %d is beyond the %d dispenser lists; its items are not tracked", index,
                 WeaponDispenserClass::kCharacterSlots);
      }
    }
    // Both getters apply the same test, so the two pointers are null together, and checking
    // mItemList is enough before reading *mItemCount.
    mItemList = Definition()->GetItemList(index);
    mItemCount = Definition()->GetItemCountPtr(index);
    if (mItemList != nullptr) {
      // Closes the gaps in place and keeps the order, so entry 0 stays the oldest: A, dead, C
      // becomes A, C with a count of 2. The handles left over at the end are cleared.
      int kept = 0;
      for (int i = 0; i < *mItemCount; ++i) {
        GameObject* item = mItemList[i].handle.Get();
        if (item != nullptr && item->IsAlive()) mItemList[kept++].handle = mItemList[i].handle;
      }
      for (int i = kept; i < *mItemCount; ++i) mItemList[i].handle.Clear();
      *mItemCount = kept;
    }
  }
  return Weapon::Update(dt);
}

void WeaponDispenser::RemoveOldest() {
  if (mItemList == nullptr || *mItemCount <= 0) return;
  for (int i = 1; i < *mItemCount; ++i) mItemList[i - 1].handle = mItemList[i].handle;
  --*mItemCount;
  mItemList[*mItemCount].handle.Clear();
}

Entity* WeaponDispenser::Fire() {
  Character* character = mOwner != nullptr ? mOwner->GetCharacter() : nullptr;
  if (character == nullptr) return nullptr;
  // The drop is felt where it is made and where it is predicted; only the host makes the entity.
  RecoilRumble();
  // Null also tells UpdateFire that nothing was built, so a client world takes no ammunition or
  // heat there for the drop.
  if (GameHooks::ClientWorld()) return nullptr;
  WeaponDispenserClass* definition = Definition();

  if (definition->maxItems > 0 && mItemList != nullptr && *mItemCount >= definition->maxItems) {
    // The handle may no longer lead to an object; the entry still has to go, to make room for the
    // new one.
    if (GameObject* oldest = mItemList[0].handle.Get()) oldest->InstantDeath(DamageOwner(), false);
    RemoveOldest();
  }
  if (definition->itemClass == nullptr || mAimer == nullptr) return nullptr;

  const VekVector3 dir = mAimer->GetDir();
  EntityDesc desc;
  desc.matrix = Aimer::DirectionMatrix(dir, mOwner->GetMatrix().GetYAxis(), mAimer->GetFirePos());
  desc.nameHash = 0;
  desc.playerIndex = -1;
  Entity* entity = definition->itemClass->Build(desc);
  if (entity == nullptr) return nullptr;
  GameObject* object = entity->GetGameObject();
  // An entity that is no game object is returned as built, so it costs ammunition, but it gets no
  // velocity or team and is not tracked.
  if (object == nullptr) return entity;

  const GameObject* ownerObject = mOwner->GetGameObject();
  const VekVector3 base = ownerObject != nullptr ? ownerObject->GetVelocity() : VekVector3(0.0f, 0.0f, 0.0f);
  // Charge moves the strength from minStrength to maxStrength. With 0.3, 1.0 and half a charge it
  // is 0.3 + 0.5 * 0.7 = 0.65, so a velocity of 10 throws at 6.5, on top of the owner's own
  // velocity.
  const float strength = definition->minStrength + mCharge * (definition->maxStrength - definition->minStrength);
  const float speed = definition->velocity * strength;
  object->SetVelocity(VekVector3(base.x + dir.x * speed, base.y + dir.y * speed, base.z + dir.z * speed));
  const int index = CharacterRoster::IndexOf(character);
  // The roster's team comes first; the owner object's team serves only a character without a
  // roster index, and 0 is the last resort.
  const int team = index >= 0 ? CharacterRoster::Team(index) : (ownerObject ? ownerObject->GetTeam() : 0);
  object->SetTeam(team);
  object->SetPerceivedTeam(team);
  // Velocity and both teams are set before this call, so Init already finds them in place.
  object->Init();
  // An item (a pickup, a mine) remembers who dropped it.
  if (object->IsRtti(EntityItem::rttiHashEntityItem)) {
    static_cast<EntityItem*>(object)->SetOwnerCharacter(character);
  }

  // A dropped unit under an AI controller goes to repair the weapon's lock target, or its
  // owner when nothing is locked.
  Controllable* unit = object->GetControllable();
  if (unit != nullptr && unit->GetPilotType() == ControllableClass::kPilotSelf &&
      unit->GetController() != nullptr &&
      unit->GetController()->IsRtti(UnitController::rttiHashUnitController) &&
      sDroidRepairOrder != nullptr) {
    GameObject* owner = mOwner->GetGameObject();
    GameObject* target = GetLockTarget();
    sDroidRepairOrder(static_cast<UnitController*>(unit->GetController()), target ? target : owner,
                      owner);
  }
  // The count is tested again because this write must stay inside the character's own list; one
  // entry further lies the next character's.
  if (definition->maxItems > 0 && mItemList != nullptr && *mItemCount < definition->maxItems) {
    mItemList[(*mItemCount)++].handle = object;
  }
  return entity;
}

// --- States ------------------------------------------------------------------------------------

void WeaponDispenser::EnterCharge() {
  mStateTimer = 0.0f;
  mStateTimeLimit = Definition()->maxChargeTime;
  Weapon::EnterCharge();
}

bool WeaponDispenser::UpdateCharge(float dt) {
  // The timer stops at the limit, so holding the trigger longer adds nothing beyond a full charge.
  mStateTimer = std::min(mStateTimer + dt, mStateTimeLimit);
  return Weapon::UpdateCharge(dt);
}

void WeaponDispenser::EnterFire() {
  if (Definition()->hideOnFire) mHidden = true;
  Weapon::EnterFire();
  mThrown = false;
  const float chargeTime = Definition()->maxChargeTime;
  // mStateTimer still holds the charging time here and must be read before the reset below. Half a
  // second of a 2 second charge gives 0.25; a definition without charge throws at full strength.
  mCharge = chargeTime > 0.0f ? std::min(mStateTimer / chargeTime, 1.0f) : 1.0f;
  mStateTimer = -1.0f;  // the first fire update only starts the clock
}

bool WeaponDispenser::UpdateFire(float dt) {
  // The first update sets the clock to 0 whatever dt is. With a release time of 0.3 and steps of
  // 0.25 the clock reads 0, 0.25, 0.5, and the drop comes on the third update.
  mStateTimer = mStateTimer < 0.0f ? 0.0f : mStateTimer + dt;
  // Switching away before the release marks the throw as made, so nothing is built and no
  // ammunition is taken.
  if (!mSelected) mThrown = true;
  if (!mThrown && mStateTimer >= Definition()->releaseTime) {
    const float perShot = mCurClass->clipPerShot;
    // The clip is tested before Fire, so a short clip builds nothing. mThrown is set below in
    // either case, which allows one attempt per fire state.
    if (mClipFill >= perShot && Fire() != nullptr) {
      mClipFill -= perShot;
      mHeat += mCurClass->heatPerShot;
    }
    mStateTimeLimit = Definition()->shotDelay;
    mThrown = true;
  }
  return Weapon::UpdateFire(dt);
}

void WeaponDispenser::ExitReload() {
  mHidden = false;
  Weapon::ExitReload();
}

void WeaponDispenser::EnterEmpty() {
  mHidden = true;
  Weapon::EnterEmpty();
  // Set after the base call, so that this limit is the one that stands.
  mStateTimeLimit = Definition()->shotDelay;
}

bool WeaponDispenser::CheckCharge() {
  return mTrigger != nullptr && Definition()->maxChargeTime > 0.0f && Trigger() >= 1;
}

// A definition with a charge fires at trigger -1, while CheckCharge accepts 1 and above, so one
// trigger value cannot ask for both. Without a charge the base's trigger rule decides.
bool WeaponDispenser::CheckFire() {
  if (mTrigger == nullptr || mOverheated) return false;
  if (Definition()->maxChargeTime > 0.0f) return Trigger() == -1;
  return TriggerAsksFire();
}

bool WeaponDispenser::FireDone() { return mThrown && mStateTimer >= mStateTimeLimit; }

void WeaponDispenser::NetFields(NetFieldIo& io) {
  Weapon::NetFields(io);
  // EnterFire caps mCharge at 1, which keeps it inside the range sent here.
  io.Fixed(mCharge, 0.0f, 1.0f, 8);
}
