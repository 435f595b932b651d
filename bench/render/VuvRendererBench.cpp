// Draw calls per second through the device layer (1,000 small static primitives per frame,
// submitted with pcRenderPrimitive and drawn by pcFlush with a one-state shader kind) against
// the same geometry and states drawn with plain GL calls, on Mesa's software renderer on the
// benchmark's own X server. The ratio of the two rates is the device layer's overhead.
// Beside it, the normal shader: 1,000 lit world-space quads of ten materials per frame against
// the one-state kind on the same quads; the ratio is what the material costs.
// And the terrain shader: 400 near patches with two layers, detail and the shadow map (three
// passes each) per frame, against the same patches through the normal shader. And the interface
// kind: 1,000 immediate bitmaps per frame, drop shadow off and on, against the same quads drawn
// immediately through the one-state kind.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/VekHash.h"
#include "port/BXWindow.h"
#include "port/d3d/BXD3DStates.h"
#include "port/d3d/BXGL.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcInterfaceShader.h"
#include "render/shaders/pcNormalShader.h"
#include "render/shaders/pcTerrainShader.h"
#include "render/VuvLight.h"
#include "render/shaders/pcVuvShader.h"
#include "support/XvfbServer.h"

namespace {

// Two lazily built scenes supply the benchmarks: BenchScene starts the window and renderer, and
// TerrainScene builds on it, so it reaches for Scene() first. Geometry and shaders are made before
// the timed loop, and each iteration then submits one frame, flushes the renderer's queue and
// waits in Finish, so the drawing itself is inside the measured time. Compared benchmarks draw the
// same quads and differ in the shader or in the path to GL. Without a running X server nothing is
// created, and the benchmarks skip with the server's error.
constexpr int kPrimitives = 1000;
constexpr uint32_t kSize = 256;
constexpr uint32_t kFormat = 0x83;  // pre-transformed position, colour

// The layout has to agree with kFormat, and its 20 bytes are the stride for both the renderer's
// primitives and the plain GL arrays.
struct Vertex {
  float x, y, z, rhw;
  uint32_t colour;  // B, G, R, A in memory
};

// The one-state kind: unlit vertex colour, depth test on.
class BenchShader : public pcVuvShader {
 public:
  BenchShader(uint32_t hash, pcVuvShaderDef* def) : mHash(hash), mDef(def) {
    // The base class calls these four steps through member pointers cast to its own types. That
    // holds only while the object they are called on is a BenchShader.
    _BindPipeline(static_cast<GetStateFunc>(&BenchShader::State),
                  static_cast<BeginEndFunc>(&BenchShader::BeginGroup),
                  static_cast<BeginEndFunc>(&BenchShader::EndGroup),
                  static_cast<RenderFunc>(&BenchShader::Draw));
  }
  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 1; }
  uint32_t GetRenderTypeHash() const override { return mHash; }
  // The material arguments are ignored, since this kind has nothing to configure. Each new shader
  // shares the factory's hash and definition, and whoever created it has to release it.
  pcVuvShader* _Create(uint32_t, const uint32_t*, uint32_t, uint32_t, const VuvColor&,
                       const VuvColor&) const override {
    return new BenchShader(mHash, mDef);
  }
  pcVuvShaderDef* GetShaderDef() const override { return mDef; }
  // The definition gets a single state, and State() answers 0 for each item to select it.
  void InitFixedFunctionShaderDef() override { mDef->AddState({0}); }

 private:
  uint32_t State(const RenderItem*) const { return 0; }
  // These settings are the same for each item, so they are made once per group and not in Draw().
  // Stage 0 passes the vertex colour through without a texture.
  void BeginGroup(uint32_t, uint32_t) const {
    VuvRenderer::pcSetCullMode(pcVuvCull_None);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  }
  void EndGroup(uint32_t, uint32_t) const {}
  void Draw(const RenderItem* item, uint32_t) const {
    VuvRenderer::pcSetRenderState(D3DRS_LIGHTING, 0);
    // The format is read from the primitive because this one kind draws three vertex layouts: the
    // pre-transformed quads, the world quads and the interface bitmaps.
    const uint32_t format = item->m_pPrim->GetFormatFlags();
    VuvRenderer::pcLoadFormat(pcVuvVertexFormat::Create(format, format));
    item->m_pPrim->Draw();
  }

