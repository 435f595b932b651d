#pragma once
// VuvTerrain: the terrain.
// Placeholder until the terrain is built: level data for it is passed over.

class VekFileChunk;

class VuvTerrain {
 public:
  // Reads a "tern" chunk.
  static void Read(VekFileChunk& chunk);
  // Makes the loaded terrain the one that is drawn and collided with; Deactivate undoes it.
  static void Activate();
  static void Deactivate();
};
