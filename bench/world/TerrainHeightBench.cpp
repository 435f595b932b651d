// Ground heights at random points of a 1024 x 1024 terrain: the terrain's triangle query over its
// 8-bit blocks against a plain bilinear lookup in a float array of the same heights, in the same
// run (the ratio main prints terrain / float array).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchRatios.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "tools/terrain/TerrainWriter.h"
#include "world/VuvTerrain.h"

namespace {

constexpr int kN = 1024;
constexpr int kPoints = 4096;  // query points per pass

static bench::Ratio sRatio("BM_TerrainHeight", "BM_FloatArrayHeight");

float Rolling(float x, float z) { return 20.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f) + 25.0f; }

struct Ground {
  Ground() {
    TerrainSource s;
    s.pointsPerDimension = kN;
    s.metersPerPoint = 1.0f;
    s.blockPoints = 16;
    s.patchPoints = 32;
    s.height = Rolling;
    ChunkWriter w;
    WriteTerrain(w, s);
    VekMemChunk chunk(w.Data().data(), w.Size());
    VuvTerrain::Read(chunk);
    heights.resize(size_t(kN) * kN);
    for (int j = 0; j < kN; ++j) {
      for (int i = 0; i < kN; ++i) heights[size_t(j) * kN + size_t(i)] = VuvTerrain::GridHeight(i, j);
    }
    // Random points over the grid, the same for both sides.
    uint32_t seed = 12345;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1u << 24);
    };
    for (int k = 0; k < kPoints; ++k) {
      points.push_back(TerrainGridX(s, 0) + next() * float(kN - 1));
      points.push_back(TerrainGridZ(s, 0) + next() * float(kN - 1));
    }
    cx = VuvTerrain::_fTerrainCenterX;
    cz = VuvTerrain::_fTerrainCenterZ;
  }
  std::vector<float> heights;
  std::vector<float> points;
  float cx = 0.0f, cz = 0.0f;
};

Ground& TheGround() {
  static Ground ground;
  return ground;
}

void BM_TerrainHeight(benchmark::State& state) {
  Ground& g = TheGround();
  for (auto _ : state) {
    float sum = 0.0f;
    for (size_t k = 0; k < g.points.size(); k += 2) {
      sum += VuvTerrain::GetInterpolatedHeight(g.points[k], g.points[k + 1]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TerrainHeight);

void BM_FloatArrayHeight(benchmark::State& state) {
  Ground& g = TheGround();
  for (auto _ : state) {
    float sum = 0.0f;
    for (size_t k = 0; k < g.points.size(); k += 2) {
      const float gx = g.points[k] + g.cx, gz = g.points[k + 1] + g.cz;
      const int i = int(gx), j = int(gz);
      const float tx = gx - float(i), tz = gz - float(j);
      const float* row = &g.heights[size_t(j) * kN + size_t(i)];
      const float a = row[0] + tx * (row[1] - row[0]);
      const float b = row[kN] + tx * (row[kN + 1] - row[kN]);
      sum += a + tz * (b - a);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FloatArrayHeight);

}  // namespace
