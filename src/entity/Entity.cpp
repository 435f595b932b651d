/*
 * Gives the root its destructor and a property setter that drops every key.
 */
#include "entity/Entity.h"

Entity::~Entity() = default;

void Entity::SetProperty(uint32_t, const char*) {}
