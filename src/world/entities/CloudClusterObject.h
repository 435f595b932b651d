#pragma once
// CloudClusterObject: one placed cloud cluster. Walking the scene it queues itself on the scene
// manager's transparent list; drawn from there it has its class draw its copies round its
// centre from its seed. Objects live in the state's heap. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/Entity.h"
#include "render/VuvSceneObject.h"

class CloudClusterClass;

class CloudClusterObject : public VuvSceneObject, public Entity {
 public:
  static constexpr uint32_t rttiHashCloudClusterObject = VekHash("CloudClusterObject").Get();

  CloudClusterObject(CloudClusterClass* type, const VekVector3& centre, uint32_t seed);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashCloudClusterObject || Entity::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashCloudClusterObject; }
  const char* GetDerivedRttiName() const override { return "CloudClusterObject"; }
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  EntityClass* GetEntityClass() override;
  const EntityClass* GetEntityClass() const override;

  void Render(uint8_t level, float fade, uint32_t flags) override;

  const VekVector3& GetCentre() const { return mCentre; }
  uint32_t GetSeed() const { return mSeed; }

 private:
  VekVector3 mCentre;
  uint32_t mSeed;
  CloudClusterClass* mClass;
};
