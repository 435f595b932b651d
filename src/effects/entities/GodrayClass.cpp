/*
 * Offers properties to the god-ray settings first, and turns world instances into placed rays
 * rather than entities.
 */
#include "effects/entities/GodrayClass.h"

#include <new>

#include "entity/EntityDesc.h"

void GodrayClass::SetProperty(uint32_t hash, const char* value) {
  if (!mSettings.SetProperty(hash, value)) EntityClass::SetProperty(hash, value);
}

// Gives null when the allocation fails, as does MakeFromEffects.
EntityClass* GodrayClass::Derive(uint32_t typeId) { return new (std::nothrow) GodrayClass(this, typeId); }

Entity* GodrayClass::Build(const EntityDesc& desc) {
  // Any rotation in the instance's matrix is ignored.
  PlaceGodrays(desc.matrix.GetTranslation());
  return nullptr;
}

GodrayEffectClass* GodrayClass::MakeFromEffects(uint32_t typeId) { return new (std::nothrow) GodrayClass(typeId); }
