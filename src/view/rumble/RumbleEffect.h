#pragma once
// RumbleEffect: a placed marker of a rumble effect class. A firing rumble region whose effect
// word is the marker's instance name starts the class's visual effect at the marker's placement.

#include <cstdint>

#include "core/VekMatrix.h"
#include "entity/Entity.h"

class RumbleEffectClass;

class RumbleEffect : public EntityEx {
 public:
  static constexpr uint32_t rttiHashRumbleEffect = VekHash("RumbleEffect").Get();

  RumbleEffect(RumbleEffectClass* definition, const VekMatrix& matrix, uint32_t nameHash,
               uint32_t effectClass);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashRumbleEffect || EntityEx::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashRumbleEffect; }
  const char* GetDerivedRttiName() const override { return "RumbleEffect"; }
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }

  const VekMatrix& GetMatrix() const { return mMatrix; }
  uint32_t GetNameHash() const { return mNameHash; }
  uint32_t GetEffectClass() const { return mEffectClass; }

 private:
  VekMatrix mMatrix;
  uint32_t mNameHash;
  uint32_t mEffectClass;  // the class's visual effect class hash
};
