/*
 * Turns a placement into a running effect: SetProperty looks up the effect class by the hash of
 * its name, and Build attaches a new effect to the placement's matrix.
 */
#include "props/EntityEffect.h"

#include <new>

#include "effects/SKEffectClass.h"
#include "entity/EntityDesc.h"

EntityClass* EntityEffectClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityEffectClass(typeId);
}

Entity* EntityEffectClass::Build(const EntityDesc& desc) {
  if (!mEffect) return nullptr;
  if (SKEffectObject* effect = mEffect->BuildEffect()) {
    effect->AttachEffectToMatrix(desc.matrix, false);
  }
  return nullptr;
}

void EntityEffectClass::SetProperty(uint32_t hash, const char* value) {
  if (hash == kEffect) {
    // A later key replaces the earlier result.
    mEffect = SKEffectClass::Find(VekHash(value).Get());
    return;
  }
  EntityClass::SetProperty(hash, value);
}
