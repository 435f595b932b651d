#pragma once
// PropWriter: writes "prp_" chunks as PropGenerator::Read reads them (keys in world/PropFormat.h):
// layer blocks of weighted models, tree-line blocks of path blocks. Every optional field is
// written only when set; names are written as VekHash words. With the foliage helpers a
// terrain source plants the layers by layer cell (16 m cells of an 8192 m square).
//
//   PropSource s;
//   PropLayerSource& grass = s.layers.emplace_back();
//   grass.models.push_back({.kind = propkey::kFile, .name = "rock", .collision = true});
//   ChunkWriter w;
//   WriteProps(w, s);
//
// The pieces (one item, a Lighting item's inline text) are open for malformed fixtures.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "world/PropFormat.h"

struct PropModelSource {
  uint32_t kind = propkey::kFile;  // kFile, kGrassPatch or kLeafPatch
  std::string name;                // the model or patch class
  std::optional<float> fade;
  bool collision = false;
  std::optional<float> nearFade, scale, frequency, uprightness, colorVariation;
  std::string sound;               // with soundDelay: min and range
  std::optional<std::pair<float, float>> soundDelay;
  std::string collisionSound;
  std::optional<std::string> lighting;
};

struct PropLayerSource {
  float index = 0.0f;
  std::optional<float> cellSpacing;
  std::vector<PropModelSource> models;
  std::optional<float> laterCellSpacing{};  // a second CellSpacing item, after the models
};

struct PropPathSource {
  std::string path;
  std::optional<float> distance;
  std::vector<std::string> classes;
  bool flip = false;
};

struct PropSource {
  std::vector<PropLayerSource> layers;
  std::vector<std::vector<PropPathSource>> treeLines;  // one block of paths each
};

// The whole "prp_" chunk.
void WriteProps(ChunkWriter& w, const PropSource& source);
// Pieces: one model block's items and one layer block (each opened by its item), a path block.
void WritePropModel(ChunkWriter& w, const PropModelSource& model);
void WritePropLayer(ChunkWriter& w, const PropLayerSource& layer);
void WritePropPath(ChunkWriter& w, const PropPathSource& path);
// A Lighting item: the text directly after the count byte, NUL-terminated unless told not to.
void WritePropLighting(ChunkWriter& w, const std::string& text, bool terminate = true);

// The terrain's foliage map (512 rows of 256 bytes): layers(lx, lz) gives the layer bits of
// layer cell (lx, lz), 0 to 511 each; a cell's map centre is PropCellCentre.
std::vector<uint8_t> MakeFoliageMap(const std::function<uint8_t(int lx, int lz)>& layers);
// The map (x, z) of layer cell (lx, lz)'s centre; the world point is (x, y, -z).
float PropCellCentre(int cell);
