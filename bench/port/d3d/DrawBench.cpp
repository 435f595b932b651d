// Draw calls per second of a 100-triangle indexed mesh on a small back buffer, so that the
// per-call cost shows: through DrawIndexedPrimitive with unchanged states, with a texture
// switch per draw, and the same geometry with plain GL calls (arrays bound once,
// glDrawRangeElements). The queue is drained every 100 draws in all three.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchDevice.h"
#include "port/d3d/BXD3DStates.h"
#include "port/d3d/BXGL.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "port/d3d/BXIDirect3DVertexBuffer.h"
#include "port/d3d/BXVertexFormat.h"

namespace {

// 24 bytes without padding: position at 0, colour at 12, texture coordinates at 16. kMeshElements
// and the pointers in BM_DrawPlainGL repeat these offsets by hand, so a change here must be made
// in all three places.
struct MeshVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// The entry with stream 0xFF ends the list, in the manner of D3DDECL_END.
constexpr D3DVERTEXELEMENT9 kMeshElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0xFF, 0, 17, 0, 0, 0},
};

// A grid of 11 x 6 vertices: 10 x 5 quads, 100 triangles, in clip space.
constexpr uint32_t kColumns = 11, kRows = 6;
constexpr uint32_t kVertices = kColumns * kRows;
constexpr uint32_t kTriangles = 2 * (kColumns - 1) * (kRows - 1);
constexpr int kDrainEvery = 100;

// Makes the mesh and its two textures and leaves them bound on the device, so that Draw() is a
// single call. The device pointer is borrowed and the destructor still uses it, so the device must
// outlive the scene; the benchmarks declare the BenchDevice first for that reason.
class MeshScene {
 public:
  explicit MeshScene(IDirect3DDevice9* device) : mDevice(device) {
    device->CreateVertexDeclaration(kMeshElements, &mDecl);
    device->CreateVertexBuffer(kVertices * sizeof(MeshVertex), D3DUSAGE_WRITEONLY, 0,
                               D3DPOOL_MANAGED, &mVertices);
    // Three 16-bit indices per triangle: 100 * 3 * 2 = 600 bytes.
    device->CreateIndexBuffer(kTriangles * 3 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                              D3DPOOL_MANAGED, &mIndices);
    void* data = nullptr;
    mVertices->Lock(0, 0, &data, 0);
    auto* v = static_cast<MeshVertex*>(data);
    for (uint32_t r = 0; r < kRows; ++r) {
      for (uint32_t c = 0; c < kColumns; ++c) {
        // s and t run from 0 to 1 and serve as texture coordinates too. Column 0 lands at x =
        // -0.8, column 5 at 0 and column 10 at 0.8, so the whole grid stays inside the view.
        const float s = float(c) / (kColumns - 1), t = float(r) / (kRows - 1);
        *v++ = {s * 1.6f - 0.8f, t * 1.6f - 0.8f, 0.5f, 0xFFFFFFFFu, s, t};
      }
    }
    mVertices->Unlock();
    mIndices->Lock(0, 0, &data, 0);
    auto* index = static_cast<uint16_t*>(data);
    // Both loops stop one short of the edge, because each quad reaches one row and one column
    // further. The last quad has a = 53 and d = 64, so its highest index is 65, the last vertex.
    for (uint32_t r = 0; r + 1 < kRows; ++r) {
      for (uint32_t c = 0; c + 1 < kColumns; ++c) {
        const uint16_t a = uint16_t(r * kColumns + c), b = uint16_t(a + 1),
                       d = uint16_t(a + kColumns);
        // Two triangles with the same winding that share the edge from b to d. The first quad
        // gives 0, 1, 11 and 1, 12, 11.
        for (uint16_t i : {a, b, d, b, uint16_t(d + 1), d}) *index++ = i;
      }
    }
    mIndices->Unlock();
    for (IDirect3DTexture9*& texture : mTextures) {
      device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
    }
    device->SetVertexDeclaration(mDecl);
    device->SetStreamSource(0, mVertices, 0, sizeof(MeshVertex));
    device->SetIndices(mIndices);
    device->SetTexture(0, mTextures[0]);
    // With lighting off, the vertex colour is used as it stands. It is white, so modulating by it
    // leaves the texture's colour unchanged.
    device->SetRenderState(D3DRS_LIGHTING, 0);
    // 1 is D3DCULL_NONE: the triangles are drawn whichever way they wind.
    device->SetRenderState(D3DRS_CULLMODE, 1);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  }
  ~MeshScene() {
    // Everything is unbound before it is released, so the device is not left with a binding to an
    // object that the scene has given up.
    mDevice->SetTexture(0, nullptr);
    mDevice->SetIndices(nullptr);
    mDevice->SetStreamSource(0, nullptr, 0, 0);
    mDevice->SetVertexDeclaration(nullptr);
    for (IDirect3DTexture9*& texture : mTextures) BXSafeRelease(texture);
    BXSafeRelease(mIndices);
    BXSafeRelease(mVertices);
    BXSafeRelease(mDecl);
  }
  MeshScene(const MeshScene&) = delete;
  MeshScene& operator=(const MeshScene&) = delete;

