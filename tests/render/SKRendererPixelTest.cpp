// The front end's screen copies on the test's own X server: a split screen's views each copy
// their own pixels, whichever half of the screen they hold.

#include "render/SKRenderer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "RendererWindowFixture.h"
#include "StateShader.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"

namespace {

// The item's colour over the whole view: positions are the view's -1..1.
void FlatViewStates() {
  StateShader::ColourFrom(D3DTA_TFACTOR);
  VuvRenderer::pcSetTransform(D3DTS_VIEW, gMatrixIdentity);
  VuvRenderer::pcSetTransform(D3DTS_PROJECTION, gMatrixIdentity);
}

void FillView(pcVuvShader* shader, const VuvColor& colour) {
  pcVuvPrimitive* quad = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 2, 12, 4, 0, false);
  const float corners[12] = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f};
  std::memcpy(quad->BeginVertexData(), corners, sizeof corners);
  quad->EndVertexData();
  VuvRenderer::pcRenderPrimitive(quad, shader, gMatrixIdentity, colour, 0x200, nullptr, 0, nullptr, false);
  quad->Release();
}

using ScreenCopyPixels = RendererWindowFixture;

}  // namespace

// Two views share the screen, one above the other, as two players' do; each is drawn in its
// own colour where its rectangle lies. A copy made while a view is current (the refraction
// buffer's, the mask's) holds that view, not the other one.
TEST_F(ScreenCopyPixels, EachSplitViewCopiesItsOwnPixels) {
  if (!RendererUp()) return;
  const uint32_t hash = VekHash("FlatView").Get();
  StateKind kind(hash, &FlatViewStates, true);
  pcVuvShader* shader = pcVuvShader::Create(hash, 2, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
  IDirect3DTexture9* copy = VuvRenderer::pcGetBuffer(1);
  ASSERT_NE(copy, nullptr);
  struct View {
    VuvRenderer::VuvViewport viewport;
    VuvColor colour;
    Rgba seen;
  };
  const View views[2] = {{{0.0f, 0.0f, 1.0f, 0.5f}, VuvColor{255, 0, 0, 255}, Rgba{255, 0, 0, 255}},
                         {{0.0f, 0.5f, 1.0f, 0.5f}, VuvColor{0, 255, 0, 255}, Rgba{0, 255, 0, 255}}};
  VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 255});
  VuvRenderer::BeginFrame();
  for (const View& v : views) {
    VuvRenderer::pcSetViewport(v.viewport);
    FillView(shader, v.colour);
  }
  VuvRenderer::pcFlush(63);
  // Each view lies where its rectangle says, measured from the screen's top: the first one
  // (a split screen's first player) in the upper half.
  for (int y : {0, 16, 31}) EXPECT_EQ(Pixel(32, y), views[0].seen) << "row " << y;
  for (int y : {32, 48, 63}) EXPECT_EQ(Pixel(32, y), views[1].seen) << "row " << y;
  for (const View& v : views) {
    SCOPED_TRACE(::testing::Message() << "the view at y " << v.viewport.y);
    VuvRenderer::pcSetViewport(v.viewport);
    SKRenderer::pcCopyViewport(copy, nullptr);
    const BXIDirect3DSurface* level = copy->GetLevel(0);
    for (int y : {0, 31, 32, 63}) {
      EXPECT_EQ(D3DDeviceFixture::ReadPixel(level, 32, y), v.seen) << "row " << y;
    }
  }
  VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
  VuvRenderer::EndFrame();
  shader->Release();
}
