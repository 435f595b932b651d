#pragma once
// The lit material shaders' tests: a fixture that keeps the shader registry, pipeline level,
// render options and scene switches of the process around each test; "SHDR" definitions of
// a kind with given pass counts and no programs; and, on the test's own X server, a 64x64
// back buffer with the draws of each flush recorded at the device's draw hook (states,
// textures, texture transforms, device material, vertex constants c30-c37 and pixel
// constants c0-c4).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VekTimeBase.h"
#include "port/BXWindow.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "render/RenderItem.h"
#include "tools/render/ShaderDefWriter.h"
#include "tools/render/TextureWriter.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvShadingState.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcVuvShader.h"
#include "support/ExactBuffer.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"

namespace lit_test {

inline constexpr VuvColor kWhite{255, 255, 255, 255};

// A kind's definition of one pipeline, read as a level file's "SHDR" chunk.
inline void ReadDef(const ShaderDef& def) {
  ChunkWriter w;
  WriteShaderDef(w, def);
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  pcVuvShader::Read(chunk);
}
inline ShaderDef OnePipeDef(const char* renderType, const char* name, const ShaderDefPipe& pipe) {
  ShaderDef def;
  def.renderType = renderType;
  def.name = name;
  def.pipes = {pipe};
  return def;
}
// A Prog1 (or another pipeline's) definition without programs: state s has passCounts[s]
// passes.
inline void ReadProg1(const char* renderType, const char* name,
                      const std::vector<uint32_t>& passCounts, uint32_t pipeline = 1) {
  ShaderDefPipe pipe;
  pipe.pipeline = pipeline;
  for (uint32_t s = 0; s < passCounts.size(); ++s) {
    ShaderDefState state;
    state.index = s;
    for (uint32_t p = 0; p < passCounts[s]; ++p) state.passes.push_back({0x42, {}, -1});
    pipe.states.push_back(state);
  }
  ShaderDef def = OnePipeDef(renderType, name, pipe);
  def.wanted = pipeline;
  ReadDef(def);
}

// The test's own data folder as the current folder (program files are found there).
class InDataFolder {
 public:
  InDataFolder() : mPrevious(std::filesystem::current_path()) {
    std::filesystem::current_path(folder.Path());
  }
  ~InDataFolder() { std::filesystem::current_path(mPrevious); }
  TempFolder folder;

 private:
  std::filesystem::path mPrevious;
};

// Keeps the registry, the pipeline level, the render options and the scene switches.
class LitShaderTest : public ::testing::Test {
 protected:
  LitShaderTest()
      : mSaved((pcRegisterShaderKinds(), pcVuvShader::SaveRegistry())),
        mLevel(VuvRenderer::pcGetPipelineLevel()),
        mOptions(VuvRenderer::pcGetRenderOptions()),
        mTimeBase(VuvRenderer::GetTimeBase()) {
    // The world shadow map counts only at shadow level 2.
    RenderOptionsT options = mOptions;
    options.values[5] = 2;
    VuvRenderer::pcSetRenderOptions(options);
  }
  ~LitShaderTest() override {
    VuvRenderer::pcSetRenderOptions(mOptions);
    pcVuvShader::Cleanup();
    VuvRenderer::pcSetPipelineLevel(mLevel);
    VuvRenderer::pcSetNearScene(false);
    VuvRenderer::pcEnableScreenSpaceShadow(false);
    VuvRenderer::SetTimeBase(mTimeBase);
    VuvLight::_bShadowMapEnable = false;
    pcVuvShader::RestoreRegistry(mSaved);
    // Formats made without a device would be found later without their declarations.
    pcVuvVertexFormat::Cleanup();
  }
  // A new family state at the pipeline level.
  static void AtLevel(uint32_t level) {
    pcVuvShader::Cleanup();
    VuvRenderer::pcSetPipelineLevel(level);
    pcVuvShader::Init();
  }
  static void SetOption(int level, uint32_t value) {
    RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
    options.values[level] = value;
    VuvRenderer::pcSetRenderOptions(options);
  }
  static void SetBumpMapping(bool on) {
    RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
    options.flags[0] = on ? 1 : 0;
    VuvRenderer::pcSetRenderOptions(options);
  }
  static uint32_t Uploads() { return VuvRenderer::pcGetStateCounts(kVuvStateConstants).passed; }

