#include "props/EntityItem.h"

EntityItem::EntityItem(EntityItemClass* definition, const EntityDesc& desc)
    : EntityGeometry(definition, desc, kCollisionItem, nullptr),
      mItemClass(definition),
      mLifeLeft(definition->GetLifeTime()) {}

bool EntityItem::Update(float dt) {
  mLifeLeft -= dt;
  return IsAlive() && mLifeLeft > 0.0f;
}
