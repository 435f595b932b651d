// One ocean frame at 64 x 64 (the time step, the inverse FFT, the patch grid with normals and
// foam) against the core's inverse FFT alone at that size, in the same run (the ratio main prints
// ocean frame / FFT).

#include <benchmark/benchmark.h>

#include <vector>

#include "BenchRatios.h"
#include "core/VekComplex.h"
#include "core/VekFourier.h"
#include "world/VuvWater.h"

namespace {

constexpr int kOceanSize = 64;

static bench::Ratio sOceanRatio("BM_OceanFrame", "BM_InvFFT2D");

// A level's ocean: 64 divisions a side over a 32 m patch, a steady wind.
void SetUpOcean() {
  VuvWater::Init();
  VuvWater::m_waterMode = 1;
  VuvWater::m_divisionsPerPatchX = VuvWater::m_divisionsPerPatchZ = kOceanSize;
  VuvWater::m_pointsPerPatchX = VuvWater::m_pointsPerPatchZ = kOceanSize + 1;
  VuvWater::m_metersPerPatch = 32.0f;
  VuvWater::m_windSpeed = 12.0f;
  VuvWater::m_windDirectionX = 0.6f;
  VuvWater::m_windDirectionZ = 0.8f;
  VuvWater::m_phillipsConstant = 0.0005f;
  VuvWater::OceanInit();
}

void BM_OceanFrame(benchmark::State& state) {
  SetUpOcean();
  float t = 0.0f;
  for (auto _ : state) {
    t += 1.0f / 30.0f;
    VuvWater::OceanUpdate(t);
    VuvWater::OceanCreatePatch(VuvWater::m_oceanPatchFreq.data());
    benchmark::DoNotOptimize(VuvWater::m_oceanNormals.data());
  }
  VuvWater::Cleanup();
}
BENCHMARK(BM_OceanFrame);

void BM_InvFFT2D(benchmark::State& state) {
  std::vector<VekComplex> field(size_t(kOceanSize) * kOceanSize, VekComplex{0.25f, -0.5f});
  for (auto _ : state) {
    VekFourier::InvFFT2D(field.data(), kOceanSize, kOceanSize, false);
    benchmark::DoNotOptimize(field.data());
  }
}
BENCHMARK(BM_InvFFT2D);

}  // namespace
