#pragma once
// VuvMovie: the movie player and its playback settings. Each game state makes one player in
// its "Runtime" heap.
// Placeholder until the interface is built: level data for it is passed over and the player
// never opens a movie.

#include "core/VuvHeapObject.h"

class VekFileChunk;

class VuvMovie : public VuvHeapObject {
 public:
  class Properties {
   public:
    // Reads an "mcfg" chunk; override replaces settings read before.
    static void Load(VekFileChunk& chunk, bool override);
    // End of a state: every setting read is dropped.
    static void DestroyAll();
  };

  bool IsOpen() const { return false; }
  void Close() {}
};
