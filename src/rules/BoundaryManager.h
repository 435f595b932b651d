#pragma once
// BoundaryManager: the playable area of a level, the union of convex polygons in the ground
// plane (X and Z), read from the level's "bnd_" chunk: each "Path" item of a "Boundary" scope
// names a path whose points run so that the interior lies on the non-positive side of every
// edge normal. A level without polygons is unbounded. It also holds the out-of-bounds
// voice-over of each main team (1 and 2).
//
// One instance lives between Create (the mission's set-up) and Destroy (the state's end).
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/VekVector3.h"
#include "sound/GameSound.h"

class VekFileChunk;
class VuvPath;

class BoundaryManager {
 public:
  static constexpr uint32_t kBoundary = 0x54EACCA7;  // "Boundary"
  static constexpr uint32_t kPath = 0x84874D36;      // "Path"

  // Reads a "bnd_" chunk: adds a polygon for every path found; other items and paths that do
  // not exist (or have no points) are skipped. Without an instance nothing is read.
  static void Read(VekFileChunk& chunk);
  static void Create();
  static void Destroy();
  static BoundaryManager* Get();  // null outside a mission

  // Whether the point (its X and Z) lies outside every polygon; false without polygons, and
  // false on a polygon's edge.
  static bool IsOutOfBounds(const VekVector3& p);
  // Adds the polygon of a path (newest first); false for a path without points.
  bool AddPolygon(const VuvPath& path);
  int GetPolygonCount() const { return int(mPolygons.size()); }

  // The out-of-bounds voice-over of team 1 or 2; other teams are refused with a warning.
  static void SetOutOfBoundsVoiceOverID(int team, const char* name);
  static void PlayOutOfBoundsVoiceOver(int team);
  // The voice-over's sound id (0: none) of team 1 or 2; 0 for other teams.
  static uint32_t GetOutOfBoundsVoiceOverID(int team);

 private:
  struct Edge {
    float originX, originZ;  // the edge's start
    float normalX, normalZ;  // (-dz, dx) of the step to the next point
  };
  using Polygon = std::vector<Edge>;

  std::vector<Polygon> mPolygons;  // newest first
  GameSound mVoiceOvers[2];        // teams 1 and 2
};
