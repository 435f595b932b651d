#pragma once
// AIPath: a reference-counted list of path points, made by the path planner and shared by unit
// controllers, path followers and commands. Paths and their points come from the fixed pools
// "AIPath" (900) and "AIPathNode" (7200); a point that finds its pool full is skipped. A release
// that brings the count to 0 gives every point and then the path back to their pools.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekRef.h"
#include "core/VekVector3.h"

struct AIPathNode {
  AIPathNode* next = nullptr;
  AIPathNode* prev = nullptr;
  VekVector3 position{0.0f, 0.0f, 0.0f};
  uint8_t flags = 0;  // bit 0: last point of a path handed to a follower
};

class AIPath : public VekRef {
 public:
  static constexpr uint32_t kPathBlocks = 900;
  static constexpr uint32_t kNodeBlocks = 7200;

  // A new path from the "AIPath" pool with one reference; null when no block could be had.
  static AIPath* Create();
  // Creates the two pools (their counts and block sizes) unless already built.
  static void InitPools();
  static MemoryPool& PathPool();
  static MemoryPool& NodePool();
  // Free blocks of a pool (0 once its count is reached).
  static uint32_t FreeBlocks(const MemoryPool& pool);

  AIPath() { mRefState = kNewState; }
  ~AIPath() override;

  AIPathNode* First() const { return mHead; }
  AIPathNode* Last() const { return mTail; }
  int Count() const { return mCount; }

  // Adds a point (flags 0) at the end or the front when the node pool has a free block.
  void Append(const VekVector3& point);
  void Prepend(const VekVector3& point);
  // Appends copies of other's points, leaving out its first when it equals this path's last
  // (exactly). Nothing happens when either path is empty.
  void AppendPath(const AIPath* other);
  // Removes the first point; nothing on an empty path.
  void PopHead();
  // Removes every point before node (all of them when node is not in the path).
  void TrimBefore(AIPathNode* node);

  static void operator delete(void* block);

 private:
  void Unlink(AIPathNode* node);

  AIPathNode* mHead = nullptr;
  AIPathNode* mTail = nullptr;
  int mCount = 0;
};
