// One grass type of 2,000 blades sorted by depth and written as quads for a pass, against
// copying the same vertex bytes: the cost of the per-pass fill over a plain buffer fill.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BenchRatios.h"
#include "core/Thread.h"
#include "view/CameraManager.h"
#include "world/entities/GrassPatchClass.h"
#include "world/entities/GrassPatchRenderable.h"

namespace {

// The second name is the baseline, so the ratio tells how much dearer sorting and writing the
// quads is than moving the finished bytes.
static bench::Ratio sRatio("BM_GrassQuads", "BM_CopyQuadBytes");

// Keep equal to the "2000" given below as the type's particle count: the buffer size and the item
// counts come from this constant.
constexpr int kBlades = 2000;

struct Field {
  Field() {
    CameraManager::Create(1);
    type = std::make_unique<GrassPatchClass>(VekHash("bench_grass").Get());
    type->SetProperty(GrassPatchClass::kParticleCount, "2000");
    type->SetProperty(GrassPatchClass::kOuterRadius, "8");
    type->SetProperty(GrassPatchClass::kPatchType, "6");
    type->Init();
    camera.SetRotateY(0.7f);
    camera.SetTranslation(VekVector3(3.0f, 1.7f, 9.0f));
    // Four vertices per blade, so 8,000 vertices of kFloatStride bytes. WriteSorted gets a bare
    // pointer and no size, so the buffer must hold the whole pass.
    bytes.resize(size_t(kBlades) * 4 * PatchRenderable::kFloatStride);
  }
  // The type is released by hand, since members are otherwise destroyed only after this body,
  // which would be after Thread::Reset.
  ~Field() {
    GrassPatchClass::Reset();
    type.reset();
    Thread::Reset();
  }
  std::unique_ptr<GrassPatchClass> type;
  VekMatrix camera;
  std::vector<uint8_t> bytes;
};

void BM_GrassQuads(benchmark::State& state) {
  Field field;
  for (auto _ : state) {
    field.type->mRenderData->WriteSorted(field.camera, false, field.bytes.data());
    benchmark::DoNotOptimize(field.bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlades);
}
BENCHMARK(BM_GrassQuads);

void BM_CopyQuadBytes(benchmark::State& state) {
  Field field;
  // Filled once outside the timed loop, so only the copy is measured.
  field.type->mRenderData->WriteSorted(field.camera, false, field.bytes.data());
  std::vector<uint8_t> out(field.bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), field.bytes.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlades);
}
BENCHMARK(BM_CopyQuadBytes);

}  // namespace
