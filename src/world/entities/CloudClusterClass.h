#pragma once
// CloudClusterClass: a cloud cluster type ("cloudcluster" and the types derived from it): up to
// 5 dust effect types, each with up to 20 copies, scattered round a placed cluster's centre
// within its spreads. Each placed CloudClusterObject keeps a seed drawn at its Build, and every
// frame a private generator started from that seed places the same copies again, so a cluster
// keeps its layout. Copies beyond a type's distance limits are not drawn; the rest draw far
// first. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/EntityClass.h"

class DustEffectClass;

class CloudClusterClass : public EntityClass {
 public:
  static constexpr uint32_t rttiHashCloudClusterClass = VekHash("CloudClusterClass").Get();
  static constexpr int kMaxTypes = 5;
  static constexpr int kMaxCopies = 20;
  // A private generator starts at its seed XOR this.
  static constexpr uint32_t kSeedMix = 0xC71C2830u;

  // Property keys.
  static constexpr uint32_t kClassName = 0xab409a38;
  static constexpr uint32_t kDustEffectCount = 0x458975f0;
  static constexpr uint32_t kSpreadXZ = 0x26b090c2;
  static constexpr uint32_t kSpreadY = 0xb0d0544c;

  explicit CloudClusterClass(uint32_t typeId) : EntityClass(typeId) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashCloudClusterClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashCloudClusterClass; }
  const char* GetDerivedRttiName() const override { return "CloudClusterClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A new cluster at the description's translation with a seed from the global generator.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  // Draws one cluster: every type's copies from the seed, far first. Not reentrant.
  void RenderDustEffects(const VekVector3& centre, uint32_t seed, uint32_t renderFlags) const;

  int32_t mNumTypes = 0;
  DustEffectClass* mTypes[kMaxTypes] = {};  // null: a class name no dust type carries
  int32_t mCounts[kMaxTypes] = {};
  float mSpreadXZ = 60.0f;  // metres either way
  float mSpreadY = 30.0f;
  float mRadius = 200.0f;
};
