#pragma once
// WaterWriter: writes the water chunk "WATR" as VuvWater::Read reads it (layout in
// world/WaterFormat.h), and the water's configuration items into an open effect scope.
//
//   WaterSource water;
//   water.mapSize = 64;  water.metersPerPatch = 8;  water.worldCenterX = water.worldCenterZ = 256;
//   water.height = -1.5f;
//   water.wet = [](float x, float z) { return x < 0.0f; };  // sampled at each patch's centre
//   ChunkWriter w;
//   WriteWater(w, water);
//
// A source is usually written inside "tern" (TerrainSource::water). The pieces (INFO, a raw map,
// LAYR, one LPTC) are open for fixtures that build malformed chunks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekVector3.h"

// A hand-made patch: its map patch, box and strip (vertex format 0x222 unless a fixture says
// otherwise; vertices as raw bytes of the format).
struct WaterCustomPatchSource {
  uint32_t column = 0;
  uint32_t row = 0;
  VekVector3 boxMin{0.0f, 0.0f, 0.0f};
  VekVector3 boxMax{0.0f, 0.0f, 0.0f};
  uint32_t format = 0x222;
  uint32_t stride = 32;
  uint32_t vertexCount = 0;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  // Further "IBUF" chunks written after the first, in order.
  std::vector<std::vector<uint16_t>> laterIndices;
};

struct WaterSource {
  uint32_t mapSize = 4;  // map patches per side (even)
  float metersPerPatch = 8.0f;
  float worldCenterX = 16.0f;  // the map covers -centre .. size x metres - centre
  float worldCenterZ = 16.0f;
  uint32_t reductionFactor = 1;
  float height = 0.0f;
  std::string layerName = "water";
  // Whether the map patch whose centre lies at world x, z has water; null: every patch.
  std::function<bool(float x, float z)> wet;
  // Patches with their own geometry (their map entries get bit 3), in any order.
  std::vector<WaterCustomPatchSource> customPatches;
};

// The whole "WATR" chunk.
void WriteWater(ChunkWriter& w, const WaterSource& source);
// The map entries (0..15) of a source, row z major.
std::vector<uint8_t> WaterMapEntries(const WaterSource& source);
// Entries packed two to a byte (the even column in the high nibble).
std::vector<uint8_t> PackWaterMap(const std::vector<uint8_t>& entries, uint32_t mapSize);

// Pieces for fixtures.
void WriteWaterInfo(ChunkWriter& w, uint32_t mapSize, uint32_t perCell, float metersPerPatch,
                    float centreX, float centreZ, uint32_t reductionFactor);
void WriteWaterLayer(ChunkWriter& w, const std::string& name, float height);
void WriteWaterCustomPatch(ChunkWriter& w, const WaterCustomPatchSource& patch);

// The water's configuration, written as items of the open water scope of an effect chunk
// (EffectWriter::BeginManager("Water")). Unset members are not written.
struct WaterConfigSource {
  bool ocean = false;
  std::string texture;
  float tilesU = 1.0f, tilesV = 1.0f;
  float scrollU = 0.0f, scrollV = 0.0f;
  int divisions = 0;  // 0: not written
  int lowResRatio = 0;
  std::vector<float> refractionColor, reflectionColor, underwaterColor;  // 3 or 4 numbers
  float fresnelMin = -1.0f, fresnelMax = -1.0f;  // written when both are 0 or more
  std::string normalMaps;  // the base name of the normal-map frames
  int normalMapFrames = 0;
  float normalMapRate = 0.0f;
};
void WriteWaterConfig(ChunkWriter& w, const WaterConfigSource& config);
