// The device layer drawing on the test's own X server: a 64x64 back buffer set through
// pcSetDisplayMode and Init, quads submitted through pcRenderPrimitive and drawn by pcFlush.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "RecordingShader.h"
#include "RendererWindowFixture.h"
#include "StateShader.h"
#include "port/BXWindow.h"
#include "port/d3d/BXD3DStates.h"
#include "port/d3d/BXGLCallCount.h"
#include "port/d3d/BXIDirect3DVertexBuffer.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRenderer.h"
#include "render/Renderable.h"
#include "render/SKRenderer.h"
#include "render/VuvTexture.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "port/d3d/detail/BXD3DNew.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/pcVuvVertexFormat.h"
#include "render/detail/DeviceDefReader.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Pre-transformed position (pixels, depth, rhw) and a colour in the device's byte order.
struct ScreenVertex {
  float x, y, z, rhw;
  uint8_t colour[4];  // B, G, R, A
};
constexpr uint32_t kScreenFormat = 0x83;  // position kind 3, RVF_COLOR
constexpr uint32_t kWorldFormat = 0xA2;   // position kind 2, RVF_NORMAL, RVF_COLOR
static_assert(sizeof(ScreenVertex) == 20);

// A kind that draws its primitive unlit with the vertex colour; transparent objects blend
// by their alpha and write no depth.
class QuadShader : public RecordingShader {
 public:
  bool lit = false;
  QuadShader(uint32_t hash, pcVuvShaderDef* def) : RecordingShader(hash, def) {
    _BindPipeline(static_cast<GetStateFunc>(&QuadShader::State),
                  static_cast<BeginEndFunc>(&QuadShader::Begin), static_cast<BeginEndFunc>(&QuadShader::End),
                  static_cast<RenderFunc>(&QuadShader::Draw));
  }
  pcVuvShader* _Create(uint32_t, const uint32_t*, uint32_t, uint32_t, const VuvColor&,
                       const VuvColor&) const override {
    return new QuadShader(GetRenderTypeHash(), GetShaderDef());
  }

 private:
  uint32_t State(const RenderItem*) const { return 0; }
  void Begin(uint32_t, uint32_t) const {
    VuvRenderer::pcSetRenderState(D3DRS_LIGHTING, 0);
    VuvRenderer::pcSetCullMode(pcVuvCull_None);
    VuvRenderer::pcSetRenderState(D3DRS_ZENABLE, 1);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    if (lit) {
      // A white material lit by the device's lights; the material is not part of the cache.
      D3DMATERIAL9 material = {};
      material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
      VuvRenderer::pcGetDevice()->SetMaterial(&material);
      VuvRenderer::pcSetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
      VuvRenderer::pcSetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    }
    if (phase == 8) {
      VuvRenderer::pcSetRenderState(D3DRS_ALPHABLENDENABLE, 1);
      VuvRenderer::pcSetRenderState(D3DRS_SRCBLEND, 5);   // SRCALPHA
      VuvRenderer::pcSetRenderState(D3DRS_DESTBLEND, 6);  // INVSRCALPHA
      VuvRenderer::pcSetRenderState(14, 0);               // ZWRITEENABLE
    }
  }
  void End(uint32_t, uint32_t) const {}
  void Draw(const RenderItem* item, uint32_t) const {
    // The item draw switches lighting on for every item; only lit quads keep it.
    if (!lit) VuvRenderer::pcSetRenderState(D3DRS_LIGHTING, 0);
    const uint32_t format = item->m_pPrim->GetFormatFlags();
    VuvRenderer::pcLoadFormat(pcVuvVertexFormat::Create(format, format));
    item->m_pPrim->Draw();
  }
};

class QuadKind {
 public:
  explicit QuadKind(const char* name) : mHash(VekHash(name).Get()), mFactory(mHash, &mDef) {
    pcVuvShader::_Register(mHash, &mFactory);
    mFactory.AddRef();
    mDef.AddState({6});  // lighting wanted where the format has normals
  }
  ~QuadKind() { pcVuvShader::_Unregister(mHash); }
  QuadShader* Make(uint32_t phase, bool lit = false) {
    auto* shader = static_cast<QuadShader*>(
        pcVuvShader::Create(mHash, kScreenFormat, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK));
    shader->phase = phase;
    shader->lit = lit;
    return shader;
  }

 private:
  uint32_t mHash;
  pcVuvShaderDef mDef;
  QuadShader mFactory;
};

class RenderPixels : public RendererWindowFixture {
 protected:

