// Placing decals on a written 256 x 256 terrain of 1 m: 200 scorch marks of 1.5 m spread over
// the ground, each fitted to the height grid (a 5 x 5 mesh with its strip), then the class's
// visible decals culled and joined into one strip as a view draws them, then all expired.
// Beside it, copying the same vertex and index bytes the marks hold. Both report decals per
// second; their ratio is what fitting and joining cost over moving the finished bytes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BenchRatios.h"
#include "core/VekConfig.h"
#include "core/VekMemChunk.h"
#include "effects/DecalManager.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/terrain/TerrainWriter.h"
#include "world/VuvTerrain.h"

namespace {

static bench::Ratio sRatio("BM_DecalPlace", "BM_DecalCopy");

constexpr int kDecals = 200;
constexpr float kSize = 1.5f;

struct Ground {
  Ground() {
    TerrainSource s;
    s.pointsPerDimension = 256;
    s.metersPerPoint = 1.0f;
    s.height = [](float x, float z) { return 2.0f * std::sin(0.05f * x) * std::cos(0.07f * z); };
    ChunkWriter w;
    WriteTerrain(w, s);
    VekMemChunk chunk(w.Data().data(), w.Size());
    VuvTerrain::Read(chunk);
    DecalManager::Create();
    DecalManager::s_pInstance->Init();
    VekConfig none(nullptr);
    auto* scorch = static_cast<DecalClass*>(DecalManager::s_pInstance->BuildClass(none));
    scorch->maxDecals = kDecals;
    SKEffect::RegisterClass(kScorch, scorch);
    // Marks on a 20 x 10 grid 4 m apart round the middle, all within the view below.
    for (int n = 0; n < kDecals; ++n) {
      const float x = 4.0f * float(n % 20) - 40.0f, z = 4.0f * float(n / 20) - 20.0f;
      points.emplace_back(x, VuvTerrain::GetInterpolatedHeight(x, z), z);
    }
    // Looking straight down from 60 m.
    VekMatrix down = gMatrixIdentity;
    down.SetYAxis(VekVector3(0, 0, -1));
    down.SetZAxis(VekVector3(0, 1, 0));
    down.SetTranslation(VekVector3(0, 60, 0));
    camera.SetPerspective(1.0f, 500.0f, 1.6f, 0.75f);
    camera.SetMatrix(down);
    VuvRenderer::SetCamera(&camera);
  }
  static constexpr uint32_t kScorch = 0x5c0a7c11;
  std::vector<VekVector3> points;
  VuvCamera camera;
};

Ground& TheGround() {
  static Ground ground;
  return ground;
}

void BM_DecalPlace(benchmark::State& state) {
  Ground& g = TheGround();
  DecalManager& m = *DecalManager::s_pInstance;
  size_t strip = 0;
  DecalManager::sStripObserver = [](const DecalClass&, std::span<const Decal::DecalVertex> v,
                                    std::span<const uint16_t>) { benchmark::DoNotOptimize(v.data()); };
  for (auto _ : state) {
    for (const VekVector3& p : g.points) DecalManager::AddPointDecal(Ground::kScorch, p, kSize);
    m.Render(0);
    strip += size_t(m.GetClasses().First()->visibleVertices);
    m.Update(100.0f);  // every mark past its lifetime: gone
  }
  DecalManager::sStripObserver = nullptr;
  if (strip != size_t(state.iterations()) * kDecals * 25) state.SkipWithError("not every mark was drawn");
  state.SetItemsProcessed(int64_t(state.iterations()) * kDecals);
}
BENCHMARK(BM_DecalPlace);

void BM_DecalCopy(benchmark::State& state) {
  Ground& g = TheGround();
  // The bytes the marks hold, made once: each mark's vertices and indices, and the strip.
  for (const VekVector3& p : g.points) DecalManager::AddPointDecal(Ground::kScorch, p, kSize);
  std::vector<Decal::DecalVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<const Decal*> decals;
  for (const Decal* d : DecalManager::s_pInstance->GetClasses().First()->GetDecals()) decals.push_back(d);
  vertices.resize(decals.size() * 25 * 2);
  indices.resize(decals.size() * 42 * 2);
  for (auto _ : state) {
    Decal::DecalVertex* vo = vertices.data();
    uint16_t* io = indices.data();
    // Into the marks' own arrays, then into the strip.
    for (int pass = 0; pass < 2; ++pass) {
      for (const Decal* d : decals) {
        std::memcpy(vo, d->vertices.data(), d->vertices.size() * sizeof(Decal::DecalVertex));
        std::memcpy(io, d->indices.data(), d->indices.size() * sizeof(uint16_t));
        vo += d->vertices.size();
        io += d->indices.size();
      }
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
  }
  DecalManager::s_pInstance->Update(100.0f);
  state.SetItemsProcessed(int64_t(state.iterations()) * kDecals);
}
BENCHMARK(BM_DecalCopy);

}  // namespace
