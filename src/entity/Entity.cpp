#include "entity/Entity.h"

#include "core/VekNotBuilt.h"

Entity::~Entity() = default;

void Entity::SetProperty(uint32_t, const char*) { VEK_NOT_BUILT("Entity::SetProperty"); }

bool Entity::Init() {
  VEK_NOT_BUILT("Entity::Init");
  return false;
}
