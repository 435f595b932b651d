#pragma once
// VuvPath: named paths.
// Placeholder until the renderer is built: level data for it is passed over.

class VekFileChunk;

class VuvPath {
 public:
  // Reads a "PATH" chunk.
  static void ReadData(VekFileChunk& chunk);
};
