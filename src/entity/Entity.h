#pragma once
// Entity: an object placed in the world.
// Placeholder until game objects are built: properties are passed over and Init fails.

#include <cstdint>

class Entity {
 public:
  virtual ~Entity();
  // Sets one property from level data: the property's name key and its value as text.
  virtual void SetProperty(uint32_t nameHash, const char* value);
  // Finishes the object once all its properties are set; false when it cannot take part.
  virtual bool Init();
};
