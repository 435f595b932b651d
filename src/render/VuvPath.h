#pragma once
// VuvPath: the named paths of a level - ordered points, each with a position and an
// orientation, read from the level's "PATH" chunk and found by the hash of their name (the
// play-area boundary, command posts' spawn paths, tree lines). The list owns its paths for
// one game state; ClearPaths empties it at state exit.
//
// A path's "INFO" count decides how many 28-byte "PNTS" records are read; a "PNTS" shorter
// than that, a point whose position or rotation is not a number, or a name without its
// terminator, skips the path with a warning. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/VekQuaternion.h"
#include "core/VekVector3.h"

class VekFileChunk;
class VekMemChunk;

class VuvPath {
 public:
  virtual ~VuvPath();

  class List {
   public:
    // The first path read whose name hash is the given one; null when none is.
    VuvPath* Find(uint32_t nameHash) const;
    int GetCount() const { return static_cast<int>(mPaths.size()); }

   private:
    friend class VuvPath;
    std::vector<std::unique_ptr<VuvPath>> mPaths;
  };

  // Reads every "path" child of a "PATH" chunk into the list.
  static void ReadData(VekFileChunk& chunk);
  static void ReadData(VekMemChunk& chunk);
  // Every path leaves the list (and is freed).
  static void ClearPaths();
  // A path of those points (upright) under the name hash, for levels and tests built in code.
  static const VuvPath* Add(uint32_t nameHash, std::vector<VekVector3> points);

  uint32_t GetName() const { return mName; }
  int GetNumPoints() const { return mNumPoints; }
  // Point i below GetNumPoints().
  const VekVector3* GetPointPosition(int i) const { return &mPositions[i]; }
  const VekQuaternion* GetPointRotation(int i) const { return &mRotations[i]; }
  int32_t GetInfoValue() const { return mInfoValue; }
  uint16_t GetInfoFlags() const { return mInfoFlags; }

  static List _PathList;

 private:
  template <class Chunk>
  static void ReadAll(Chunk& chunk);
  // One "path" chunk; false (with a warning) when it is malformed.
  template <class Chunk>
  bool _Read(Chunk& chunk);

  uint32_t mName = 0;
  int32_t mNumPoints = 0;
  std::vector<VekVector3> mPositions;
  std::vector<VekQuaternion> mRotations;
  int32_t mInfoValue = 0;
  uint16_t mInfoFlags = 0;
};
