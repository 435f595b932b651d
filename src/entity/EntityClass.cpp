#include "entity/EntityClass.h"

#include "core/VekNotBuilt.h"

EntityClass::~EntityClass() = default;

void EntityClass::Read(VekFileChunk&) { VEK_NOT_BUILT("EntityClass::Read"); }

EntityClass* EntityClass::Find(uint32_t) { return nullptr; }

Entity* EntityClass::Build(const EntityDesc&) {
  VEK_NOT_BUILT("EntityClass::Build");
  return nullptr;
}
