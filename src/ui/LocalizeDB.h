#pragma once
// LocalizeDB: the localized text database. Placeholder until the interface is built: it
// holds no texts, so every key is unknown.

#include <cstdint>

class VekFileChunk;

class LocalizeDB {
 public:
  // Reads a "Locl" chunk of a level file; passed over until the interface is built.
  static void Read(VekFileChunk& chunk);
  // The UTF-16 text of a key hash. An unknown key gives null when quiet, else the marker
  // "[NULL]".
  static const uint16_t* Find(uint32_t keyHash, bool quiet);
};
