#pragma once
// CollisionMeshWriter: writes "coll" chunks as CollisionMesh::Read reads them. A mesh source
// (name, vertices, polygons as vertex index lists) becomes an image: the tree over the
// polygons, built by halving the polygon list in order, with every record's box quantised
// outward to 255ths of its parent's decoded box, so that the decoded boxes always contain
// their polygons. Tests may edit the image (counts, indices, records) before writing it to
// build malformed meshes.
//
//   CollisionMeshImage image = BuildCollisionMesh({"crate", vertices, {{0, 1, 2}, {0, 2, 3}}});
//   ChunkWriter w;
//   WriteCollisionMesh(w, image);

#include <cstdint>
#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekVector3.h"

struct CollisionMeshSource {
  std::string name;
  std::vector<VekVector3> vertices;
  std::vector<std::vector<uint16_t>> polygons;  // vertex indices, in polygon order
};

// One tree record in depth-first pre-order.
struct CollisionMeshRecord {
  bool leaf = false;
  uint8_t box[6] = {0, 0, 0, 255, 255, 255};  // minimum x, y, z, maximum x, y, z
  std::vector<uint16_t> indices;             // a leaf's polygon, in polygon order
};

struct CollisionMeshImage {
  std::string name;
  std::vector<VekVector3> vertices;
  VekVector3 boxMin{0.0f, 0.0f, 0.0f};
  VekVector3 boxMax{0.0f, 0.0f, 0.0f};
  std::vector<CollisionMeshRecord> tree;
  // What "INFO" announces; BuildCollisionMesh sets them from the tree.
  uint32_t vertexCount = 0;
  uint32_t innerCount = 0;
  uint32_t leafCount = 0;
  uint32_t indexCount = 0;
};

// The image of a source; the mesh box is the bounding box of the vertices.
CollisionMeshImage BuildCollisionMesh(const CollisionMeshSource& source);

// Writes the "coll" chunk: "NAME", "INFO", "POSI", "TREE" in that order.
void WriteCollisionMesh(ChunkWriter& w, const CollisionMeshImage& image);
// The parts of the chunk, for fixtures that order or omit them differently.
void WriteCollisionMeshInfo(ChunkWriter& w, const CollisionMeshImage& image);
void WriteCollisionMeshPositions(ChunkWriter& w, const CollisionMeshImage& image);
void WriteCollisionMeshTree(ChunkWriter& w, const CollisionMeshImage& image);
// One "LEAF" chunk: the first index, then the others from the last back to the second.
void WriteCollisionMeshLeaf(ChunkWriter& w, const CollisionMeshRecord& record);

// Standard sources for fixtures.
// A closed box over [min, max]: 8 vertices (vertex i takes the maximum on x for bit 0, y for
// bit 1, z for bit 2) and 12 triangles, two per face, faces in the order -X, +X, -Y, +Y, -Z,
// +Z, each wound so that Cross(P1 - P0, P2 - P0) points out of the box.
CollisionMeshSource BoxMeshSource(const std::string& name, const VekVector3& min,
                                  const VekVector3& max);
// Two square floor polygons facing up, of half size half, centred over x = z = 0: the first
// at height firstY, the second at secondY. The tree is a root with two leaves.
CollisionMeshSource TwoLeafMeshSource(const std::string& name, float firstY, float secondY,
                                      float half);
// The demo's ground: a 40 m square floor at height 0 centred on the origin, and on it a ramp
// 8 m wide (|z| <= 4) rising at 45 degrees along +X from x = 4 at the floor to x = 8 at 4 m.
CollisionMeshSource GroundRampMeshSource(const std::string& name);
