#pragma once
// ExplosionClass: an explosion class definition.
// Placeholder until weapons is built: level data for it is passed over.

class VekFileChunk;

class ExplosionClass {
 public:
  // Reads an "expc" chunk.
  static void Read(VekFileChunk& chunk);
};
