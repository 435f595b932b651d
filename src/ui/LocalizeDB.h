#pragma once
// LocalizeDB: localized text.
// Placeholder until the interface is built: level data for it is passed over.

class VekFileChunk;

class LocalizeDB {
 public:
  // Reads a "Locl" chunk.
  static void Read(VekFileChunk& chunk);
};
