#pragma once
// VuvSkeleton: a skeleton, filed by name hash in the skeleton table.
// Placeholder until the renderer is built: level data for it is passed over, so the table
// stays empty in the program.

#include <cstdint>

#include "core/VekHashTable.h"

class VekFileChunk;

class VuvSkeleton {
 public:
  static constexpr int kTableSlots = 512;

  // Reads a "skel" chunk.
  static void Read(VekFileChunk& chunk);
  // The skeleton filed under the name hash, or null.
  static VuvSkeleton* Find(uint32_t nameHash) { return _HashTable.FindAs<VuvSkeleton>(nameHash); }

  // The skeleton table; it does not own the skeletons.
  static VekHashTable<kTableSlots> _HashTable;
};