  uint32_t mHash;
  // Not owned: it points at the definition inside BenchScene, which has to outlive each shader of
  // this kind.
  pcVuvShaderDef* mDef;
};

// The renderer on a 256x256 back buffer with the bench kind registered and 1,000 quads of
// 4 x 4 pixels in static buffers.
class BenchScene {
 public:
  // Members are initialised in declaration order, so mHash is ready when mFactory copies it.
  // Leaving early keeps mWindow null, which Ready() and the destructor take as the sign that
  // nothing was set up.
  BenchScene() : mHash(VekHash("BenchQuad").Get()), mFactory(mHash, &mDef) {
    if (!XvfbServer::Shared().Running()) return;
    pcVuvShader::_Register(mHash, &mFactory);
    // The factory is a member and not a heap object, so its lifetime is the scene's; a reference
    // is taken for it beside the registration.
    mFactory.AddRef();
    mWindow = std::make_unique<BXWindow>(800, 600, true);
    // The order matters here: the renderer gets its window before InitStatic, and the display mode
    // is set before Init. Shaders and primitives are created only after that.
    VuvRenderer::pcSetMainWindow(mWindow.get(), true);
    VuvRenderer::InitStatic();
    VuvRenderer::pcSetDisplayMode(kSize, kSize, 0, 0, true, false);
    VuvRenderer::Init();
    mShader = pcVuvShader::Create(mHash, kFormat, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
    for (int i = 0; i < kPrimitives; ++i) {
      pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kFormat,
                                                    sizeof(Vertex), 4, 0, true);
      auto* v = static_cast<Vertex*>(prim->BeginVertexData());
      // Fifty quads per row at a 5 pixel pitch leave a 1 pixel gap between them. The last one, i =
      // 999, starts at x = 245, y = 95 and ends at 249, 99, inside the 256 pixel buffer.
      const float x = static_cast<float>((i % 50) * 5);
      const float y = static_cast<float>((i / 50) * 5);
      // Multiplication binds before the shift and the shift before the OR. The product wraps at 32
      // bits, the shift leaves 24 bits of colour, and alpha is always 255: i = 1 gives 0x9E3779B1,
      // then 0xFF9E3779.
      const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i) * 2654435761u >> 8;
      const Vertex quad[4] = {{x, y, 0.5f, 1, colour}, {x + 4, y, 0.5f, 1, colour},
                              {x, y + 4, 0.5f, 1, colour}, {x + 4, y + 4, 0.5f, 1, colour}};
      for (int k = 0; k < 4; ++k) {
        v[k] = quad[k];
        // The copy keeps the same order as the primitives, so quad i occupies vertices 4i to 4i +
        // 3, which DrawPlain relies on.
        mPlain.push_back(quad[k]);
      }
      prim->EndVertexData();
      mPrims.push_back(prim);
    }
  }
  ~BenchScene() {
    // No window means the constructor stopped early, so there is no renderer to clean up and
    // mShader is null.
    if (!mWindow) return;
    for (pcVuvPrimitive* prim : mPrims) prim->Release();
    for (pcVuvPrimitive* prim : mWorldPrims) prim->Release();
    for (pcVuvPrimitive* prim : mUiPrims) prim->Release();
    for (pcVuvShader* shader : mUiShaders) shader->Release();
    // Reset by hand because a member would otherwise be destroyed only after this body, when the
    // renderer has already been cleaned up.
    mRamp.reset();
    for (pcVuvShader* shader : mMaterials) shader->Release();
    // Null unless a benchmark asked for the world scene, while mShader exists whenever the window
    // does.
    if (mWorldShader) mWorldShader->Release();
    mShader->Release();
    VuvRenderer::Cleanup();
    // The renderer lets go of the window here, before mWindow destroys it as a member.
    VuvRenderer::pcSetMainWindow(nullptr, true);
    pcVuvShader::_Unregister(mHash);
  }
  bool Ready() const { return mWindow != nullptr; }

  void DrawThroughRenderer() {
    for (pcVuvPrimitive* prim : mPrims) {
      VuvRenderer::pcRenderPrimitive(prim, mShader, gMatrixIdentity, VuvColor::WHITE,
                                     RENDERITEM_STATICMATRIX, nullptr, 0, nullptr);
    }
    VuvRenderer::pcFlush(63);
    // GL may still be working when the flush returns. Waiting here charges the frame's rasterising
    // to this iteration instead of the next.
    gGL.Finish();
  }

  // 1,000 world-space quads (position, normal, colour) in front of a camera, the ten normal
  // materials (opaque, hard-edged and blended, of different colours) and the one-state kind for
  // the same quads.
  void MakeWorldScene() {
    // The library may call a benchmark function several times while it settles on an iteration
    // count, and MakeInterfaceScene calls this too, so the scene is built only once.
    if (!mWorldPrims.empty()) return;
    struct WorldVertex {
      float x, y, z, nx, ny, nz;
      uint32_t colour;
    };
    constexpr uint32_t kWorld = 0xA2;
    for (int i = 0; i < kPrimitives; ++i) {
      pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kWorld,
                                                    sizeof(WorldVertex), 4, 0, true);
      const float x = static_cast<float>(i % 50) * 0.4f - 10.0f;
      const float y = static_cast<float>(i / 50) * 0.4f - 4.0f;
      // The box matches the quad exactly and is flat in Z, as all four corners lie at z = -10. It
      // has to follow any change to the grid above.
      prim->SetBoundingBox(VekBox(x, y, -10, x + 0.3f, y + 0.3f, -10));
      auto* v = static_cast<WorldVertex*>(prim->BeginVertexData());
      const WorldVertex quad[4] = {{x, y + 0.3f, -10, 0, 0, 1, 0xFFFFFFFFu},
                                   {x + 0.3f, y + 0.3f, -10, 0, 0, 1, 0xFFFFFFFFu},
                                   {x, y, -10, 0, 0, 1, 0xFFFFFFFFu},
                                   {x + 0.3f, y, -10, 0, 0, 1, 0xFFFFFFFFu}};
      for (int k = 0; k < 4; ++k) v[k] = quad[k];
      prim->EndVertexData();
      mWorldPrims.push_back(prim);
    }
    // Indexed by material: 4 and 5 are hard-edged, 8 is transparent, 9 is double-sided, and the
    // other six are plain.
    const uint32_t flags[10] = {0, 0, 0, 0, MATERIAL_HARDEDGED, MATERIAL_HARDEDGED, 0, 0,
                                MATERIAL_TRANSPARENT, MATERIAL_DOUBLESIDED};
    for (uint32_t m = 0; m < 10; ++m) {
      // Runs from 120 to 120 + 9 * 13 = 237, so the ten colours differ and still fit a byte. More
      // materials or a larger step could wrap it.
      const uint8_t c = static_cast<uint8_t>(120 + m * 13);
      mMaterials.push_back(pcVuvShader::Create(pcNormalShader::s_uiRenderTypeHash, kWorld,
                                               nullptr, 0, flags[m], VuvColor{c, 255, c, 255},
                                               VuvColor::BLACK));
    }
    mWorldShader =
        pcVuvShader::Create(mHash, kWorld, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
    mCamera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
    // With an identity matrix the camera looks along -Z, which is why the quads sit at z = -10
    // with normals pointing to +Z.
    mCamera.SetMatrix(gMatrixIdentity);
    // The near-scene fade reads the family's ramp texture, as the common level carries it.
    mRamp = std::make_unique<VuvTexture>(256, 1, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED,
                                         VekHash("linear_ramp").Get());
  }

  void DrawWorld(bool normal) {
    VuvRenderer::SetCamera(&mCamera);
    VuvRenderer::BeginScene();
    VuvRenderer::pcSetNearScene(true);
    for (int i = 0; i < kPrimitives; ++i) {
      // Neighbouring submissions get different materials, and each of the ten is used for 100
      // quads. The comparison run uses a single shader for all of them.
      pcVuvShader* shader = normal ? mMaterials[static_cast<size_t>(i) % 10] : mWorldShader;
      VuvRenderer::pcRenderPrimitive(mWorldPrims[static_cast<size_t>(i)], shader, gMatrixIdentity,
                                     VuvColor::WHITE, RENDERITEM_STATICMATRIX, nullptr, 0, nullptr);
    }
    VuvRenderer::pcFlush(63);
    gGL.Finish();
  }

  // 1,000 bitmaps (position and one texture set) in front of the camera, an untextured
  // interface shader without and one with drop shadow, and the one-state kind for them.
  void MakeInterfaceScene() {
    // Called for the camera it sets up, which DrawInterface uses. It comes before the guard
    // because it has its own.
    MakeWorldScene();
    if (!mUiPrims.empty()) return;
    struct UiVertex {
      float x, y, z, u, v;
    };
    for (int i = 0; i < kPrimitives; ++i) {
      pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x202,
                                                    sizeof(UiVertex), 4, 0, true);
      const float x = static_cast<float>(i % 50) * 0.4f - 10.0f;
      const float y = static_cast<float>(i / 50) * 0.4f - 4.0f;
      auto* v = static_cast<UiVertex*>(prim->BeginVertexData());
      // V runs downwards: the upper corners have v = 0 and the lower ones v = 1.
      const UiVertex quad[4] = {{x, y + 0.3f, -10, 0, 0}, {x + 0.3f, y + 0.3f, -10, 1, 0},
                                {x, y, -10, 0, 1}, {x + 0.3f, y, -10, 1, 1}};
      for (int k = 0; k < 4; ++k) v[k] = quad[k];
      prim->EndVertexData();
      mUiPrims.push_back(prim);
    }
    // The push order is what DrawInterface indexes by: without shadow at 0, with shadow at 1, and
    // the one-state kind appended after the loop at 2.
    for (bool shadow : {false, true}) {
      auto* shader = static_cast<pcInterfaceShader*>(pcVuvShader::Create(
          pcInterfaceShader::s_uiRenderTypeHash, 0x202, nullptr, 0, 0, VuvColor::WHITE,
          VuvColor::BLACK));
      shader->m_bDropShadow = shadow;
      mUiShaders.push_back(shader);
    }
    mUiShaders.push_back(
        pcVuvShader::Create(mHash, 0x202, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK));
  }

  // which: 0 interface, 1 interface with drop shadow, 2 the one-state kind; all immediate.
  void DrawInterface(size_t which) {
    VuvRenderer::SetCamera(&mCamera);
    VuvRenderer::BeginScene();
    for (pcVuvPrimitive* prim : mUiPrims) {
      VuvRenderer::pcRenderPrimitive(prim, mUiShaders[which], gMatrixIdentity,
                                     VuvColor{255, 255, 255, 200}, 0x200, nullptr, 0, nullptr);
    }
    VuvRenderer::pcFlush(63);
    gGL.Finish();
  }

  // The same quads and states with plain GL: one buffer object, window-space projection,
  // one glDrawArrays per quad.
  void DrawPlain() {
    // Created on the first draw, when the context exists and mPlain is complete; later calls only
    // bind it again. The upload is 4,000 vertices of 20 bytes, 80,000 bytes in all.
    if (!mBuffer) {
      gGL.GenBuffers(1, &mBuffer);
      gGL.BindBuffer(GL_ARRAY_BUFFER, mBuffer);
      gGL.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mPlain.size() * sizeof(Vertex)),
                     mPlain.data(), GL_STATIC_DRAW);
    }
    // The client arrays set below are recorded in the bound vertex array object, so the default
    // one is selected to keep them out of any other.
    gGL.BindVertexArray(0);
    gGL.MatrixMode(GL_PROJECTION);
    gGL.PushMatrix();
    gGL.LoadIdentity();
    // Column-major, mapping pixels with Y down to clip space: x becomes x / 128 - 1 and y becomes
    // 1 - y / 128. The point (128, 64) lands on (0, 0.5), while z passes through unchanged.
    const float ortho[16] = {2.0f / kSize, 0, 0, 0, 0, -2.0f / kSize, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    gGL.LoadMatrixf(ortho);
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.PushMatrix();
    gGL.LoadIdentity();
    // The same states as BenchShader sets, with the depth test on, so that both paths ask GL for
    // the same work per pixel.
    gGL.Disable(GL_LIGHTING);
    gGL.Disable(GL_CULL_FACE);
    gGL.Enable(GL_DEPTH_TEST);
    // Needed on each call after the first, which skips the binding above. With a buffer bound, the
    // pointers below are byte offsets into it, so nullptr means its start.
    gGL.BindBuffer(GL_ARRAY_BUFFER, mBuffer);
    gGL.EnableClientState(GL_VERTEX_ARRAY);
    gGL.EnableClientState(GL_COLOR_ARRAY);
    // Only x, y and z are read. The stride steps over rhw, which is 1 in each vertex.
    gGL.VertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
    // GL_BGRA in place of a component count makes GL read the bytes in the order B, G, R, A, as
    // the colour is stored.
    gGL.ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex),
                     reinterpret_cast<const void*>(offsetof(Vertex, colour)));
    for (int i = 0; i < kPrimitives; ++i) gGL.DrawArrays(GL_TRIANGLE_STRIP, i * 4, 4);
    gGL.DisableClientState(GL_COLOR_ARRAY);
    gGL.DisableClientState(GL_VERTEX_ARRAY);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Modelview is still the current mode, so its matrix is popped first; the projection needs the
    // mode switched before its own pop.
    gGL.PopMatrix();
    gGL.MatrixMode(GL_PROJECTION);
    gGL.PopMatrix();
    gGL.Finish();
  }

 private:
  uint32_t mHash;
  // Declared before mFactory, which holds its address, so it is also destroyed after it.
  pcVuvShaderDef mDef;
  BenchShader mFactory;
  std::unique_ptr<BXWindow> mWindow;
  pcVuvShader* mShader = nullptr;
  std::vector<pcVuvPrimitive*> mPrims;
  // Processor-side copy of the vertices in mPrims, the source for mBuffer.
  std::vector<Vertex> mPlain;
  GLuint mBuffer = 0;
  std::vector<pcVuvPrimitive*> mWorldPrims;
  std::vector<pcVuvShader*> mMaterials;
  pcVuvShader* mWorldShader = nullptr;
  VuvCamera mCamera;
  std::unique_ptr<VuvTexture> mRamp;
  std::vector<pcVuvPrimitive*> mUiPrims;
  std::vector<pcVuvShader*> mUiShaders;
};

