#include "tools/terrain/DemoTerrain.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPlain = -0.1f;
// The hill: 16 m at its top, a cosine shoulder 60 m in radius.
constexpr float kHillX = -130.0f, kHillZ = -110.0f, kHillRadius = 60.0f, kHillHeight = 16.0f;
// The basin: 3 m deep with a flat bottom of 20 m radius and a 15 m bank.
constexpr float kBasinX = -110.0f, kBasinZ = 120.0f, kBasinFloor = 20.0f, kBasinBank = 15.0f;
constexpr float kBasinDepth = 3.0f;
// The basin's water: a plane 2 m over its floor on the map patches within 28 m of its centre.
constexpr float kBasinWaterHeight = -1.1f, kBasinWaterRadius = 28.0f;

// 1 at distance 0 falling to 0 at distance `radius` along half a cosine.
float Shoulder(float distance, float radius) {
  if (distance >= radius) return 0.0f;
  return 0.5f + 0.5f * std::cos(3.14159265f * distance / radius);
}

}  // namespace

float DemoTerrainHeight(float x, float z) {
  const float hill = std::hypot(x - kHillX, z - kHillZ);
  const float basin = std::hypot(x - kBasinX, z - kBasinZ);
  const float dip = basin <= kBasinFloor ? 1.0f : Shoulder(basin - kBasinFloor, kBasinBank);
  return kPlain + kHillHeight * Shoulder(hill, kHillRadius) - kBasinDepth * dip;
}

TerrainSource DemoTerrainSource() {
  TerrainSource s;
  s.pointsPerDimension = 256;
  s.metersPerPoint = 2.0f;
  s.patchPoints = 16;
  s.blockPoints = 8;
  s.heightScale = 0.05f;  // the plain's -0.1 m is -2 units exactly
  s.height = DemoTerrainHeight;
  s.toSun = VekVector3(0.4f, 0.8f, 0.3f);
  // Grass on the plain, rock where the hill is steep, sand in the basin.
  auto basin = [](float x, float z) { return std::hypot(x - kBasinX, z - kBasinZ) < kBasinFloor + kBasinBank; };
  s.layers = {
      {"demo_grass", 8.0f, 0, [basin](float x, float z, float steep) { return !basin(x, z) && steep < 0.05f ? 1.0f : 0.0f; }},
      {"demo_rock", 4.0f, 0, [basin](float x, float z, float steep) { return !basin(x, z) && steep >= 0.05f ? 1.0f : 0.0f; }},
      {"demo_sand", 6.0f, 0, [basin](float x, float z, float) { return basin(x, z) ? 1.0f : 0.0f; }},
  };
  s.lowResPerSide = 4;
  // Near patches multiply in a detail texture; the demo's is a flat mid grey, which leaves the
  // layers' colours as they are.
  s.detailTexture = "demo_detail";
  s.water = DemoWaterSource();
  s.foliageLayers = DemoFoliageLayers;
  return s;
}

float StormTerrainHeight(float x, float z) {
  // A ridge along x: its crest at z0, a cosine shoulder of the radius either side, fading out
  // towards its ends.
  auto ridge = [x, z](float z0, float radius, float height) {
    return height * Shoulder(std::fabs(z - z0), radius) * Shoulder(std::fabs(x), 220.0f);
  };
  return kPlain + ridge(-120.0f, 40.0f, 14.0f) + ridge(130.0f, 35.0f, 10.0f);
}

TerrainSource StormTerrainSource() {
  TerrainSource s;
  s.pointsPerDimension = 256;
  s.metersPerPoint = 2.0f;
  s.patchPoints = 16;
  s.blockPoints = 8;
  s.heightScale = 0.05f;
  s.height = StormTerrainHeight;
  s.toSun = VekVector3(0.2f, 0.9f, 0.4f);
  s.layers = {
      {"storm_grass", 8.0f, 0, [](float, float, float steep) { return steep < 0.05f ? 1.0f : 0.0f; }},
      {"storm_rock", 4.0f, 0, [](float, float, float steep) { return steep >= 0.05f ? 1.0f : 0.0f; }},
  };
  s.lowResPerSide = 4;
  s.detailTexture = "demo_detail";
  s.renderPatches = true;
  return s;
}

WaterSource DemoWaterSource() {
  WaterSource w;
  w.mapSize = 64;  // 8 m patches over the 512 m square
  w.metersPerPatch = 8.0f;
  w.worldCenterX = 256.0f;
  w.worldCenterZ = 256.0f;
  w.height = kBasinWaterHeight;
  w.layerName = "demo_basin";
  w.wet = [](float x, float z) { return std::hypot(x - kBasinX, z - kBasinZ) < kBasinWaterRadius; };
  return w;
}

VekVector3 DemoBasinCentre() { return VekVector3(kBasinX, kBasinWaterHeight, kBasinZ); }

WaterConfigSource DemoWaterConfig() {
  WaterConfigSource c;
  c.texture = "demo_water";
  c.tilesU = c.tilesV = 2.0f;
  c.scrollU = 0.02f;
  c.scrollV = 0.01f;
  c.refractionColor = {40.0f, 90.0f, 110.0f};
  c.reflectionColor = {150.0f, 180.0f, 200.0f};
  c.underwaterColor = {20.0f, 60.0f, 80.0f};
  c.fresnelMin = 0.2f;
  c.fresnelMax = 0.8f;
  return c;
}

uint8_t DemoFoliageLayers(int lx, int lz) {
  const bool plain = lx >= 249 && lx <= 252 && lz >= 253 && lz <= 258;
  // Two cells nearer the field, in the mission camera's view beyond the floor's left edge.
  const bool nearField = lx == 253 && (lz == 257 || lz == 258);
  return plain || nearField ? uint8_t(1) : uint8_t(0);
}

PropSource DemoPropSource() {
  PropModelSource rock;
  rock.name = "demo_rock";
  rock.fade = 150.0f;
  rock.collision = true;
  rock.colorVariation = 0.3f;
  rock.scale = 1.5f;
  PropModelSource grass;
  grass.kind = propkey::kGrassPatch;
  grass.name = "demo_grass";
  grass.fade = 60.0f;
  grass.frequency = 2.0f;
  PropSource s;
  s.layers.push_back({0.0f, 0.5f, {rock, grass}});  // two props per planted cell
  return s;
}
