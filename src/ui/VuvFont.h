#pragma once
// VuvFont: a font.
// Placeholder until the interface is built: level data for it is passed over.

class VekFileChunk;

class VuvFont {
 public:
  // Reads a "font" chunk.
  static void Read(VekFileChunk& chunk);
};
