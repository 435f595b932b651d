#pragma once
// TreeGrid: a loose quadtree over the horizontal X-Z plane, flattened into one array of cells per
// level. Level 0 is one cell over the whole square; each level below has twice the cells per
// side. An object is filed by the low corner of its extent into the smallest cell larger than the
// extent, so it may reach into the neighbouring cells above it in X and Z, never below. Objects
// outside the square (or with their low corner on its low edge) go to the root cell, which every
// query sees.
//
// Each cell holds a stack of TreeGridStack blocks. Queries by sphere, box, lazy ray and fat ray
// visit the candidate cells in a fixed order and call the caller back for every entry that
// passes; the order is part of the behaviour (the simulation's results depend on it).
//
// The grid owns its cell array and level table; the blocks belong to TreeGridStack's pool. Filing
// refuses an object, with a warning, when no block can be had: the object stays unfiled and no
// query ever sees part of it. Main thread only.

#include <cstdint>
#include <vector>

#include "collision/TreeGridCallbackData.h"
#include "collision/TreeGridObject.h"
#include "collision/TreeGridStack.h"
#include "core/VekVector3.h"

class TreeGrid {
 public:
  // One row of the level table.
  struct Level {
    float cellSize;
    float invCellSize;
    int32_t firstCell;  // index of the level's cell (0, 0)
    int32_t side;       // cells per side
  };

  // Levels are added while half the current cell size exceeds the minimum, so the deepest cells
  // are larger than minCellSize and at most twice it. Bounds without area or a minimum cell size
  // that is not positive give a one-cell grid (with a warning); the depth is capped at kMaxLevels.
  TreeGrid(const VekVector3& min, const VekVector3& max, float minCellSize);
  TreeGrid(const TreeGrid&) = delete;
  TreeGrid& operator=(const TreeGrid&) = delete;

  static constexpr int kMaxLevels = 12;
  // The distance float every query starts with (1e11 as a float).
  static constexpr float kFarDistance = 99999997952.0f;

  // Files the object with the sphere (centre, diameter / 2); size is the extent that chooses the
  // cell. Returns false, with a warning, when no block could be had: the object is then unfiled
  // and keeps the sphere it was given. Adding a filed object re-files it.
  bool Add(TreeGridObject* object, const VekVector3& centre, float diameter, float size);
  bool Add(TreeGridObject* object, const VekVector3& centre, float diameter) {
    return Add(object, centre, diameter, diameter);
  }
  // Takes the object out and files it again, even when its cell would not change. An object that
  // is not filed (a refused filing) is simply filed.
  bool Update(TreeGridObject* object, const VekVector3& centre, float diameter, float size);
  bool Update(TreeGridObject* object, const VekVector3& centre, float diameter) {
    return Update(object, centre, diameter, diameter);
  }
  // Takes the object out of its cell. An object that is not filed is left alone.
  void Remove(TreeGridObject* object);
  // Takes every object still filed out (each keeps its sphere), so none is left naming a block
  // of a grid that is going away.
  void RemoveAll();

  // Entries passing the mask whose sphere overlaps the query sphere (strictly: touching spheres
  // are apart).
  void CallbackOnSphere(const VekVector3& centre, float radius, TreeGridCallback callback,
                        TreeGridCallbackData* data);
  // Entries passing the mask whose sphere meets the axis-aligned box [min, max] (touching counts).
  void CallbackOnRect(const VekVector3& min, const VekVector3& max, TreeGridCallback callback,
                      TreeGridCallbackData* data);
  // Entries passing the mask whose sphere the segment from-to touches.
  void CallbackOnLazyRay(const VekVector3& from, const VekVector3& to, TreeGridCallback callback,
                         TreeGridCallbackData* data);
  // Two lazy rays at once, each with its own callback data: each ray's callbacks come in the
  // order, and with the distances, of its own CallbackOnLazyRay, while the cells the two share
  // are read once. The two rays' callbacks interleave, so they must not depend on each other.
  // Segments far apart, or long ones, are simply walked one after the other.
  void CallbackOnLazyRayPair(const VekVector3 from[2], const VekVector3 to[2],
                             TreeGridCallback callback, TreeGridCallbackData* const data[2]);
  // Every entry of the root cell, then of the cells along the thick segment from-to (radius in
  // world units), in walking order, with no mask and no geometric test: the callbacks test, and
  // may cut the walk short by lowering the distance float.
  void CallbackOnFatRay(const VekVector3& from, const VekVector3& to, float radius,
                        TreeGridCallback callback, TreeGridCallbackData* data);

  // The cell an object of this extent with this centre is filed in.
  int CellFor(const VekVector3& centre, float size) const;

