#pragma once
// GameObjectClass: the definition of every kind of game object: health and shield settings,
// hurt and death sounds, AI size, team rules and up to ten damage effects. A derived copy
// takes every field of its base except the damage effects, which it lists itself.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/EntityClass.h"
#include "sound/GameSound.h"

class GameModel;
class WeaponClass;

// One damage effect: on while the health fraction lies in its band.
struct DamageEffectClass {
  float startFraction = 0.0f;  // upper bound of the band (percentage / 100)
  float stopFraction = 0.0f;   // lower bound
  uint32_t effect = 0;         // VekHash of the effect name; 0: slot unused, ends the list
  uint32_t attachPoint = 0;    // VekTEMPHash of a bone name; 0: the object's origin
  VekVector3 attachOffset{0.0f, 0.0f, 0.0f};
  float effectScale = 1.0f;
  float inheritVelocity = 0.0f;
  GameSound sound;
};

class GameObjectClass : public EntityClass {
 public:
  static constexpr uint32_t rttiHashGameObjectClass = VekHash("GameObjectClass").Get();
  static constexpr int kDamageEffectCount = 10;
  // Health types: the target category of the object's damage part.
  enum HealthType { kPerson = 0, kAnimal = 1, kDroid = 2, kVehicle = 3, kBuilding = 4 };
  // AI size types (single bits).
  enum AISize { kAISoldier = 1, kAIHover = 2, kAISmall = 4, kAIMedium = 8, kAIHuge = 16,
                kAIFlyer = 32 };

  // Property keys.
  static constexpr uint32_t kHealthType = 0xe8821677;
  static constexpr uint32_t kMaxHealth = 0x19971f1b;
  static constexpr uint32_t kAddHealth = 0x3f9ab262;
  static constexpr uint32_t kMaxShield = 0xda3491bc;
  static constexpr uint32_t kAddShield = 0xbad94c15;
  static constexpr uint32_t kPilotSkillRepairScale = 0x0842b6a7;
  static constexpr uint32_t kUnnamedFloat1 = 0x465909fb;
  static constexpr uint32_t kUnnamedFloat2 = 0xeb460a76;
  static constexpr uint32_t kUnnamedFlag = 0xadf73cb1;
  static constexpr uint32_t kAvailableForAnyTeam = 0x0ffe3c06;
  static constexpr uint32_t kHurtSound = 0x72981af7;
  static constexpr uint32_t kDeathSound = 0x6a9d502c;
  static constexpr uint32_t kAISizeType = 0xaff22806;
  static constexpr uint32_t kDamageStartPercent = 0x06182385;
  static constexpr uint32_t kDamageStopPercent = 0x37fe5ca9;
  static constexpr uint32_t kDamageEffect = 0xae2bfdd1;
  static constexpr uint32_t kDamageAttachPoint = 0xca698181;
  static constexpr uint32_t kDamageAttachOffset = 0xdd5c94da;
  static constexpr uint32_t kDamageEffectScale = 0x57ce6c85;
  static constexpr uint32_t kDamageInheritVelocity = 0xd06d0b7c;
  static constexpr uint32_t kDamageEffectSound = 0x27cd02e8;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashGameObjectClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashGameObjectClass; }
  const char* GetDerivedRttiName() const override { return "GameObjectClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  // 6: no soldier type; 7: no vehicle type.
  virtual int GetSoldierType() const { return 6; }
  virtual int GetVehicleType() const { return 7; }
  virtual const GameModel* GetModel() const { return nullptr; }
  virtual int GetWeaponCount() const { return 0; }
  virtual WeaponClass* GetWeaponClass(int) const { return nullptr; }
  virtual float GetCollisionInflict() const { return 1.0f; }
  // The damage effect of index 0..9 (an unused record outside it).
  virtual const DamageEffectClass& GetDamageEffectClass(int index) const;

  // The vehicle type of a name: "scout" 0 .. "transport" 5, 6, anything else 7.
  static int FindVehicleType(const char* name);

  int GetHealthType() const { return mHealthType; }
  float GetMaxHealth() const { return mMaxHealth; }
  float GetAddHealth() const { return mAddHealth; }
  float GetMaxShield() const { return mMaxShield; }
  float GetAddShield() const { return mAddShield; }
  float GetPilotSkillRepairScale() const { return mPilotSkillRepairScale; }
  const GameSound& GetHurtSound() const { return mHurtSound; }
  const GameSound& GetDeathSound() const { return mDeathSound; }
  int GetAISizeType() const { return mAISizeType; }
  bool IsSpecialUnit() const { return mSpecialUnit; }
  void SetSpecialUnit(bool special) { mSpecialUnit = special; }
  bool IsNeutralWhenEmpty() const { return mNeutralWhenEmpty; }
  bool AvailableForAnyTeam() const { return mAvailableForAnyTeam; }
  int GetOwningTeam() const { return mOwningTeam; }
  void SetOwningTeam(int team) { mOwningTeam = team; }
  // The map: the radius within which this object reveals enemies, and the distance within
  // which it shares that sight with its side's tracked player (0: none).
  float GetMapRevealRadius() const { return mUnnamedFloat1; }
  float GetMapShareDistance() const { return mUnnamedFloat2; }

 protected:
  explicit GameObjectClass(uint32_t typeId);
  GameObjectClass(GameObjectClass* base, uint32_t typeId);
  // Kinds that stay with their team when empty (command vehicles) clear it.
  void SetNeutralWhenEmpty(bool neutral) { mNeutralWhenEmpty = neutral; }

 private:
  // The damage effect the damage keys write: its definition and index; none open when the
  // definition is another one (so a key never writes into a definition of an earlier state).
  static const GameObjectClass* sCurrentDamageOwner;
  static int sCurrentDamageEffect;
  DamageEffectClass* CurrentDamageEffect();

  bool mUnnamedFlag = false;
  int mHealthType = kPerson;
  float mMaxHealth = 3.4028235e38f;  // the largest float: indestructible
  float mAddHealth = 0.0f;
  float mMaxShield = 0.0f;
  float mAddShield = 0.0f;
  float mPilotSkillRepairScale = 0.005f;
  float mUnnamedFloat1 = 0.0f;
  float mUnnamedFloat2 = 0.0f;
  GameSound mDeathSound;
  GameSound mHurtSound;
  int mAISizeType = kAISoldier;
  bool mSpecialUnit = false;
  bool mNeutralWhenEmpty = true;
  bool mAvailableForAnyTeam = false;
  int mOwningTeam = 0;
  DamageEffectClass mDamageEffects[kDamageEffectCount];
};
