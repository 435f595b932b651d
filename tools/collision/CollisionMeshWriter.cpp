/*
 * Turns a polygon list into a flat, pre-ordered box tree and writes it out as chunks.
 * BuildCollisionMesh finds the mesh box, then Build halves the polygon range recursively, with
 * Bounds and Quantise giving each record a six-byte box relative to its parent. The resulting
 * image is plain data between building and writing, so the Write functions emit what it holds
 * without recomputing or checking it. The source functions at the end make small meshes that feed
 * the same path.
 */
#include "tools/collision/CollisionMeshWriter.h"

#include <algorithm>
#include <cmath>

namespace {

// The same decoding as the reader's: parent minimum + extent * byte / 255.
float Decode(float parentMin, float extent, int byte) {
  return parentMin + extent * (static_cast<float>(byte) / 255.0f);
}

// Quantises [lo, hi] outward within the parent box; writes the decoded box back.
void Quantise(const VekVector3& parentMin, const VekVector3& parentMax, VekVector3& lo,
              VekVector3& hi, uint8_t box[6]) {
  // Example on one axis: parent 0 to 10, polygons 1 to 3. The minimum is floor(25.5) = 25 and the
  // maximum ceil(76.5) = 77, which decode to about 0.98 and 3.02, just outside the polygons.
  for (int a = 0; a < 3; ++a) {
    const float extent = parentMax[a] - parentMin[a];
    // A parent that is flat on this axis keeps 0 and 255; with no extent both decode to the
    // parent's minimum, and the division below is avoided.
    int bMin = 0;
    int bMax = 255;
    if (extent > 0.0f) {
      // Float rounding can still leave a decoded bound slightly inside the polygons, so the loops
      // that follow step each byte outward until its decoded value contains them or the byte
      // reaches its limit.
      bMin = std::clamp(static_cast<int>(std::floor((lo[a] - parentMin[a]) / extent * 255.0f)), 0, 255);
      bMax = std::clamp(static_cast<int>(std::ceil((hi[a] - parentMin[a]) / extent * 255.0f)), 0, 255);
      while (bMin > 0 && Decode(parentMin[a], extent, bMin) > lo[a]) --bMin;
      while (bMax < 255 && Decode(parentMin[a], extent, bMax) < hi[a]) ++bMax;
    }
    box[a] = static_cast<uint8_t>(bMin);
    box[3 + a] = static_cast<uint8_t>(bMax);
    // The caller gets the decoded box, not the exact one, because the children are quantised
    // against it. Children encoded against the exact box would shift when decoded from the bytes.
    lo[a] = Decode(parentMin[a], extent, bMin);
    hi[a] = Decode(parentMin[a], extent, bMax);
  }
}

// Takes the exact box of polygons [begin, end). The range must not be empty and its first polygon
// needs an index, since that vertex seeds both corners; indices must lie within the vertex list.
void Bounds(const CollisionMeshSource& s, size_t begin, size_t end, VekVector3& lo, VekVector3& hi) {
  lo = s.vertices[s.polygons[begin][0]];
  hi = lo;
  for (size_t p = begin; p < end; ++p) {
    for (uint16_t i : s.polygons[p]) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], s.vertices[i][a]);
        hi[a] = std::max(hi[a], s.vertices[i][a]);
      }
    }
  }
}

// Appends the subtree for the non-empty range [begin, end), one polygon to a leaf. N polygons give
// N leaves and N - 1 inner records.
void Build(const CollisionMeshSource& s, size_t begin, size_t end, const VekVector3& parentMin,
           const VekVector3& parentMax, CollisionMeshImage& image) {
  CollisionMeshRecord record;
  VekVector3 lo, hi;
  Bounds(s, begin, end, lo, hi);
  Quantise(parentMin, parentMax, lo, hi, record.box);
  if (end - begin == 1) {
    record.leaf = true;
    record.indices = s.polygons[begin];
    ++image.leafCount;
    image.indexCount += static_cast<uint32_t>(record.indices.size());
    image.tree.push_back(std::move(record));
    return;
  }
  ++image.innerCount;
  // The parent goes in before its children. Records carry no links or child counts, so this order
  // is what expresses the tree's shape.
  image.tree.push_back(std::move(record));
  // The first half takes the odd polygon: 5 split into 3 and 2. With at least two polygons neither
  // half is empty, so the recursion ends.
  const size_t middle = begin + (end - begin + 1) / 2;
  Build(s, begin, middle, lo, hi, image);
  Build(s, middle, end, lo, hi, image);
}

}  // namespace

CollisionMeshImage BuildCollisionMesh(const CollisionMeshSource& source) {
  CollisionMeshImage image;
  image.name = source.name;
  image.vertices = source.vertices;
  image.vertexCount = static_cast<uint32_t>(source.vertices.size());
  // The box covers every vertex, including those no polygon uses, and must be complete before
  // Build quantises the root against it. Without vertices it stays at zero; without polygons the
  // tree and its counts stay empty.
  if (!source.vertices.empty()) {
    image.boxMin = source.vertices[0];
    image.boxMax = source.vertices[0];
    for (const VekVector3& v : source.vertices) {
      for (int a = 0; a < 3; ++a) {
        image.boxMin[a] = std::min(image.boxMin[a], v[a]);
        image.boxMax[a] = std::max(image.boxMax[a], v[a]);
      }
    }
  }
  if (!source.polygons.empty()) {
    Build(source, 0, source.polygons.size(), image.boxMin, image.boxMax, image);
  }
  return image;
}

