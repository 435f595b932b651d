#pragma once
// TriggerSoundRegion: regions that start sounds when entered.
// Placeholder until sound is built: level data for it is passed over.

class VekFileChunk;

class TriggerSoundRegion {
 public:
  class Properties {
   public:
    // Reads a "tsr_" chunk.
    static void Load(VekFileChunk& chunk);
  };
};
