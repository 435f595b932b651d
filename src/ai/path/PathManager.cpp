/*
 * Holds waiting requests in a linked list and at most one running request, gCurrent, which is no
 * longer in the list. RequestPath first withdraws the controller's earlier request, then answers a
 * free line itself or appends a new request. Update moves one request at a time into the path
 * finder, delivers the result and frees the request; a search cut off by the cost limit stays in
 * gCurrent and goes on in the next call.
 */
#include "ai/path/PathManager.h"

#include "ai/UnitController.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathFinder.h"
#include "core/MemoryPool.h"

namespace {

using PathRequest = PathManager::PathRequest;

MemoryPool gRequestPool("PathRequest");
PathRequest* gHead = nullptr;
PathRequest* gTail = nullptr;
int gQueued = 0;
PathRequest* gCurrent = nullptr;
int32_t gCostConstraint = 0;

void Unlink(PathRequest* r) {
  (r->prev ? r->prev->next : gHead) = r->next;
  (r->next ? r->next->prev : gTail) = r->prev;
  // A caller that walks the list must read next before this clears it.
  r->next = r->prev = nullptr;
  --gQueued;
}

void Append(PathRequest* r) {
  r->prev = gTail;
  r->next = nullptr;
  (gTail ? gTail->next : gHead) = r;
  gTail = r;
  ++gQueued;
}

PathRequest* FindQueued(UnitController* u) {
  for (PathRequest* r = gHead; r; r = r->next)
    if (r->controller == u) return r;
  return nullptr;
}

void FreeRequest(PathRequest* r) { gRequestPool.Delete(r); }

}  // namespace

void PathManager::Initialize() {
  if (!gRequestPool.IsBuilt()) {
    gRequestPool.SetBlockType<PathRequest>();
    gRequestPool.SetCount(kRequestBlocks);
    gRequestPool.Create(kRequestBlocks, uint32_t(sizeof(PathRequest)));
  }
  AIPath::InitPools();
  gHead = gTail = nullptr;
  gQueued = 0;
  gCurrent = nullptr;
}

void PathManager::Reset() {
  // Requests and paths live in pool blocks of the state's heaps: forgotten with them.
  gHead = gTail = nullptr;
  gQueued = 0;
  gCurrent = nullptr;
  gRequestPool.Reset();
  AIPath::PathPool().Reset();
  AIPath::NodePool().Reset();
}

int PathManager::GetQueuedCount() { return gQueued; }
uint32_t PathManager::GetRequestsInUse() { return gRequestPool.GetInUse(); }

bool PathManager::RequestPath(UnitController* u, const VekVector3& from, const VekVector3& to,
                              float radius, uint32_t cls, uint8_t basePriority,
                              const ConnectivityArc*) {
  const uint8_t depth = u->GetPathQueueDepth();
  // A sum above 10, say base 8 and depth 3, can be queued but waits until LowerRequestPriority
  // brings it down to 10.
  const uint8_t priority = uint8_t(basePriority + depth);
  RemovePathRequest(u);
  if (depth <= kLowestServed && !PathFinder::TestTrivialStraightLineHit(from, to, radius, cls)) {
    AIPath* path = AIPath::Create();
    if (path) {
      path->Prepend(to);
      path->Prepend(from);
    }
    // If no path could be created, the controller still gets an answer, a null path.
    u->SetPathResult(path, true);
    if (path) path->Release();
    return true;
  }
  if (AIPath::FreeBlocks(gRequestPool) == 0) return false;
  PathRequest* r = gRequestPool.New<PathRequest>();
  if (!r) return false;
  r->controller = u;
  r->from = from;
  r->to = to;
  r->radius = radius;
  r->cls = cls;
  r->priority = priority;
  Append(r);
  return true;
}

void PathManager::RemovePathRequest(UnitController* u) {
  u->SetPathResult(nullptr, false);
  // The running search is stopped along with its request, so its result is not delivered and
  // Update can start the next one.
  if (gCurrent && gCurrent->controller == u) {
    PathFinder::CancelPathFind();
    FreeRequest(gCurrent);
    gCurrent = nullptr;
  }
  if (PathRequest* r = FindQueued(u)) {
    Unlink(r);
    FreeRequest(r);
  }
}

void PathManager::LowerRequestPriority(UnitController* u) {
  if (gCurrent && gCurrent->controller == u) return;
  if (PathRequest* r = FindQueued(u))
    if (r->priority > 0) --r->priority;
}

PathManager::PathRequest* PathManager::GetNextPathRequest() {
  // One pass per priority; Append adds at the tail, so the first match is the oldest.
  for (int p = 0; p <= kLowestServed; ++p) {
    PathRequest* r = gHead;
    while (r) {
      PathRequest* next = r->next;
      if (r->priority == p) {
        Unlink(r);
        if (r->controller) return r;
        FreeRequest(r);
      }
      r = next;
    }
  }
  return nullptr;
}

void PathManager::SetBudget(float budget) {
  // The cast truncates: a budget of 0.25 gives 2, and one of 0.05 gives 0, with which Update does
  // no search.
  gCostConstraint = int32_t(budget * 10.0f * 5.0f / 5.0f);
}

void PathManager::Update(float budget) {
  SetBudget(budget);
  PathFinder::ResetCost();
  while (PathFinder::GetCost() < gCostConstraint) {
    if (!gCurrent && !PathFinder::IsCompleted()) PathFinder::CancelPathFind();  // nobody's search
    if (PathFinder::IsCompleted()) {
      gCurrent = GetNextPathRequest();
      if (!gCurrent) return;
      PathFinder::NewPathFind(gCurrent->from, gCurrent->to, gCurrent->radius, gCurrent->cls);
    }
    // Tested again because a search that is already complete after NewPathFind needs no expansion.
    if (!PathFinder::IsCompleted()) PathFinder::UpdatePathFind();
    if (PathFinder::IsCompleted()) {
      AIPath* result = PathFinder::GetPathResult();
      // A failed search is delivered too, as a null path.
      if (UnitController* u = gCurrent->controller) u->SetPathResult(result, true);
      // GetPathResult gave one reference, which goes back after delivery.
      if (result) result->Release();
      FreeRequest(gCurrent);
      gCurrent = nullptr;
    }
  }
}

// A waiting request above priority 10 also keeps this false.
bool PathManager::IsDone() { return PathFinder::IsCompleted() && gHead == nullptr; }

bool PathManager::IsWithinTimeConstraint() { return PathFinder::GetCost() < gCostConstraint; }

unsigned PathManager::GetPathPriority(const VekVector3& a, const VekVector3& b) {
  return SquaredLengthXZ(a - b) < 2500.0f ? 0u : 1u;
}
