#include "ai/path/ConnectivityGraph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "tools/ai/PlanWriter.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"

namespace {

// A diamond: node 0 west, 1 north, 2 south, 3 east; arcs 0 (0-1), 1 (0-2), 2 (1-3), 3 (2-3).
// From 0 toward 3 soldiers have two routes: slot 0 (arc 0) weight 20, slot 1 (arc 1) weight 11;
// from 3 toward 0 the mirror. Arc 3 also lets hovers pass.
PlanWriter Diamond() {
  PlanWriter p;
  p.AddNode(0, 1, 0, 5, "west");
  p.AddNode(20, 2, 10, 4, "north");
  p.AddNode(20, 3, -10, 4, "south");
  p.AddNode(40, 4, 0, 5, "east");
  p.AddArc(0, 1, 1);
  p.AddArc(0, 2, 1);
  p.AddArc(1, 3, 1);
  p.AddArc(2, 3, 1 | 2);
  p.FillSlots();
  p.FillRoutes();
  p.SetRoute(0, 0, 3, plan::Candidate(0, 20) | plan::Candidate(1, 11) << 8);
  p.SetRoute(3, 0, 0, plan::Candidate(0, 20) | plan::Candidate(1, 11) << 8);
  return p;
}

// The chunk's bytes in a buffer of exactly their size, so the sanitizers see any overread.
std::vector<uint8_t> Bytes(const std::function<void(ChunkWriter&)>& write) {
  ChunkWriter w;
  write(w);
  return std::vector<uint8_t>(w.Data().begin(), w.Data().end());
}

bool Load(const std::vector<uint8_t>& bytes, ConnectivityGraph& g) {
  VekMemChunk chunk(bytes.data(), bytes.size());
  return g.Read(chunk);
}

ConnectivityGraph LoadDiamond() {
  ConnectivityGraph g;
  PlanWriter p = Diamond();
  EXPECT_TRUE(Load(Bytes([&](ChunkWriter& w) { p.Write(w); }), g));
  return g;
}

TEST(AIConnectivityGraph, DiamondLoadsExactly) {
  PlanWriter p = Diamond();
  ConnectivityGraph g;
  ASSERT_TRUE(Load(Bytes([&](ChunkWriter& w) { p.Write(w); }), g));
  ASSERT_EQ(g.GetNodeCount(), 4);
  ASSERT_EQ(g.GetArcCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const ConnectivityNode& n = g.GetNode(i);
    EXPECT_EQ(n.position.x, p.nodes[size_t(i)].x);
    EXPECT_EQ(n.position.y, p.nodes[size_t(i)].y);
    EXPECT_EQ(n.position.z, p.nodes[size_t(i)].z);
    EXPECT_EQ(n.radius, p.nodes[size_t(i)].radius);
    EXPECT_EQ(0, std::memcmp(n.arcSlots, p.nodes[size_t(i)].slots.data(), 8));
    for (int k = 0; k < plan::kRouteClasses; ++k)
      EXPECT_EQ(n.routes[size_t(k)], p.nodes[size_t(i)].routes[size_t(k)]);
  }
  // Node flags: the union of their arcs' flags.
  EXPECT_EQ(g.GetNode(0).flags, 1u);
  EXPECT_EQ(g.GetNode(2).flags, 3u);
  EXPECT_EQ(g.GetNode(3).flags, 3u);
  EXPECT_EQ(g.GetArc(2).ends[0], &g.GetNode(1));
  EXPECT_EQ(g.GetArc(2).ends[1], &g.GetNode(3));
  EXPECT_EQ(g.GetArc(3).flags, 3u);
  EXPECT_EQ(g.GetNode(0).routes[0][3], 20u << 3 | (11u << 3 | 1u) << 8);
}

TEST(AIConnectivityGraph, NodeFlagsCountSlotsBehindAnEmptyOne) {
  PlanWriter p = Diamond();
  p.nodes[0].slots = {0, 255, 1, 255, 255, 255, 255, 255};
  p.arcs[1].flags = 8;
  p.FillRoutes();
  ConnectivityGraph g;
  ASSERT_TRUE(Load(Bytes([&](ChunkWriter& w) { p.Write(w); }), g));
  EXPECT_EQ(g.GetNode(0).flags, 9u);
}

TEST(AIConnectivityGraph, CorruptChunksAreRefused) {
  struct Case {
    const char* name;
    std::function<void(PlanWriter&, ChunkWriter&)> write;
    const char* warning;
  };
  auto whole = [](int nodes, int arcs) {
    return [=](PlanWriter& p, ChunkWriter& w) { p.Write(w, nodes, arcs); };
  };
  const Case cases[] = {
      {"no nodes", whole(0, 4), "no nodes or no arcs"},
      {"no arcs", whole(4, 0), "no nodes or no arcs"},
      {"negative count",
       [](PlanWriter& p, ChunkWriter& w) {
         w.Begin("plan");
         p.WriteInfo(w, -3, 4);
         p.WriteNodes(w);
         p.WriteArcs(w);
         w.End();
       },
       "no nodes or no arcs"},
      {"257 nodes", whole(257, 4), "more than 256"},
      {"node count above the records", whole(5, 4), "NODE size"},
      {"arc count above the records", whole(4, 5), "ARCS size"},
      {"arc count below the slots", whole(4, 3), "a node slot names no arc"},
      {"NODE before INFO",
       [](PlanWriter& p, ChunkWriter& w) {
         w.Begin("plan");
         p.WriteNodes(w);
         p.WriteInfo(w, 4, 4);
         p.WriteArcs(w);
         w.End();
       },
       "NODE before INFO"},
      {"ARCS before INFO",
       [](PlanWriter& p, ChunkWriter& w) {
         w.Begin("plan");
         p.WriteArcs(w);
         p.WriteInfo(w, 4, 4);
         p.WriteNodes(w);
         w.End();
       },
       "ARCS before INFO"},
      {"no INFO",
       [](PlanWriter& p, ChunkWriter& w) {
         w.Begin("plan");
         p.WriteNodes(w);
         w.End();
       },
       "NODE before INFO"},
      {"no ARCS",
       [](PlanWriter& p, ChunkWriter& w) {
         w.Begin("plan");
         p.WriteInfo(w, 4, 4);
         p.WriteNodes(w);
         w.End();
       },
       "missing"},
      {"truncated INFO",
       [](PlanWriter&, ChunkWriter& w) {
         w.Begin("plan");
         w.Begin("INFO");
         w.S16(4);
         w.End();
         w.End();
       },
       "INFO is truncated"},
      {"arc end beyond the nodes",
       [](PlanWriter& p, ChunkWriter& w) {
         p.arcs[2].ends[1] = 4;
         p.Write(w);
       },
       "an arc names no node"},
      {"slot beyond the arcs",
       [](PlanWriter& p, ChunkWriter& w) {
         p.nodes[1].slots[7] = 4;
         p.Write(w);
       },
       "a node slot names no arc"},
      {"node place not a number",
       [](PlanWriter& p, ChunkWriter& w) {
         p.nodes[2].z = std::numeric_limits<float>::quiet_NaN();
         p.Write(w);
       },
       "not a finite number"},
      {"node radius infinite",
       [](PlanWriter& p, ChunkWriter& w) {
         p.nodes[3].radius = std::numeric_limits<float>::infinity();
         p.Write(w);
       },
       "not a finite number"},
      {"route through an empty slot",
       [](PlanWriter& p, ChunkWriter& w) {
         p.SetRoute(2, 1, 0, plan::Candidate(5, 31));
         p.Write(w);
       },
       "empty slot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanWriter p = Diamond();
    LogCapture log;
    ConnectivityGraph g;
    EXPECT_FALSE(Load(Bytes([&](ChunkWriter& w) { c.write(p, w); }), g));
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains(c.warning)) << (log.Count() ? log.Entries()[0].line : "");
    EXPECT_EQ(g.GetNodeCount(), 0);
    EXPECT_EQ(g.GetArcCount(), 0);
  }
}

TEST(AIConnectivityGraph, ClassifyPoint) {
  PlanWriter p;
  p.AddNode(0, 0, 0, 10);   // 0: a large node
  p.AddNode(2, 0, 0, 3);    // 1: nested in node 0
  p.AddNode(40, 0, 0, 6);   // 2
  p.AddNode(0, 0, 40, 2);   // 3: reached by a hover arc only
  p.AddArc(0, 2, 1);
  p.AddArc(1, 0, 1);
  p.AddArc(0, 3, 2);
  p.FillSlots();
  p.FillRoutes();
  ConnectivityGraph g;
  ASSERT_TRUE(Load(Bytes([&](ChunkWriter& w) { p.Write(w); }), g));
  struct Case {
    VekVector3 point;
    uint32_t mask;
    int result;
    int node;  // expected node index (result 1) or arc index (result 2)
  } cases[] = {
      {{3, 0, 0}, 1, 1, 1},    // inside both: the smaller node
      {{-5, 0, 0}, 1, 1, 0},   // inside the large node only
      {{9, 0, 0}, 1, 1, 0},    // inside node 0 and the capsule of arc 0: the node
      {{20, 0, 1}, 1, 2, 0},   // between the nodes, inside arc 0's capsule
      {{20, 0, 9}, 1, 0, -1},  // outside the capsule (radius 8 there)
      {{0, 0, 39}, 1, 0, -1},  // node 3 passes no soldier arc
      {{0, 0, 39}, 2, 1, 3},
  };
  for (const Case& c : cases) {
    const ConnectivityNode* node = &g.GetNode(0);
    const ConnectivityArc* arc = &g.GetArc(0);
    int r = g.ClassifyPoint(c.point, &node, &arc, c.mask);
    EXPECT_EQ(r, c.result) << c.point.x << "," << c.point.z;
    if (r == 1) {
      EXPECT_EQ(node, &g.GetNode(c.node));
    } else if (r == 2) {
      EXPECT_EQ(arc, &g.GetArc(c.node));
    } else {
      EXPECT_TRUE(node == nullptr && arc == nullptr);
    }
  }
  EXPECT_EQ(g.FindClosestArc({20, 0, 30}, 1), &g.GetArc(0));
  EXPECT_EQ(g.FindClosestArc({1, 0, 30}, 2), &g.GetArc(2));
  EXPECT_EQ(g.FindClosestArc({1, 0, 30}, 16), nullptr);
}

TEST(AIConnectivityGraph, NextArcDrawsByWeight) {
  ConnectivityGraph g = LoadDiamond();
  const ConnectivityNode& west = g.GetNode(0);
  const ConnectivityNode& east = g.GetNode(3);
  std::map<const ConnectivityArc*, int> seen;
  VekRandom::_Sim.SetState(1234);
  for (int i = 0; i < 310; ++i) {
    VekRandom copy = VekRandom::_Sim;
    int r = int(copy.GetUInt32() % 31);  // no incoming arc: r below 31
    const ConnectivityArc* a = g.GetNextArc(nullptr, west, east, 1);
    EXPECT_EQ(a, r <= 20 ? &g.GetArc(0) : &g.GetArc(1));
    EXPECT_EQ(VekRandom::_Sim.GetState(), copy.GetState());  // one draw of two steps
    ++seen[a];
  }
  EXPECT_GT(seen[&g.GetArc(0)], seen[&g.GetArc(1)]);
  EXPECT_GT(seen[&g.GetArc(1)], 60);
}

TEST(AIConnectivityGraph, NextArcCases) {
  ConnectivityGraph g = LoadDiamond();
  const ConnectivityNode &west = g.GetNode(0), &north = g.GetNode(1), &east = g.GetNode(3);
  VekRandom::_Sim.SetState(99);
  // Coming by arc 2 (slot 0 of east): only arc 3 is left; r is drawn below 31 - 20.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(g.GetNextArc(&g.GetArc(2), east, west, 1), &g.GetArc(3));
  // North's route to east is one candidate of weight 31 through arc 2; coming by arc 2 the unit
  // turns to any other usable arc: arc 0.
  EXPECT_EQ(g.GetNextArc(&g.GetArc(2), north, east, 1), &g.GetArc(0));
  // A node whose only usable arc is the incoming one gives it back.
  PlanWriter p = Diamond();
  p.arcs[2].flags = 2;
  ConnectivityGraph h;
  ASSERT_TRUE(Load(Bytes([&](ChunkWriter& w) { p.Write(w); }), h));
  EXPECT_EQ(h.GetNextArc(&h.GetArc(0), h.GetNode(1), h.GetNode(0), 1), &h.GetArc(0));
  // No route toward the node itself; flyers have no table.
  EXPECT_EQ(g.GetNextArc(nullptr, west, west, 1), nullptr);
  EXPECT_EQ(g.GetNextArc(nullptr, west, east, 32), nullptr);
}

TEST(AIConnectivityGraph, NextArcLoopIsBounded) {
  // West's route toward east: slot 0 (arc 0) weight 5, slot 1 weight 0. Coming by arc 0, r is
  // drawn below 26; every round of the walk takes 5 off it, and the first round that brings it
  // to 0 ends on slot 1: the walk wraps as often as it must, on that one draw alone.
  PlanWriter p = Diamond();
  p.SetRoute(0, 0, 3, plan::Candidate(0, 5) | plan::Candidate(1, 0) << 8);
  ConnectivityGraph g;
  ASSERT_TRUE(Load(Bytes([&](ChunkWriter& w) { p.Write(w); }), g));
  VekRandom::_Sim.SetState(7);
  int longWalks = 0;
  for (int i = 0; i < 100; ++i) {
    VekRandom copy = VekRandom::_Sim;
    int r = int(copy.GetUInt32() % 26);
    EXPECT_EQ(g.GetNextArc(&g.GetArc(0), g.GetNode(0), g.GetNode(3), 1), &g.GetArc(1));
    EXPECT_EQ(VekRandom::_Sim.GetState(), copy.GetState()) << "r " << r;
    if (r > 10) ++longWalks;
  }
  EXPECT_GT(longWalks, 0);
  // A walk that can never end away from the incoming slot (it is the only candidate) ends in a
  // uniform choice among the other usable arcs: west has only arc 1 besides arc 0.
  p.SetRoute(0, 0, 3, plan::Candidate(0, 1));
  ConnectivityGraph h;
  ASSERT_TRUE(Load(Bytes([&](ChunkWriter& w) { p.Write(w); }), h));
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(h.GetNextArc(&h.GetArc(0), h.GetNode(0), h.GetNode(3), 1), &h.GetArc(1));
}

// A route whose weights add up to less than 31 still chooses by them alone: one candidate of
// weight 3 toward east is taken on every draw, however large r is.
TEST(AIConnectivityGraph, NextArcLightRouteKeepsItsCandidate) {
  PlanWriter p = Diamond();
  p.SetRoute(0, 0, 3, plan::Candidate(1, 3));
  ConnectivityGraph g;
  ASSERT_TRUE(Load(Bytes([&](ChunkWriter& w) { p.Write(w); }), g));
  VekRandom::_Sim.SetState(31);
  for (int i = 0; i < 100; ++i) {
    VekRandom copy = VekRandom::_Sim;
    copy.GetUInt32();
    EXPECT_EQ(g.GetNextArc(nullptr, g.GetNode(0), g.GetNode(3), 1), &g.GetArc(1));
    EXPECT_EQ(VekRandom::_Sim.GetState(), copy.GetState());
  }
}

TEST(AIConnectivityGraph, RandomPointInside) {
  ConnectivityGraph g = LoadDiamond();
  const ConnectivityNode& n = g.GetNode(0);
  VekRandom::_Sim.SetState(5);
  VekVector3 p = n.GetRandomPointInside(2.0f);
  EXPECT_NEAR(Length(p - n.position), 3.0f, 1e-5f);
  const uint32_t before = VekRandom::_Sim.GetState();
  VekVector3 c = n.GetRandomPointInside(6.0f);  // margin above the radius: the centre
  EXPECT_EQ(c, n.position);
  VekRandom copy(before);
  for (int i = 0; i < 6; ++i) copy.Step();  // three floats of two steps each
  EXPECT_EQ(VekRandom::_Sim.GetState(), copy.GetState());
}

}  // namespace
