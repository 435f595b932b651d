#pragma once
// VuvMovie: movie playback settings.
// Placeholder until the interface is built: level data for it is passed over.

class VekFileChunk;

class VuvMovie {
 public:
  class Properties {
   public:
    // Reads an "mcfg" chunk; override replaces settings read before.
    static void Load(VekFileChunk& chunk, bool override);
  };
};
