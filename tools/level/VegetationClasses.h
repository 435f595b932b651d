#pragma once
// VegetationClasses: "entc" class chunks of grass types ("grasspatch") and leaf types
// ("leafpatch") from readable descriptions. Only the fields a description sets are written, as
// the property texts the level's class reader parses; flags ("WindBend", "Transparent") are
// written with an empty text.
//
//   GrassTypeDesc grass;
//   grass.particleCount = 200;
//   grass.area = {{4.0f, 4.0f}};
//   WriteGrassType(writer, "my_grass", grass);

#include <array>
#include <optional>
#include <string>

#include "tools/level/LevelWriter.h"

struct GrassTypeDesc {
  std::string base = "grasspatch";
  std::optional<int> particleCount, patchType, bentCount;
  std::optional<float> minSize, maxSize, groundOffset, alpha, renderDistance, innerRadius,
      outerRadius, minBrightness, maxBrightness, bentScale, bentLean, uprightScale;
  std::optional<std::array<float, 2>> area, raiseRange;
  std::optional<std::string> texture;
  bool windBend = false;
  bool transparent = false;
};

struct LeafTypeDesc {
  std::string base = "leafpatch";
  std::optional<int> seed, particleCount, patchType, fallingLeaves, scatterBirds;
  std::optional<float> radius, verticalScale, height, minSize, maxSize, alpha, renderDistance,
      taper, minBrightness, maxBrightness, leafSpacing, swaySpeed, swayAmount;
  std::optional<std::array<float, 3>> offset, area;        // area makes a box
  std::optional<std::array<float, 2>> vineWobble;          // makes a vine
  std::optional<std::array<int, 2>> segmentLength;
  std::optional<std::string> texture;
};

// The property records of a description, in a fixed order.
LevelWriter::Properties GrassTypeProperties(const GrassTypeDesc& desc);
LevelWriter::Properties LeafTypeProperties(const LeafTypeDesc& desc);
// One "entc" chunk deriving the type from the description's base.
void WriteGrassType(LevelWriter& writer, const std::string& type, const GrassTypeDesc& desc);
void WriteLeafType(LevelWriter& writer, const std::string& type, const LeafTypeDesc& desc);
