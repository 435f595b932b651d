/*
 * Turns hashed property keys and text values into the fields of one definition. SetProperty
 * handles the keys of this level and hands the others to EntityClass. Damage effects are built
 * over several calls: a start key opens the first free slot, and the later damage keys write into
 * that slot through a cursor shared by all definitions. The start key therefore has to come before
 * the other keys of its effect, and keys of two definitions must not be interleaved.
 */
#include "entity/GameObjectClass.h"

#include "entity/PropertyValue.h"

using entity_detail::FindNamedValue;
using entity_detail::NamedValue;
using entity_detail::SetFlag;
using entity_detail::SetFloat;

// Owner and index form one cursor and are changed together; while an owner is set, the index lies
// in 0..9.
const GameObjectClass* GameObjectClass::sCurrentDamageOwner = nullptr;
int GameObjectClass::sCurrentDamageEffect = -1;

namespace {

constexpr NamedValue kHealthTypes[] = {
    {"person", GameObjectClass::kPerson},   {"animal", GameObjectClass::kAnimal},
    {"droid", GameObjectClass::kDroid},     {"vehicle", GameObjectClass::kVehicle},
    {"building", GameObjectClass::kBuilding},
};

constexpr NamedValue kAISizes[] = {
    {"SOLDIER", GameObjectClass::kAISoldier}, {"HOVER", GameObjectClass::kAIHover},
    {"SMALL", GameObjectClass::kAISmall},     {"MEDIUM", GameObjectClass::kAIMedium},
    {"HUGE", GameObjectClass::kAIHuge},       {"FLYER", GameObjectClass::kAIFlyer},
};

constexpr NamedValue kVehicleTypes[] = {
    {"scout", 0}, {"light", 1}, {"medium", 2}, {"heavy", 3}, {"fighter", 4}, {"transport", 5},
};
constexpr uint32_t kVehicleType6 = 0xe5264e25;  // the sixth type's name hash

// Has static storage because GetDamageEffectClass returns a reference to it.
const DamageEffectClass kNoDamageEffect{};

}  // namespace

GameObjectClass::GameObjectClass(uint32_t typeId) : EntityClass(typeId) {}

// The base is dereferenced, so it must not be null. A field added to the class has to be added to
// this list too, or derived definitions silently get its default instead of the base's value.
GameObjectClass::GameObjectClass(GameObjectClass* base, uint32_t typeId)
    : EntityClass(base, typeId),
      mUnnamedFlag(base->mUnnamedFlag),
      mHealthType(base->mHealthType),
      mMaxHealth(base->mMaxHealth),
      mAddHealth(base->mAddHealth),
      mMaxShield(base->mMaxShield),
      mAddShield(base->mAddShield),
      mPilotSkillRepairScale(base->mPilotSkillRepairScale),
      mUnnamedFloat1(base->mUnnamedFloat1),
      mUnnamedFloat2(base->mUnnamedFloat2),
      mDeathSound(base->mDeathSound),
      mHurtSound(base->mHurtSound),
      mAISizeType(base->mAISizeType),
      mSpecialUnit(base->mSpecialUnit),
      mNeutralWhenEmpty(base->mNeutralWhenEmpty),
      mAvailableForAnyTeam(base->mAvailableForAnyTeam),
      mOwningTeam(base->mOwningTeam) {}  // the damage effects start empty

// A reader can walk upward until effect is 0 even when all ten slots are used, since index 10
// yields the empty record.
const DamageEffectClass& GameObjectClass::GetDamageEffectClass(int index) const {
  if (index < 0 || index >= kDamageEffectCount) return kNoDamageEffect;
  return mDamageEffects[index];
}

DamageEffectClass* GameObjectClass::CurrentDamageEffect() {
  if (sCurrentDamageOwner != this || sCurrentDamageEffect < 0) return nullptr;
  return &mDamageEffects[sCurrentDamageEffect];
}