  // A quad over pixels [x0, x1) x [y0, y1) at a depth, in a dynamic primitive of this frame.
  static pcVuvPrimitive* Quad(float x0, float y0, float x1, float y1, float z, const uint8_t bgra[4]) {
    pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kScreenFormat,
                                                  sizeof(ScreenVertex), 4, 0, false);
    auto* v = static_cast<ScreenVertex*>(prim->BeginVertexData());
    EXPECT_NE(v, nullptr);
    if (v) {
      const float xs[4] = {x0, x1, x0, x1};
      const float ys[4] = {y0, y0, y1, y1};
      for (int i = 0; i < 4; ++i) {
        v[i] = {xs[i], ys[i], z, 1.0f, {}};
        std::memcpy(v[i].colour, bgra, 4);
      }
    }
    prim->EndVertexData();
    return prim;
  }

  // A 20 x 20 quad facing +Z at world depth z (centred on the axis), with normals +Z and a
  // vertex colour.
  static pcVuvPrimitive* WorldQuad(float z, const uint8_t bgra[4]) {
    return WorldStrip({{{-10, 10, z}, {10, 10, z}, {-10, -10, z}, {10, -10, z}}}, {0, 0, 1}, bgra);
  }

  // A world-space strip of 4 corners with one normal and a vertex colour.
  static pcVuvPrimitive* WorldStrip(const std::array<VekVector3, 4>& corners, const VekVector3& normal,
                                    const uint8_t bgra[4]) {
    struct WorldVertex {
      float x, y, z, nx, ny, nz;
      uint8_t colour[4];
    };
    pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kWorldFormat,
                                                  sizeof(WorldVertex), 4, 0, false);
    VekBox box(corners[0], corners[0]);
    for (const VekVector3& c : corners) {
      for (int k = 0; k < 3; ++k) {
        box.min[k] = std::min(box.min[k], c[k]);
        box.max[k] = std::max(box.max[k], c[k]);
      }
    }
    prim->SetBoundingBox(box);
    auto* v = static_cast<WorldVertex*>(prim->BeginVertexData());
    EXPECT_NE(v, nullptr);
    if (v) {
      for (int i = 0; i < 4; ++i) {
        v[i] = {corners[i].x, corners[i].y, corners[i].z, normal.x, normal.y, normal.z, {}};
        std::memcpy(v[i].colour, bgra, 4);
      }
    }
    prim->EndVertexData();
    return prim;
  }

  // A camera at the origin looking down -Z with a 90-degree view, made current.
  void LookAlongMinusZ() {
    camera.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
    camera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&camera);
  }

  static void Submit(pcVuvPrimitive* prim, pcVuvShader* shader) {
    VuvRenderer::pcRenderPrimitive(prim, shader, gMatrixIdentity, VuvColor::WHITE,
                                   RENDERITEM_STATICMATRIX, nullptr, 0, nullptr);
  }

  // Every colour channel of the pixel within the tolerance of the level.
  static void ExpectGrey(const Rgba& pixel, int level, int tolerance) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], level, tolerance) << "channel " << c;
  }


  VuvCamera camera;
};

}  // namespace

