#pragma once
// SaveGameManager: the front of profile and metagame saving.
// Placeholder until saves are built: save data found in level files is passed over.

#include <cstdint>

class VekChunk;

class SaveGameManager {
 public:
  // Takes a save-data blob that a level file carries, filed under its name key.
  static void LoadFile(uint32_t nameHash, VekChunk& chunk);
};
