#pragma once
// WaterPatchGeometry: the vertex and index data of the water's patch grids, in the two vertex
// layouts (float and compressed) that the water's primitives take. A grid of nx x nz points stores
// point (i, j) (i along x, the outer order) as vertex i x nz + j and is drawn as one triangle strip,
// rows joined by two repeated indices.
//
// The flat grid spans one patch at height 0 facing up; the ocean grid carries the simulation's
// positions (patch units, heights as fractions of the patch's height range), normals and foam
// (the vertex alpha). Compressed positions are quantised in the box the mesh carries, clamped to
// -32767..32767 where a point leaves it. Plain values: no ownership, no state.

#include <cstdint>
#include <vector>

#include "core/VekBox.h"
#include "core/VekVector3.h"

struct WaterPatchMesh {
  uint32_t format = 0;  // vertex format flags
  uint32_t stride = 0;  // bytes per vertex
  uint32_t vertexCount = 0;
  std::vector<uint8_t> vertices;  // vertexCount x stride bytes
  std::vector<uint16_t> indices;  // the strip
  VekBox box;                     // the primitive's box, the compressed positions' box
};

class WaterPatchGeometry {
 public:
  // Vertex formats and strides: flat water (position, normal, texture pair) and the ocean
  // (with a colour), float and compressed.
  static constexpr uint32_t kWaterFormat = 0x222, kWaterStride = 32;
  static constexpr uint32_t kCompressedWaterFormat = 0xD222, kCompressedWaterStride = 16;
  static constexpr uint32_t kOceanFormat = 0x2A2, kOceanStride = 36;
  static constexpr uint32_t kCompressedOceanFormat = 0xD2A2, kCompressedOceanStride = 20;

  // The strip of an nx x nz grid: 2 nz (nx - 1) + 2 (nx - 2) indices. Both at least 2, at most
  // 65,536 points.
  static std::vector<uint16_t> GridIndices(uint32_t nx, uint32_t nz);
  // Whether an nx x nz grid can be built.
  static bool IsGrid(uint32_t nx, uint32_t nz);

  // The flat grid of nx x nz points over a patch of metersPerPatch; box (0, 0, 0) to
  // (m + 0.01, 1, m + 0.01).
  static WaterPatchMesh StaticPatch(uint32_t nx, uint32_t nz, float metersPerPatch, bool compressed);

  // The ocean's surface for a grid.
  struct OceanSurface {
    const VekVector3* positions = nullptr;  // pointsZ points per x index
    const VekVector3* normals = nullptr;
    const uint8_t* foam = nullptr;
    uint32_t pointsZ = 0;
    float metersPerPatch = 0.0f;
    float floor = 0.0f;   // surface height + the patch's lowest height
    float height = 0.0f;  // the patch's height range
  };
  // Every step-th point of the sizeX x sizeZ source: ((size - 1) / step + 1) points a side.
  static WaterPatchMesh OceanPatch(const OceanSurface& surface, uint32_t sizeX, uint32_t sizeZ,
                                   uint32_t step, bool compressed);

  // Rings and wakes on the surface: one triangle strip each (no indices), white with the ring's
  // alpha, in the box given (the water's box). The plain rings are 0.7 m wide bands; the
  // distortion rings, drawn into the normal map, 1.5 m wide with a normal, tangent and binormal.
  // Empty when nothing is drawn: past its duration; for a wake, no velocity or too faint.
  static constexpr uint32_t kRingFormat = 0x282, kRingStride = 24;
  static constexpr uint32_t kCompressedRingFormat = 0x9282, kCompressedRingStride = 16;
  static constexpr uint32_t kDistortionFormat = 0x2E2, kDistortionStride = 60;
  static constexpr uint32_t kCompressedDistortionFormat = 0xD2E2, kCompressedDistortionStride = 28;
  struct RingShape {
    VekBox box;
    VekVector3 centre;
    float radius = 0.0f;    // the band's middle, metres
    float duration = 0.0f;  // seconds
    float age = 0.0f;       // seconds
    bool distortion = false;
    bool compressed = false;
  };
  static WaterPatchMesh Ring(const RingShape& ring);
  static WaterPatchMesh WakeRing(const RingShape& ring, const VekVector3& velocity);
  // The ring's alpha (0..0.75) at its age; false past its duration.
  static bool RingAlpha(float duration, float age, float& alpha);

  // A compressed position component in a box: trunc((p - min) x 65535 / (max - min) - 32767.5),
  // clamped to -32767..32767 (0 for an empty axis).
  static int16_t CompressPosition(float p, float min, float max);
  // A compressed normal component: trunc(127.5 x (1 + c)).
  static uint8_t CompressNormal(float c);
};
