#pragma once
// CollisionMesh: the polygon collision geometry of a static model (buildings, props, large
// vehicles): a vertex array and a bounding-box tree whose leaves are convex polygons given as
// indices into the vertex array. Meshes are read from "coll" level chunks and registered by
// name hash; primitives gather candidate polygons with GetTriHits and rays hit the polygons
// with RayHit.
//
// Tree layout: records in depth-first pre-order; an inner node's first child is the record
// after it, its second child the record its link names; a leaf's link is the offset of its
// vertex indices in the index array. A record's box is six bytes relative to its parent's box
// (the mesh box for the root): component = parent minimum + parent extent * byte / 255.
//
// The reader checks every count and index against its table before use: a mesh whose tree
// needs more records or indices than its "INFO" announced, whose leaves name vertices that do
// not exist or have fewer than three vertices, or whose chunks end early is refused with a
// warning and nothing is registered. A tree is at most kMaxDepth records deep, so the walks
// never recurse without bound.
//
// Ownership: the registry owns its meshes; ClearAll (state tear-down) deletes them. Main
// thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "collision/TriListContainer.h"
#include "core/VekHashTable.h"
#include "core/VekVector3.h"

class CollisionMeshCache;
class VekMatrix;
class VekMemChunk;
class VekFileChunk;
class VuvConsoleOutput;

// One tree record, 12 bytes.
struct CollisionTreeNode {
  uint32_t link;   // inner node: record index of the second child; leaf: first index offset
  uint8_t box[6];  // minimum x, y, z, maximum x, y, z, in 255ths of the parent box
  uint8_t count;   // a leaf's number of polygon vertices; 0 for an inner node
  uint8_t leaf;    // 1 leaf, 0 inner node

  bool IsLeaf() const { return leaf != 0; }
};
static_assert(sizeof(CollisionTreeNode) == 12, "tree records are 12 bytes");

class CollisionMesh {
 public:
  static constexpr int kMaxPolygonVertices = 100;  // vertices of a leaf that are used
  static constexpr int kMaxDepth = 128;            // records on a root-to-leaf path
  static constexpr int kTopCount = 10;
  static constexpr int kNameSize = 32;
  static constexpr int kStringSize = 128;  // the reader's text buffer

  // One line of the largest-trees statistics.
  struct TopEntry {
    char name[kNameSize];
    int32_t size;  // tree block bytes: records * 12 + indices * 2
  };

  using TriList = TriListContainer<100>;

  CollisionMesh() = default;
  virtual ~CollisionMesh() = default;
  CollisionMesh(const CollisionMesh&) = delete;
  CollisionMesh& operator=(const CollisionMesh&) = delete;

  // --- Loading and the registry -------------------------------------------------------------

  // Reads a "coll" chunk and registers the mesh under its name hash. A mesh whose hash is
  // already registered is read and dropped: the first one stays. False (with a warning, and
  // nothing registered) for a malformed chunk.
  static bool Read(VekMemChunk& chunk);
  // The same from a file: the chunk is copied into memory first.
  static bool Read(VekFileChunk& chunk);
  // The mesh registered under a name hash, or null.
  static CollisionMesh* Find(uint32_t nameHash);
  static uint32_t Count() { return _HashTable.Count(); }
  // Forgets and deletes every mesh, zeroes the statistics and makes every soldier cache
  // entry stale.
  static void ClearAll();

  // The console command "showtopcollision": the statistics from the largest tree to the
  // smallest, "name size" per line.
  static void PrintTop10(VuvConsoleOutput* console);
  static const TopEntry* GetTopCollision() { return mTopCollision; }

  // --- Queries (mesh space) -----------------------------------------------------------------

