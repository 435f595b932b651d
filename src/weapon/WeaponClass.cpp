#include "weapon/WeaponClass.h"

#include <new>

#include "core/VekNotBuilt.h"

WeaponClass::WeaponClass(const char* kindName, uint32_t typeId) : Factory(nullptr, typeId), mKindName(kindName) {}

WeaponClass::WeaponClass(WeaponClass* base, uint32_t typeId) : Factory(base, typeId), mKindName(base->mKindName) {}

void WeaponClass::Read(VekFileChunk&) { VEK_NOT_BUILT("WeaponClass::Read"); }

WeaponClass* WeaponClass::Derive(uint32_t typeId) { return new (std::nothrow) WeaponClass(this, typeId); }

Weapon* WeaponClass::Build(const WeaponDesc&) {
  VEK_NOT_BUILT("WeaponClass::Build");
  return nullptr;
}
