#pragma once
// CommandBuilding: the "commandpost" carrier, a building with a command post. Its definition
// is a building definition with an embedded post definition (every key reaches both); each
// instance takes a post from the post array when it is built (BuildPost: a post left at the
// same place by a carrier of the same definition is taken back). The building's life drives
// its post: standing or rebuilt, the post is active; destroyed, it is not. A building placed
// in a destroyed state starts with an inactive post. Posts outlive their carriers.

#include <cstdint>
#include <new>

#include "core/VekHash.h"
#include "props/EntityBuildingAnimated.h"
#include "rules/CommandPost.h"

class CommandBuildingClass : public EntityBuildingAnimatedClass {
 public:
  static constexpr uint32_t rttiHashCommandBuildingClass = VekHash("CommandBuildingClass").Get();

  explicit CommandBuildingClass(uint32_t typeId) : EntityBuildingAnimatedClass(typeId) {}
  CommandBuildingClass(CommandBuildingClass* base, uint32_t typeId)
      : EntityBuildingAnimatedClass(base, typeId), mPostClass(base->mPostClass) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashCommandBuildingClass || EntityBuildingAnimatedClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashCommandBuildingClass; }
  const char* GetDerivedRttiName() const override { return "CommandBuildingClass"; }
  EntityClass* Derive(uint32_t typeId) override {
    return new (std::nothrow) CommandBuildingClass(this, typeId);
  }
  // The building's keys, then the post's.
  void SetProperty(uint32_t hash, const char* value) override;
  Entity* Build(const EntityDesc& desc) override;

  const CommandPostClass& GetPostClass() const { return mPostClass; }

 private:
  CommandPostClass mPostClass;
};

class CommandBuilding : public EntityBuildingAnimated {
 public:
  static constexpr uint32_t rttiHashCommandBuilding = VekHash("CommandBuilding").Get();
  static constexpr int kEntityType = 11;

  CommandBuilding(CommandBuildingClass* definition, const EntityDesc& desc);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashCommandBuilding || EntityBuildingAnimated::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashCommandBuilding; }
  const char* GetDerivedRttiName() const override { return "CommandBuilding"; }
  int GetEntityType() const override { return kEntityType; }

  // "Team" and "PerceivedTeam", then the post's instance keys.
  void SetProperty(uint32_t hash, const char* value) override;
  // The post starts unless the building was placed destroyed.
  void Init() override;
  // Rebuilt: the post comes back (a network host tells the clients).
  void Respawn() override;
  // Destroyed: the post ends (a network host tells the clients).
  void Kill() override;

  CommandPost* GetPost() const { return mPost; }

 private:
  CommandPost* mPost = nullptr;  // null when the array was full
};
