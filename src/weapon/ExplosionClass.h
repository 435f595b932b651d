#pragma once
// ExplosionClass: the explosion definitions, in their own registry. Placeholder until weapons are built: the
// root definitions register in the spine's order under their kind's name, derive copies of
// themselves and build nothing; "expc" chunks are passed over.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/Factory.h"
#include "weapon/OrdnanceDesc.h"

class Ordnance;
class VekFileChunk;

class ExplosionClass : public Factory<Ordnance, ExplosionClass, OrdnanceDesc> {
 public:
  static constexpr uint32_t rttiHashExplosionClass = VekHash("ExplosionClass").Get();

  // A root definition: kindName is the definition class it stands for (static text).
  ExplosionClass(const char* kindName, uint32_t typeId);
  ExplosionClass(ExplosionClass* base, uint32_t typeId);

  // Reads a "expc" chunk.
  static void Read(VekFileChunk& chunk);

  ExplosionClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  const char* GetDerivedRttiName() const { return mKindName; }

 private:
  const char* mKindName;
};
