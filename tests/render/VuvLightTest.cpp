#include "render/VuvLight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/VekBox.h"
#include "core/VekSphere.h"
#include "render/ReflectionRegion.h"
#include "render/VuvCamera.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRegion.h"
#include "render/VuvRegionFactory.h"
#include "render/VuvRenderer.h"

namespace {

// A grey light: its luminance weight is g / 255.
VuvColor Grey(uint8_t g) { return {g, g, g, 255}; }

// The light system started for a game state, with a camera at the origin looking along -Z
// (far 1000) as the renderer's current camera.
class RenderLight : public ::testing::Test {
 protected:
  void SetUp() override {
    VuvRenderer::pcSetPipelineLevel(0);
    VuvRenderer::Init();
    VuvLight::InitSys();
    mCamera.SetPerspective(1.0f, 1000.0f, static_cast<float>(M_PI / 2.0), 1.0f);
    mCamera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&mCamera);
  }
  void TearDown() override {
    mLights.clear();
    mRegions.clear();
    VuvLight::DeinitSys();
    VuvRenderer::SetCamera(nullptr);
    VuvRenderer::Cleanup();
  }

  // An active light, owned by the fixture.
  VuvOmniLight* Light(const VekVector3& centre, float radius, const VuvColor& colour) {
    mLights.push_back(std::make_unique<VuvOmniLight>(VekSphere(centre, radius), colour));
    mLights.back()->Activate();
    return mLights.back().get();
  }
  // A sphere-shaped shadow region with the type text's values.
  ShadowRegion* Region(const VekVector3& centre, float radius, const char* type) {
    VuvRegionDesc desc;
    desc.matrix.SetTranslation(centre);
    desc.size = VekVector4(0, 0, 0, radius);
    desc.typeHash = VuvRegion::kSphereHash;
    mRegions.push_back(std::make_unique<ShadowRegion>(desc, type));
    return mRegions.back().get();
  }
  void See(unsigned int view = 0) { VuvLight::UpdateAllVisibility(&mCamera, view); }
  static std::vector<const VuvOmniLight*> LightsOf(const VuvLightingState* s) {
    std::vector<const VuvOmniLight*> out;
    for (const VuvOmniLight* l : s->m_apLights) {
      if (l) out.push_back(l);
    }
    return out;
  }
  static std::vector<const VuvLight*> Visible() {
    std::vector<const VuvLight*> out;
    for (const VuvLight* l : VuvLight::s_VisibleList) out.push_back(l);
    return out;
  }

  VuvCamera mCamera;
  std::vector<std::unique_ptr<VuvOmniLight>> mLights;
  std::vector<std::unique_ptr<ShadowRegion>> mRegions;
};

const VekVector3 kObject(0, 0, -20);
const VekSphere kSmall(kObject, 1.0f);
const VekBox kSmallBox({-1, -1, -21}, {1, 1, -19});

}  // namespace

