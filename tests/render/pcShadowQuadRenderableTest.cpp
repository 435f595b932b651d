// The shadow quad on the test's X server: with a test "ShadowQuad" kind that sets the states
// the quad relies on, the pixels whose stencil value is not 0 keep 195/255 of their colour.

#include "render/pcShadowQuadRenderable.h"

#include <gtest/gtest.h>

#include <cstring>

#include "RendererWindowFixture.h"
#include "StateShader.h"
#include "core/VekMatrix.h"
#include "port/d3d/BXD3DStates.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvStencilShadow.h"

namespace {

// Identity view and projection: positions are the screen's -1..1.
void ScreenSpace() {
  VuvRenderer::pcSetTransform(D3DTS_VIEW, gMatrixIdentity);
  VuvRenderer::pcSetTransform(D3DTS_PROJECTION, gMatrixIdentity);
}

// "ShadowQuad": stencil not-equal 0, black at alpha 60 blended over, red, green, blue only.
void ShadowQuadStates() {
  VuvRenderer::pcSetRenderState(D3DRS_STENCILENABLE, 1);
  VuvRenderer::pcSetRenderState(D3DRS_STENCILFUNC, 6);  // NOTEQUAL
  VuvRenderer::pcSetRenderState(D3DRS_STENCILREF, 0);
  VuvRenderer::pcSetRenderState(D3DRS_STENCILMASK, 255);
  StateShader::Blend(5, 6);  // SRCALPHA, INVSRCALPHA
  VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, 7);
  VuvRenderer::pcSetRenderState(D3DRS_TEXTUREFACTOR, 0x3C000000);
  StateShader::ColourFrom(D3DTA_TFACTOR);
  ScreenSpace();
}

// A marker writing stencil 1 and no colour.
void StencilMarkStates() {
  VuvRenderer::pcSetRenderState(D3DRS_STENCILENABLE, 1);
  VuvRenderer::pcSetRenderState(D3DRS_STENCILFUNC, 8);  // ALWAYS
  VuvRenderer::pcSetRenderState(D3DRS_STENCILPASS, 3);  // REPLACE
  VuvRenderer::pcSetRenderState(D3DRS_STENCILREF, 1);
  VuvRenderer::pcSetRenderState(D3DRS_STENCILWRITEMASK, 255);
  VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, 0);
  ScreenSpace();
}

class ShadowQuadPixels : public RendererWindowFixture {};

}  // namespace

TEST_F(ShadowQuadPixels, MarkedStencilKeeps195Of255) {
  if (!RendererUp()) return;
  {
    StateKind shadowKind(pcShadowQuadRenderable::kuiShadowQuadShader, &ShadowQuadStates);
    const uint32_t markHash = VekHash("StencilMark").Get();
    StateKind markKind(markHash, &StencilMarkStates);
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
}
