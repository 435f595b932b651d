#pragma once
// VuvPath: named paths of points. Placeholder until the renderer is built: level data for it is
// passed over, so only the paths made with Add exist (generated levels and tests), found by name
// until ClearPaths.

#include <cstdint>
#include <vector>

#include "core/VekVector3.h"

class VekFileChunk;

class VuvPath {
 public:
  struct List {
    // The path of that name hash; null when none.
    static const VuvPath* Find(uint32_t nameHash);
  };

  // Reads a "PATH" chunk.
  static void ReadData(VekFileChunk& chunk);
  // End of a state: no named path is left.
  static void ClearPaths();
  // Makes a path of those points under the name hash.
  static const VuvPath* Add(uint32_t nameHash, std::vector<VekVector3> points);

  uint32_t GetName() const { return mName; }
  int GetPointCount() const { return int(mPoints.size()); }
  // Point i (0..count-1).
  const VekVector3& GetPointPosition(int i) const { return mPoints[size_t(i)]; }

 private:
  uint32_t mName = 0;
  std::vector<VekVector3> mPoints;
};