// The pipeline the renderer starts with: the capability file's level, lowered to what the
// device runs (both programmable generations need ARB vertex and fragment programs), and
// named in the log; the demo's own file asks for the second programmable generation.
TEST_F(RenderPixels, PipelineFromTheCapabilityFileAndTheDevice) {
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  const bool programs = device->GetVertexProgramManager() != nullptr &&
                        device->GetPixelShaderManager(kBXPSTypeARB) != nullptr;
  TempFolder folder;
  struct Case {
    const char* text;
    uint32_t asked;
    const char* name;
  };
  const Case cases[] = {{"pipeline:2.0\n", 2, "second programmable generation"},
                        {"pipeline:1.1\n", 1, "first programmable generation"},
                        {"pipeline:fixed\n", 0, "fixed function"}};
  for (const Case& c : cases) {
    {
      std::ofstream out(folder.File("device.def"), std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    vuv::detail::SetDeviceDefPath(folder.File("device.def").c_str());
    LogCapture log;
    VuvRenderer::Cleanup();
    VuvRenderer::Init();
    const uint32_t level = programs ? c.asked : 0;
    EXPECT_EQ(VuvRenderer::pcGetPipelineLevel(), level) << c.text;
    const std::string named = "renderer: pipeline " + std::to_string(level) + " (";
    EXPECT_TRUE(log.Contains(named + (programs ? c.name : "fixed function") + ")")) << c.text;
    EXPECT_EQ(log.Contains("asked for, but the device runs no ARB"), !programs && c.asked != 0);
  }
#ifdef KORVALEN_DEMO_DATA
  VuvRenderer::pcSetPipelineLevel(0);
  vuv::detail::SetDeviceDefPath(KORVALEN_DEMO_DATA "/data/_lvl_pc/device.def");
  VuvRenderer::Cleanup();
  VuvRenderer::Init();
  EXPECT_EQ(VuvRenderer::pcGetPipelineLevel(), programs ? 2u : 0u);
#endif
  vuv::detail::SetDeviceDefPath(nullptr);
  VuvRenderer::pcSetPipelineLevel(0);
}

TEST_F(RenderPixels, BeginFrameClearsToTheClearColour) {
  VuvRenderer::pcSetClearColor(VuvColor{10, 200, 30, 255});
  VuvRenderer::BeginFrame();
  EXPECT_EQ(Pixel(0, 0), (Rgba{10, 200, 30, 255}));
  EXPECT_EQ(Pixel(63, 63), (Rgba{10, 200, 30, 255}));
  EXPECT_EQ(VuvRenderer::GetFrameNumber(), 1u);
  VuvRenderer::EndFrame();
}

// A vertex format first asked for while no device existed (a headless state earlier in the
// process, whose list outlived it) is the same shared object once the renderer starts on a
// device, and draws with that device's declaration: the quad shows.
TEST_F(RenderPixels, AFormatMadeWithoutADeviceDrawsOnTheNextDevice) {
  VuvRenderer::Cleanup();
  VuvRenderer::pcSetMainWindow(nullptr, true);
  ASSERT_EQ(VuvRenderer::pcGetDevice(), nullptr);
  const pcVuvVertexFormat* headless = pcVuvVertexFormat::Create(kScreenFormat, kScreenFormat);
  ASSERT_NE(headless, nullptr);
  EXPECT_EQ(headless->GetDeclaration(), nullptr);
  VuvRenderer::pcSetMainWindow(window.get(), true);
  VuvRenderer::InitStatic();
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  VuvRenderer::pcSetDisplayMode(kSize, kSize, 0, 0, true, false);
  VuvRenderer::Init();
  ASSERT_EQ(pcVuvVertexFormat::Create(kScreenFormat, kScreenFormat), headless);
  EXPECT_NE(headless->GetDeclaration(), nullptr);

  QuadKind kind("PixelHeadlessFormat");
  QuadShader* opaque = kind.Make(1);
  const uint8_t red[4] = {0, 0, 255, 255};
  VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 255});
  VuvRenderer::BeginFrame();
  pcVuvPrimitive* quad = Quad(8, 8, 56, 56, 0.5f, red);
  Submit(quad, opaque);
  VuvRenderer::pcFlush(63);
  EXPECT_EQ(Pixel(32, 32), (Rgba{255, 0, 0, 255}));
  quad->Release();
  VuvRenderer::EndFrame();
  opaque->Release();
}

TEST_F(RenderPixels, OpaqueAndTransparentBlendInEitherOrder) {
  QuadKind kind("PixelQuad");
  QuadShader* opaque = kind.Make(1);
  QuadShader* transparent = kind.Make(8);
  const uint8_t red[4] = {0, 0, 255, 255};
  const uint8_t halfGreen[4] = {0, 255, 0, 128};
  for (bool transparentFirst : {false, true}) {
    VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 255});
    VuvRenderer::BeginFrame();
    pcVuvPrimitive* back = Quad(8, 8, 56, 56, 0.5f, red);
    pcVuvPrimitive* front = Quad(16, 16, 48, 48, 0.25f, halfGreen);
    if (transparentFirst) Submit(front, transparent);
    Submit(back, opaque);
    if (!transparentFirst) Submit(front, transparent);
    VuvRenderer::pcFlush(63);
    const Rgba centre = Pixel(32, 32);
    EXPECT_NEAR(centre[0], 127, 1) << "transparent first: " << transparentFirst;
    EXPECT_NEAR(centre[1], 128, 1) << "transparent first: " << transparentFirst;
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(Pixel(10, 10), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(2, 2), (Rgba{0, 0, 0, 255}));
    back->Release();
    front->Release();
    VuvRenderer::EndFrame();
  }
  // The flush left the states as they were before it.
  EXPECT_EQ(VuvRenderer::pcGetRenderState(D3DRS_ALPHABLENDENABLE), 0u);
  opaque->Release();
  transparent->Release();
}