int GameObjectClass::FindVehicleType(const char* name) {
  int type = 0;
  if (FindNamedValue(name, kVehicleTypes, type)) return type;
  // The sixth type is known by its hash alone, so it is tested after the table fails.
  return VekHash(name).Get() == kVehicleType6 ? 6 : 7;
}

void GameObjectClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kHealthType: FindNamedValue(value, kHealthTypes, mHealthType); return;
    case kMaxHealth: SetFloat(value, mMaxHealth); return;
    case kAddHealth: SetFloat(value, mAddHealth); return;
    case kMaxShield: SetFloat(value, mMaxShield); return;
    case kAddShield: SetFloat(value, mAddShield); return;
    case kPilotSkillRepairScale: SetFloat(value, mPilotSkillRepairScale); return;
    case kUnnamedFloat1: SetFloat(value, mUnnamedFloat1); return;
    case kUnnamedFloat2: SetFloat(value, mUnnamedFloat2); return;
    case kUnnamedFlag: SetFlag(value, mUnnamedFlag); return;
    case kAvailableForAnyTeam: SetFlag(value, mAvailableForAnyTeam); return;
    case kHurtSound: mHurtSound.SetID(value); return;
    case kDeathSound: mDeathSound.SetID(value); return;
    case kAISizeType:
      // An unknown name sets the soldier size, even over a value taken from the base.
      if (!FindNamedValue(value, kAISizes, mAISizeType)) mAISizeType = kAISoldier;
      return;
    case kDamageStartPercent: {
      // The cursor is closed first, so that with all ten slots taken the following damage keys are
      // dropped instead of changing the effect opened before.
      sCurrentDamageOwner = nullptr;
      sCurrentDamageEffect = -1;
      for (int i = 0; i < kDamageEffectCount; ++i) {
        // A slot counts as free until its effect name arrives, so two start keys in a row open the
        // same slot.
        if (mDamageEffects[i].effect != 0) continue;
        DamageEffectClass& effect = mDamageEffects[i];
        float percent = 0.0f;
        SetFloat(value, percent);
        // A value of 75 is stored as 0.75.
        effect.startFraction = percent / 100.0f;
        effect.stopFraction = 0.0f;  // a record left without an effect starts over
        sCurrentDamageOwner = this;
        sCurrentDamageEffect = i;
        break;
      }
      return;
    }
    case kDamageStopPercent:
    case kDamageEffect:
    case kDamageAttachPoint:
    case kDamageAttachOffset:
    case kDamageEffectScale:
    case kDamageInheritVelocity:
    case kDamageEffectSound: {
      DamageEffectClass* effect = CurrentDamageEffect();
      // Without an open effect the key is dropped and does not reach EntityClass.
      if (effect == nullptr) return;
      switch (hash) {
        case kDamageStopPercent: {
          float percent = effect->stopFraction * 100.0f;
          if (entity_detail::ReadFloat(value, percent)) effect->stopFraction = percent / 100.0f;
          break;
        }
        // A nonzero hash marks the slot as used. The cursor stays on it, so keys after the name
        // still belong to this effect.
        case kDamageEffect: effect->effect = VekHash(value).Get(); break;
        case kDamageAttachPoint: effect->attachPoint = VekTEMPHash(value); break;
        case kDamageAttachOffset: {
          // Read into a local first, so a failed read never leaves a half-written offset.
          VekVector3 offset{0.0f, 0.0f, 0.0f};
          if (entity_detail::ReadFloat(value, offset.x) &&
              entity_detail::ReadFloat(value, offset.y) &&
              entity_detail::ReadFloat(value, offset.z)) {
            effect->attachOffset = offset;
          }
          break;
        }
        case kDamageEffectScale: SetFloat(value, effect->effectScale); break;
        case kDamageInheritVelocity: SetFloat(value, effect->inheritVelocity); break;
        case kDamageEffectSound: effect->sound.SetID(value); break;
        default: break;
      }
      return;
    }
    default: EntityClass::SetProperty(hash, value); return;
  }
}
