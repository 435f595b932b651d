// One frame of tow-cable drawing: 50 cables of 13 points each (12 segments), every segment
// sampled into its ribbon in the plain (24-byte) and the compressed (16-byte) layout, beside
// copying the same vertex bytes with memcpy. The ribbons go to a counting submission instead
// of the renderer, so the figure is the building alone. Vertices per second are the items.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/VekMatrix.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "weapon/CableRibbon.h"
#include "weapon/OrdnanceTowCable.h"

namespace {

constexpr int kCables = 50;

uint64_t gVertices = 0;
uint64_t gBytes = 0;
void Count(const CableRibbon& ribbon, pcVuvShader*) {
  gVertices += ribbon.vertexCount;
  gBytes += uint64_t(ribbon.vertexCount) * ribbon.Stride();
  benchmark::DoNotOptimize(ribbon.bytes[0]);
}

// Cables wound around a walker's legs and lying on the ground: 13 world points each, spaced
// 3 to 9 m apart so that the segments take from 2 to 4 samples, with tangents along the cable.
std::vector<TowCableRenderObject> Cables() {
  std::vector<TowCableRenderObject> cables(kCables);
  for (int c = 0; c < kCables; ++c) {
    float z = 0.0f;
    for (int i = 0; i < TowCableRenderObject::kMaxPoints; ++i) {
      const float x = float(c) * 10.0f + float(i % 3) * 2.0f;
      cables[c].AddAttachPoint(-1, VekVector3(x, float(i % 2), z), VekVector3(1.0f, 0.5f, 4.0f));
      z += 3.0f + float((i + c) % 4) * 2.0f;
    }
    cables[c].mState = TowCableRenderObject::kFailed;
  }
  return cables;
}

void SetUp(uint32_t geometry, VuvCamera& camera) {
  RenderCapsT caps = VuvRenderer::pcGetRenderCaps();
  caps.geometry = geometry;
  VuvRenderer::pcSetRenderCaps(caps);
  camera.SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, VekVector3(0, 20, -30)));
  VuvRenderer::SetCamera(&camera);
  CableRibbon::sSubmit = &Count;
}

void TearDown() {
  VuvRenderer::SetCamera(nullptr);
  CableRibbon::sSubmit = &CableRibbon::SubmitToRenderer;
}

// Builds every ribbon of one frame; range(0) is the geometry mode (0 plain, 1 compressed).
void BM_CableRibbons(benchmark::State& state) {
  VuvCamera camera;
  SetUp(uint32_t(state.range(0)), camera);
  const std::vector<TowCableRenderObject> cables = Cables();
  gVertices = gBytes = 0;
  for (auto _ : state) {
    for (const TowCableRenderObject& c : cables) c.Render(nullptr, 0, 1.0f, 0);
  }
  state.SetItemsProcessed(int64_t(gVertices));
  state.SetBytesProcessed(int64_t(gBytes));
  state.counters["vertices/frame"] = double(gVertices) / double(state.iterations());
  TearDown();
}
BENCHMARK(BM_CableRibbons)->Arg(0)->Arg(1);

// Copies the vertex bytes of one frame (the same count and layout) ribbon by ribbon.
void BM_CableRibbonsMemcpy(benchmark::State& state) {
  VuvCamera camera;
  SetUp(uint32_t(state.range(0)), camera);
  const std::vector<TowCableRenderObject> cables = Cables();
  gVertices = gBytes = 0;
  for (const TowCableRenderObject& c : cables) c.Render(nullptr, 0, 1.0f, 0);
  const uint64_t frameVertices = gVertices;
  const uint64_t frameBytes = gBytes;
  const size_t ribbons = size_t(kCables) * (TowCableRenderObject::kMaxPoints - 1);
  const size_t perRibbon = size_t(frameBytes / ribbons);
  std::vector<uint8_t> from(perRibbon, 1);
  std::vector<uint8_t> to(perRibbon);
  for (auto _ : state) {
    for (size_t r = 0; r < ribbons; ++r) {
      std::memcpy(to.data(), from.data(), perRibbon);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(int64_t(frameVertices * state.iterations()));
  state.SetBytesProcessed(int64_t(frameBytes * state.iterations()));
  TearDown();
}
BENCHMARK(BM_CableRibbonsMemcpy)->Arg(0)->Arg(1);

}  // namespace
