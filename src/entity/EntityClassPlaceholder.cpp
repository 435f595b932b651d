/*
 * Stands in for a root definition by carrying a kind name whose hash serves as its type identity;
 * derived copies keep name, hash and flag, so they answer to the same kind, and building yields
 * null.
 */
#include "entity/EntityClassPlaceholder.h"

#include <new>

#include "core/VekNotBuilt.h"

EntityClassPlaceholder::EntityClassPlaceholder(const char* kindName, uint32_t typeId, bool flag)
    : EntityClass(typeId), mKindName(kindName), mRttiHash(VekHash(kindName).Get()), mFlag(flag) {}

EntityClassPlaceholder::EntityClassPlaceholder(EntityClassPlaceholder* base, uint32_t typeId)
    : EntityClass(base, typeId),
      mKindName(base->mKindName),
      mRttiHash(base->mRttiHash),
      mFlag(base->mFlag) {}

EntityClass* EntityClassPlaceholder::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityClassPlaceholder(this, typeId);
}

Entity* EntityClassPlaceholder::Build(const EntityDesc&) {
  VEK_NOT_BUILT("building instances of entity kinds other than game objects");
  return nullptr;
}
