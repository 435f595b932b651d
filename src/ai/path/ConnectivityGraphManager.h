#pragma once
// ConnectivityGraphManager: holds the one world graph of the level (its "plan" chunk), null when
// the level has none or its graph was refused. Lives for one game state: Init clears it at entry,
// Clean drops it at exit. Host world only.

#include <memory>

class ConnectivityGraph;
class VekFileChunk;

class ConnectivityGraphManager {
 public:
  // Reads a "plan" chunk; a refused graph leaves no world graph (planning goes on without it)
  // and gives false.
  static bool ReadWorldGraph(VekFileChunk& chunk);
  // Installs a graph already read (tests, tools); null clears.
  static void SetWorldGraph(std::unique_ptr<ConnectivityGraph> graph);
  static ConnectivityGraph* GetWorldGraph();
  static void Init();
  static void Clean();
};
