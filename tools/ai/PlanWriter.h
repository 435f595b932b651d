#pragma once
// PlanWriter: writes a level's "plan" chunk (the connectivity graph) in the layout of
// ai/path/PlanLayout.h. Describe the nodes and arcs, let FillSlots and FillRoutes derive the arc
// slots and shortest-path route tables (or set them by hand for exact fixtures), then Write.
//
//   PlanWriter plan;
//   int a = plan.AddNode({0, 0, 0}, 5), b = plan.AddNode({20, 0, 0}, 5);
//   plan.AddArc(a, b, 1);
//   plan.FillSlots();
//   plan.FillRoutes();
//   plan.Write(chunkWriter);   // one "plan" chunk with INFO, NODE and ARCS

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/path/PlanLayout.h"
#include "tools/chunk/ChunkWriter.h"

class PlanWriter {
 public:
  struct Node {
    std::string name;
    float x = 0, y = 0, z = 0, radius = 0;
    std::array<uint8_t, plan::kSlotCount> slots{255, 255, 255, 255, 255, 255, 255, 255};
    std::array<std::vector<uint32_t>, plan::kRouteClasses> routes;  // per class, per goal node
  };
  struct Arc {
    std::string name;
    uint8_t ends[2] = {0, 0};
    uint32_t flags = 0;
  };

  int AddNode(float x, float y, float z, float radius, const std::string& name = "");
  int AddArc(int end0, int end1, uint32_t flags, const std::string& name = "");
  // Puts every arc into the slots of its two ends, in arc order (up to 8 per node).
  void FillSlots();
  // For each class bit with arcs, routes every node toward every other along a shortest path
  // (XZ arc lengths) as one candidate of weight 31; 0 where there is no way.
  void FillRoutes();
  // Sets one route entry (tables are sized to the node count first).
  void SetRoute(int node, int cls, int goal, uint32_t entry);

  // The "plan" chunk, its INFO counts taken from the lists (infoNodes / infoArcs override them,
  // for malformed fixtures).
  void Write(ChunkWriter& w, int infoNodes = -1, int infoArcs = -1) const;
  // Children only, for fixtures that arrange them differently.
  void WriteInfo(ChunkWriter& w, int nodes, int arcs) const;
  void WriteNodes(ChunkWriter& w) const;
  void WriteArcs(ChunkWriter& w) const;

  std::vector<Node> nodes;
  std::vector<Arc> arcs;

 private:
  void SizeTables();
};