TEST(RenderOmniLight, DeviceRecordFromColourAndRadius) {
  const VuvOmniLight red(VekSphere(1, 2, 3, 4), VuvColor{255, 0, 0, 7});
  const D3DLIGHT9& d = red.m_d3dLight;
  EXPECT_EQ(d.Type, D3DLIGHT_POINT);
  // (radius / 2)^2 = 4: the colour at half the radius.
  EXPECT_EQ(d.Diffuse.r, 4.0f);
  EXPECT_EQ(d.Diffuse.g, 0.0f);
  EXPECT_EQ(d.Diffuse.a, 1.0f);
  EXPECT_EQ(d.Specular.r, 4.0f);
  EXPECT_EQ(d.Ambient.r, 0.0f);
  EXPECT_EQ(d.Range, 16.0f);
  EXPECT_EQ(d.Position.x, 1.0f);
  EXPECT_EQ(d.Position.z, 3.0f);
  EXPECT_EQ(d.Falloff, 1.0f);
  EXPECT_EQ(d.Attenuation0, 0.0f);
  EXPECT_EQ(d.Attenuation1, 0.0f);
  EXPECT_EQ(d.Attenuation2, 1.0f);
  EXPECT_EQ(red.GetColor(), (VuvColorValue{1, 0, 0, 1}));
  EXPECT_EQ(red.GetInverseRadius(), 0.25f);
  EXPECT_EQ(red.GetViewMask(), 0);
  EXPECT_EQ(red.GetFlags(), 0u);
  EXPECT_FALSE(red.IsActive());

  // A new radius keeps the device colour and range until the colour is set again.
  VuvOmniLight light = {VekSphere(0, 0, 0, 4), VuvColor{255, 0, 0, 255}};
  light.SetPosition({5, 6, 7});
  light.SetRadius(2);
  EXPECT_EQ(light.GetInverseRadius(), 0.5f);
  EXPECT_EQ(light.m_d3dLight.Position.y, 6.0f);
  EXPECT_EQ(light.m_d3dLight.Diffuse.r, 4.0f);
  EXPECT_EQ(light.m_d3dLight.Range, 16.0f);
  light.SetColor(VuvColor{0, 255, 0, 255});
  EXPECT_EQ(light.m_d3dLight.Diffuse.g, 1.0f);
  EXPECT_EQ(light.m_d3dLight.Range, 2.0f);
  light.SetRadius(0);
  EXPECT_EQ(light.GetInverseRadius(), std::numeric_limits<float>::max());

  EXPECT_EQ(VuvOmniLight::Black.GetRadius(), 0.0f);
  EXPECT_EQ(VuvOmniLight::Black.GetColor(), VuvColorValue::BLACK);
  EXPECT_FALSE(VuvOmniLight::Black.IsActive());
}

TEST_F(RenderLight, ActivationAndTheEndOfAState) {
  VuvOmniLight* a = Light(kObject, 10, Grey(255));
  a->Activate();  // already active: once in the list
  EXPECT_EQ(VuvLight::s_List.GetCount(), 1);
  auto b = std::make_unique<VuvOmniLight>(VekSphere(kObject, 10), Grey(255));
  b->Activate();
  See();
  EXPECT_EQ(Visible().size(), 2u);
  // Deactivation leaves both lists; destruction of an active light too.
  a->Deactivate();
  EXPECT_FALSE(a->IsActive());
  EXPECT_EQ(Visible(), std::vector<const VuvLight*>{b.get()});
  b.reset();
  EXPECT_TRUE(VuvLight::s_List.IsEmpty());
  EXPECT_TRUE(VuvLight::s_VisibleList.IsEmpty());

  // The end of a state empties the lists and frees the lights to be activated again.
  a->Activate();
  Region({0, 0, -30}, 10, "shadow");
  See();
  ASSERT_EQ(ShadowRegion::s_VisibleList.size(), 1u);
  ASSERT_NE(VuvLight::s_pShadowRegionFactory, nullptr);
  EXPECT_EQ(VuvRegionFactory::Find("shadow dark"), VuvLight::s_pShadowRegionFactory);
  VuvLight::DeinitSys();
  EXPECT_FALSE(a->IsActive());
  EXPECT_TRUE(VuvLight::s_List.IsEmpty());
  EXPECT_TRUE(VuvLight::s_VisibleList.IsEmpty());
  EXPECT_TRUE(ShadowRegion::s_List.empty());
  EXPECT_TRUE(ShadowRegion::s_VisibleList.empty());
  EXPECT_EQ(VuvLight::s_pShadowRegionFactory, nullptr);
  EXPECT_EQ(VuvRegionFactory::Find("shadow dark"), nullptr);

  VuvLight::InitSys();
  a->Activate();
  EXPECT_TRUE(a->IsActive());
  EXPECT_EQ(VuvLight::s_List.GetCount(), 1);
}

