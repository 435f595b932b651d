// Particle quads built per second: the geometry RenderAll builds for 1,000 camera-facing quads
// (rotated, as emitters submit them) held in one cache or spread over 40 caches, written into
// memory the size of the caches' counts, against a plain loop writing the same vertex and index
// bytes from precomputed corners without the camera-facing work. Headless: the buffers are
// plain memory, so the figures are the building alone, without the device's buffer locks.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/VekMatrix.h"
#include "render/VuvParticleRenderer.h"

namespace {

constexpr int kQuads = 1000;

VekMatrix Camera() {
  VekMatrix m = gMatrixIdentity;
  m.SetXAxis(VekVector3(0.8f, 0.0f, -0.6f));
  m.SetYAxis(VekVector3(0.0f, 1.0f, 0.0f));
  m.SetZAxis(VekVector3(0.6f, 0.0f, 0.8f));
  m.SetTranslation(VekVector3(3.0f, 2.0f, 10.0f));
  return m;
}

// Submits the quads over the given number of caches.
void Submit(int caches) {
  VuvParticleRenderer::RenderAll();  // empties (no device)
  for (int i = 0; i < kQuads; ++i) {
    VuvParticleRenderer::SubmitTexture(uint32_t(i % caches) + 1, VuvBlendMode_Additive);
    const VekVector3 p(float(i % 37) * 0.5f, float(i % 11) * 0.3f, -float(i % 23));
    VuvParticleRenderer::SubmitParticle(PARTICLE_QUAD, p, VuvColor{200, 150, 100, 255}, 0.5f, float(i % 512), -1);
  }
}

void BuildCaches(benchmark::State& state, int caches) {
  Submit(caches);
  const VekMatrix camera = Camera();
  std::vector<uint8_t> vertices(size_t(kQuads) * 4 * VuvParticleRenderer::kPlainStride);
  std::vector<uint16_t> indices(size_t(kQuads) * 6);
  const int used = VuvParticleRenderer::GetCacheCount();
  for (auto _ : state) {
    uint8_t* v = vertices.data();
    uint16_t* x = indices.data();
    for (int c = 0; c < used; ++c) {
      const VuvParticleRenderer* cache = VuvParticleRenderer::GetCache(c);
      cache->AddParticleToBuffers(v, x, camera);
      v += size_t(cache->GetVertexCount()) * VuvParticleRenderer::kPlainStride;
      x += cache->GetIndexCount();
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
  VuvParticleRenderer::RenderAll();
}

void BM_ParticleQuadsOneCache(benchmark::State& state) { BuildCaches(state, 1); }
void BM_ParticleQuadsFortyCaches(benchmark::State& state) { BuildCaches(state, 40); }

// The same bytes from corners computed beforehand: position, colour, u, v; two triangles.
void BM_PlainQuadWrites(benchmark::State& state) {
  struct Corner {
    float p[3];
  };
  std::vector<Corner> corners(size_t(kQuads) * 4);
  for (size_t i = 0; i < corners.size(); ++i) corners[i] = {{float(i), float(i % 7), -float(i % 5)}};
  std::vector<uint8_t> vertices(size_t(kQuads) * 4 * 24);
  std::vector<uint16_t> indices(size_t(kQuads) * 6);
  const uint8_t colour[4] = {100, 150, 200, 255};
  const float us[4] = {1, 0, 1, 0}, vs[4] = {0, 0, 1, 1};
  for (auto _ : state) {
    uint8_t* out = vertices.data();
    uint16_t* idx = indices.data();
    for (int q = 0; q < kQuads; ++q) {
      for (int k = 0; k < 4; ++k) {
        std::memcpy(out, corners[size_t(q) * 4 + size_t(k)].p, 12);
        std::memcpy(out + 12, colour, 4);
        std::memcpy(out + 16, &us[k], 4);
        std::memcpy(out + 20, &vs[k], 4);
        out += 24;
      }
      const uint16_t n = uint16_t(q * 4);
      const uint16_t quad[6] = {uint16_t(n + 1), n, uint16_t(n + 2), uint16_t(n + 1), uint16_t(n + 2), uint16_t(n + 3)};
      std::memcpy(idx, quad, sizeof quad);
      idx += 6;
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

}  // namespace

BENCHMARK(BM_ParticleQuadsOneCache);
BENCHMARK(BM_ParticleQuadsFortyCaches);
BENCHMARK(BM_PlainQuadWrites);
