#pragma once
// EntityClassPlaceholder: a root definition of an entity kind that is not built yet (props,
// buildings, vehicles, command posts, the soldier, effects...). It registers at its place among
// the roots so that registry indices match a full build, derives copies of itself so that class
// chunks can build on it, passes every property key to EntityClass, and builds nothing. The
// owning kind's issue replaces its row of the root table with the real definition.

#include <cstdint>

#include "entity/EntityClass.h"

class EntityClassPlaceholder : public EntityClass {
 public:
  // kindName: the definition class it stands for (static text); flag: a kind-specific root
  // flag (the vehicle pad's).
  EntityClassPlaceholder(const char* kindName, uint32_t typeId, bool flag = false);
  EntityClassPlaceholder(EntityClassPlaceholder* base, uint32_t typeId);

  EntityClass* Derive(uint32_t typeId) override;
  // Nothing to build yet: null, logged once.
  Entity* Build(const EntityDesc& desc) override;

  bool IsRtti(uint32_t hash) const override {
    return hash == mRttiHash || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return mRttiHash; }
  const char* GetDerivedRttiName() const override { return mKindName; }
  bool GetFlag() const { return mFlag; }

 private:
  const char* mKindName;
  uint32_t mRttiHash;
  bool mFlag;
};