TEST_F(RenderPixels, SetColorWritesTheFileOrder) {
  QuadKind kind("PixelColour");
  QuadShader* opaque = kind.Make(1);
  const uint8_t fileOrder[4] = {0x30, 0x60, 0x90, 0xFF};  // B, G, R, A as data files hold them
  VertexC written{};
  written.SetColor(VuvColor{0x90, 0x60, 0x30, 0xFF});
  VuvRenderer::BeginFrame();
  pcVuvPrimitive* left = Quad(0, 0, 32, 64, 0.5f, fileOrder);
  pcVuvPrimitive* right = Quad(32, 0, 64, 64, 0.5f, written.color);
  Submit(left, opaque);
  Submit(right, opaque);
  VuvRenderer::pcFlush(63);
  EXPECT_EQ(Pixel(10, 10), (Rgba{0x90, 0x60, 0x30, 0xFF}));
  EXPECT_EQ(Pixel(50, 10), Pixel(10, 10));
  left->Release();
  right->Release();
  VuvRenderer::EndFrame();
  opaque->Release();
}

TEST_F(RenderPixels, DynamicLocksAppendThenRestartAfterEndFrame) {
  auto make = [] {
    return pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleList, kScreenFormat, 20, 6, 0, false);
  };
  auto fill = [](pcVuvPrimitive* prim, uint8_t value) {
    void* data = prim->BeginVertexData();
    ASSERT_NE(data, nullptr);
    std::memset(data, value, 6 * 20);
    prim->EndVertexData();
  };
  // A first frame grows the stride's dynamic pool to 12 vertices.
  pcVuvPrimitive* big = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleList, kScreenFormat, 20, 12, 0, false);
  big->Release();
  VuvRenderer::EndFrame();
  pcVuvPrimitive* first = make();
  pcVuvPrimitive* second = make();
  ASSERT_EQ(first->GetVertexBuffer(), second->GetVertexBuffer());  // one shared dynamic buffer
  fill(first, 0x11);
  fill(second, 0x22);
  EXPECT_EQ(first->GetStartVertex(), 0u);
  EXPECT_EQ(second->GetStartVertex(), 6u);
  // What the device holds: the second lock appended behind the first.
  const uint8_t* bytes = first->GetVertexBuffer()->GetDeviceBuffer()->GetData();
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[119], 0x11);
  EXPECT_EQ(bytes[120], 0x22);
  VuvRenderer::EndFrame();
  first->Release();
  second->Release();
  pcVuvPrimitive* next = make();
  fill(next, 0x33);
  EXPECT_EQ(next->GetStartVertex(), 0u);  // the first lock of the frame starts again
  EXPECT_EQ(bytes[0], 0x33);
  next->Release();
}

TEST_F(RenderPixels, SunLightsAQuadByItsAngle) {
  QuadKind kind("PixelSun");
  QuadShader* shader = kind.Make(1, true);
  LookAlongMinusZ();
  // The sun travels down and away at 60 degrees from the quad's normal: N . L = 0.5.
  VuvLight::_d3dSunLight = {};
  VuvLight::_d3dSunLight.Type = D3DLIGHT_DIRECTIONAL;
  VuvLight::_d3dSunLight.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  VuvLight::_d3dSunLight.Direction = {0.0f, -0.8660254f, -0.5f};
  VuvLightingState sunOnly = {};
  sunOnly.m_colorAmbient = {0, 0, 0, 255};
  sunOnly.m_fSunlightFactor = 1.0f;
  VuvRenderer::SetDynamicLightingState(sunOnly);
  VuvRenderer::BeginFrame();
  const uint8_t white[4] = {255, 255, 255, 255};
  pcVuvPrimitive* quad = WorldQuad(-20.0f, white);  // covers the middle half of the view
  Submit(quad, shader);
  VuvRenderer::pcFlush(63);
  ExpectGrey(Pixel(32, 32), 128, 2);
  EXPECT_EQ(Pixel(0, 0), (Rgba{0, 0, 0, 0}));  // outside the quad: the clear colour
  quad->Release();
  shader->Release();
  VuvRenderer::EndFrame();
}

