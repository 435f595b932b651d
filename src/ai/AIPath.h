#pragma once
// AIPath: a list of path points that followers and bread crumbs share, released by reference
// count (14 bits: the path is destroyed when the count reaches 0). Placeholder until the AI is
// built: the points are kept in order and nothing else is known of them.

#include <vector>

#include "core/VekVector3.h"

class AIPath {
 public:
  static constexpr int kMaxReferences = (1 << 14) - 1;

  // A new empty path holding one reference; null when the pool is exhausted.
  static AIPath* Create();

  const std::vector<VekVector3>& GetNodeList() const { return mNodes; }
  void Append(const VekVector3& point) { mNodes.push_back(point); }
  // Drops the first point (nothing on an empty path).
  void PopHead();

  void AddReference();
  // Drops one reference; the path is destroyed at 0.
  void Release();
  int GetReferenceCount() const { return mReferences; }

 private:
  AIPath() = default;
  ~AIPath() = default;
  std::vector<VekVector3> mNodes;
  int mReferences = 1;
};
