#pragma once
// WeaponClass: the weapon definitions, in their own registry. Placeholder until weapons are built: the
// root definitions register in the spine's order under their kind's name, derive copies of
// themselves and build nothing; "wpnc" chunks are passed over.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/Factory.h"
#include "weapon/WeaponDesc.h"

class Weapon;
class VekFileChunk;

class WeaponClass : public Factory<Weapon, WeaponClass, WeaponDesc> {
 public:
  static constexpr uint32_t rttiHashWeaponClass = VekHash("WeaponClass").Get();

  // A root definition: kindName is the definition class it stands for (static text).
  WeaponClass(const char* kindName, uint32_t typeId);
  WeaponClass(WeaponClass* base, uint32_t typeId);

  // Reads a "wpnc" chunk.
  static void Read(VekFileChunk& chunk);

  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  const char* GetDerivedRttiName() const { return mKindName; }

 private:
  const char* mKindName;
};
