/*
 * Builds a small navigation graph of nodes and two-ended arcs in memory and writes it as a "plan"
 * chunk. Nodes and arcs are added first and refer to each other by index. FillSlots then lists
 * each node's arcs in its slots, and FillRoutes reads those slots to choose the way towards each
 * goal. SetRoute can replace single entries, but only after FillRoutes, which overwrites every
 * table.
 */
#include "tools/ai/PlanWriter.h"

#include <cmath>
#include <limits>

namespace {

void Name(ChunkWriter& w, const std::string& name) {
  uint8_t bytes[plan::kNameSize] = {};
  // Stops one byte short of the field, so a long name is cut and the zeroed array still ends it
  // with a null.
  for (size_t i = 0; i < name.size() && i + 1 < plan::kNameSize; ++i) bytes[i] = uint8_t(name[i]);
  w.Bytes(bytes, sizeof bytes);
}

}  // namespace

int PlanWriter::AddNode(float x, float y, float z, float radius, const std::string& name) {
  Node n;
  n.name = name;
  n.x = x;
  n.y = y;
  n.z = z;
  n.radius = radius;
  nodes.push_back(n);
  return int(nodes.size()) - 1;
}

int PlanWriter::AddArc(int end0, int end1, uint32_t flags, const std::string& name) {
  Arc a;
  a.name = name;
  a.ends[0] = uint8_t(end0);
  a.ends[1] = uint8_t(end1);
  a.flags = flags;
  arcs.push_back(a);
  return int(arcs.size()) - 1;
}

void PlanWriter::FillSlots() {
  for (Node& n : nodes) n.slots.fill(plan::kEmptySlot);
  // An arc takes the first empty slot at each end, so slot order follows arc order. The test
  // against i gives an arc with both ends on one node a single slot.
  for (size_t i = 0; i < arcs.size(); ++i)
    for (uint8_t end : arcs[i].ends)
      for (uint8_t& s : nodes[end].slots)
        if (s == plan::kEmptySlot || s == i) {
          s = uint8_t(i);
          break;
        }
}

void PlanWriter::SizeTables() {
  // Growing keeps the entries already set and fills new ones with 0, so nodes may be added between
  // SetRoute calls.
  for (Node& n : nodes)
    for (auto& t : n.routes) t.resize(nodes.size(), 0);
}

void PlanWriter::SetRoute(int node, int cls, int goal, uint32_t entry) {
  SizeTables();
  nodes[size_t(node)].routes[size_t(cls)][size_t(goal)] = entry;
}

void PlanWriter::FillRoutes() {
  SizeTables();
  const size_t n = nodes.size();
  const float inf = std::numeric_limits<float>::infinity();
  for (int cls = 0; cls < plan::kRouteClasses; ++cls) {
    for (size_t goal = 0; goal < n; ++goal) {
      // Bellman-Ford from the goal: graphs are small.
      std::vector<float> dist(n, inf);
      dist[goal] = 0;
      // A shortest path has at most n - 1 arcs, so n rounds settle every distance.
      for (size_t round = 0; round < n; ++round)
        for (const Arc& a : arcs) {
          // Bit cls opens the arc to that class: flags 5 admits classes 0 and 2.
          if (!(a.flags & (1u << cls))) continue;
          const Node& p = nodes[a.ends[0]];
          const Node& q = nodes[a.ends[1]];
          // Height is ignored: 3 apart in x and 4 in z gives 5 whatever y is.
          float len = std::hypot(p.x - q.x, p.z - q.z);
          for (int e = 0; e < 2; ++e) {
            uint8_t from = a.ends[e], to = a.ends[1 - e];
            if (dist[to] + len < dist[from]) dist[from] = dist[to] + len;
          }
        }
      for (size_t v = 0; v < n; ++v) {
        uint32_t entry = 0;
        float best = inf;
        // The goal itself and nodes that cannot reach it keep entry 0.
        if (v != goal && dist[v] < inf) {
          const Node& node = nodes[v];
          for (int s = 0; s < int(plan::kSlotCount); ++s) {
            uint8_t ai = node.slots[size_t(s)];
            if (ai == plan::kEmptySlot || ai >= arcs.size()) continue;
            const Arc& a = arcs[ai];
            if (!(a.flags & (1u << cls))) continue;
            uint8_t other = a.ends[0] == v ? a.ends[1] : a.ends[0];
            float len = std::hypot(node.x - nodes[other].x, node.z - nodes[other].z);
            // The strict comparison leaves a tie with the lower slot and rejects neighbours at
            // infinite distance.
            if (len + dist[other] < best) {
              best = len + dist[other];
              entry = plan::Candidate(s, plan::kTotalWeight);
            }
          }
        }
        nodes[v].routes[size_t(cls)][goal] = entry;
      }
    }
  }
}

void PlanWriter::WriteInfo(ChunkWriter& w, int nodeCount, int arcCount) const {
  w.Begin("INFO");
  w.S16(int16_t(nodeCount));
  w.S16(int16_t(arcCount));
  w.S16(0);  // no known meaning
  w.End();
}

void PlanWriter::WriteNodes(ChunkWriter& w) const {
  w.Begin("NODE");
  for (const Node& n : nodes) {
    Name(w, n.name);
    w.F32(n.x);
    w.F32(n.y);
    w.F32(n.z);
    w.F32(n.radius);
    for (uint8_t s : n.slots) w.U8(s);
    for (const auto& table : n.routes)
      for (size_t g = 0; g < nodes.size(); ++g) w.U32(g < table.size() ? table[g] : 0);
  }
  w.End();
}

void PlanWriter::WriteArcs(ChunkWriter& w) const {
  w.Begin("ARCS");
  for (const Arc& a : arcs) {
    Name(w, a.name);
    w.U8(a.ends[0]);
    w.U8(a.ends[1]);
    w.U32(a.flags);
  }
  w.End();
}

void PlanWriter::Write(ChunkWriter& w, int infoNodes, int infoArcs) const {
  w.Begin("plan");
  // A negative count means the real one; other values change only INFO, not the nodes and arcs
  // written.
  WriteInfo(w, infoNodes >= 0 ? infoNodes : int(nodes.size()),
            infoArcs >= 0 ? infoArcs : int(arcs.size()));
  WriteNodes(w);
  WriteArcs(w);
  w.End();
}
