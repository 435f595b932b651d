#pragma once
// ConnectivityGraphManager: the navigation graph.
// Placeholder until the AI is built: level data for it is passed over.

class VekFileChunk;

class ConnectivityGraphManager {
 public:
  // Reads a "plan" chunk.
  static void ReadWorldGraph(VekFileChunk& chunk);
};
