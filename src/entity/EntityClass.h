#pragma once
// EntityClass: an object class read from an "entc" chunk, filed by its name key.
// Placeholder until game objects are built: no class is read, so none is found.

#include <cstdint>

class Entity;
class VekFileChunk;
struct EntityDesc;

class EntityClass {
 public:
  virtual ~EntityClass();

  // Reads an "entc" chunk.
  static void Read(VekFileChunk& chunk);
  // The class filed under that name key; null when none is.
  static EntityClass* Find(uint32_t nameHash);
  // A new object of this class at the description's placement; null when the class's pool
  // is full.
  virtual Entity* Build(const EntityDesc& desc);
};
