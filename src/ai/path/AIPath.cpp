/*
 * Keeps path points in a doubly linked list, with paths and points both drawn from fixed pools
 * that InitPools builds. Points leave a path through Unlink, which keeps head, tail and count in
 * step and frees the node. The destructor empties the list this way before operator delete returns
 * the path's own block.
 */
#include "ai/path/AIPath.h"

namespace {
MemoryPool gPathPool("AIPath");
MemoryPool gNodePool("AIPathNode");
}  // namespace

MemoryPool& AIPath::PathPool() { return gPathPool; }
MemoryPool& AIPath::NodePool() { return gNodePool; }

uint32_t AIPath::FreeBlocks(const MemoryPool& pool) {
  // Comparing first keeps the unsigned subtraction from wrapping.
  return pool.GetInUse() < pool.GetCount() ? pool.GetCount() - pool.GetInUse() : 0;
}

void AIPath::InitPools() {
  if (!gPathPool.IsBuilt()) {
    gPathPool.SetBlockType<AIPath>();
    gPathPool.SetCount(kPathBlocks);
    gPathPool.Create(kPathBlocks, uint32_t(sizeof(AIPath)));
  }
  if (!gNodePool.IsBuilt()) {
    gNodePool.SetBlockType<AIPathNode>();
    gNodePool.SetCount(kNodeBlocks);
    gNodePool.Create(kNodeBlocks, uint32_t(sizeof(AIPathNode)));
  }
}

AIPath* AIPath::Create() { return gPathPool.New<AIPath>(); }

// The deleting destructor gives the block back to its pool.
void AIPath::operator delete(void* block) { gPathPool.Free(block); }

AIPath::~AIPath() {
  while (mHead) PopHead();
}

void AIPath::Append(const VekVector3& point) {
  if (FreeBlocks(gNodePool) == 0) return;
  AIPathNode* n = gNodePool.New<AIPathNode>();
  if (!n) return;
  n->position = point;
  n->prev = mTail;
  (mTail ? mTail->next : mHead) = n;
  mTail = n;
  ++mCount;
}

void AIPath::Prepend(const VekVector3& point) {
  if (FreeBlocks(gNodePool) == 0) return;
  AIPathNode* n = gNodePool.New<AIPathNode>();
  if (!n) return;
  n->position = point;
  n->next = mHead;
  (mHead ? mHead->prev : mTail) = n;
  mHead = n;
  ++mCount;
}

void AIPath::AppendPath(const AIPath* other) {
  if (!other || !other->mHead || !mHead) return;
  const AIPathNode* n = other->mHead;
  if (mTail->position == n->position) n = n->next;
  for (; n; n = n->next) Append(n->position);
}

// The node must belong to this path: a missing neighbour is taken to mean that it is the head or
// the tail.
void AIPath::Unlink(AIPathNode* node) {
  (node->prev ? node->prev->next : mHead) = node->next;
  (node->next ? node->next->prev : mTail) = node->prev;
  --mCount;
  gNodePool.Delete(node);
}

void AIPath::PopHead() {
  if (mHead) Unlink(mHead);
}

void AIPath::TrimBefore(AIPathNode* node) {
  // Membership is settled before anything is freed. Trimming a, b, c, d before c leaves c, d; a
  // null node empties the path.
  bool inPath = false;
  for (AIPathNode* n = mHead; n; n = n->next)
    if (n == node) inPath = true;
  while (mHead && (!inPath || mHead != node)) PopHead();
}
