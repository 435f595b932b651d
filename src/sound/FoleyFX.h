#pragma once
// FoleyFX: foley tables.
// Placeholder until sound is built: level data for it is passed over.

class VekFileChunk;

class FoleyFX {
 public:
  // Reads an "ffx_" chunk.
  static void Load(VekFileChunk& chunk);
};
