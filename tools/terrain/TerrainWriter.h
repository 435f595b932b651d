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
#include "tools/terrain/WaterWriter.h"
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
  // How much of this layer covers the ground at world x, z with the given steepness (1 - the
  // normal's y), any scale (0: none); null gives 1 for layer 0 and 0 for the others.
  std::function<float(float x, float z, float steepness)> weight;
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
  // The foliage map's layer bits per 16 m layer cell (lx, lz, 0..511), used when foliage is
  // empty (PropWriter's MakeFoliageMap lays them out).
  std::function<uint8_t(int lx, int lz)> foliageLayers;
  // Render patches (PCHS) and, with lowResPerSide above 0, the far terrain: lowResPerSide x
  // lowResPerSide records of lowResSegments x lowResSegments quads each.
  bool renderPatches = false;
  int lowResPerSide = 0;
  int lowResSegments = 8;
  // The level's water, written as the "WATR" child when set.
  std::optional<WaterSource> water;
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

// Render patches. Each patch has (P + 1) x (P + 1) vertices (P the patch side in points), row by
// row along z; its passes are pass 0 (format 0x1A2: position, normal, a colour whose red, green
// and blue are the shares of list layers 1, 2, 3 for the terrain's programs, which blend every
// layer in one pass, and the lighting colour whose B, G, R bytes are the baked light (128 full
// light, as the device doubles it) and whose alpha blends list layer 1 over layer 0) and one
// pass per list layer from the third on (0x82: position, colour whose alpha is that layer's
// share of the layers up to it), each written plain and then compressed (0x51A2, 0x1082).
// Plain positions are relative to the patch's corner in x and z (the fixed-function draw
// translates them); compressed ones are world positions in the patch's box. All patches share
// one strip (COMN). The far terrain is written in world positions, compressed (0x1002) before
// plain (0x2).
void WriteTerrainPatches(ChunkWriter& w, const TerrainSource& source);
// The layers a patch of a source lists (at most 4, by index), and the weights of those layers at
// world x, z normalised to sum 1.
std::vector<uint8_t> TerrainPatchLayers(const TerrainSource& source, int patchIndex);
std::vector<float> TerrainLayerWeights(const TerrainSource& source, const std::vector<uint8_t>& layers, float x, float z);
// A strip over a (side + 1) x (side + 1) grid of vertices, rows joined by repeated indices.
std::vector<uint16_t> TerrainStripIndices(int side);
// Pieces for fixtures: a VBUF of raw vertex bytes, an IBUF, a PTCH INFO.
void WriteTerrainVertices(ChunkWriter& w, uint32_t count, uint32_t stride, uint32_t format,
                          const std::vector<uint8_t>& bytes);
void WriteTerrainIndices(ChunkWriter& w, const std::vector<uint16_t>& indices);
void WriteTerrainPatchInfo(ChunkWriter& w, const std::vector<uint8_t>& layers, int16_t minHeight, int16_t maxHeight,
                           int16_t exponent);