// An omni light of the light system, chosen for the quad by its lighting state: the four
// corners lie at distance 20 from the light (radius 40), at 45 degrees to it, with the sun and
// the ambient off, so the device lights them with the light's colour times cos 45.
TEST_F(RenderPixels, OmniLightIsItsColourAtHalfItsRadius) {
  QuadKind kind("PixelOmni");
  QuadShader* shader = kind.Make(1, true);
  LookAlongMinusZ();
  VuvLight::InitSys();
  VuvLight::SetAmbientColor(VuvColor::BLACK);
  VuvLight::_fSunlightFactor = 0.0f;
  const float h = std::sqrt(200.0f);  // the corners are (+-10, +-10) off the quad's centre
  VuvOmniLight light(VekSphere(0.0f, 0.0f, -20.0f + h, 40.0f), VuvColor{255, 255, 255, 255});
  light.Activate();
  VuvLight::UpdateAllVisibility(&camera, 0);
  const VuvLightingState* state = VuvLight::GetLightingState(VekSphere(0, 0, -20, 10), 4, false, false);
  ASSERT_EQ(state->m_apLights[0], &light);
  EXPECT_EQ(state->m_fSunlightFactor, 0.0f);
  VuvRenderer::SetDynamicLightingState(*state);
  VuvRenderer::BeginFrame();
  const uint8_t white[4] = {255, 255, 255, 255};
  pcVuvPrimitive* quad = WorldQuad(-20.0f, white);
  Submit(quad, shader);
  VuvRenderer::pcFlush(63);
  ExpectGrey(Pixel(32, 32), 180, 2);  // 255 x 0.7071
  ExpectGrey(Pixel(20, 44), 180, 2);
  quad->Release();
  shader->Release();
  VuvRenderer::EndFrame();
  light.Deactivate();
  VuvLight::DeinitSys();
}

TEST_F(RenderPixels, FogAtAKnownDepth) {
  QuadKind kind("PixelFog");
  QuadShader* shader = kind.Make(1);
  LookAlongMinusZ();
  VuvRenderer::SetFogColor(VuvColor{255, 255, 255, 255});
  VuvRenderer::SetFogEnable(true);
  VuvRenderer::SetFogRange(0.0f, 20.0f);
  VuvRenderer::BeginFrame();
  const uint8_t black[4] = {0, 0, 0, 255};
  pcVuvPrimitive* quad = WorldQuad(-10.0f, black);  // half way into the fog
  Submit(quad, shader);
  VuvRenderer::pcFlush(63);
  ExpectGrey(Pixel(32, 32), 128, 2);
  VuvRenderer::SetFogEnable(false);
  quad->Release();
  shader->Release();
  VuvRenderer::EndFrame();
}

// The buffer slots are sized against the largest texture the device reports, not a fixed
// 2048: a back buffer 4096 wide gives slot 1 (powers of two, the capability file saying
// "never") the whole 4096 where the device takes it, and slot 0 keeps its cap of 512.
TEST_F(RenderPixels, BufferSlotsReachTheDevicesLargestTexture) {
  const uint32_t largest = VuvRenderer::pcGetDevice()->GetMaxTextureSize();
  if (largest < 4096) GTEST_SKIP() << "the device's textures reach " << largest << " only";
  TempFolder folder;
  {
    std::ofstream out(folder.File("device.def"), std::ios::binary | std::ios::trunc);
    out << "nonpow2textures:never\n";
  }
  vuv::detail::SetDeviceDefPath(folder.File("device.def").c_str());
  VuvRenderer::pcSetDisplayMode(4096, 64, 0, 0, true, false);
  VuvRenderer::Cleanup();
  VuvRenderer::Init();
  ASSERT_EQ(VuvRenderer::pcGetRenderCaps().nonpow2textures, 0u);
  const IDirect3DTexture9* slot1 = VuvRenderer::pcGetBuffer(1);
  const IDirect3DTexture9* slot0 = VuvRenderer::pcGetBuffer(0);
  ASSERT_NE(slot1, nullptr);
  ASSERT_NE(slot0, nullptr);
  EXPECT_EQ(slot1->GetLevel(0)->GetWidth(), 4096u);
  EXPECT_EQ(slot1->GetLevel(0)->GetHeight(), 64u);
  EXPECT_EQ(slot0->GetLevel(0)->GetWidth(), 512u);
  vuv::detail::SetDeviceDefPath(nullptr);
  VuvRenderer::pcSetDisplayMode(kSize, kSize, 0, 0, true, false);
  VuvRenderer::Cleanup();
  VuvRenderer::Init();
}

