#pragma once
// PropGenerator: scattered props.
// Placeholder until the terrain is built: level data for it is passed over.

class VekFileChunk;

class PropGenerator {
 public:
  // Reads a "prp_" chunk.
  static void Read(VekFileChunk& chunk);
};