  float GetSize() const { return mSize; }
  float GetMinCellSize() const { return mMinCellSize; }
  float GetOrigin() const { return mOrigin; }
  int GetLevelCount() const { return mLevelCount; }
  int GetDeepestSide() const { return mDeepestSide; }
  int GetCellCount() const { return mCellCount; }
  const Level& GetLevel(int level) const { return mLevels[size_t(level)]; }
  // The top block of a cell's stack, null for an empty cell.
  const TreeGridStack* GetCellTop(int cell) const { return mCells[size_t(cell)]; }
  // The level a cell belongs to, and the entries filed in that level's cells.
  int LevelOf(int cell) const;
  int GetLevelEntries(int level) const { return mLevelEntries[size_t(level)]; }

 private:
  // Margins of a fat-ray walk, in cells of the current level: the low ones are 0 or negative,
  // the high ones 0 or positive.
  enum { kLowX, kHighX, kLowZ, kHighZ };
  // The last cell a fat-ray walk processed at the current level.
  struct WalkCell {
    int x;
    int z;
  };

  // Calls back every passing entry of the cell (sphere and box queries: one block at a time).
  template <class Test>
  bool VisitGathered(int cell, const Test& test, TreeGridCallback callback,
                     TreeGridCallbackData* data, float& distance);
  template <class Test>
  bool VisitDirect(int cell, const Test& test, TreeGridCallback callback,
                   TreeGridCallbackData* data, float& distance);
  // One lazy ray's terms: the segment's box (middle and half extents) and the exact test's.
  struct LazyRay {
    VekVector3 origin;
    VekVector3 dir;
    VekVector3 mid;
    VekVector3 half;
    float length;
  };
  static LazyRay MakeLazyRay(const VekVector3& from, const VekVector3& to);
  // The cells of the deepest level the segment's box covers; false (cells untouched) when
  // the box lies wholly outside the square or is not a number.
  bool DeepestBox(const VekVector3& from, const VekVector3& to, int box[4]) const;
  // What the pair walk keeps of its two rays: each ray's terms, mask, distance and whether its
  // walk goes on, and the box around both rays' boxes.
  struct RayPair {
    LazyRay ray[2];
    uint32_t mask[2];
    float distance[2];
    bool live[2];
    VekVector3 mid;
    VekVector3 half;
    TreeGridCallback callback;
    TreeGridCallbackData* data[2];
  };
  // The pair walk's visit of one cell, of the rays whose cell it is (in[i]); a ray whose
  // callback stops the walk is taken out (live[i] false).
  void VisitPair(int cell, const bool in[2], RayPair& pair);
  // The cells of the deepest level a box covers, the box given in the square's units (0 to 1).
  struct CellBox {
    int x0, z0, x1, z1;
  };
  // Visits levels 0 and 1 whatever the extent, then gives the deepest level's cells under
  // [lo, hi]; false when a visit stopped the walk or the box lies wholly outside the square
  // (or is not a number).
  template <class Visit>
  bool VisitTopThenFindDeepest(float loX, float loZ, float hiX, float hiZ, const Visit& visit,
                               CellBox& box);
  // The visiting order shared by the sphere, box and lazy-ray queries over the box [lo, hi].
  template <class Visit>
  void VisitRange(const VekVector3& lo, const VekVector3& hi, const Visit& visit);
  // The lazy ray's share of that order: of the cells VisitRange would visit over the segment's
  // box, only those whose reach (the cell and its neighbour above in X and Z, where its objects
  // may lie) the segment crosses before the fraction reach() of its length.
  template <class Reach, class Visit>
  void VisitSegment(const VekVector3& from, const VekVector3& to, const Reach& reach,
                    const Visit& visit);
  // Every entry of the cell, no mask, no test.
  bool VisitAll(int cell, TreeGridCallback callback, TreeGridCallbackData* data,
                float* distance);

  void _CallbackOnRay(const VekVector3& start, const VekVector3& end, int margins[4],
                      TreeGridCallback callback, TreeGridCallbackData* data);
  bool ProcessNeighborhood(int x, int z, int side, int firstCell, const int* margins,
                           TreeGridCallback callback, TreeGridCallbackData* data, float* distance,
                           bool first, WalkCell* last);

  float mSize = 0.0f;          // side of the square, world units
  float mMinCellSize = 0.0f;
  float mOrigin = 0.0f;        // the square is [origin, origin + size] on X and on Z
  float mInvSize = 0.0f;
  int32_t mLevelCount = 0;
  int32_t mDeepestSide = 0;
  int32_t mCellCount = 0;
  std::vector<TreeGridStack*> mCells;  // top block of each cell, null when empty
  std::vector<Level> mLevels;
  // Entries filed per level: a query passes over a level without any, cell by cell or whole.
  std::vector<int32_t> mLevelEntries;
};
