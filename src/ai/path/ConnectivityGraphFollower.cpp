/*
 * Turns one trip over the world graph into a chain of legs. SetDestination sorts each end of the
 * trip into lying in a node or on an arc, picks the node to start from and the goal node for that
 * pairing, and sets the first leg. Each GotoNextLeg call then crosses one arc towards the goal,
 * until the current node is the goal or its partner and FinalLeg clears the nodes. A null current
 * node therefore marks the final leg. SetDestination has to run first, as it stores the graph and
 * mask that later calls use.
 */
#include "ai/path/ConnectivityGraphFollower.h"

#include "ai/AIUtil.h"
#include "ai/UnitController.h"
#include "ai/path/PathFinder.h"
#include "entity/Controllable.h"

namespace {

MemoryPool gPool("ConnectivityGraphFollower");

constexpr float kGorvakMargin = 4.0f;
constexpr int kMaxRedraws = 100;

float DistanceSq(const ConnectivityNode* node, const VekVector3& point) {
  return SquaredLength(node->position - point);
}

// The node must be an end of the arc: for any other node the test fails and ends[0] comes back.
const ConnectivityNode* OtherEnd(const ConnectivityArc* arc, const ConnectivityNode* end) {
  return arc->ends[0] == end ? arc->ends[1] : arc->ends[0];
}

bool IsEnd(const ConnectivityArc* arc, const ConnectivityNode* node) {
  return arc->ends[0] == node || arc->ends[1] == node;
}

}  // namespace

MemoryPool& ConnectivityGraphFollower::Pool() { return gPool; }

void ConnectivityGraphFollower::InitPool() {
  if (gPool.IsBuilt()) return;
  gPool.SetBlockType<ConnectivityGraphFollower>();
  // A count set earlier is kept; kBlocks applies only when there is none.
  if (gPool.GetCount() == 0) gPool.SetCount(kBlocks);
}

void ConnectivityGraphFollower::ResetPool() { gPool.Reset(); }

ConnectivityGraphFollower* ConnectivityGraphFollower::Create(UnitController* controller) {
  return gPool.New<ConnectivityGraphFollower>(controller);
}

void ConnectivityGraphFollower::Destroy(ConnectivityGraphFollower* follower) {
  gPool.Delete(follower);
}

float ConnectivityGraphFollower::Margin() const {
  const Controllable* unit = mController ? mController->GetControllable() : nullptr;
  const bool gorvak =
      unit != nullptr && AIUtil::GetEntityType(unit->GetEntity()) == AIUtil::kGorvak;
  return gorvak ? kGorvakMargin : 0.0f;
}

VekVector3 ConnectivityGraphFollower::RandomPointIn(const ConnectivityNode* node) const {
  return node->GetRandomPointInside(Margin());
}

bool ConnectivityGraphFollower::FinalLeg() {
  mGoalNode = mGoalPartner = mCurrentNode = nullptr;
  mCurrentArc = nullptr;
  mLegTarget = mDestination;
  return true;
}

bool ConnectivityGraphFollower::GotoNextLeg() {
  // Reaching either end of a destination arc ends the node walk, since the rest of the trip runs
  // along that arc. The null tests let a call made after the final leg repeat it and return true.
  if (mCurrentNode == mGoalNode || mCurrentNode == mGoalPartner || mCurrentNode == nullptr ||
      mGoalNode == nullptr) {
    return FinalLeg();
  }
  const ConnectivityArc* arc = mGraph->GetNextArc(mCurrentArc, *mCurrentNode, *mGoalNode, mMask);
  if (arc == nullptr) return false;
  mCurrentArc = arc;
  mCurrentNode = OtherEnd(arc, mCurrentNode);
  // The exact destination is used only when it lies in the goal node. For a destination on an arc
  // the goal node is just one end of that arc, so the unit goes to a random point there and the
  // next call makes the final leg.
  mLegTarget = mCurrentNode == mGoalNode && mDestinationClass == 1 ? mDestination
                                                                   : RandomPointIn(mCurrentNode);
  return true;
}

