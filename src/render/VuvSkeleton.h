#pragma once
// VuvSkeleton: a skeleton.
// Placeholder until the renderer is built: level data for it is passed over.

class VekFileChunk;

class VuvSkeleton {
 public:
  // Reads a "skel" chunk.
  static void Read(VekFileChunk& chunk);
};
