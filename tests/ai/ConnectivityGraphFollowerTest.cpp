#include "ai/path/ConnectivityGraphFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ai/AIUnitFixture.h"
#include "tests/ai/PathTestWorld.h"
#include "tools/ai/PlanWriter.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"

namespace {

// The writer's graph (slots and shortest-path routes filled), read back.
ConnectivityGraph Load(PlanWriter& p) {
  p.FillSlots();
  p.FillRoutes();
  ChunkWriter w;
  p.Write(w);
  std::vector<uint8_t> bytes(w.Data().begin(), w.Data().end());
  VekMemChunk chunk(bytes.data(), bytes.size());
  ConnectivityGraph g;
  EXPECT_TRUE(g.Read(chunk));
  return g;
}

// A chain along X: nodes 0 to 3 at x = 0, 20, 40, 60 (radius 4), arcs 0 (0-1), 1 (1-2),
// 2 (2-3) for soldiers; apart from them nodes 4, 5, 6 at x = 200, 220, 240 (radius 6) joined by
// arcs 3 (4-5) and 4 (5-6). Shortest-path route tables.
ConnectivityGraph LoadChain() {
  PlanWriter p;
  for (int i = 0; i < 4; ++i) p.AddNode(20.0f * i, 0, 0, 4);
  p.AddNode(200, 0, 0, 6);
  p.AddNode(220, 0, 0, 6);
  p.AddNode(240, 0, 0, 6);
  p.AddArc(0, 1, 1);
  p.AddArc(1, 2, 1);
  p.AddArc(2, 3, 1);
  p.AddArc(4, 5, 1);
  p.AddArc(5, 6, 1);
  return Load(p);
}

class AIGraphFollower : public PathTestWorld {
 public:
  void SetUp() override {
    PathTestWorld::SetUp();
    ConnectivityGraphFollower::InitPool();
    graph = LoadChain();
  }
  void TearDown() override {
    ConnectivityGraphFollower::ResetPool();
    PathTestWorld::TearDown();
  }
  // Where each leg of the walk leads, as "n<index>" for a point on node index's sphere or "D"
  // for the destination, the first leg first, to the final one.
  std::string Legs(ConnectivityGraphFollower& f, const VekVector3& destination) {
    std::string legs;
    bool atDestination = false;
    for (int i = 0; i < 10; ++i) {
      const VekVector3 t = f.GetCurrentDestination();
      const bool repeated = atDestination && t == destination;  // the final leg after the goal's
      atDestination = t == destination;
      if (!legs.empty() && !repeated) legs += " ";
      if (repeated) {
      } else if (t == destination) {
        legs += "D";
      } else {
        for (int n = 0; n < graph.GetNodeCount(); ++n) {
          const ConnectivityNode& node = graph.GetNode(n);
          if (std::fabs(Length(t - node.position) - node.radius) < 1e-3f) {
            legs += "n" + std::to_string(n);
          }
        }
      }
      if (f.IsOnFinalLeg()) break;
      EXPECT_TRUE(f.GotoNextLeg());
    }
    return legs;
  }
  ConnectivityGraph graph;
};

// The walk by where the unit and the destination lie: in one node, in nodes, on arcs.
TEST_F(AIGraphFollower, LegsByCase) {
  struct Case {
    const char* name;
    VekVector3 from, to;
    const char* legs;
  };
  const Case cases[] = {
      {"A: one node", {1, 0, 0}, {-1, 0, 1}, "D"},
      {"A: node to node, the last leg into the goal aims at the destination", {1, 0, 0},
       {61, 0, 0}, "n1 n2 D"},
      {"B: destination on an arc of the unit's node", {1, 0, 0}, {10, 0, 0}, "D"},
      {"B: destination on a far arc: its nearer end is the goal", {1, 0, 0}, {50, 0, 0},
       "n1 n2 D"},
      {"C: unit on an arc into the goal", {10, 0, 0}, {21, 0, 0}, "D"},
      {"C: unit on an arc, the walk crosses it", {10, 0, 0}, {61, 0, 0}, "n1 n2 D"},
      {"D: one arc", {25, 0, 0}, {35, 0, 0}, "D"},
      {"D: arcs sharing a node", {10, 0, 0}, {30, 0, 0}, "n1 D"},
      {"D: arcs apart: first the end ahead", {10, 0, 0}, {50, 0, 0}, "n1 n2 D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectivityGraphFollower f(nullptr);
    ASSERT_TRUE(f.SetDestination(&graph, c.from, c.to, 1));
    EXPECT_EQ(Legs(f, c.to), c.legs);
    EXPECT_EQ(f.GetCurrentDestination(), c.to);
    EXPECT_TRUE(f.GotoNextLeg());  // the final leg stays
    EXPECT_EQ(f.GetCurrentDestination(), c.to);
  }
}

// A unit on an arc from whose ends the goal is reached by other arcs: the walk starts at the
// farther end (the first on a tie) with a random other arc of it as the arc it came by. In a
// triangle that arc is the goal's own, so the walk goes round by the other corner.
TEST_F(AIGraphFollower, UnitOnAnArcTheGoalDoesNotUse) {
  PlanWriter p;
  p.AddNode(0, 0, 0, 4);
  p.AddNode(20, 0, 0, 4);
  p.AddNode(10, 0, -20, 4);
  p.AddArc(0, 1, 1);
  p.AddArc(0, 2, 1);
  p.AddArc(1, 2, 1);
  graph = Load(p);
  ASSERT_EQ(graph.GetNodeCount(), 3);
  ConnectivityGraphFollower f(nullptr);
  const VekVector3 destination{10, 0, -21};
  ASSERT_TRUE(f.SetDestination(&graph, {10, 0, 0}, destination, 1));
  EXPECT_EQ(f.GetCurrentNode(), &graph.GetNode(1));
  EXPECT_EQ(f.GetCurrentArc(), &graph.GetArc(0));
  EXPECT_EQ(Legs(f, destination), "n1 D");
}

// The goal and partner of a destination on an arc, and the walk's first node for a unit on an
// arc whose far end lies behind it.
TEST_F(AIGraphFollower, GoalNodesOfArcs) {
  ConnectivityGraphFollower f(nullptr);
  ASSERT_TRUE(f.SetDestination(&graph, {1, 0, 0}, {50, 0, 0}, 1));
  EXPECT_EQ(f.GetGoalNode(), &graph.GetNode(2));
  EXPECT_EQ(f.GetGoalPartner(), &graph.GetNode(3));
  EXPECT_EQ(f.GetCurrentNode(), &graph.GetNode(1));
  ASSERT_TRUE(f.SetDestination(&graph, {10, 0, 0}, {50, 0, 0}, 1));
  EXPECT_EQ(f.GetCurrentArc(), &graph.GetArc(0));
  EXPECT_EQ(f.GetCurrentNode(), &graph.GetNode(1));
  EXPECT_EQ(f.GetGoalNode(), &graph.GetNode(2));
}

// No way between the two parts of the graph: refused. A class no arc serves: one final leg.
TEST_F(AIGraphFollower, NoRouteAndNoClass) {
  ConnectivityGraphFollower f(nullptr);
  EXPECT_FALSE(f.SetDestination(&graph, {1, 0, 0}, {201, 0, 0}, 1));
  ASSERT_TRUE(f.SetDestination(&graph, {1, 0, 0}, {61, 0, 0}, ConnectivityGraph::kHover));
  EXPECT_TRUE(f.IsOnFinalLeg());
  EXPECT_EQ(f.GetCurrentDestination(), (VekVector3{61, 0, 0}));
  ASSERT_TRUE(f.SetDestination(nullptr, {1, 0, 0}, {61, 0, 0}, 1));  // no graph at all
  EXPECT_TRUE(f.IsOnFinalLeg());
}

// A Gorvak's leg targets lie 4 m inside the node's radius; two walks from one seed are the same.
TEST_F(AIGraphFollower, GorvakMarginAndRepeatableDraws) {
  AIUnit gorvak("EntityGorvak"), soldier("EntitySoldier");
  for (AIUnit* u : {&gorvak, &soldier}) {
    ConnectivityGraphFollower f(u->controller.get());
    ASSERT_TRUE(f.SetDestination(&graph, {201, 0, 0}, {241, 0, 0}, 1));
    ASSERT_EQ(f.GetCurrentNode(), &graph.GetNode(5));
    const float expected = u == &gorvak ? 2.0f : 6.0f;
    EXPECT_NEAR(Length(f.GetCurrentDestination() - graph.GetNode(5).position), expected, 1e-4f);
  }
  std::vector<VekVector3> walks[2];
  for (auto& walk : walks) {
    VekRandom::_Sim.SetState(77);
    ConnectivityGraphFollower f(nullptr);
    ASSERT_TRUE(f.SetDestination(&graph, {1, 0, 0}, {61, 0, 0}, 1));
    do {
      walk.push_back(f.GetCurrentDestination());
    } while (!f.IsOnFinalLeg() && f.GotoNextLeg());
  }
  EXPECT_EQ(walks[0], walks[1]);
}

// A blocked leg target is drawn again inside its node until it is free; a node wholly blocked
// gives up after 100 draws (still true); the destination itself is never re-drawn.
TEST_F(AIGraphFollower, BlockedLegTargetsAreDrawnAgain) {
  ConnectivityGraphFollower f(nullptr);
  ASSERT_TRUE(f.SetDestination(&graph, {1, 0, 0}, {61, 0, 0}, 1));
  ASSERT_EQ(f.GetCurrentNode(), &graph.GetNode(1));
  Box(20, 0, 4.5f, 4.5f);  // node 1's whole sphere is blocked ...
  EXPECT_TRUE(f.GetNewValidRandomPoint(0.5f));
  EXPECT_FALSE(PathFinder::IsPointValid(f.GetCurrentDestination(), 0.5f, 1));
  PathFinder::Reset();
  PathFinder::Initialize();
  Box(22, 0, 2, 4.5f);  // ... then only its east half
  VekRandom::_Sim.SetState(5);
  int redrawn = 0;
  for (int i = 0; i < 20; ++i) {
    ConnectivityGraphFollower g(nullptr);
    ASSERT_TRUE(g.SetDestination(&graph, {1, 0, 0}, {61, 0, 0}, 1));
    const bool blocked = !PathFinder::IsPointValid(g.GetCurrentDestination(), 0.5f, 1);
    EXPECT_EQ(g.GetNewValidRandomPoint(0.5f), blocked);
    EXPECT_TRUE(PathFinder::IsPointValid(g.GetCurrentDestination(), 0.5f, 1));
    redrawn += blocked ? 1 : 0;
  }
  EXPECT_GT(redrawn, 0);
  ASSERT_TRUE(f.GotoNextLeg());
  ASSERT_TRUE(f.GotoNextLeg());  // into the goal: the destination
  EXPECT_FALSE(f.GetNewValidRandomPoint(0.5f));
}

}  // namespace
