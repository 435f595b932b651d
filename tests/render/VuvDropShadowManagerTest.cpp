// Drop shadows: the quad laid along the ground and stretched from the light, its fading with
// the view angle, the frame's limit, the strip it is drawn as, and its pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "RendererWindowFixture.h"
#include "StateShader.h"
#include "core/VekMatrix.h"
#include "port/d3d/BXD3DStates.h"
#include "render/VuvCamera.h"
#include "render/VuvDropShadowManager.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"

namespace {

const VekVector3 kUp(0, 1, 0);

// A camera at a position looking at the origin's area (only its position and Z axis matter).
class DropShadows : public ::testing::Test {
 protected:
  void SetUp() override { Place({0, 10, 0}); }
  void TearDown() override { VuvRenderer::SetCamera(nullptr); }
  void Place(const VekVector3& eye) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(eye);
    camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
    camera.SetMatrix(m);
    VuvRenderer::SetCamera(&camera);
  }
  static float Len(const VekVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

  VuvCamera camera;
  DropShadowRenderable shadows;
};

}  // namespace

TEST_F(DropShadows, StretchAndOpacity) {
  struct Case {
    const char* what;
    VekVector3 eye;
    VekVector3 light;
    float length;  // |corner 2 - corner 1|: (end - start) x stretch x 1.6
    int alpha;     // -1: dropped
  };
  const float fade = 0.1f;  // cosine in the fade band: half the opacity left
  const Case cases[] = {
      {"grazing light stretches by exactly 2", {0, 10, 0}, VekVector3(1, -0.1f, 0), 3.2f, 127},
      {"steep light stretches by its slope", {0, 10, 0}, VekVector3(1, -2, 0), 0.8f, 127},
      {"light along the normal lies unstretched", {0, 10, 0}, VekVector3(0, -1, 0), 1.6f, 127},
      {"camera in the fade band", {std::sqrt(1 - fade * fade) * 10, fade * 10, 0}, VekVector3(1, -2, 0), 0.8f, 63},
      {"ground seen edge on", {10, 0.5f, 0}, VekVector3(1, -2, 0), 0, -1},
  };
  for (const Case& c : cases) {
    DropShadowRenderable s;
    Place(c.eye);
    s.AddShadow(0, {0, 0, 0}, kUp, c.light, 0.0f, 1.0f, 1.0f, 0.5f);
    if (c.alpha < 0) {
      EXPECT_EQ(s.GetCount(), 0) << c.what;
      continue;
    }
    ASSERT_EQ(s.GetCount(), 1) << c.what;
    const DropShadowRenderable::Shadow& r = s.GetShadow(0);
    EXPECT_NEAR(Len(r.corners[2] - r.corners[1]), c.length, 1e-4f) << c.what;
    EXPECT_NEAR(Len(r.corners[1] - r.corners[0]), 1.6f, 1e-4f) << c.what;  // width x 1.6
    EXPECT_NEAR(r.colour.a, c.alpha, 1) << c.what;
    EXPECT_EQ(r.colour.r, 0);
  }
}

TEST_F(DropShadows, ThirtyThirdOverwritesTheLast) {
  for (int i = 0; i < 33; ++i) {
    shadows.AddShadow(0, {float(i), 0, 0}, kUp, VekVector3(0, -1, 0), 0.0f, 1.0f, 1.0f, 1.0f);
  }
  EXPECT_EQ(shadows.GetCount(), 32);
  // The last record holds the shadow at x 32, two units on from the one at x 30.
  EXPECT_NEAR(shadows.GetShadow(31).corners[0].x - shadows.GetShadow(30).corners[0].x, 2.0f, 1e-4f);
}

