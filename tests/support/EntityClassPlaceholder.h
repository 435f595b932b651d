#pragma once
// EntityClassPlaceholder: an entity definition of a named kind for tests that need a class to
// register, derive and look up (a team's classes, a dispenser's pack) without its instances:
// it passes every property key to EntityClass and builds nothing.

#include <cstdint>
#include <new>

#include "core/VekHash.h"
#include "entity/EntityClass.h"

class EntityClassPlaceholder : public EntityClass {
 public:
  // kindName: the definition class it stands for (static text); flag: a kind-specific root
  // flag.
  EntityClassPlaceholder(const char* kindName, uint32_t typeId, bool flag = false)
      : EntityClass(typeId), mKindName(kindName), mRttiHash(VekHash(kindName).Get()), mFlag(flag) {}
  EntityClassPlaceholder(EntityClassPlaceholder* base, uint32_t typeId)
      : EntityClass(base, typeId), mKindName(base->mKindName), mRttiHash(base->mRttiHash), mFlag(base->mFlag) {}

  EntityClass* Derive(uint32_t typeId) override { return new (std::nothrow) EntityClassPlaceholder(this, typeId); }
  Entity* Build(const EntityDesc&) override { return nullptr; }

  bool IsRtti(uint32_t hash) const override { return hash == mRttiHash || EntityClass::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return mRttiHash; }
  const char* GetDerivedRttiName() const override { return mKindName; }
  bool GetFlag() const { return mFlag; }

 private:
  const char* mKindName;
  uint32_t mRttiHash;
  bool mFlag;
};
