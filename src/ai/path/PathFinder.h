#pragma once
// PathFinder: plans one ground path at a time around the level's obstacles, and answers the
// geometric questions about them (does a leg hit a barrier, which free point lies next to a
// blocked one, how far can a unit go along a line).
//
// The search is best-first in the XZ plane over nodes made on demand: from a node it tries the
// target in a straight line; a blocking obstacle makes its two outer corners new targets, and
// every target reached in a straight line becomes a node. It is sliced over frames by
// PathManager, which asks IsWithinTimeConstraint before every expansion; the work unit (sCost)
// is one obstacle test that reached the detailed cut test. Everything is static, main thread,
// host world only. Distances are XZ metres; two points closer than 0.0001 in XZ are one point.
//
// Obstacles come from the pool "Obstacle" (512), search nodes from "PathNode" (1024); the open
// list holds 512 records and one expansion tries at most 100 targets: beyond either bound a
// target is dropped.

#include <cstdint>

#include "core/VekVector3.h"

class AIPath;
class Obstacle;
class TreeGrid;
class VekMatrix;
struct VekVector4;

class PathFinder {
 public:
  using ProhibitFlag = uint32_t;

  struct PathNode {
    VekVector3 position{0.0f, 0.0f, 0.0f};
    float cost = 0.0f;              // g: XZ length of the best known chain from the start
    PathNode* parent = nullptr;
    PathNode* closedNext = nullptr;  // link of the closed list
  };

  static constexpr int kOpenCapacity = 512;
  static constexpr int kSearchedCapacity = 100;
  static constexpr int kMaxDepth = 32;
  static constexpr uint32_t kPathNodeBlocks = 1024;
  static constexpr uint32_t kObstacleBlocks = 512;

  // Builds the pools (unless built), the open list and the obstacle grid; idle.
  static void Initialize();
  // Forgets every obstacle, search node and the grid; the pools' blocks go with the state's
  // heaps.
  static void Reset();

  // Files an oriented box (matrix, half sizes with w = its bounding radius) blocking classMask.
  static void AddObstacle(const VekMatrix& matrix, const VekVector4& size, ProhibitFlag classMask);

  // Whether any obstacle of the class cuts the leg widened by radius; the nearest one and the
  // squared XZ distance from `from` to its cut.
  static bool FindClosestObstacleIntersection(const VekVector3& from, const VekVector3& to,
                                              float radius, ProhibitFlag cls,
                                              const Obstacle** obstacle, float* squaredDistance);
  // Whether any obstacle cuts the leg (stops at the first); legs under 0.01 m hit nothing.
  static bool TestTrivialStraightLineHit(const VekVector3& from, const VekVector3& to,
                                         float radius, ProhibitFlag cls);
  // True when no obstacle contains the point; *obstacle (when given) gets the containing one.
  static bool IsPointValid(const VekVector3& point, float radius, ProhibitFlag cls,
                           const Obstacle** obstacle = nullptr);
  // Moves point (x, z) to a free point beside its containing obstacle; false when none of the
  // four candidates is free. reference takes no part.
  static bool GetClosestValidPoint(const VekVector3& reference, VekVector3& point, float radius,
                                   ProhibitFlag cls);
  // Shortens the leg to its nearest cut; the cut side's normal. True when cut.
  static bool PushValidPoint(const VekVector3& from, VekVector3& to, VekVector3& normal,
                             float radius, ProhibitFlag cls);

  static void NewPathFind(const VekVector3& start, const VekVector3& destination, float radius,
                          ProhibitFlag cls);
  static void UpdatePathFind();
  static bool IsCompleted() { return sComplete; }
  static void CancelPathFind() { sComplete = true; }
  // The found path with one reference for the caller; null when the last search failed.
  static AIPath* GetPathResult();
  static int32_t GetCost() { return sCost; }
  static void ResetCost() { sCost = 0; }

  static TreeGrid* GetObstacleGrid();
  static int GetObstacleCount();

  static int32_t sCost;

 private:
  static void sExpandNode(PathNode* node, const VekVector3& target, int depth);
  static void ClearSearch();

  static bool sComplete;
  static bool sFoundDest;
};
