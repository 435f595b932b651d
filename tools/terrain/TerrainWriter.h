#pragma once
// TerrainWriter: writes "tern" chunks as VuvTerrain::Read reads them (layout in
// world/TerrainFormat.h). A source gives the grid's sizes and a height function in metres of
// world x and z; the writer samples it at every grid point, quantises each height block (offset =
// the block's lowest height in height units, the smallest shift that fits its range in a byte),
// run-length codes the bytes, and writes the light map (lit from a sun direction, or given bytes),
// the layers, the holes (convex plane sets with their blocks' quadrant masks) and the foliage map.
// Heights in whole height units come back exactly.
//
//   TerrainSource s;
//   s.pointsPerDimension = 64;
//   s.height = [](float x, float z) { return 0.5f * x; };
//   ChunkWriter w;
//   WriteTerrain(w, s);
//
// The pieces (runs, the INFO record, one hole) are open for fixtures that build malformed chunks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"

struct TerrainHoleSource {
  VekVector3 centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
  std::vector<VekVector4> planes;  // normal in x, y, z, offset in w; inside: every plane <= 0

  // A vertical box from x0..x1, z0..z1 (all heights), its sphere around the box's middle at y.
  static TerrainHoleSource Box(float x0, float z0, float x1, float z1, float y = 0.0f);
};

struct TerrainLayerSource {
  std::string texture;
  float metersPerTexture = 8.0f;
  uint8_t axis = 0;
};

struct TerrainSource {
  int pointsPerDimension = 64;  // N
  int patchPoints = 16;         // render patch side
  int blockPoints = 8;          // height block side
  float metersPerPoint = 1.0f;
  float heightScale = 0.0625f;  // metres per height unit
  // Ground height in metres at world x, z; null gives flat ground at 0.
  std::function<float(float x, float z)> height;
  // The light map: given bytes (N x N, X major) win; else lit from the direction toward the sun;
  // else none is written.
  std::vector<uint8_t> light;
  std::optional<VekVector3> toSun;
  std::vector<TerrainLayerSource> layers;
  std::string detailTexture;
  std::vector<TerrainHoleSource> holes;
  std::vector<uint8_t> foliage;  // written when not empty
};

// The whole "tern" chunk.
void WriteTerrain(ChunkWriter& w, const TerrainSource& source);

// The world position of grid point (i, j) of a source's grid.
float TerrainGridX(const TerrainSource& source, int i);
float TerrainGridZ(const TerrainSource& source, int j);

// Pieces for fixtures.
// The INFO child with the given raw fields.
void WriteTerrainInfo(ChunkWriter& w, float metersPerPoint, float heightScale, float heightMin,
                      float heightMax, int16_t points, int16_t patchPoints, int16_t blockPoints,
                      int16_t layers, int16_t decalTextures = 0, int16_t decalTiles = 0);
// Run-length codes bytes as HGT8 holds them (runs of 2 or more repeated, literals otherwise).
std::vector<uint8_t> EncodeTerrainRuns(const std::vector<uint8_t>& bytes);
// One CUTR child.
void WriteTerrainHole(ChunkWriter& w, const TerrainHoleSource& hole);