TEST_F(RenderLight, VisibilityByViewMaskAndFrustum) {
  VuvOmniLight* ahead = Light({0, 0, -50}, 5, Grey(255));
  VuvOmniLight* hiddenIn1 = Light({0, 0, -60}, 5, Grey(255));
  hiddenIn1->SetViewMask(0x2);
  // Behind the camera: out unless its radius + 10 reaches the near plane.
  Light({0, 0, 30}, 5, Grey(255));
  VuvOmniLight* reaching = Light({0, 0, 20}, 12, Grey(255));
  See(0);
  EXPECT_EQ(Visible(), (std::vector<const VuvLight*>{ahead, hiddenIn1, reaching}));
  See(1);
  EXPECT_EQ(Visible(), (std::vector<const VuvLight*>{ahead, reaching}));

  // The view's default states.
  VuvLight::SetAmbientColor({10, 20, 30, 0});
  VuvLight::SetCharacterAmbientColor({40, 50, 60, 0});
  VuvLight::_fSunlightFactor = 0.75f;
  See(0);
  const VuvLightingState* dyn = VuvRenderer::GetDefaultDynamicLightingState();
  EXPECT_EQ(dyn->m_colorAmbient, (VuvColor{40, 50, 60, 255}));
  EXPECT_EQ(dyn->m_acolorvalueDirectionalAmbient[0], (VuvColorValue{40 / 255.0f, 50 / 255.0f, 60 / 255.0f, 1}));
  EXPECT_EQ(dyn->m_fSunlightFactor, 0.75f);
  EXPECT_EQ(dyn->m_apLights[0], nullptr);
  const VuvLightingState* still = VuvRenderer::GetDefaultStaticLightingState();
  EXPECT_EQ(still->m_colorAmbient, (VuvColor{10, 20, 30, 255}));
  EXPECT_EQ(still->m_acolorvalueDirectionalAmbient[1], (VuvColorValue{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}));
  EXPECT_EQ(still->m_fSunlightFactor, 0.75f);
  EXPECT_EQ(VuvLight::GetLightingState(true), still);
  EXPECT_EQ(VuvLight::GetLightingState(false), dyn);

  // Without a camera both visible lists end empty and the defaults stay.
  Region({0, 0, -30}, 10, "shadow");
  See(0);
  ASSERT_FALSE(ShadowRegion::s_VisibleList.empty());
  VuvLight::_fSunlightFactor = 0.5f;
  VuvLight::UpdateAllVisibility(nullptr, 0);
  EXPECT_TRUE(VuvLight::s_VisibleList.IsEmpty());
  EXPECT_TRUE(ShadowRegion::s_VisibleList.empty());
  EXPECT_EQ(VuvRenderer::GetDefaultDynamicLightingState()->m_fSunlightFactor, 0.75f);
}

TEST_F(RenderLight, LightsKeptByScore) {
  // Lights at the object's centre weigh their luminance; activated out of order.
  VuvOmniLight* s3 = Light(kObject, 10, Grey(150));
  VuvOmniLight* s5 = Light(kObject, 10, Grey(250));
  VuvOmniLight* s1 = Light(kObject, 10, Grey(50));
  VuvOmniLight* s4 = Light(kObject, 10, Grey(200));
  VuvOmniLight* s2 = Light(kObject, 10, Grey(100));
  See();
  using Lights = std::vector<const VuvOmniLight*>;
  const Lights best4 = {s5, s4, s3, s2};
  EXPECT_EQ(LightsOf(VuvLight::GetLightingState(kSmall, 4, false, false)), best4);
  EXPECT_EQ(LightsOf(VuvLight::GetLightingState(kSmallBox, 4, true, false)), best4);
  EXPECT_EQ(LightsOf(VuvLight::GetLightingState(kSmall, 10, false, false)), best4);
  EXPECT_EQ(LightsOf(VuvLight::GetLightingState(kSmall, 2, false, false)), (Lights{s5, s4}));
  (void)s1;

  // A maximum of 0 (or less) gives the state without lights: here the default.
  const uint32_t cursor = VuvRenderer::pcGetLightingStatePoolCursor();
  EXPECT_EQ(VuvLight::GetLightingState(kSmall, 0, false, false), VuvRenderer::GetDefaultDynamicLightingState());
  EXPECT_EQ(VuvLight::GetLightingState(kSmallBox, -1, true, false), VuvRenderer::GetDefaultStaticLightingState());
  EXPECT_EQ(VuvRenderer::pcGetLightingStatePoolCursor(), cursor);

  // Equal scores keep the order of the visible list; a lighting state copies the default.
  mLights.clear();
  VuvOmniLight* first = Light(kObject, 10, Grey(100));
  VuvOmniLight* second = Light(kObject, 10, Grey(100));
  See();
  const VuvLightingState* s = VuvLight::GetLightingState(kSmall, 4, false, false);
  EXPECT_EQ(LightsOf(s), (Lights{first, second}));
  EXPECT_EQ(s->m_colorAmbient, VuvRenderer::GetDefaultDynamicLightingState()->m_colorAmbient);
  EXPECT_EQ(s->m_fSunlightFactor, 1.0f);
  EXPECT_EQ(s->m_apLights[2], nullptr);

  // Lights flagged for dynamic geometry only are left out on request.
  first->SetFlags(VuvOmniLight::kNotForStaticLighting);
  EXPECT_EQ(LightsOf(VuvLight::GetLightingState(kSmall, 4, true, true)), (Lights{second}));
  EXPECT_EQ(LightsOf(VuvLight::GetLightingState(kSmall, 4, true, false)), (Lights{first, second}));
}