TEST_F(RenderPixels, QuadDrawnIntoBufferSlotAndCopiedBack) {
  QuadKind kind("PixelSlot");
  QuadShader* shader = kind.Make(1);
  IDirect3DTexture9* slot = VuvRenderer::pcGetBuffer(1);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->GetLevel(0)->GetWidth(), kSize);  // the back buffer's size
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  BXIDirect3DSurface* depth = device->GetDepthStencilSurface();
  VuvRenderer::BeginFrame();
  VuvRenderer::pcSetRenderTarget(slot, nullptr);
  EXPECT_EQ(VuvRenderer::pcGetMaxZDepth(), 16777215.0f);
  EXPECT_EQ(device->GetDepthStencilSurface(), nullptr);  // the buffer draws without depth
  VuvRenderer::pcClear(1, VuvColor{0, 0, 0, 255}, 1.0f, 0);
  const uint8_t blue[4] = {255, 0, 0, 255};
  pcVuvPrimitive* quad = Quad(0, 0, 32, 64, 0.5f, blue);
  Submit(quad, shader);
  VuvRenderer::pcFlush(63);
  VuvRenderer::pcSetRenderTarget(nullptr, depth);
  EXPECT_EQ(device->GetDepthStencilSurface(), depth);
  ASSERT_EQ(device->StretchRect(slot->GetLevel(0), nullptr, device->GetBackBufferSurface(), nullptr,
                                D3DTEXF_POINT),
            D3D_OK);
  EXPECT_EQ(Pixel(10, 10), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(50, 10), (Rgba{0, 0, 0, 255}));
  // A 16-bit depth surface has the 16-bit depth range.
  auto* d16 = BXNew<D3DDepthStencilSurface>(kSize, kSize, D3DFMT_D16, device);
  VuvRenderer::pcSetRenderTarget(nullptr, d16);
  EXPECT_EQ(VuvRenderer::pcGetMaxZDepth(), 65535.0f);
  VuvRenderer::pcSetRenderTarget(nullptr, depth);
  d16->Release();
  quad->Release();
  shader->Release();
  VuvRenderer::EndFrame();
}

// The driver is handed what was drawn at the end of each scene and before the colour target
// changes (glFlush), so that a rasteriser can fill one target while the next is drawn; a target
// set again unchanged, or a depth surface alone, hands nothing over.
TEST_F(RenderPixels, EachSceneAndEachTargetChangeHandTheDrawsToTheDriver) {
  QuadKind kind("PixelHandOff");
  QuadShader* shader = kind.Make(1);
  IDirect3DTexture9* slot = VuvRenderer::pcGetBuffer(1);
  ASSERT_NE(slot, nullptr);
  BXIDirect3DSurface* depth = VuvRenderer::pcGetDevice()->GetDepthStencilSurface();
  const uint8_t blue[4] = {255, 0, 0, 255};
  pcVuvPrimitive* quad = Quad(0, 0, 32, 64, 0.5f, blue);
  VuvRenderer::BeginFrame();
  BXGLCallCount count;
  const auto flushes = [&] { return count.Of<&BXGLFunctions::Flush>(); };
  VuvRenderer::BeginScene();
  Submit(quad, shader);
  EXPECT_EQ(flushes(), 0);
  VuvRenderer::EndScene();
  EXPECT_EQ(flushes(), 1);
  VuvRenderer::pcSetRenderTarget(slot, nullptr);
  EXPECT_EQ(flushes(), 2);
  VuvRenderer::pcSetRenderTarget(slot, nullptr);
  EXPECT_EQ(flushes(), 2);
  VuvRenderer::pcSetRenderTarget(nullptr, depth);
  EXPECT_EQ(flushes(), 3);
  VuvRenderer::pcSetRenderTarget(nullptr, nullptr);
  VuvRenderer::pcSetRenderTarget(nullptr, depth);
  EXPECT_EQ(flushes(), 3);
  VuvRenderer::pcFlush(63);
  EXPECT_EQ(Pixel(10, 10), (Rgba{0, 0, 255, 255}));  // the scene's quad, drawn as before
  quad->Release();
  shader->Release();
  VuvRenderer::EndFrame();
}

