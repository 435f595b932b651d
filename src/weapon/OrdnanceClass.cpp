#include "weapon/OrdnanceClass.h"

#include <new>

#include "core/VekNotBuilt.h"

OrdnanceClass::OrdnanceClass(const char* kindName, uint32_t typeId) : Factory(nullptr, typeId), mKindName(kindName) {}

OrdnanceClass::OrdnanceClass(OrdnanceClass* base, uint32_t typeId)
    : Factory(base, typeId),
      mKindName(base->mKindName),
      mVelocity(base->mVelocity),
      mGravity(base->mGravity),
      mRange(base->mRange) {}

void OrdnanceClass::Read(VekFileChunk&) { VEK_NOT_BUILT("OrdnanceClass::Read"); }

OrdnanceClass* OrdnanceClass::Derive(uint32_t typeId) { return new (std::nothrow) OrdnanceClass(this, typeId); }

Ordnance* OrdnanceClass::Build(const OrdnanceDesc&) {
  VEK_NOT_BUILT("OrdnanceClass::Build");
  return nullptr;
}
