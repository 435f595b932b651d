#pragma once
// EntityItemClass and EntityItem: the pick-up item base of pickups and dropped entities.
// Placeholder until items are built: a plain geometry entity with the fields the pickups read
// and tests set directly (velocity, at-rest flag, remaining life, owning character); its update
// only counts the life down, and its collision response is the base push-out. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/EntityGeometry.h"
#include "entity/EntityGeometryClass.h"

class Character;

class EntityItemClass : public EntityGeometryClass {
 public:
  static constexpr uint32_t rttiHashEntityItemClass = VekHash("EntityItemClass").Get();
  static constexpr float kEndlessLife = 3.4028235e38f;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityItemClass || EntityGeometryClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityItemClass; }
  const char* GetDerivedRttiName() const override { return "EntityItemClass"; }

  float GetLifeTime() const { return mLifeTime; }  // seconds
  void SetLifeTime(float seconds) { mLifeTime = seconds; }

 protected:
  explicit EntityItemClass(uint32_t typeId) : EntityGeometryClass(typeId) {}
  EntityItemClass(EntityItemClass* base, uint32_t typeId)
      : EntityGeometryClass(base, typeId), mLifeTime(base->mLifeTime) {}

 private:
  float mLifeTime = kEndlessLife;
};

class EntityItem : public EntityGeometry, public Thread {
 public:
  static constexpr uint32_t rttiHashEntityItem = VekHash("EntityItem").Get();

  // An item collision object (type 1) at the placement, with the definition's life.
  EntityItem(EntityItemClass* definition, const EntityDesc& desc);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityItem || EntityGeometry::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityItem; }
  const char* GetDerivedRttiName() const override { return "EntityItem"; }

  // Counts the life down; false (the item ends) once it has run out or the item is dead.
  bool Update(float dt) override;

  const VekVector3& GetVelocity() const override { return mVelocity; }
  void SetVelocity(const VekVector3& velocity) override { mVelocity = velocity; }
  float GetMaxSpeed() const override { return 0.0f; }
  float GetMaxStrafe() const override { return 0.0f; }

  bool IsAtRest() const { return mAtRest; }
  void SetAtRest(bool atRest) { mAtRest = atRest; }
  float GetLifeLeft() const { return mLifeLeft; }  // seconds
  void SetLifeLeft(float seconds) { mLifeLeft = seconds; }
  EntityItemClass* GetItemClass() const { return mItemClass; }
  // The character whose dispenser dropped the item; null for placed items.
  Character* GetOwnerCharacter() const { return mOwnerCharacter; }
  void SetOwnerCharacter(Character* character) { mOwnerCharacter = character; }

 private:
  EntityItemClass* mItemClass;
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  bool mAtRest = false;
  float mLifeLeft;
  Character* mOwnerCharacter = nullptr;
};
