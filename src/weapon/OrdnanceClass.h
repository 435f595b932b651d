#pragma once
// OrdnanceClass: the ordnance definitions, in their own registry. Placeholder until weapons are built: the
// root definitions register in the spine's order under their kind's name, derive copies of
// themselves and build nothing; "ordc" chunks are passed over.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/Factory.h"
#include "weapon/OrdnanceDesc.h"

class Ordnance;
class VekFileChunk;

class OrdnanceClass : public Factory<Ordnance, OrdnanceClass, OrdnanceDesc> {
 public:
  static constexpr uint32_t rttiHashOrdnanceClass = VekHash("OrdnanceClass").Get();

  // A root definition: kindName is the definition class it stands for (static text).
  OrdnanceClass(const char* kindName, uint32_t typeId);
  OrdnanceClass(OrdnanceClass* base, uint32_t typeId);

  // Reads a "ordc" chunk.
  static void Read(VekFileChunk& chunk);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  const char* GetDerivedRttiName() const { return mKindName; }

 private:
  const char* mKindName;
};
