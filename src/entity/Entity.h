#pragma once
// Entity: the root of every instance built from a definition. EntityEx adds the definition the
// instance was built from. Type identity follows the engine's own single parent chain (IsRtti,
// GetDerivedRtti, GetDerivedRttiName); mix-in bases take no part in it.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VuvHeapObject.h"

class EntityClass;
class GameObject;

class Entity : public VuvHeapObject {
 public:
  static constexpr uint32_t rttiHashEntity = VekHash("Entity").Get();

  Entity() = default;
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  virtual bool IsRtti(uint32_t hash) const { return hash == rttiHashEntity; }
  virtual uint32_t GetDerivedRtti() const { return rttiHashEntity; }
  virtual const char* GetDerivedRttiName() const { return "Entity"; }
  // One instance property: its name hash and its value text. Unknown keys are ignored.
  virtual void SetProperty(uint32_t hash, const char* value);
  // Finishes the instance once its properties are set.
  virtual void Init() {}
  // The concrete kinds return themselves.
  virtual Entity* GetEntity() { return nullptr; }
  virtual const Entity* GetEntity() const { return nullptr; }
  virtual GameObject* GetGameObject() { return nullptr; }
  virtual const GameObject* GetGameObject() const { return nullptr; }
  virtual EntityClass* GetEntityClass() { return nullptr; }
  virtual const EntityClass* GetEntityClass() const { return nullptr; }
  virtual ~Entity();
};

class EntityEx : public Entity {
 public:
  static constexpr uint32_t rttiHashEntityEx = VekHash("EntityEx").Get();

  explicit EntityEx(EntityClass* definition) : mDefinition(definition) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityEx || Entity::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityEx; }
  const char* GetDerivedRttiName() const override { return "EntityEx"; }
  EntityClass* GetEntityClass() override { return mDefinition; }
  const EntityClass* GetEntityClass() const override { return mDefinition; }

 private:
  EntityClass* mDefinition;
};