  pcVuvShader::Registry mSaved;
  uint32_t mLevel;
  RenderOptionsT mOptions;
  const VekTimeBase* mTimeBase;
};

// What one draw met.
struct DrawSnapshot {
  uint32_t rs[VuvRenderer::kNumRenderStates];
  uint32_t tss[4][VuvRenderer::kNumTextureStageStates];
  uint32_t samp[4][VuvRenderer::kNumSamplerStates];
  IDirect3DBaseTexture9* textures[4];
  BXMatrix44 texTransform[2];
  D3DMATERIAL9 material;
  float vc[8][4];  // vertex constants c30-c37
  float pc[5][4];  // pixel constants c0-c4
  BXIDirect3DVertexShader* vertexProgram;  // the device's current programs
  BXIDirect3DPixelShader* pixelProgram;
  const float* Transform(int stage) const {
    return reinterpret_cast<const float*>(&texTransform[stage]);
  }
};

inline void RecordDraw(const BXIDirect3DDevice& device, void* user) {
  DrawSnapshot s{};
  for (uint32_t i = 0; i < VuvRenderer::kNumRenderStates; ++i) device.GetRenderState(i, &s.rs[i]);
  for (uint32_t st = 0; st < 4; ++st) {
    for (uint32_t i = 0; i < VuvRenderer::kNumTextureStageStates; ++i) {
      device.GetTextureStageState(st, i, &s.tss[st][i]);
    }
    for (uint32_t i = 0; i < VuvRenderer::kNumSamplerStates; ++i) {
      device.GetSamplerState(st, i, &s.samp[st][i]);
    }
    s.textures[st] = device.GetTexture(st);
  }
  device.GetTransform(16, &s.texTransform[0]);
  device.GetTransform(17, &s.texTransform[1]);
  s.material = device.GetMaterial();
  const pcVuvVertexShaderConstantRegister* vc = VuvRenderer::pcGetVertexShaderConstants();
  for (int r = 0; r < 8; ++r) {
    for (int i = 0; i < 4; ++i) s.vc[r][i] = vc[30 + r].v[i];
  }
  for (uint32_t r = 0; r < 5; ++r) {
    for (int i = 0; i < 4; ++i) s.pc[r][i] = device.GetPixelShaderConstant(r)[i];
  }
  s.vertexProgram = device.GetVertexShader();
  s.pixelProgram = device.GetPixelShader();
  static_cast<std::vector<DrawSnapshot>*>(user)->push_back(s);
}

// The fade tests' slanted quad runs from x = -3.6 at depth 4 to x = 18 at depth 20: the
// column of the 64x64 frame where it lies at a depth.
inline int SlantedQuadColumn(float depth) {
  const float t = (depth - 4.0f) / 16.0f;
  return static_cast<int>(32.0f + 32.0f * (-3.6f + 21.6f * t) / depth);
}

// The frame's pixels at the given places, read at the frame's end before it is shown (install
// Read as the interface's cursor hook, the last drawing of a frame).
struct FrameProbe {
  static inline std::vector<std::pair<int, int>> sAt;
  static inline std::vector<Rgba> sSeen;
  static void Read() {
    sSeen.clear();
    for (const auto& [x, y] : sAt) {
      sSeen.push_back(D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), x, y));
    }
  }
};

