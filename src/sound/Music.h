#pragma once
// Music: music.
// Placeholder until sound is built: level data for it is passed over.

class VekFileChunk;

class Music {
 public:
  // Reads a "mus_" chunk.
  static void Load(VekFileChunk& chunk);
};
