/*
 * Builds half-edge meshes from polygon loops and writes them, or ready-made vertex buffers, as
 * shadow chunks. WriteCpuShadow wraps WriteShadowData, which takes its half-edges from
 * BuildHalfEdges unless the caller passes its own; WriteGpuShadow works without half-edges.
 */
#include "tools/render/ShadowWriter.h"

#include <map>
#include <utility>

#include "tools/chunk/ChunkWriter.h"

std::vector<ShadowHalfEdge> BuildHalfEdges(const std::vector<std::vector<uint16_t>>& faces) {
  std::vector<ShadowHalfEdge> edges;
  std::map<std::pair<uint16_t, uint16_t>, uint16_t> byEnds;
  for (const auto& face : faces) {
    const auto base = static_cast<uint16_t>(edges.size());
    for (size_t j = 0; j < face.size(); ++j) {
      const auto e = static_cast<uint16_t>(base + j);
      // The half-edge starts as its own twin. The modulo closes the loop: a triangle with base 3
      // gets next 4, 5, 3.
      edges.push_back({face[j], static_cast<uint16_t>(base + (j + 1) % face.size()), e});
      // Keyed by direction, (from, to); if two faces use an edge in the same direction, the later
      // one stays in the map.
      byEnds[{face[j], face[(j + 1) % face.size()]}] = e;
    }
  }
  // Needs a second pass, since a twin may belong to a face added later.
  for (ShadowHalfEdge& e : edges) {
    const uint16_t to = edges[e.next].vertex;
    const auto twin = byEnds.find({to, e.vertex});
    if (twin != byEnds.end()) e.twin = twin->second;
  }
  return edges;
}

ShadowMeshDesc CubeShadowMesh() {
  ShadowMeshDesc mesh;
  // Bits 0, 1 and 2 of the index choose the sign of x, y and z: vertex 5 is (1, -1, 1).
  for (int i = 0; i < 8; ++i) {
    mesh.positions.push_back(i & 1 ? 1.0f : -1.0f);
    mesh.positions.push_back(i & 2 ? 1.0f : -1.0f);
    mesh.positions.push_back(i & 4 ? 1.0f : -1.0f);
  }
  // Each face counter-clockwise seen from outside.
  mesh.faces = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  return mesh;
}

void WriteShadowData(ChunkWriter& w, const ShadowMeshDesc& mesh,
                     const std::vector<ShadowHalfEdge>* edges, uint32_t countWord) {
  const std::vector<ShadowHalfEdge> built = edges ? *edges : BuildHalfEdges(mesh.faces);
  const auto vertices = static_cast<uint32_t>(mesh.positions.size() / 3);
  w.Begin("DATA");
  w.Begin("INFO");
  w.U32(vertices);
  // The cube's 24 half-edges give 96. As 0 asks for this default, a zero word cannot be forced on
  // a mesh with edges.
  w.U32(countWord ? countWord : static_cast<uint32_t>(built.size()) << 2);
  w.End();
  w.Begin("SHDV");
  for (float f : mesh.positions) w.F32(f);
  w.End();
  w.Begin("SHDI");
  for (const ShadowHalfEdge& e : built) {
    w.U16(e.vertex);
    w.U16(e.next);
    w.U16(e.twin);
    w.U16(0);
  }
  w.End();
  if (mesh.m > 0) {
    w.Begin("SKIN");
    w.U32(vertices);
    w.U32(mesh.m);
    w.Bytes(mesh.skin);
    w.End();
  }
  w.End();
}

void WriteCpuShadow(ChunkWriter& w, uint32_t skinType, const ShadowMeshDesc& mesh) {
  w.Begin("CSHD");
  w.Begin("INFO");
  w.U32(skinType);
  w.End();
  WriteShadowData(w, mesh);
  w.End();
}

void WriteGpuShadow(ChunkWriter& w, uint32_t skinType, uint32_t checkWord, uint32_t primitiveType,
                    uint32_t primitiveCount, uint32_t stride, uint32_t format,
                    std::span<const uint8_t> vertices, const std::vector<uint16_t>* indices) {
  // Stride 0 gives count 0 instead of a division by zero. Bytes past the last whole vertex are
  // written but not counted: 100 bytes at stride 32 count as 3.
  const auto count = static_cast<uint32_t>(stride ? vertices.size() / stride : 0);
  w.Begin("GSHD");
  w.Begin("INFO");
  w.U32(skinType);
  w.U32(checkWord);
  w.U32(primitiveType);
  w.U32(count);
  w.U32(primitiveCount);
  w.End();
  w.Begin("VBUF");
  w.U32(count);
  w.U32(stride);
  w.U32(format);
  w.Bytes(vertices);
  w.End();
  if (indices) {
    w.Begin("IBUF");
    w.U32(static_cast<uint32_t>(indices->size()));
    for (uint16_t i : *indices) w.U16(i);
    w.End();
  }
  w.End();
}