BenchScene& Scene() {
  static BenchScene scene;
  return scene;
}

void BM_DeviceLayerDraws(benchmark::State& state) {
  if (!Scene().Ready()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  for (auto _ : state) Scene().DrawThroughRenderer();
  // kIsRate divides the total by the measured time: 100 iterations of 1,000 draws in 2 seconds
  // report 50,000 draws/s.
  state.counters["draws/s"] = benchmark::Counter(double(kPrimitives) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeviceLayerDraws)->Unit(benchmark::kMillisecond);

void BM_PlainGLDraws(benchmark::State& state) {
  if (!Scene().Ready()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  for (auto _ : state) Scene().DrawPlain();
  state.counters["draws/s"] = benchmark::Counter(double(kPrimitives) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainGLDraws)->Unit(benchmark::kMillisecond);

void BM_NormalShaderDraws(benchmark::State& state) {
  if (!Scene().Ready()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  // Stays outside the timed loop, so building the quads and materials is not measured.
  Scene().MakeWorldScene();
  for (auto _ : state) Scene().DrawWorld(true);
  state.counters["draws/s"] = benchmark::Counter(double(kPrimitives) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NormalShaderDraws)->Unit(benchmark::kMillisecond);

void BM_OneStateKindWorldDraws(benchmark::State& state) {
  if (!Scene().Ready()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  Scene().MakeWorldScene();
  for (auto _ : state) Scene().DrawWorld(false);
  state.counters["draws/s"] = benchmark::Counter(double(kPrimitives) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OneStateKindWorldDraws)->Unit(benchmark::kMillisecond);

// 400 near terrain patches (20 x 20 quads of position, normal and lighting colour) in front of
// the camera, drawn by one terrain shader (two layers, detail, shadow map: three passes) or by
// one normal material (one pass).
class TerrainScene {
 public:
  static constexpr int kPatches = 400;
  TerrainScene() {
    // Calling Scene() here finishes that static before this one. Statics are destroyed in reverse
    // order, so the shaders, primitives and textures of this scene are gone before BenchScene
    // cleans the renderer up.
    if (!Scene().Ready()) return;
    pcRegisterShaderKinds();
    // Hides the file-level Vertex inside this constructor, so sizeof(Vertex) is 28 here and not
    // 20.
    struct Vertex {
      float x, y, z, nx, ny, nz;
      uint32_t lighting;
    };
    for (int i = 0; i < kPatches; ++i) {
      pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x122,
                                                    sizeof(Vertex), 4, 0, true);
      // Patches are 0.45 wide at a pitch of 0.5, so the grid runs from -5 to 4.95 in both
      // directions.
      const float x = static_cast<float>(i % 20) * 0.5f - 5.0f;
      const float y = static_cast<float>(i / 20) * 0.5f - 5.0f;
      prim->SetBoundingBox(VekBox(x, y, -10, x + 0.45f, y + 0.45f, -10));
      auto* v = static_cast<Vertex*>(prim->BeginVertexData());
      const uint32_t lit = 0x80808080u;
      // The corners come in a different order from the other scenes' quads but still wind
      // clockwise as the camera sees them.
      v[0] = {x, y, -10, 0, 0, 1, lit};
      v[1] = {x, y + 0.45f, -10, 0, 0, 1, lit};
      v[2] = {x + 0.45f, y, -10, 0, 0, 1, lit};
      v[3] = {x + 0.45f, y + 0.45f, -10, 0, 0, 1, lit};
      prim->EndVertexData();
      mPrims.push_back(prim);
    }
    // The order matters: Draw() takes index 3 as the shadow map. The other names are hashed again
    // below to tie the layers and the detail to their textures.
    const char* names[4] = {"bench_layer0", "bench_layer1", "bench_detail", "bench_shadow"};
    for (const char* name : names) {
      mTextures.push_back(std::make_unique<VuvTexture>(64, 64, D3DFMT_A8R8G8B8, 1, 0,
                                                       D3DPOOL_MANAGED, VekHash(name).Get()));
    }
    // This scene makes its own ramp because its benchmarks can run without MakeWorldScene ever
    // being called.
    mRamp = std::make_unique<VuvTexture>(256, 1, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED,
                                         VekHash("linear_ramp").Get());
    const VekVector4 u(0.25f, 0.0f, 0.0f, 0.0f);
    const VekVector4 v(0.0f, 0.25f, 0.0f, 0.0f);
    pcTerrainShader::_InitLayer(0, VekHash("bench_layer0").Get(), u, v);
    // Layer 1 gets the two axes swapped, so the layers do not share one mapping.
    pcTerrainShader::_InitLayer(1, VekHash("bench_layer1").Get(), v, u);
    pcTerrainShader::_InitDetail(VekHash("bench_detail").Get(), u, v, 32.0f);
    // These are the slot numbers given to _InitLayer above.
    const uint32_t layers[2] = {0, 1};
    mTerrain = static_cast<pcTerrainShader*>(pcVuvShader::Create(
        pcTerrainShader::s_uiRenderTypeHash, 0x122, layers, 2, 0, VuvColor::WHITE, VuvColor::WHITE));
    mTerrain->m_ucFlags = pcTerrainShader::kFlagDetail;
    // Made for the same vertex format as the terrain shader, so both can draw the same patches.
    mNormal = pcVuvShader::Create(pcNormalShader::s_uiRenderTypeHash, 0x122, nullptr, 0, 0,
                                  VuvColor::WHITE, VuvColor::BLACK);
    mCamera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
    mCamera.SetMatrix(gMatrixIdentity);
  }
  ~TerrainScene() {
    for (pcVuvPrimitive* prim : mPrims) prim->Release();
    if (mTerrain) mTerrain->Release();
    if (mNormal) mNormal->Release();
  }
  bool Ready() const { return mTerrain != nullptr; }

  void Draw(bool terrain) {
    VuvRenderer::SetCamera(&mCamera);
    VuvRenderer::BeginScene();
    VuvRenderer::pcSetNearScene(true);
    // Set for both shaders, so the two benchmarks differ only in the shader they submit.
    VuvLight::_pShadowMapTexture = mTextures[3].get();
    pcTerrainShader::s_uiOptions = pcTerrainShader::kOptionShadowMap;
    pcVuvShader* shader = terrain ? static_cast<pcVuvShader*>(mTerrain) : mNormal;
    for (pcVuvPrimitive* prim : mPrims) {
      VuvRenderer::pcRenderPrimitive(prim, shader, gMatrixIdentity, VuvColor::WHITE,
                                     RENDERITEM_STATICMATRIX, nullptr, 0, nullptr);
    }
    VuvRenderer::pcFlush(63);
    gGL.Finish();
    // Cleared only after the flush, because the queued patches are drawn there. The global is a
    // raw pointer to a texture this scene owns, so it is not left set between frames.
    VuvLight::_pShadowMapTexture = nullptr;
  }

 private:
  std::vector<pcVuvPrimitive*> mPrims;
  std::vector<std::unique_ptr<VuvTexture>> mTextures;
  std::unique_ptr<VuvTexture> mRamp;
  pcTerrainShader* mTerrain = nullptr;
  pcVuvShader* mNormal = nullptr;
  VuvCamera mCamera;
};

TerrainScene& Terrain() {
  static TerrainScene scene;
  return scene;
}

void TerrainDraws(benchmark::State& state, bool terrain) {
  // The terrain scene is not ready when BenchScene could not start, so the X server's error is the
  // one to report.
  if (!Terrain().Ready()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  for (auto _ : state) Terrain().Draw(terrain);
  state.counters["patches/s"] = benchmark::Counter(
      double(TerrainScene::kPatches) * double(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_TerrainShaderPatches(benchmark::State& state) { TerrainDraws(state, true); }
void BM_NormalShaderPatches(benchmark::State& state) { TerrainDraws(state, false); }
BENCHMARK(BM_TerrainShaderPatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalShaderPatches)->Unit(benchmark::kMillisecond);
void BM_InterfaceBitmaps(benchmark::State& state) {
  if (!Scene().Ready()) return state.SkipWithError(XvfbServer::Shared().Error().c_str());
  Scene().MakeInterfaceScene();
  // The argument is used directly as an index into the three interface shaders, so only 0, 1 and 2
  // are valid.
  for (auto _ : state) Scene().DrawInterface(static_cast<size_t>(state.range(0)));
  state.counters["bitmaps/s"] = benchmark::Counter(
      double(kPrimitives) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// 0: interface kind, 1: with drop shadow, 2: the one-state kind on the same quads.
BENCHMARK(BM_InterfaceBitmaps)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
