// A shield drawn on the test's own X server through its class mesh and the real shield shader on
// the fixed-function path: the sphere turns its axis to the camera and its vertex alpha rises
// from the pole to the equator, so over a black frame its rim glows and its middle stays dim.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "EffectChunkFile.h"
#include "core/Thread.h"
#include "effects/EffectKeys.h"
#include "effects/ShieldEffect.h"
#include "tests/render/LitShaderFixture.h"

namespace shield_pixel_test {

using namespace lit_test;

constexpr uint32_t kRadius = 0x0dba4cb3;

class ShieldPixels : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RemakeDeviceObjects(true);
    ShieldEffectManager::Create();
    // A white sun from over the camera's shoulder, as a level gives it (the shader lights the
    // shield with the sun).
    mSavedSun = VuvLight::_d3dSunLight;
    D3DLIGHT9 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    sun.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
    sun.Direction = {0.0f, -0.6f, -0.8f};
    VuvLight::_d3dSunLight = sun;
  }
  void TearDown() override {
    if (ShieldEffectManager::s_pInstance != nullptr) {
      Thread::Reset();
      ShieldEffectManager::s_pInstance->Cleanup();
      for (int slot = 0; slot < SKEffect::kClassSlots; ++slot) {
        if (SKEffect::s_EffectClasses.KeyAt(slot) != 0) {
          delete static_cast<SKEffectClass*>(SKEffect::s_EffectClasses.ValueAt(slot));
        }
      }
      SKEffect::s_EffectClasses.Clear();
      ShieldEffectManager::Destroy();
      VuvLight::_d3dSunLight = mSavedSun;
    }
    LitShaderDraws::TearDown();
  }
  // Brightness of a pixel: the sum of its colour channels.
  static int Brightness(int x, int y) {
    const Rgba p = Pixel(x, y);
    return int(p[0]) + int(p[1]) + int(p[2]);
  }
  D3DLIGHT9 mSavedSun{};
};

// A sphere of radius 2 m, 4 m ahead of the camera and fully grown, drawn over black: its
// equator lies about 17 pixels of the 64 from the frame's centre. Near its outline (the equator,
// seen edge on) the additive glow is much brighter than at its middle (the pole facing the
// camera, alpha 0, where only the sun's glint adds), and the frame's corners stay black.
TEST_F(ShieldPixels, OnTheFixedPathTheRimIsMoreOpaqueThanTheMiddle) {
  ASSERT_EQ(VuvRenderer::pcGetRenderCaps().pipeline, 0u);
  ReadEffectChunk("shields", [](EffectWriter& fx) {
    fx.BeginClass(effect_keys::kShield, "bubble");
    fx.Item(effect_keys::kColor, {255.0f, 255.0f, 255.0f, 255.0f});
    fx.Item(kRadius, {2.0f});
    fx.EndScope();
  });
  auto* c = static_cast<ShieldEffectClass*>(SKEffect::FindEffectClass(VekHash("bubble").Get()));
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->GetMesh(), nullptr);
  auto* shield = static_cast<ShieldEffect*>(c->BuildEffect());
  ASSERT_NE(shield, nullptr);
  VekMatrix at = gMatrixIdentity;
  at.SetTranslation(VekVector3(0.0f, 0.0f, -4.0f));
  shield->AttachEffectToMatrix(at, false);
  shield->ActivateEffect();
  Thread::UpdateAll(5.0f, true, true);  // past the appear overshoot: scale 1
  ASSERT_FLOAT_EQ(shield->GetScale(), 1.0f);

  ClearFrame(VuvColor{0, 0, 0, 255});
  draws.clear();
  VuvRenderer::BeginScene();
  shield->Render(0, 1.0f, 0);
  VuvRenderer::pcFlush(0x1F);
  ASSERT_FALSE(draws.empty());

  // The equator's radius in pixels: 2 m at 4 m, under the camera's 1.5 radians across.
  const float rim = 32.0f * (2.0f / 4.0f) / std::tan(0.75f);
  int brightestRim = 0;
  for (int a = 0; a < 16; ++a) {
    const float angle = float(a) * 0.39269909f;
    for (float f : {0.8f, 0.85f, 0.9f, 0.95f}) {
      const int x = 32 + int(std::lround(std::cos(angle) * rim * f));
      const int y = 32 + int(std::lround(std::sin(angle) * rim * f));
      brightestRim = std::max(brightestRim, Brightness(x, y));
    }
  }
  int middle = 0;
  for (int y = 31; y <= 33; ++y) {
    for (int x = 31; x <= 33; ++x) middle = std::max(middle, Brightness(x, y));
  }
  EXPECT_GT(brightestRim, 150) << "no glow near the outline (radius " << rim << " px)";
  EXPECT_GT(brightestRim, middle + 100) << "rim " << brightestRim << ", middle " << middle;
  for (auto [x, y] : {std::pair{1, 1}, std::pair{62, 1}, std::pair{1, 62}, std::pair{62, 62}}) {
    EXPECT_EQ(Brightness(x, y), 0) << x << "," << y;
  }
  delete shield;
}

}  // namespace shield_pixel_test
