#pragma once
// VuvModel: a render model.
// Placeholder until the renderer is built: level data for it is passed over.

class VekFileChunk;

class VuvModel {
 public:
  // Reads a "modl" chunk.
  static void Read(VekFileChunk& chunk);
};
