#pragma once
// SkyManager: the sky.
// Placeholder until the terrain is built: level data for it is passed over.

class VekFileChunk;

class SkyManager {
 public:
  // Reads a "sky_" chunk.
  static void Read(VekFileChunk& chunk);
  // Makes the loaded sky the one that is drawn.
  static void Activate();
  // Per state: the sky of the client world.
  static void Init();
  static void Reset();
};
