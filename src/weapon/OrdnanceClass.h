#pragma once
// OrdnanceClass: an ordnance class definition.
// Placeholder until weapons is built: level data for it is passed over.

class VekFileChunk;

class OrdnanceClass {
 public:
  // Reads an "ordc" chunk.
  static void Read(VekFileChunk& chunk);
};
