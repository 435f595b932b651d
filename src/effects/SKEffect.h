#pragma once
// SKEffect: effect configuration.
// Placeholder until the effects is built: level data for it is passed over.

class VekFileChunk;

class SKEffect {
 public:
  // Reads an "fx__" chunk.
  static void Read(VekFileChunk& chunk);
};
