#pragma once
// ConnectivityGraph: the level's coarse navigation graph, read from its "plan" chunk. Nodes are
// spheres of free space, arcs join two nodes, and every node holds, per path class, a route
// table naming for each goal node up to four weighted choices of the next arc. Units crossing
// the level walk it leg by leg, drawing each next arc by the weights so that they spread over
// several routes. Read-only once loaded; the graph owns its nodes, arcs and tables.
//
// Path classes (ProhibitFlag): one bit per unit kind, SOLDIER 1, HOVER 2, SMALL 4, MEDIUM 8,
// HUGE 16, FLYER 32. Arcs carry the classes allowed on them; a test passes when two masks share
// a bit. Only bits 0 to 4 have route tables (flyers never use the graph).
//
// Every random draw here steps the simulation generator (VekRandom::_Sim).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ai/path/PlanLayout.h"
#include "core/VekVector3.h"

class ConnectivityGraph;

struct ConnectivityArc {
  const class ConnectivityNode* ends[2] = {nullptr, nullptr};
  uint32_t flags = 0;  // path classes allowed on the arc
};

class ConnectivityNode {
 public:
  VekVector3 position{0.0f, 0.0f, 0.0f};  // centre of the node's sphere, world metres
  float radius = 0.0f;
  uint32_t flags = 0;  // union of the flags of the arcs in all 8 slots
  uint8_t arcSlots[plan::kSlotCount] = {255, 255, 255, 255, 255, 255, 255, 255};
  // Route tables of class bits 0..4, node-count entries each, indexed by goal node.
  std::array<std::vector<uint32_t>, plan::kRouteClasses> routes;

  // A uniform random usable arc of the node's slots (up to the first empty one) other than
  // excluded; excluded itself (maybe null) when there is none.
  const ConnectivityArc* GetRandomArc(const ConnectivityArc* excluded,
                                      const ConnectivityGraph& graph, uint32_t mask) const;
  // A random point on the sphere of radius max(0, radius - margin) about the centre (three
  // float draws; the first drawn becomes z).
  VekVector3 GetRandomPointInside(float margin) const;
};

class ConnectivityGraph {
 public:
  using ProhibitFlag = uint32_t;
  static constexpr ProhibitFlag kSoldier = 1, kHover = 2, kSmall = 4, kMedium = 8, kHuge = 16,
                                kFlyer = 32;

  // Reads the "plan" chunk's children (INFO, NODE, ARCS; others skipped). Every count, size and
  // index is checked before use and every node's place and radius must be a finite number: on
  // any fault the graph stays empty, one warning names the fault, and the result is false.
  template <class Chunk>
  bool Read(Chunk& chunk) {
    Begin();
    std::vector<uint8_t> bytes;
    while (chunk.HasNextChild()) {
      auto child = chunk.ReadNextChild();
      if (!child.IsValid()) return Fail("a child chunk does not fit");
      bytes.resize(child.GetSize());
      if (!child.ReadData(bytes.data(), uint32_t(bytes.size())) || child.Failed())
        return Fail("a child chunk could not be read");
      if (!ReadChild(child.GetId(), bytes)) return false;
    }
    return Finish();
  }

  // One child's data; false (with the warning, graph emptied) on a fault.
  bool ReadChild(uint32_t tag, std::span<const uint8_t> data);

  int GetNodeCount() const { return int(mNodes.size()); }
  int GetArcCount() const { return int(mArcs.size()); }
  const ConnectivityNode& GetNode(int i) const { return mNodes[size_t(i)]; }
  const ConnectivityArc& GetArc(int i) const { return mArcs[size_t(i)]; }
  // Index of a node or arc of this graph, -1 for anything else.
  int IndexOf(const ConnectivityNode* node) const;
  int IndexOf(const ConnectivityArc* arc) const;
  // The arc of slot s of node (s in 0..7, not empty).
  const ConnectivityArc* SlotArc(const ConnectivityNode& node, int slot) const;

  // The usable arc whose tapered capsule lies nearest to the point; null when no arc passes.
  const ConnectivityArc* FindClosestArc(const VekVector3& point, uint32_t mask) const;
  // 1: inside a node (the smallest containing one, written to *node); 2: inside an arc capsule
  // (the one of smallest radius sum, written to *arc); 0: neither, both written null.
  int ClassifyPoint(const VekVector3& point, const ConnectivityNode** node,
                    const ConnectivityArc** arc, uint32_t mask) const;
  // A weighted random next arc from current toward goal avoiding the incoming arc; null when
  // the route table has no way there or the mask has no route table.
  const ConnectivityArc* GetNextArc(const ConnectivityArc* incoming,
                                    const ConnectivityNode& current,
                                    const ConnectivityNode& goal, uint32_t mask) const;

  // Draws below n from the simulation generator (two steps); 0 for n of 0.
  static uint32_t RandomBelow(uint32_t n);

 private:
  void Begin();
  bool Fail(const char* what);
  bool Finish();
  // Capsule parameter of point along the arc and the distance to its axis point.
  static float ArcParameter(const ConnectivityArc& arc, const VekVector3& point);

  std::vector<ConnectivityNode> mNodes;
  std::vector<ConnectivityArc> mArcs;
  bool mHaveInfo = false, mHaveNodes = false, mHaveArcs = false;
};