bool ConnectivityGraphFollower::SetDestination(const ConnectivityGraph* graph,
                                               const VekVector3& position,
                                               const VekVector3& destination,
                                               ConnectivityGraph::ProhibitFlag mask) {
  mGraph = graph;
  mDestination = destination;
  mMask = mask;
  mCurrentArc = nullptr;
  mGoalPartner = nullptr;
  mGoalNode = mCurrentNode = nullptr;
  if (graph == nullptr) return FinalLeg();

  const ConnectivityNode* sourceNode = nullptr;
  const ConnectivityArc* sourceArc = nullptr;
  const int sourceClass = graph->ClassifyPoint(position, &sourceNode, &sourceArc, mask);
  // A point outside the graph is handled from here on as if it lay on the closest arc.
  if (sourceClass == 0) sourceArc = graph->FindClosestArc(position, mask);
  const ConnectivityNode* destNode = nullptr;
  const ConnectivityArc* destArc = nullptr;
  mDestinationClass = graph->ClassifyPoint(destination, &destNode, &destArc, mask);
  if (mDestinationClass == 0) destArc = graph->FindClosestArc(destination, mask);
  const bool sourceInNode = sourceClass == 1;
  const bool destInNode = mDestinationClass == 1;

  if (sourceInNode && destInNode) {
    if (sourceNode == destNode) {
      mGoalNode = mCurrentNode = sourceNode;
      mLegTarget = destination;
      return true;
    }
    mGoalNode = destNode;
    mCurrentNode = sourceNode;
    mLegTarget = position;
    return GotoNextLeg();
  }

  if (sourceInNode) {  // the destination lies on an arc
    if (destArc == nullptr) return FinalLeg();  // no arc serves the class
    const ConnectivityNode* d0 = destArc->ends[0];
    const ConnectivityNode* d1 = destArc->ends[1];
    // The unit's node already touches the destination's arc, so there is no node to cross: the leg
    // goes straight to the destination, and current equal to goal makes the next call the final
    // leg.
    if (IsEnd(destArc, sourceNode)) {
      mGoalNode = mCurrentNode = sourceNode;
      mLegTarget = destination;
      return true;
    }
    mCurrentNode = sourceNode;
    mLegTarget = position;
    const ConnectivityArc* from0 = graph->GetNextArc(nullptr, *d0, *sourceNode, mask);
    const ConnectivityArc* from1 = graph->GetNextArc(nullptr, *d1, *sourceNode, mask);
    // If the route from d0 back to the unit's node starts along the destination's own arc, it
    // passes d1 first, so d1 is the near end and becomes the goal. When neither route uses that
    // arc, the end closer to the destination is taken.
    if (from0 == destArc) {
      mGoalNode = d1;
    } else if (from1 == destArc) {
      mGoalNode = d0;
    } else {
      mGoalNode = DistanceSq(d0, destination) < DistanceSq(d1, destination) ? d0 : d1;
    }
    mGoalPartner = OtherEnd(destArc, mGoalNode);
    return GotoNextLeg();
  }

  if (destInNode) {  // the unit stands on an arc
    if (sourceArc == nullptr) return FinalLeg();
    const ConnectivityNode* s0 = sourceArc->ends[0];
    const ConnectivityNode* s1 = sourceArc->ends[1];
    if (IsEnd(sourceArc, destNode)) {
      mGoalNode = mCurrentNode = destNode;
      mLegTarget = destination;
      return true;
    }
    mGoalNode = destNode;
    mLegTarget = position;
    const ConnectivityArc* from0 = graph->GetNextArc(nullptr, *s0, *destNode, mask);
    const ConnectivityArc* from1 = graph->GetNextArc(nullptr, *s1, *destNode, mask);
    if (from0 == sourceArc) {
      mCurrentNode = s0;  // the walk crosses the arc to s1 first
    } else if (from1 == sourceArc) {
      mCurrentNode = s1;
    } else {
      // Neither route crosses the unit's arc, so the walk starts from the end farther away from
      // the unit, with s0 winning a tie.
      mCurrentNode = DistanceSq(s0, position) >= DistanceSq(s1, position) ? s0 : s1;
      mCurrentArc = mCurrentNode->GetRandomArc(sourceArc, *graph, mask);
    }
    return GotoNextLeg();
  }

  // Both on arcs.
  if (sourceArc == destArc || sourceArc == nullptr || destArc == nullptr) return FinalLeg();
  const ConnectivityNode* s0 = sourceArc->ends[0];
  const ConnectivityNode* s1 = sourceArc->ends[1];
  // The two arcs share a node, which becomes the goal. The walk starts at the far end of the
  // unit's arc, so that one step from there can lead to the shared node.
  if (IsEnd(destArc, s0) || IsEnd(destArc, s1)) {
    mGoalNode = IsEnd(destArc, s0) ? s0 : s1;
    mCurrentNode = OtherEnd(sourceArc, mGoalNode);
    mLegTarget = position;
    return GotoNextLeg();
  }
  mLegTarget = position;
  const ConnectivityNode* d0 = destArc->ends[0];
  const ConnectivityNode* d1 = destArc->ends[1];
  const ConnectivityArc* a = graph->GetNextArc(nullptr, *s0, *d0, mask);
  const ConnectivityArc* b = graph->GetNextArc(nullptr, *s0, *d1, mask);
  const ConnectivityArc* e = graph->GetNextArc(nullptr, *s1, *d0, mask);
  const ConnectivityArc* f = graph->GetNextArc(nullptr, *s1, *d1, mask);
  // The end of the source arc that lies behind the unit.
  const ConnectivityNode* behind;
  // An end whose routes to both d0 and d1 start along the unit's arc lies behind, for they run
  // past the unit. Failing that, an end whose two routes agree on one arc is taken as ahead, and
  // the other as behind. If that does not settle it either, the farther end is behind.
  if (a == sourceArc && b == sourceArc) {
    behind = s0;
  } else if (e == sourceArc && f == sourceArc) {
    behind = s1;
  } else if (a == b) {
    behind = s1;
  } else if (e == f) {
    behind = s0;
  } else {
    behind = DistanceSq(s0, position) >= DistanceSq(s1, position) ? s0 : s1;
  }
  const ConnectivityNode* ahead = OtherEnd(sourceArc, behind);
  const ConnectivityArc* g0 = graph->GetNextArc(nullptr, *d0, *ahead, mask);
  const ConnectivityArc* g1 = graph->GetNextArc(nullptr, *d1, *ahead, mask);
  if (g0 == destArc) {
    mGoalNode = d1;
  } else if (g1 == destArc) {
    mGoalNode = d0;
  } else {
    mGoalNode = DistanceSq(d0, destination) < DistanceSq(d1, destination) ? d0 : d1;
  }
  mGoalPartner = OtherEnd(destArc, mGoalNode);
  // The leg is set here without GotoNextLeg, because the unit already stands on the arc and needs
  // only to walk to its end ahead.
  mCurrentArc = sourceArc;
  mCurrentNode = ahead;
  mLegTarget = RandomPointIn(ahead);
  return true;
}

bool ConnectivityGraphFollower::GetNewValidRandomPoint(float radius) {
  // A leg that ends at the destination inside the goal node is never redrawn, or the unit would be
  // sent somewhere else.
  if (mCurrentNode == nullptr || (mCurrentNode == mGoalNode && mDestinationClass == 1)) {
    return false;
  }
  int draws = 0;
  // The test comes before each draw, so a valid target costs no draw. The hundredth draw is kept
  // without a test, so true means the target changed, not that it is free.
  while (draws < kMaxRedraws && !PathFinder::IsPointValid(mLegTarget, radius, mMask)) {
    mLegTarget = RandomPointIn(mCurrentNode);
    ++draws;
  }
  return draws > 0;
}