TEST_F(DropShadows, StripWithDegenerateJoins) {
  shadows.AddShadow(0, {0, 0, 0}, kUp, VekVector3(0, -1, 0), 0.0f, 1.0f, 1.0f, 1.0f);
  shadows.AddShadow(0, {5, 0, 0}, kUp, VekVector3(0, -1, 0), 0.0f, 1.0f, 1.0f, 1.0f);
  for (bool compressed : {false, true}) {
    const size_t stride = compressed ? 20 : 24;
    std::vector<uint8_t> v(8 * stride);
    std::vector<uint16_t> idx(10, 0xFFFF);
    shadows.WriteStrip(v.data(), idx.data(), compressed, 0.5f);
    EXPECT_EQ(idx, (std::vector<uint16_t>{0, 1, 3, 2, 2, 4, 4, 5, 7, 6}));
    EXPECT_EQ(v[12 + 3], 127);  // alpha 255 x the light share 0.5
    if (compressed) {
      uint16_t uv[8];
      for (int k = 0; k < 4; ++k) std::memcpy(&uv[2 * k], &v[k * stride + 16], 4);
      EXPECT_EQ(std::vector<uint16_t>(uv, uv + 8), (std::vector<uint16_t>{1638, 2048, 409, 2048, 409, 0, 1638, 0}));
    } else {
      float u, t;
      std::memcpy(&u, &v[stride + 16], 4);
      std::memcpy(&t, &v[stride + 20], 4);
      EXPECT_FLOAT_EQ(u, 0.2f);
      EXPECT_FLOAT_EQ(t, 1.0f);
    }
  }
}

namespace {

// The test's "Particle" kind: the vertex colour blended by its alpha over what is there.
void BlendStates() {
  StateShader::Blend(5, 6);  // SRCALPHA, INVSRCALPHA
  StateShader::ColourFrom(D3DTA_DIFFUSE);
}

class DropShadowPixels : public RendererWindowFixture {};

}  // namespace

TEST_F(DropShadowPixels, GroundUnderTheShadowDarkensByItsOpacity) {
  if (!RendererUp()) return;
  StateKind kind(VuvDropShadowManager::kuiShader, &BlendStates);
  const VuvColor sun = VuvLight::_colorSunlight, ambient = VuvLight::_colorAmbient;
  VuvLight::_colorSunlight = VuvColor{255, 255, 255, 255};
  VuvLight::_colorAmbient = VuvColor{0, 0, 0, 255};  // all light from the sun: full opacity
  const RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
  RenderOptionsT shadowsOn = options;
  shadowsOn.values[5] = 1;  // drop shadows only: no stencil shadows
  VuvRenderer::pcSetRenderOptions(shadowsOn);

  // Looking straight down on the ground from 10 units up.
  VuvCamera camera;
  camera.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
  VekMatrix down = gMatrixIdentity;
  down.SetXAxis(VekVector3(1, 0, 0));
  down.SetYAxis(VekVector3(0, 0, -1));
  down.SetZAxis(VekVector3(0, 1, 0));
  down.SetTranslation(VekVector3(0, 10, 0));
  camera.SetMatrix(down);
  VuvRenderer::pcSetClearColor(VuvColor{200, 200, 200, 255});
  VuvRenderer::BeginFrame();
  VuvRenderer::SetCamera(&camera);
  VuvDropShadowManager::Init();
  VuvDropShadowManager::AddShadow(VekHash("shadow").Get(), {0, 0, 0}, kUp, VekVector3(0, -1, 0), -1.0f, 1.0f,
                                  2.0f, 0.5f);
  VuvDropShadowManager::Render(0);
  VuvRenderer::pcFlush(63);
  const Rgba under = Pixel(32, 32);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(under[c], 100, 1) << c;
  EXPECT_EQ(Pixel(3, 3), (Rgba{200, 200, 200, 255}));
  EXPECT_EQ(VuvDropShadowManager::_Instance->GetCount(), 0);
  VuvDropShadowManager::Cleanup();
  VuvRenderer::EndFrame();
  VuvLight::_colorSunlight = sun;
  VuvLight::_colorAmbient = ambient;
  VuvRenderer::pcSetRenderOptions(options);
}
