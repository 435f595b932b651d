// The terrain's draw of one frame at a view over the demo's ground (256 render patches of 32 m):
// culling, front-to-back order, submission to the renderer's queues and the flush, against the
// same frame submitting every patch unculled, in the same run (the ratio main prints culled /
// unculled). On the benchmark's own X server the flush draws on the graphics device (fixed
// function, Mesa's software GL) into a 32 x 32 back buffer, small so that the software fill does
// not hide what culling saves (the culled frame also draws the near patches' detail passes);
// without Xvfb it walks the queues and binds nothing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "BenchRatios.h"
#include "core/VekMemChunk.h"
#include "port/BXWindow.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/shaders/pcTerrainShader.h"
#include "support/XvfbServer.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/terrain/DemoTerrain.h"
#include "world/TerrainRenderable.h"
#include "world/VuvTerrain.h"

namespace {

static bench::Ratio sRatio("BM_TerrainDrawCulled", "BM_TerrainDrawUnculled");

struct DemoGround {
  DemoGround() {
    pcTerrainShader::_RegisterKind();
    if (XvfbServer::Installed() && XvfbServer::Shared().Running()) {
      window = std::make_unique<BXWindow>(800, 600, true);
      VuvRenderer::pcSetMainWindow(window.get(), true);
      VuvRenderer::InitStatic();
      VuvRenderer::pcSetDisplayMode(32, 32, 0, 0, true, false);
      VuvRenderer::pcSetPipelineLevel(0);
      VuvRenderer::Init();
      VuvTexture::Init();
      pcVuvVertexBuffer::Init();
      pcVuvIndexBuffer::Init();
    }
    TerrainSource s = DemoTerrainSource();
    s.renderPatches = true;
    ChunkWriter w;
    WriteTerrain(w, s);
    VekMemChunk chunk(w.Data().data(), w.Size());
    VuvTerrain::Read(chunk);
    VuvTerrain::Activate();
    // The demo's view: 2 m above the field's edge, looking over the posts toward the hill.
    const VekVector3 eye(10.0f, 2.0f, -30.0f);
    const VekVector3 z = Normalize(VekVector3(0.4f, 0.15f, -1.0f));  // -z is the view direction
    const VekVector3 x = Normalize(CrossProduct(VekVector3(0.0f, 1.0f, 0.0f), z));
    camera.SetPerspective(0.5f, 500.0f, 1.2f, 0.75f);
    camera.SetMatrix(VekMatrix(x, CrossProduct(z, x), z, eye));
    VuvRenderer::SetCamera(&camera);
    VuvRenderer::pcSetNearScene(true);
  }
  VuvCamera camera;
  std::unique_ptr<BXWindow> window;  // kept for the process's life, with its device
};

DemoGround& Ground() {
  static DemoGround ground;
  return ground;
}

void BM_TerrainDrawCulled(benchmark::State& state) {
  Ground();
  for (auto _ : state) {
    VuvRenderer::BeginScene();
    VuvTerrain::Render(0);
    VuvRenderer::pcFlush(0x1F);
  }
}
BENCHMARK(BM_TerrainDrawCulled);

void BM_TerrainDrawUnculled(benchmark::State& state) {
  Ground();
  for (auto _ : state) {
    VuvRenderer::BeginScene();
    TerrainRenderable::Get().RenderUnculled();
    VuvRenderer::pcFlush(0x1F);
  }
}
BENCHMARK(BM_TerrainDrawUnculled);

}  // namespace
