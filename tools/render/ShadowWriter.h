#pragma once
// "shdw" forms as VuvStencilShadow reads them: the CPU form "CSHD" ("INFO" skin type, "DATA"
// with the half-edge mesh: "INFO" vertex count and count word, "SHDV" positions, "SHDI"
// half-edges, "SKIN") and the GPU form "GSHD" ("INFO", "VBUF", "IBUF"). The half-edge mesh is
// built from polygons; write the wrapper with w.Begin("shdw") ... w.End().

#include <cstdint>
#include <span>
#include <vector>

class ChunkWriter;

struct ShadowHalfEdge {
  uint16_t vertex, next, twin;
};

struct ShadowMeshDesc {
  std::vector<float> positions;              // x, y, z per vertex
  std::vector<std::vector<uint16_t>> faces;  // vertex loops
  std::vector<uint8_t> skin;                 // per vertex m - 1 weights, m palette slots
  uint32_t m = 0;
};

// The half-edges of the faces in order: next round each face, twin the reversed edge of the
// neighbouring face (the half-edge itself on an open border).
std::vector<ShadowHalfEdge> BuildHalfEdges(const std::vector<std::vector<uint16_t>>& faces);
// A closed cube of edge 2 about the origin, faces wound outwards.
ShadowMeshDesc CubeShadowMesh();
// "DATA" of the mesh; edges replaces the built half-edges, countWord the half-edge count word
// (0: count << 2).
void WriteShadowData(ChunkWriter& w, const ShadowMeshDesc& mesh,
                     const std::vector<ShadowHalfEdge>* edges = nullptr, uint32_t countWord = 0);
void WriteCpuShadow(ChunkWriter& w, uint32_t skinType, const ShadowMeshDesc& mesh);
// "GSHD": the description, the vertices and, when indices is not null, the indices.
void WriteGpuShadow(ChunkWriter& w, uint32_t skinType, uint32_t checkWord, uint32_t primitiveType,
                    uint32_t primitiveCount, uint32_t stride, uint32_t format,
                    std::span<const uint8_t> vertices, const std::vector<uint16_t>* indices);
