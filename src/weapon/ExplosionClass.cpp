#include "weapon/ExplosionClass.h"

#include <new>

#include "core/VekNotBuilt.h"

ExplosionClass::ExplosionClass(const char* kindName, uint32_t typeId) : Factory(nullptr, typeId), mKindName(kindName) {}

ExplosionClass::ExplosionClass(ExplosionClass* base, uint32_t typeId) : Factory(base, typeId), mKindName(base->mKindName) {}

void ExplosionClass::Read(VekFileChunk&) { VEK_NOT_BUILT("ExplosionClass::Read"); }

ExplosionClass* ExplosionClass::Derive(uint32_t typeId) { return new (std::nothrow) ExplosionClass(this, typeId); }

Ordnance* ExplosionClass::Build(const OrdnanceDesc&) {
  VEK_NOT_BUILT("ExplosionClass::Build");
  return nullptr;
}
