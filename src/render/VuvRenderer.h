#pragma once
// VuvRenderer: the renderer's device side.
// Placeholder until the renderer is built: level data for it is passed over.

class VekFileChunk;

class VuvRenderer {
 public:
  // Reads shader definitions.
  static void Read(VekFileChunk& chunk);
};
