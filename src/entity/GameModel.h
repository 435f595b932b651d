#pragma once
// GameModel: a game model with its detail levels.
// Placeholder until game objects is built: level data for it is passed over.

class VekFileChunk;

class GameModel {
 public:
  // Reads a "gmod" chunk.
  static void Read(VekFileChunk& chunk);
};
