#pragma once
// ConnectivityGraphFollower: cuts a ground unit's long trip into legs over the level's world
// graph. From where the unit stands, the walk goes through a chain of graph nodes, each next arc
// drawn from the nodes' weighted route tables, to a goal node at the destination (the node that
// holds it, or either end of the arc it lies on), and last straight to the destination. Each leg
// ends at a random point inside the next node (at least 4 m inside for a Gorvak), so units
// spread out. The owner asks the path planner for a short path to each leg target in turn and
// calls GotoNextLeg on arrival.
//
// Every draw steps the simulation generator, in the order of the steps below. Objects come from
// the pool "ConnectivityGraphFollower" (450); the graph and controller are not owned.

#include <cstdint>

#include "ai/path/ConnectivityGraph.h"
#include "core/MemoryPool.h"
#include "core/VekVector3.h"

class UnitController;

class ConnectivityGraphFollower {
 public:
  static constexpr uint32_t kBlocks = 450;

  static ConnectivityGraphFollower* Create(UnitController* controller);
  static void Destroy(ConnectivityGraphFollower* follower);
  static void InitPool();
  static void ResetPool();
  static MemoryPool& Pool();

  explicit ConnectivityGraphFollower(UnitController* controller) : mController(controller) {}

  // Plans the walk from position to destination for the class mask and sets the first leg;
  // false when the graph has no route.
  bool SetDestination(const ConnectivityGraph* graph, const VekVector3& position,
                      const VekVector3& destination, ConnectivityGraph::ProhibitFlag mask);
  // The next leg; false when the graph has no route onward (nothing changes then).
  bool GotoNextLeg();
  const VekVector3& GetCurrentDestination() const { return mLegTarget; }
  // Re-draws a blocked leg target inside the current node (100 draws at most); true when it
  // drew at least once.
  bool GetNewValidRandomPoint(float radius);

  const ConnectivityNode* GetGoalNode() const { return mGoalNode; }
  const ConnectivityNode* GetGoalPartner() const { return mGoalPartner; }
  const ConnectivityNode* GetCurrentNode() const { return mCurrentNode; }
  const ConnectivityArc* GetCurrentArc() const { return mCurrentArc; }
  // The final leg: the target is the destination.
  bool IsOnFinalLeg() const { return mCurrentNode == nullptr; }

 private:
  float Margin() const;
  VekVector3 RandomPointIn(const ConnectivityNode* node) const;
  // The last leg, straight to the destination.
  bool FinalLeg();

  const ConnectivityGraph* mGraph = nullptr;
  ConnectivityGraph::ProhibitFlag mMask = 0;
  UnitController* mController;
  const ConnectivityNode* mGoalNode = nullptr;
  const ConnectivityNode* mGoalPartner = nullptr;
  VekVector3 mDestination{0.0f, 0.0f, 0.0f};
  int32_t mDestinationClass = 0;  // 0 outside, 1 in a node, 2 on an arc
  const ConnectivityNode* mCurrentNode = nullptr;
  VekVector3 mLegTarget{0.0f, 0.0f, 0.0f};
  const ConnectivityArc* mCurrentArc = nullptr;
};