  void Draw() { mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kVertices, 0, kTriangles); }
  IDirect3DTexture9* Texture(int i) const { return mTextures[i]; }
  IDirect3DVertexBuffer9* Vertices() const { return mVertices; }
  IDirect3DIndexBuffer9* Indices() const { return mIndices; }

 private:
  IDirect3DDevice9* mDevice;
  IDirect3DVertexDeclaration9* mDecl = nullptr;
  IDirect3DVertexBuffer9* mVertices = nullptr;
  IDirect3DIndexBuffer9* mIndices = nullptr;
  IDirect3DTexture9* mTextures[2] = {};
};

// Expects the number of draws already made, so callers increment first: it waits at 100, 200 and
// so on, and not at the first draw. Finish blocks until GL has done the queued work, which brings
// the rendering itself into the measured time and keeps the queue bounded.
void Drain(int64_t done) {
  if (done % kDrainEvery == 0) gGL.Finish();
}

void BM_DrawIndexedUnchangedStates(benchmark::State& state) {
  BenchDevice device(64, 64);
  if (!device.Get()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  MeshScene scene(device.Get());
  int64_t draws = 0;
  for (auto _ : state) {
    scene.Draw();
    Drain(++draws);
  }
  // Completes the draws since the last multiple of 100 before the scene is torn down. The timer
  // has already stopped when the loop ends.
  gGL.Finish();
  state.SetItemsProcessed(draws);
}
BENCHMARK(BM_DrawIndexedUnchangedStates)->Unit(benchmark::kMicrosecond);

void BM_DrawIndexedTextureSwitch(benchmark::State& state) {
  BenchDevice device(64, 64);
  if (!device.Get()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  MeshScene scene(device.Get());
  int64_t draws = 0;
  for (auto _ : state) {
    // The lowest bit of the count alternates textures 0 and 1, so every draw after the first comes
    // with a real change of texture.
    device.Get()->SetTexture(0, scene.Texture(draws & 1));
    scene.Draw();
    Drain(++draws);
  }
  gGL.Finish();
  state.SetItemsProcessed(draws);
}
BENCHMARK(BM_DrawIndexedTextureSwitch)->Unit(benchmark::kMicrosecond);

void BM_DrawPlainGL(benchmark::State& state) {
  BenchDevice device(64, 64);
  if (!device.Get()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  MeshScene scene(device.Get());
  scene.Draw();  // the same texture, combiner and matrices as the device draws
  // With the vertex buffer bound, the pointers given below are byte offsets into it, and nullptr
  // means offset 0.
  scene.Vertices()->Bind();
  const GLsizei stride = sizeof(MeshVertex);
  gGL.EnableClientState(GL_VERTEX_ARRAY);
  gGL.VertexPointer(3, GL_FLOAT, stride, nullptr);
  gGL.EnableClientState(GL_COLOR_ARRAY);
  // A D3DCOLOR lies in memory as blue, green, red, alpha on a little-endian machine; GL_BGRA in
  // place of a component count makes GL read it in that order.
  gGL.ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(12));
  gGL.ClientActiveTexture(GL_TEXTURE0);
  gGL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  gGL.TexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(16));
  const void* indices = scene.Indices()->GetData();
  int64_t draws = 0;
  for (auto _ : state) {
    // The range is inclusive, hence kVertices - 1 = 65 for the 66 vertices.
    gGL.DrawRangeElements(GL_TRIANGLES, 0, kVertices - 1, kTriangles * 3, GL_UNSIGNED_SHORT,
                          indices);
    Drain(++draws);
  }
  gGL.Finish();
  state.SetItemsProcessed(draws);
}
BENCHMARK(BM_DrawPlainGL)->Unit(benchmark::kMicrosecond);

}  // namespace