TEST_F(RenderLight, LightWeightsByDistance) {
  using Lights = std::vector<const VuvOmniLight*>;
  const struct Case {
    const char* what;
    VekVector3 offset;  // of the measured light (radius 10, white) from the object
    uint8_t rival;      // grey of a light at the object's centre
    bool measuredFirst;
  } cases[] = {
      // 1 unit: the plain luminance (1.0): 4 x 1 < 100.
      {"1 unit, rival 254", {0, 1, 0}, 254, true},
      {"1 unit, rival 255 ties: measured is met first", {1, 0, 0}, 255, true},
      // 8 units: 100 / 256 = 0.390625, between 99 / 255 and 101 / 255.
      {"8 units, rival 99", {0, 8, 0}, 99, true},
      {"8 units, rival 101", {0, -8, 0}, 101, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mLights.clear();
    VuvOmniLight* measured = Light(kObject + c.offset, 10, Grey(255));
    VuvOmniLight* rival = Light(kObject, 10, Grey(c.rival));
    See();
    const VekSphere point(kObject, 0.5f);
    const Lights expected = c.measuredFirst ? Lights{measured, rival} : Lights{rival, measured};
    EXPECT_EQ(LightsOf(VuvLight::GetLightingState(point, 4, false, false)), expected);
  }

  // 120 units from the camera the score is divided by (120 / 60)^2 = 4 more: 0.784 / 4 =
  // 0.196, between 49 / 255 and 51 / 255 for a rival near the camera.
  const VekBox span({-5, -5, -125}, {5, 5, -5});
  for (const uint8_t grey : {49, 51}) {
    SCOPED_TRACE(grey);
    mLights.clear();
    VuvOmniLight* far = Light({0, 0, -120}, 10, Grey(200));
    VuvOmniLight* near = Light({0, 0, -10}, 10, Grey(grey));
    See();
    const Lights expected = grey == 49 ? Lights{far, near} : Lights{near, far};
    EXPECT_EQ(LightsOf(VuvLight::GetLightingState(span, 4, false, false)), expected);
  }
}

TEST_F(RenderLight, LightReachOfBoxesAndSpheres) {
  const struct Case {
    const char* what;
    VekVector3 centre;
    bool box;  // the box (-1..1 around the object) or the sphere of radius 1
    bool lit;
  } cases[] = {
      {"box: 10 from the face", kObject + VekVector3(11, 0, 0), true, true},
      {"box: beyond the radius", kObject + VekVector3(11.01f, 0, 0), true, false},
      {"box: corner within", kObject + VekVector3(7, 7, 0), true, true},
      {"sphere: touching does not count", kObject + VekVector3(0, 11, 0), false, false},
      {"sphere: overlapping", kObject + VekVector3(0, 10.9f, 0), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mLights.clear();
    Light(c.centre, 10, Grey(255));
    See();
    const VuvLightingState* s = c.box ? VuvLight::GetLightingState(kSmallBox, 4, false, false)
                                      : VuvLight::GetLightingState(kSmall, 4, false, false);
    EXPECT_EQ(s->m_apLights[0] != nullptr, c.lit);
  }
}

TEST_F(RenderLight, ShadowRegionsDimDynamicStates) {
  // In no region, no light, full sun: the default dynamic state itself, no pool entry.
  See();
  uint32_t cursor = VuvRenderer::pcGetLightingStatePoolCursor();
  EXPECT_EQ(VuvLight::GetLightingState(kSmall, 4, false, false), VuvRenderer::GetDefaultDynamicLightingState());
  EXPECT_EQ(VuvLight::GetLightingState(kSmallBox, 4, true, false), VuvRenderer::GetDefaultStaticLightingState());
  EXPECT_EQ(VuvRenderer::pcGetLightingStatePoolCursor(), cursor);

  // A global sun factor below 1 gives a pool state for dynamic geometry.
  VuvLight::_fSunlightFactor = 0.5f;
  const VuvLightingState* dim = VuvLight::GetLightingState(kSmall, 4, false, false);
  EXPECT_NE(dim, VuvRenderer::GetDefaultDynamicLightingState());
  EXPECT_EQ(dim->m_fSunlightFactor, 0.5f);
  EXPECT_EQ(dim->m_colorAmbient, VuvLight::_colorAmbientCharacter);
  EXPECT_EQ(dim->m_apLights[0], nullptr);
  EXPECT_EQ(VuvRenderer::pcGetLightingStatePoolCursor(), cursor + 1);
  VuvLight::_fSunlightFactor = 1.0f;

  // Halfway into a region of sun factor 0.25 and a red tint of weight 127: 1 - 0.5 x 0.75.
  const VekVector3 centre = kObject + VekVector3(0, 0, -10);
  Region(centre, 10, "shadow directional=0.25 color=255,0,0 ambient=0.5");
  // A region the object is outside of changes nothing.
  Region({0, 0, -300}, 10, "shadow directional=0");
  VuvOmniLight* light = Light(kObject, 10, Grey(255));
  See();
  const float t = 0.5f * 127 / 255.0f;
  const VuvColorValue grey = VuvLight::_colorvalueDirectionalAmbient[0];
  const VuvColorValue redTint = {1, 0, 0, 127 / 255.0f};
  const VuvLightingState* s = VuvLight::GetLightingState(kSmall, 4, false, false);
  EXPECT_FLOAT_EQ(s->m_fSunlightFactor, 0.625f);
  EXPECT_EQ(s->m_colorAmbient, VuvColor::Interpolate(VuvLight::_colorAmbientCharacter, VuvColor{255, 0, 0, 127}, t));
  EXPECT_EQ(s->m_colorAmbient.r, 160);
  // The float tints weigh by their own alpha.
  const VuvColorValue tinted = VuvColorValue::Interpolate(grey, redTint, 0.5f * redTint.a);
  EXPECT_EQ(s->m_acolorvalueDirectionalAmbient[0], tinted);
  EXPECT_EQ(s->m_acolorvalueDirectionalAmbient[1], tinted);
  EXPECT_EQ(LightsOf(s), std::vector<const VuvOmniLight*>{light});

  // The global factor multiplies the region's; static states ignore regions.
  VuvLight::_fSunlightFactor = 0.8f;
  EXPECT_FLOAT_EQ(VuvLight::GetLightingState(kSmallBox, 0, false, false)->m_fSunlightFactor, 0.5f);
  VuvLight::_fSunlightFactor = 1.0f;
  const VuvLightingState* still = VuvLight::GetLightingState(kSmall, 4, true, false);
  EXPECT_EQ(still->m_fSunlightFactor, VuvRenderer::GetDefaultStaticLightingState()->m_fSunlightFactor);
  EXPECT_EQ(still->m_colorAmbient, VuvRenderer::GetDefaultStaticLightingState()->m_colorAmbient);
  cursor = VuvRenderer::pcGetLightingStatePoolCursor();
  EXPECT_EQ(VuvLight::GetLightingState(kSmall, 0, true, false), VuvRenderer::GetDefaultStaticLightingState());
  EXPECT_EQ(VuvRenderer::pcGetLightingStatePoolCursor(), cursor);

  // The darkest region wins.
  Region(kObject, 10, "shadow directional=0.1");
  See();
  EXPECT_FLOAT_EQ(VuvLight::GetLightingState(kSmall, 4, false, false)->m_fSunlightFactor, 0.1f);
}

TEST_F(RenderLight, StartValuesOfAState) {
  VuvLight::SetAmbientColor({1, 2, 3, 4});
  VuvLight::SetCharacterAmbientColor({1, 2, 3, 4});
  VuvLight::SetSunlightColor({9, 9, 9, 9});
  VuvLight::SetShadowColor({5, 5, 5, 5});
  VuvLight::SetSunlightDirection(VekVector3(1, 0, 0));
  VuvLight::_fSunlightFactor = 0.2f;
  VuvLight::_bShadowMapEnable = true;
  VuvLight::_fShadowMapScale = 7;
  VuvLight::_uiShadowMapWrapMode = 3;
  VuvLight::InitSys();

  constexpr float g = 128 / 255.0f;
  const VuvColor grey{128, 128, 128, 255};
  const VuvColorValue greyValue{g, g, g, 1};
  EXPECT_EQ(VuvLight::_vSunlightDir, VekVector3(0, -1, 0));
  EXPECT_EQ(VuvRenderer::GetSunlightDirection(), VekVector3(0, -1, 0));
  EXPECT_EQ(VuvLight::_colorSunlight, grey);
  EXPECT_EQ(VuvLight::_colorvalueSunlight, greyValue);
  EXPECT_EQ(VuvLight::_colorAmbient, grey);
  EXPECT_EQ(VuvLight::_colorAmbientCharacter, grey);
  EXPECT_EQ(VuvLight::_colorAmbientVehicle, grey);
  EXPECT_EQ(VuvLight::_colorvalueDirectionalAmbient[0], greyValue);
  EXPECT_EQ(VuvLight::_colorvalueDirectionalAmbient[1], greyValue);
  EXPECT_EQ(VuvLight::_colorvalueShadow, greyValue);
  EXPECT_FALSE(VuvLight::_bColorAmbientCharacterSet);
  EXPECT_FALSE(VuvLight::_bColorShadowSet);
  EXPECT_EQ(VuvLight::_fSunlightFactor, 1.0f);
  const D3DLIGHT9& sun = VuvLight::_d3dSunLight;
  EXPECT_EQ(sun.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(sun.Diffuse.r, g);
  EXPECT_EQ(sun.Specular.b, g);
  EXPECT_EQ(sun.Ambient.r, 0.0f);
  EXPECT_EQ(sun.Direction.y, -1.0f);
  EXPECT_EQ(sun.Range, 0.0f);
  EXPECT_FALSE(VuvLight::_bShadowMapEnable);
  EXPECT_FALSE(VuvLight::IsShadowMapEnabled());
  EXPECT_EQ(VuvLight::_uiShadowMapHash, 0u);
  EXPECT_EQ(VuvLight::_fShadowMapScale, 1.0f);
  EXPECT_EQ(VuvLight::_uiShadowMapWrapMode, 1u);
  EXPECT_EQ(VuvLight::_vShadowMapTransformV, VekVector4(0, 0, 1, 0));
  // Character ambient follows the world ambient again.
  VuvLight::SetAmbientColor({1, 2, 3, 4});
  EXPECT_EQ(VuvLight::_colorAmbientCharacter, (VuvColor{1, 2, 3, 255}));

  // The shadow map counts only at shadow level 2.
  VuvLight::_bShadowMapEnable = true;
  RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
  const RenderOptionsT saved = options;
  for (uint32_t level : {0u, 1u, 2u}) {
    options.values[5] = level;
    VuvRenderer::pcSetRenderOptions(options);
    EXPECT_EQ(VuvLight::IsShadowMapEnabled(), level == 2) << level;
  }
  VuvRenderer::pcSetRenderOptions(saved);
}
