#pragma once
// VuvTexture: a texture.
// Placeholder until the renderer is built: level data for it is passed over.

class VekFileChunk;

class VuvTexture {
 public:
  // Reads a "tex_" chunk.
  static void Read(VekFileChunk& chunk);
};
