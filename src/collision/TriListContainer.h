#pragma once
// TriListContainer: a fixed list of mesh polygons gathered for one object's mesh test.
// Polygons are kept in order, each as a vertex count and its vertices packed after those
// of the polygon before. It holds at most kMaxPolygons polygons and always fewer than
// kMaxVertices vertices in all; an append that would break either limit is refused
// silently (the list simply offers fewer candidates). No allocation: the storage is inline.

#include <cstdint>
#include <cstring>

#include "core/VekVector3.h"

template <int kMaxPolygons>
class TriListContainer {
 public:
  static constexpr int kMaxVertices = 3 * kMaxPolygons;

  int GetPolygonCount() const { return mPolygonCount; }
  int GetVertexCount() const { return mVertexCount; }
  bool IsEmpty() const { return mPolygonCount == 0; }

  // Vertex count of polygon i (0 <= i < GetPolygonCount()).
  int GetPolygonVertexCount(int i) const { return mCounts[i]; }
  // The vertices of polygon i: a walk over the counts before it.
  const VekVector3* GetPolygonVertices(int i) const { return mVertices + FirstVertex(i); }

  void Clear() {
    mPolygonCount = 0;
    mVertexCount = 0;
  }

  // Appends a polygon of count vertices (1 to 255). False, with the list unchanged, when
  // the list is full or the vertex total would reach kMaxVertices.
  bool AddPolygon(const VekVector3* vertices, int count) {
    if (count < 1 || count > 255) return false;
    if (mPolygonCount >= kMaxPolygons || mVertexCount + count >= kMaxVertices) return false;
    mCounts[mPolygonCount] = static_cast<uint8_t>(count);
    std::memcpy(mVertices + mVertexCount, vertices, sizeof(VekVector3) * count);
    ++mPolygonCount;
    mVertexCount += count;
    return true;
  }

  // Appends every polygon of other in order, each under the same refusal rule.
  void AppendAll(const TriListContainer& other) {
    int first = 0;
    for (int i = 0; i < other.mPolygonCount; ++i) {
      AddPolygon(other.mVertices + first, other.mCounts[i]);
      first += other.mCounts[i];
    }
  }

  // Removes polygon i; the later polygons move down one place, keeping their order.
  void RemovePolygon(int i) {
    if (i < 0 || i >= mPolygonCount) return;
    const int first = FirstVertex(i);
    const int count = mCounts[i];
    std::memmove(mVertices + first, mVertices + first + count,
                 sizeof(VekVector3) * (mVertexCount - first - count));
    std::memmove(mCounts + i, mCounts + i + 1, mPolygonCount - i - 1);
    --mPolygonCount;
    mVertexCount -= count;
  }

 private:
  int FirstVertex(int i) const {
    int first = 0;
    for (int k = 0; k < i; ++k) first += mCounts[k];
    return first;
  }

  int mPolygonCount = 0;
  int mVertexCount = 0;
  uint8_t mCounts[kMaxPolygons] = {};
  VekVector3 mVertices[kMaxVertices] = {};
};
