#pragma once
// WeaponClass: a weapon class definition.
// Placeholder until weapons is built: level data for it is passed over.

class VekFileChunk;

class WeaponClass {
 public:
  // Reads a "wpnc" chunk.
  static void Read(VekFileChunk& chunk);
};