  // The ray against the mesh's bounding box only.
  bool RayTest(const VekVector3& origin, const VekVector3& dir, float length) const;
  // The ray against the polygons (their front sides): the fraction of the length at the
  // nearest hit, 1.0 for none; the unit polygon normal goes to normal when given.
  float RayHit(const VekVector3& origin, const VekVector3& dir, float length,
               VekVector3* normal = nullptr) const;
  // Empties list and fills it with the polygons of the leaves the query meets, in tree order.
  // Without a soldier cache the leaves' boxes are tested against the query box; with one,
  // the cache may serve leaves gathered nearby, else the tree is walked against a sphere of
  // 1.65 times the radius around centre.
  void GetTriHits(const VekVector3& centre, float radius, const VekVector3& boxMin,
                  const VekVector3& boxMax, TriList& list, CollisionMeshCache* soldier) const;

  // Debug drawing: every leaf polygon's outline, transformed by m, on the debug line queue;
  // the leaf of the last ray hit (sDrawThisLeaf) adds its box's twelve edges
  // (CollisionUtilRender.cpp).
  void Render(const VekMatrix& m) const;

  // --- Contents -----------------------------------------------------------------------------

  uint32_t GetNameHash() const { return mNameHash; }
  uint32_t GetVertexCount() const { return static_cast<uint32_t>(mVertices.size()); }
  const VekVector3* GetVertices() const { return mVertices.data(); }
  const VekVector3& GetBoxMin() const { return mBoxMin; }
  const VekVector3& GetBoxMax() const { return mBoxMax; }
  int GetNodeCount() const { return static_cast<int>(mNodes.size()); }
  const CollisionTreeNode* GetNode(int i) const { return &mNodes[i]; }
  bool HasTree() const { return !mNodes.empty(); }
  // A leaf's vertex indices (count of them).
  const uint16_t* GetLeafIndices(const CollisionTreeNode& leaf) const {
    return mIndices.data() + leaf.link;
  }

  // Changes with every ClearAll; soldier caches compare it so that they never serve leaves
  // of a mesh that has been deleted.
  static uint32_t GetGeneration() { return sGeneration; }

  // Debug: the leaf of the last mesh ray hit and its decoded box.
  static const CollisionTreeNode* sDrawThisLeaf;
  static VekVector3 sDrawThisAABB[2];

  // The entry-plane test of a ray against a box; a hit writes the entry point (the origin
  // when it lies inside the box).
  static bool _RayTestAABB(const VekVector3& origin, const VekVector3& dir, float length,
                           const VekVector3& boxMin, const VekVector3& boxMax, VekVector3* point);

 private:
  friend class CollisionMeshReader;

  // A child's box decoded from its parent's.
  static void DecodeBox(const CollisionTreeNode& node, const VekVector3& parentMin,
                        const VekVector3& parentMax, VekVector3& outMin, VekVector3& outMax);
  // Copies a leaf's first min(count, 100) vertices to out; returns how many.
  int LeafPolygon(const CollisionTreeNode& leaf, VekVector3* out) const;
  void AppendLeaf(int node, TriList& list) const;

  void RayWalk(int node, const VekVector3& boxMin, const VekVector3& boxMax,
               const VekVector3& origin, const VekVector3& dir, float length, float& best,
               int& bestLeaf) const;
  void BoxWalk(int node, const VekVector3& boxMin, const VekVector3& boxMax,
               const VekVector3& queryMin, const VekVector3& queryMax, TriList& list) const;
  template <class Visit>
  void SphereWalk(int node, const VekVector3& boxMin, const VekVector3& boxMax,
                  const VekVector3& centre, float radiusSquared, Visit& visit) const;

  uint32_t mNameHash = 0;
  VekVector3 mBoxMin{0.0f, 0.0f, 0.0f};
  VekVector3 mBoxMax{0.0f, 0.0f, 0.0f};
  std::vector<VekVector3> mVertices;
  std::vector<CollisionTreeNode> mNodes;  // record 0 is the root
  std::vector<uint16_t> mIndices;

  static VekHashTable<1024> _HashTable;
  static std::vector<std::unique_ptr<CollisionMesh>> sMeshes;  // what the registry owns
  static TopEntry mTopCollision[kTopCount];                    // ascending by size
  static char sCurrentCollision[kNameSize];
  static uint32_t sGeneration;
};