void WriteCollisionMeshInfo(ChunkWriter& w, const CollisionMeshImage& image) {
  w.Begin("INFO");
  w.U32(image.vertexCount);
  w.U32(image.innerCount);
  w.U32(image.leafCount);
  w.U32(image.indexCount);
  w.F32(image.boxMin.x);
  w.F32(image.boxMin.y);
  w.F32(image.boxMin.z);
  w.F32(image.boxMax.x);
  w.F32(image.boxMax.y);
  w.F32(image.boxMax.z);
  w.End();
}

void WriteCollisionMeshPositions(ChunkWriter& w, const CollisionMeshImage& image) {
  w.Begin("POSI");
  for (const VekVector3& v : image.vertices) {
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
  }
  w.End();
}

void WriteCollisionMeshLeaf(ChunkWriter& w, const CollisionMeshRecord& record) {
  w.Begin("LEAF");
  // The count is a single byte, so a polygon can have at most 255 indices.
  w.U8(static_cast<uint8_t>(record.indices.size()));
  w.Bytes(record.box, sizeof record.box);
  if (!record.indices.empty()) {
    w.U16(record.indices[0]);
    // Polygon 0, 1, 2, 3 is written 0, 3, 2, 1: same first vertex, opposite winding. The emptiness
    // test above keeps size() - 1 from wrapping, and a single index skips the loop.
    for (size_t k = record.indices.size() - 1; k >= 1; --k) w.U16(record.indices[k]);
  }
  w.End();
}

void WriteCollisionMeshTree(ChunkWriter& w, const CollisionMeshImage& image) {
  w.Begin("TREE");
  for (const CollisionMeshRecord& record : image.tree) {
    if (record.leaf) {
      WriteCollisionMeshLeaf(w, record);
    } else {
      w.Begin("NODE");
      w.Bytes(record.box, sizeof record.box);
      w.End();
    }
  }
  w.End();
}

void WriteCollisionMesh(ChunkWriter& w, const CollisionMeshImage& image) {
  w.Begin("coll");
  w.Chunk("NAME", image.name);
  WriteCollisionMeshInfo(w, image);
  WriteCollisionMeshPositions(w, image);
  WriteCollisionMeshTree(w, image);
  w.End();
}

CollisionMeshSource BoxMeshSource(const std::string& name, const VekVector3& min,
                                  const VekVector3& max) {
  CollisionMeshSource s{name, {}, {}};
  for (int i = 0; i < 8; ++i) {
    s.vertices.emplace_back((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                            (i & 4) ? max.z : min.z);
  }
  for (int axis = 0; axis < 3; ++axis) {
    // Corner numbers double as bit masks, one bit per axis. For axis X on the maximum side, bit =
    // 1, u = 2 and v = 4 give the corners 1, 3, 7, 5 around the face.
    const int bit = 1 << axis;
    const int u = 1 << ((axis + 1) % 3);
    const int v = 1 << ((axis + 2) % 3);
    for (int side = 0; side < 2; ++side) {
      const int base = side ? bit : 0;
      uint16_t c[4] = {uint16_t(base), uint16_t(base | u), uint16_t(base | u | v),
                       uint16_t(base | v)};
      VekVector3 outward(0.0f, 0.0f, 0.0f);
      outward[axis] = side ? 1.0f : -1.0f;
      const VekVector3 n = CrossProduct(s.vertices[c[1]] - s.vertices[c[0]],
                                        s.vertices[c[2]] - s.vertices[c[0]]);
      // Swapping the second and fourth corners reverses the winding but keeps the diagonal
      // c[0]-c[2] that both triangles share. On the -X face 0, 2, 6, 4 becomes 0, 4, 6, 2.
      if (DotProduct(n, outward) < 0.0f) std::swap(c[1], c[3]);
      s.polygons.push_back({c[0], c[1], c[2]});
      s.polygons.push_back({c[0], c[2], c[3]});
    }
  }
  return s;
}

CollisionMeshSource TwoLeafMeshSource(const std::string& name, float firstY, float secondY,
                                      float half) {
  CollisionMeshSource s{name, {}, {}};
  for (float y : {firstY, secondY}) {
    // Taken before the four corners are added, so the second square indexes 4 to 7.
    const uint16_t b = static_cast<uint16_t>(s.vertices.size());
    s.vertices.emplace_back(-half, y, -half);
    s.vertices.emplace_back(-half, y, half);
    s.vertices.emplace_back(half, y, half);
    s.vertices.emplace_back(half, y, -half);
    s.polygons.push_back({b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)});
  }
  return s;
}

CollisionMeshSource GroundRampMeshSource(const std::string& name) {
  CollisionMeshSource s{name, {}, {}};
  // The floor, wound to face up.
  s.vertices = {{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20},
                // The ramp: from x = 4 at the floor to x = 8 at 4 m, facing up and back.
                {4, 0, -4},    {4, 0, 4},    {8, 4, 4},   {8, 4, -4}};
  s.polygons = {{0, 1, 2, 3}, {4, 5, 6, 7}};
  return s;
}
