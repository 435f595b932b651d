/*
 * Owns the level's world graph through one file-scope pointer, so replacing or clearing it ends
 * every pointer GetWorldGraph gave out.
 */
#include "ai/path/ConnectivityGraphManager.h"

#include "ai/path/ConnectivityGraph.h"
#include "core/VekFileChunk.h"

namespace {
std::unique_ptr<ConnectivityGraph> gWorldGraph;
}

bool ConnectivityGraphManager::ReadWorldGraph(VekFileChunk& chunk) {
  auto graph = std::make_unique<ConnectivityGraph>();
  if (!graph->Read(chunk)) {
    // The graph of an earlier read goes too, so a refused chunk cannot leave an old one in use.
    gWorldGraph.reset();
    return false;
  }
  gWorldGraph = std::move(graph);
  return true;
}

void ConnectivityGraphManager::SetWorldGraph(std::unique_ptr<ConnectivityGraph> graph) {
  gWorldGraph = std::move(graph);
}

ConnectivityGraph* ConnectivityGraphManager::GetWorldGraph() { return gWorldGraph.get(); }

void ConnectivityGraphManager::Init() { gWorldGraph.reset(); }

void ConnectivityGraphManager::Clean() { gWorldGraph.reset(); }
