// The shadow quad on the test's X server: with a test "ShadowQuad" kind that sets the states
// the quad relies on, the pixels whose stencil value is not 0 keep 195/255 of their colour.

#include "render/pcShadowQuadRenderable.h"

#include <gtest/gtest.h>

#include <cstring>

#include "RecordingShader.h"
#include "RendererWindowFixture.h"
#include "core/VekMatrix.h"
#include "port/d3d/BXD3DStates.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvStencilShadow.h"
#include "render/pcVuvVertexFormat.h"

namespace {

// Draws the item's primitive with states a test gives in Begin.
class StateShader : public RecordingShader {
 public:
  using Setup = void (*)();
  Setup setup = nullptr;
  StateShader(uint32_t hash, pcVuvShaderDef* def) : RecordingShader(hash, def) {
    _BindPipeline(static_cast<GetStateFunc>(&StateShader::State), static_cast<BeginEndFunc>(&StateShader::Begin),
                  static_cast<BeginEndFunc>(&StateShader::End), static_cast<RenderFunc>(&StateShader::Draw));
  }
  pcVuvShader* _Create(uint32_t, const uint32_t*, uint32_t, uint32_t, const VuvColor&,
                       const VuvColor&) const override {
    auto* s = new StateShader(GetRenderTypeHash(), GetShaderDef());
    s->setup = setup;
    return s;
  }

 private:
  uint32_t State(const RenderItem*) const { return 0; }
  void Begin(uint32_t, uint32_t) const {
    VuvRenderer::pcSetCullMode(pcVuvCull_None);
    VuvRenderer::pcSetRenderState(D3DRS_ZENABLE, 0);
    VuvRenderer::pcSetRenderState(D3DRS_ZWRITEENABLE, 0);
    VuvRenderer::pcSetRenderState(D3DRS_FOGENABLE, 0);
    VuvRenderer::pcSetRenderState(D3DRS_ALPHATESTENABLE, 0);
    setup();
  }
  void End(uint32_t, uint32_t) const {}
  void Draw(const RenderItem* item, uint32_t) const {
    VuvRenderer::pcSetRenderState(D3DRS_LIGHTING, 0);
    VuvRenderer::pcSetTransform(D3DTS_VIEW, gMatrixIdentity);
    VuvRenderer::pcSetTransform(D3DTS_PROJECTION, gMatrixIdentity);
    VuvRenderer::pcSetTransform(D3DTS_WORLD, gMatrixIdentity);
    const uint32_t format = item->m_pPrim->GetFormatFlags();
    VuvRenderer::pcLoadFormat(pcVuvVertexFormat::Create(format, format));
    item->m_pPrim->Draw();
  }
};

// "ShadowQuad": stencil not-equal 0, black at alpha 60 blended over, red, green, blue only.
void ShadowQuadStates() {
  VuvRenderer::pcSetRenderState(D3DRS_STENCILENABLE, 1);
  VuvRenderer::pcSetRenderState(D3DRS_STENCILFUNC, 6);  // NOTEQUAL
  VuvRenderer::pcSetRenderState(D3DRS_STENCILREF, 0);
  VuvRenderer::pcSetRenderState(D3DRS_STENCILMASK, 255);
  VuvRenderer::pcSetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  VuvRenderer::pcSetRenderState(D3DRS_SRCBLEND, 5);   // SRCALPHA
  VuvRenderer::pcSetRenderState(D3DRS_DESTBLEND, 6);  // INVSRCALPHA
  VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, 7);
  VuvRenderer::pcSetRenderState(D3DRS_TEXTUREFACTOR, 0x3C000000);
  VuvRenderer::pcSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  VuvRenderer::pcSetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  VuvRenderer::pcSetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  VuvRenderer::pcSetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
}

// A marker writing stencil 1 and no colour.
void StencilMarkStates() {
  VuvRenderer::pcSetRenderState(D3DRS_STENCILENABLE, 1);
  VuvRenderer::pcSetRenderState(D3DRS_STENCILFUNC, 8);  // ALWAYS
  VuvRenderer::pcSetRenderState(D3DRS_STENCILPASS, 3);  // REPLACE
  VuvRenderer::pcSetRenderState(D3DRS_STENCILREF, 1);
  VuvRenderer::pcSetRenderState(D3DRS_STENCILWRITEMASK, 255);
  VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, 0);
}

class Kind {
 public:
  Kind(uint32_t hash, StateShader::Setup setup) : mHash(hash), mFactory(hash, &mDef) {
    mFactory.setup = setup;
    pcVuvShader::_Unregister(hash);
    pcVuvShader::_Register(hash, &mFactory);
    mFactory.AddRef();
    mDef.AddState({0});
  }

 private:
  uint32_t mHash;
  pcVuvShaderDef mDef;
  StateShader mFactory;
};

class ShadowQuadPixels : public RendererWindowFixture {};

}  // namespace

TEST_F(ShadowQuadPixels, MarkedStencilKeeps195Of255) {
  if (!RendererUp()) return;
  const pcVuvShader::Registry saved = pcVuvShader::SaveRegistry();
  {
    Kind shadowKind(pcShadowQuadRenderable::kuiShadowQuadShader, &ShadowQuadStates);
    const uint32_t markHash = VekHash("StencilMark").Get();
    Kind markKind(markHash, &StencilMarkStates);
    const RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
    RenderOptionsT stencil = options;
    stencil.values[5] = 2;  // stencil shadows on
    VuvRenderer::pcSetRenderOptions(stencil);

    pcShadowQuadRenderable quad;
    quad.Init();
    VuvRenderer::pcSetClearColor(VuvColor{200, 100, 50, 255});
    VuvRenderer::BeginFrame();
    // The left half of the view marked in the stencil, as shadow volumes would.
    pcVuvPrimitive* left = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 2, 12, 4, 0, false);
    const float corners[12] = {-1, -1, 0.5f, 0, -1, 0.5f, -1, 1, 0.5f, 0, 1, 0.5f};
    std::memcpy(left->BeginVertexData(), corners, sizeof corners);
    left->EndVertexData();
    pcVuvShader* mark = pcVuvShader::Create(markHash, 2, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
    VuvRenderer::pcRenderPrimitive(left, mark, gMatrixIdentity, VuvColor::WHITE, 0x200, nullptr, 0, nullptr, false);
    quad.Render(0);
    VuvRenderer::pcFlush(63);
    const Rgba shadowed = Pixel(10, 32);
    EXPECT_NEAR(shadowed[0], 153, 1);
    EXPECT_NEAR(shadowed[1], 76, 1);
    EXPECT_NEAR(shadowed[2], 38, 1);
    EXPECT_EQ(Pixel(50, 32), (Rgba{200, 100, 50, 255}));
    VuvRenderer::EndFrame();
    left->Release();
    mark->Release();
    quad.Cleanup();
    VuvRenderer::pcSetRenderOptions(options);
  }
  pcVuvShader::RestoreRegistry(saved);
}
