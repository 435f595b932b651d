#pragma once
// VuvAnimation: skins and animation banks.
// Placeholder until the renderer is built: level data for it is passed over.

class VekMemChunk;

class VuvAnimation {
 public:
  // Reads a "zaf_" chunk image.
  static void ReadZaf(VekMemChunk& chunk);
  // Reads a "zaa_" chunk image.
  static void ReadZaa(VekMemChunk& chunk);
};
