// Software skinning against copying: 2,000 vertices of a two-bone segment (position and
// normal, 24 bytes each) blended by SkinVertices, and the same vertex bytes copied, in one run.
// Items are vertices, so the report gives vertices per second for both.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/VekMatrix.h"
#include "render/pcVuvSegment.h"
#include "render/pcVuvVertexFormat.h"

namespace {

constexpr uint32_t kVertices = 2000;
constexpr uint32_t kStride = 24;
constexpr uint32_t kFormat = 0x2 | RVF_NORMAL;

struct TwoBoneSegment {
  std::vector<uint8_t> vertices = std::vector<uint8_t>(size_t(kVertices) * kStride);
  std::vector<uint8_t> skin = std::vector<uint8_t>(size_t(kVertices) * 3);  // m = 2
  std::vector<uint8_t> out = std::vector<uint8_t>(size_t(kVertices) * kStride);
  VekMatrix palette[2] = {gMatrixIdentity, gMatrixIdentity};

  TwoBoneSegment() {
    for (uint32_t v = 0; v < kVertices; ++v) {
      const float data[6] = {float(v) * 0.01f, 1.0f, 2.0f, 0.0f, 1.0f, 0.0f};
      std::memcpy(vertices.data() + size_t(v) * kStride, data, sizeof data);
      // Weights spread over both bones, so every vertex blends two matrices.
      skin[size_t(v) * 3] = static_cast<uint8_t>(1 + v % 254);
      skin[size_t(v) * 3 + 1] = 0;
      skin[size_t(v) * 3 + 2] = 1;
    }
    palette[1].SetXAxis({0, 1, 0});
    palette[1].SetYAxis({-1, 0, 0});
    palette[1].SetTranslation({1, 2, 3});
  }
};

void BM_SoftwareSkinTwoBones(benchmark::State& state) {
  TwoBoneSegment s;
  for (auto _ : state) {
    std::memcpy(s.out.data(), s.vertices.data(), s.vertices.size());
    vuv::segment::SkinVertices(s.vertices.data(), s.out.data(), kVertices, kStride, kFormat,
                               s.skin.data(), 2, s.palette);
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_SoftwareSkinTwoBones);

void BM_CopyVertexBytes(benchmark::State& state) {
  TwoBoneSegment s;
  for (auto _ : state) {
    std::memcpy(s.out.data(), s.vertices.data(), s.vertices.size());
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_CopyVertexBytes);

}  // namespace