// The far scene draws into buffer 1 with a depth-stencil surface of its own: what list 0
// draws lands there on a cleared buffer, the back buffer keeps its pixels, and the targets
// and fog of the device layer come back.
TEST_F(RenderPixels, FarSceneDrawsIntoBufferOne) {
  struct Sky : Renderable {
    bool green = false;
    mutable IDirect3DTexture9* target = nullptr;
    mutable BXIDirect3DSurface* depth = nullptr;
    Sky() : Renderable(RENDERABLE_PHASE_FAR) {}
    void Render(uint32_t) const override {
      target = VuvRenderer::pcGetRenderTarget();
      depth = VuvRenderer::pcGetDepthTarget();
      if (green) VuvRenderer::pcClear(1, VuvColor{0, 255, 0, 255}, 1.0f, 0);
    }
  };
  SKRenderer::Init();
  VuvCamera far;
  far.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
  far.SetMatrix(gMatrixIdentity);
  SKRenderer::AddView({0.0f, 0.0f, 1.0f, 1.0f}, &far);
  Sky sky;
  sky.Activate(0);
  VuvRenderer::SetFogRange(5.0f, 50.0f);
  VuvRenderer::pcSetClearColor(VuvColor{10, 20, 30, 255});
  VuvRenderer::BeginFrame();
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  BXIDirect3DSurface* back = device->GetBackBufferSurface();
  BXIDirect3DSurface* depth = device->GetDepthStencilSurface();
  IDirect3DTexture9* slot = VuvRenderer::pcGetBuffer(1);
  ASSERT_EQ(device->StretchRect(back, nullptr, slot->GetLevel(0), nullptr, D3DTEXF_POINT), D3D_OK);
  for (bool green : {false, true}) {
    sky.green = green;
    SKRenderer::RenderFarScene(0);
    EXPECT_EQ(sky.target, slot);
    ASSERT_NE(sky.depth, nullptr);
    EXPECT_NE(sky.depth, depth);
    EXPECT_EQ(sky.depth->GetWidth(), slot->GetLevel(0)->GetWidth());
    EXPECT_EQ(sky.depth->GetFormat(), D3DFMT_D24S8);
    EXPECT_EQ(VuvRenderer::pcGetRenderTarget(), nullptr);
    EXPECT_EQ(VuvRenderer::pcGetDepthTarget(), depth);
    EXPECT_EQ(device->GetDepthStencilSurface(), depth);
    float start = 0.0f, end = 0.0f;
    VuvRenderer::GetFogRange(start, end);
    EXPECT_EQ(start, 5.0f);
    EXPECT_EQ(end, 50.0f);
    EXPECT_EQ(Pixel(10, 10), (Rgba{10, 20, 30, 255}));  // the back buffer untouched
    ASSERT_EQ(device->StretchRect(slot->GetLevel(0), nullptr, back, nullptr, D3DTEXF_POINT), D3D_OK);
    // Cleared to black by the pass, then what list 0 drew.
    EXPECT_EQ(Pixel(10, 10), green ? (Rgba{0, 255, 0, 255}) : (Rgba{0, 0, 0, 255})) << green;
    VuvRenderer::pcClear(1, VuvColor{10, 20, 30, 255}, 1.0f, 0);
  }
  VuvRenderer::EndFrame();
  sky.Deactivate();
  SKRenderer::Cleanup();
}