// A 64x64 back buffer on the test's X server, a camera at the origin looking down -Z, the
// "linear_ramp" texture, and the draws of every flush in `draws`.
class LitShaderDraws : public LitShaderTest {
 protected:
  void SetUp() override {
    if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
    ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
    window = std::make_unique<BXWindow>(800, 600, true);
    VuvRenderer::pcSetMainWindow(window.get(), true);
    VuvRenderer::InitStatic();
    ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
    VuvRenderer::pcSetDisplayMode(64, 64, 0, 0, true, false);
    VuvRenderer::pcSetPipelineLevel(0);
    VuvRenderer::Init();
    VuvTexture::Init();
    diffuse = new VuvTexture(4, 4, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED, VekHash("diffuse"));
    ramp = Load(LinearRampTexture());
    shadow = new VuvTexture(2, 2, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED, VekHash("shadowmap"));
    VuvLight::_pShadowMapTexture = shadow;
    camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
    camera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&camera);
    BXIDirect3DDevice::SetDrawHook(&RecordDraw, &draws);
  }
  void TearDown() override {
    BXIDirect3DDevice::SetDrawHook(nullptr, nullptr);
    if (!window) return;
    VuvLight::_pShadowMapTexture = nullptr;
    delete diffuse;
    delete shadow;
    VuvTexture::Cleanup();
    VuvRenderer::Cleanup();
    VuvRenderer::pcSetMainWindow(nullptr, true);
    window.reset();
  }

  // Formats (and, with `buffers`, the shared vertex and index buffers) that earlier tests made
  // without a device have no device objects: made again on this one, at the fixed-function
  // level.
  static void RemakeDeviceObjects(bool buffers) {
    pcVuvShader::Cleanup();
    pcVuvVertexFormat::Cleanup();
    AtLevel(0);
    if (!buffers) return;
    pcVuvVertexBuffer::Cleanup();
    pcVuvIndexBuffer::Cleanup();
    pcVuvVertexBuffer::Init();
    pcVuvIndexBuffer::Init();
  }

  // A quad facing +Z at depth -5 with normals and texture coordinates.
  static pcVuvPrimitive* Quad() {
    struct Vertex {
      float x, y, z, nx, ny, nz, u, v;
    };
    pcVuvPrimitive* prim =
        pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x222, sizeof(Vertex), 4, 0, false);
    prim->SetBoundingBox(VekBox(-1, -1, -5, 1, 1, -5));
    auto* v = static_cast<Vertex*>(prim->BeginVertexData());
    const float xs[4] = {-1, 1, -1, 1};
    const float ys[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i)
      v[i] = {xs[i], ys[i], -5, 0, 0, 1, xs[i] > 0 ? 1.0f : 0.0f, ys[i] > 0 ? 0.0f : 1.0f};
    prim->EndVertexData();
    return prim;
  }

  // A quad facing the camera at depth d covering the view, with texture coordinates u from 0
  // at the left to 1 at the right; no normals (unlit).
  static pcVuvPrimitive* ScreenQuad(float d) {
    struct Vertex {
      float x, y, z, u, v;
    };
    pcVuvPrimitive* prim =
        pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x202, sizeof(Vertex), 4, 0, false);
    prim->SetBoundingBox(VekBox(-d, -d, -d, d, d, -d));
    auto* v = static_cast<Vertex*>(prim->BeginVertexData());
    v[0] = {-d, d, -d, 0, 0};
    v[1] = {d, d, -d, 1, 0};
    v[2] = {-d, -d, -d, 0, 1};
    v[3] = {d, -d, -d, 1, 1};
    prim->EndVertexData();
    return prim;
  }

  // A primitive of vertices given in clip space with texture coordinates (format 0x202), for
  // kinds that draw under identity transforms; its box spans the clip volume's front half.
  struct ClipVertex {
    float x, y, z, u, v;
  };
  static pcVuvPrimitive* ClipPrimitive(pcVuvPrimitive::Type type,
                                       std::initializer_list<ClipVertex> vertices) {
    pcVuvPrimitive* prim = pcVuvPrimitive::Create(type, 0x202, sizeof(ClipVertex),
                                                  uint32_t(vertices.size()), 0, false);
    std::copy(vertices.begin(), vertices.end(), static_cast<ClipVertex*>(prim->BeginVertexData()));
    prim->EndVertexData();
    prim->SetBoundingBox(VekBox(-1, -1, 0, 1, 1, 1));
    return prim;
  }

  // One item in a new scene (under a lighting state when given), flushed.
  void DrawItem(pcVuvPrimitive* prim, pcVuvShader* shader, VuvColor item = kWhite,
                uint32_t itemFlags = 0, VuvShadingState* state = nullptr,
                const VuvLightingState* lighting = nullptr) {
    draws.clear();
    VuvRenderer::BeginScene();
    if (lighting) VuvRenderer::SetDynamicLightingState(*lighting);
    VuvRenderer::pcRenderPrimitive(prim, shader, gMatrixIdentity, item,
                                   RENDERITEM_STATICMATRIX | itemFlags, nullptr, 0, state);
    VuvRenderer::pcFlush(0x1F);
  }
  // One item of the shader on Quad().
  void DrawQuad(pcVuvShader* shader, VuvColor item = kWhite, uint32_t itemFlags = 0,
                const VuvLightingState* lighting = nullptr) {
    pcVuvPrimitive* prim = Quad();
    DrawItem(prim, shader, item, itemFlags, nullptr, lighting);
    prim->Release();
  }

  // A texture of the writer, read as a level file's "tex_" chunk (freed by Cleanup).
  static VuvTexture* Load(const TextureDesc& desc) {
    ChunkWriter w;
    WriteTexture(w, desc);
    ExactBuffer bytes(w.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    return VuvTexture::Read(chunk);
  }
  // A texture of the name from texels B, G, R, A by rows.
  static VuvTexture* LoadTexels(const char* name, int16_t width, int16_t height,
                                std::vector<uint8_t> texels) {
    TextureDesc desc;
    desc.name = name;
    TextureEncodingDesc e;
    e.format = 21;
    e.width = width;
    e.height = height;
    e.faces = {{TextureLevelDesc{0, std::move(texels), -1}}};
    desc.encodings = {e};
    return Load(desc);
  }
  // A 4 x 4 texture of the name, every byte the value.
  static VuvTexture* LoadFlat(const char* name, uint8_t value) {
    return LoadTexels(name, 4, 4, std::vector<uint8_t>(64, value));
  }
  static IDirect3DBaseTexture9* Tex(const VuvTexture* t) { return t->GetDeviceTexture(); }
  static Rgba Pixel(int x, int y) {
    return D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), x, y);
  }
  static void ClearFrame(VuvColor clear) {
    VuvRenderer::pcSetClearColor(clear);
    VuvRenderer::BeginFrame();
  }

  std::unique_ptr<BXWindow> window;
  VuvCamera camera;
  VuvTexture* diffuse = nullptr;
  VuvTexture* ramp = nullptr;
  VuvTexture* shadow = nullptr;
  std::vector<DrawSnapshot> draws;
};

}  // namespace lit_test
