#pragma once
// GameModel: a game model with its detail levels.
// Placeholder until game objects is built: level data for it is passed over.

#include <cstdint>

class VekFileChunk;
class VuvModel;

class GameModel {
 public:
  // Reads a "gmod" chunk.
  static void Read(VekFileChunk& chunk);
  // The model of a name hash, or null (none is read yet).
  static GameModel* Find(uint32_t nameHash);
  // The render model of the highest detail, or null.
  const VuvModel* GetDefaultModel() const { return nullptr; }
};