// A reflection drawn into the shared target: a floor mirror on the left half of the view
// marks stencil id 1 in the registration pass; an object standing on the floor, green below and
// red above, appears mirrored (green nearer the horizon, red below it) at the place the view
// sees the floor, only where the id is, with the back buffer's orientation; an object under
// the floor is cut away by the clip plane.
TEST_F(RenderPixels, ReflectionAppearsMirroredWhereTheIdIs) {
  struct Mirror : Renderable {
    pcVuvPrimitive* floor = nullptr;
    pcVuvShader* mark = nullptr;
    Mirror() : Renderable(RENDERABLE_PHASE_NEAR) {}
    bool HasReflection() const override { return true; }
    bool IsReflected() const override { return false; }
    void Render(uint32_t flags) const override {
      if (flags != SKRenderer::kRenderRegisterReflections) return;
      const uint32_t id = SKRenderer::RegisterReflection(const_cast<Mirror*>(this), VekVector4(0, 1, 0, 0), 0);
      ASSERT_EQ(id, 1u);  // the marking kind writes 1
      SKRenderer::AddReflectionObject(uint8_t(id), VekBox(-50, 0, -100, 0, 0, -1), true);
      Submit(floor, mark);
    }
  };
  struct Standing : Renderable {
    std::vector<pcVuvPrimitive*> parts;
    pcVuvShader* shader = nullptr;
    mutable uint32_t seen = 0;
    Standing() : Renderable(RENDERABLE_PHASE_NEAR) {}
    void Render(uint32_t flags) const override {
      seen |= flags;
      for (pcVuvPrimitive* p : parts) Submit(p, shader);
    }
  };
  StateKind markKind(VekHash("ReflectionMark").Get(), &StateShader::MarkStencil);
  QuadKind kind("PixelReflected");
  SKRenderer::Init();
  camera.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
  VekMatrix eye = gMatrixIdentity;
  eye.SetTranslation({0, 2, 0});
  camera.SetMatrix(eye);
  VuvRenderer::SetCamera(&camera);
  VuvRenderer::pcSetClearColor(VuvColor{10, 20, 30, 255});
  VuvRenderer::BeginFrame();
  const uint8_t white[4] = {255, 255, 255, 255}, green[4] = {0, 255, 0, 255}, red[4] = {0, 0, 255, 255},
                blue[4] = {255, 0, 0, 255};
  auto upright = [](float y0, float y1, const uint8_t bgra[4]) {
    return WorldStrip({{{-5, y1, -10}, {5, y1, -10}, {-5, y0, -10}, {5, y0, -10}}}, {0, 0, 1}, bgra);
  };
  Mirror mirror;
  mirror.floor = WorldStrip({{{-50, 0, -1}, {0, 0, -1}, {-50, 0, -100}, {0, 0, -100}}}, {0, 1, 0}, white);
  mirror.mark = pcVuvShader::Create(VekHash("ReflectionMark").Get(), kWorldFormat, nullptr, 0, 0, VuvColor::WHITE,
                                    VuvColor::BLACK);
  Standing object;
  object.shader = kind.Make(1);
  object.parts = {upright(0, 2, green), upright(2, 4, red), upright(-1.5f, -0.5f, blue)};
  mirror.Activate(0);
  object.Activate(0);
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  BXIDirect3DSurface* depth = device->GetDepthStencilSurface();

  SKRenderer::RenderReflections();
  EXPECT_EQ(object.seen, SKRenderer::kRenderInReflection);
  EXPECT_EQ(VuvRenderer::pcGetRenderTarget(), nullptr);
  EXPECT_EQ(VuvRenderer::pcGetDepthTarget(), depth);
  EXPECT_EQ(VuvRenderer::GetCamera(), &camera);
  EXPECT_FALSE(VuvRenderer::pcGetUserNearClipPlaneEnable());
  EXPECT_EQ(VuvRenderer::pcGetFrontFace(), pcVuvFront_CCW);
  VuvTexture* target = SKRenderer::pcGetReflectionTexture();
  ASSERT_NE(target, nullptr);
  auto* texture = static_cast<IDirect3DTexture9*>(target->GetDeviceTexture());
  ASSERT_NE(texture, nullptr);
  const BXIDirect3DSurface* level = texture->GetLevel(0);
  ASSERT_EQ(level->GetWidth(), 512u);
  auto at = [&](int x, int y) { return D3DDeviceFixture::ReadPixel(level, x, y); };
  // The object's mirror image spans columns 128 to 384; rows 154 to 179 (green, the half
  // nearer the floor) and 179 to 205 (red). The floor, and so the id, lies left of column 256.
  EXPECT_EQ(D3DDeviceFixture::ReadStencil(level, 192, 200), 1);
  EXPECT_EQ(D3DDeviceFixture::ReadStencil(level, 320, 200), 0);
  EXPECT_EQ(at(192, 166), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(at(192, 192), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(at(320, 166), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(at(320, 192), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(at(192, 140), (Rgba{0, 0, 0, 0}));  // the sunken object would be here, blue
  EXPECT_EQ(at(192, 60), (Rgba{0, 0, 0, 0}));   // above the horizon: no floor
  EXPECT_EQ(Pixel(32, 48), (Rgba{10, 20, 30, 255}));  // the back buffer untouched
  VuvRenderer::EndFrame();
  mirror.Deactivate();
  object.Deactivate();
  for (pcVuvPrimitive* p : object.parts) p->Release();
  mirror.floor->Release();
  mirror.mark->Release();
  object.shader->Release();
  SKRenderer::Cleanup();
  VuvRenderer::SetCamera(nullptr);
}

TEST_F(RenderPixels, ViewReachesTheDeviceUnchanged) {
  const VekMatrix view(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1);
  VuvRenderer::pcSetTransform(2, view);
  BXMatrix44 seen{};
  ASSERT_EQ(VuvRenderer::pcGetDevice()->GetTransform(2, &seen), D3D_OK);
  EXPECT_EQ(VekMatrix(&seen)(3, 2), 12.0f);
  EXPECT_EQ(VuvRenderer::pcGetView()(3, 2), -12.0f);
}
