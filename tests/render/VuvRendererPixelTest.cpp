// The device layer drawing on the test's own X server: a 64x64 back buffer set through
// pcSetDisplayMode and Init, quads submitted through pcRenderPrimitive and drawn by pcFlush.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "RecordingShader.h"
#include "port/BXWindow.h"
#include "port/d3d/BXD3DStates.h"
#include "port/d3d/BXIDirect3DVertexBuffer.h"
#include "port/d3d/D3DDeviceFixture.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/pcVuvVertexFormat.h"

namespace {

// Pre-transformed position (pixels, depth, rhw) and a colour in the device's byte order.
struct ScreenVertex {
  float x, y, z, rhw;
  uint8_t colour[4];  // B, G, R, A
};
constexpr uint32_t kScreenFormat = 0x83;  // position kind 3, RVF_COLOR
static_assert(sizeof(ScreenVertex) == 20);

// A kind that draws its primitive unlit with the vertex colour; transparent objects blend
// by their alpha and write no depth.
class QuadShader : public RecordingShader {
 public:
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
    if (phase == 8) {
      VuvRenderer::pcSetRenderState(D3DRS_ALPHABLENDENABLE, 1);
      VuvRenderer::pcSetRenderState(D3DRS_SRCBLEND, 5);   // SRCALPHA
      VuvRenderer::pcSetRenderState(D3DRS_DESTBLEND, 6);  // INVSRCALPHA
      VuvRenderer::pcSetRenderState(14, 0);               // ZWRITEENABLE
    }
  }
  void End(uint32_t, uint32_t) const {}
  void Draw(const RenderItem* item, uint32_t) const {
    // The item draw switches lighting on for every item; these quads are unlit.
    VuvRenderer::pcSetRenderState(D3DRS_LIGHTING, 0);
    VuvRenderer::pcLoadFormat(pcVuvVertexFormat::Create(kScreenFormat, kScreenFormat));
    item->m_pPrim->Draw();
  }
};

class QuadKind {
 public:
  explicit QuadKind(const char* name) : mHash(VekHash(name).Get()), mFactory(mHash, &mDef) {
    pcVuvShader::_Register(mHash, &mFactory);
    mFactory.AddRef();
    mDef.AddState({0});
  }
  ~QuadKind() { pcVuvShader::_Unregister(mHash); }
  QuadShader* Make(uint32_t phase) {
    auto* shader = static_cast<QuadShader*>(
        pcVuvShader::Create(mHash, kScreenFormat, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK));
    shader->phase = phase;
    return shader;
  }

 private:
  uint32_t mHash;
  pcVuvShaderDef mDef;
  QuadShader mFactory;
};

class RenderPixels : public ::testing::Test {
 protected:
  static constexpr uint32_t kSize = 64;

  void SetUp() override {
    if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
    ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
    window = std::make_unique<BXWindow>(800, 600, true);
    VuvRenderer::pcSetMainWindow(window.get(), true);
    VuvRenderer::InitStatic();
    ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
    VuvRenderer::pcSetDisplayMode(kSize, kSize, 0, 0, true, false);
    VuvRenderer::Init();
  }
  void TearDown() override {
    if (!window) return;
    VuvRenderer::Cleanup();
    VuvRenderer::pcSetMainWindow(nullptr, true);
    window.reset();
  }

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

  static void Submit(pcVuvPrimitive* prim, pcVuvShader* shader) {
    VuvRenderer::pcRenderPrimitive(prim, shader, gMatrixIdentity, VuvColor::WHITE,
                                   RENDERITEM_STATICMATRIX, nullptr, 0, nullptr);
  }

  static Rgba Pixel(int x, int y) {
    return D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), x, y);
  }

  std::unique_ptr<BXWindow> window;
};

}  // namespace

TEST_F(RenderPixels, BeginFrameClearsToTheClearColour) {
  VuvRenderer::pcSetClearColor(VuvColor{10, 200, 30, 255});
  VuvRenderer::BeginFrame();
  EXPECT_EQ(Pixel(0, 0), (Rgba{10, 200, 30, 255}));
  EXPECT_EQ(Pixel(63, 63), (Rgba{10, 200, 30, 255}));
  EXPECT_EQ(VuvRenderer::GetFrameNumber(), 1u);
  VuvRenderer::EndFrame();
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
